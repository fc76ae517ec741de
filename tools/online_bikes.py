#!/usr/bin/env python3
"""Writes the five networked bike templates, one per paint, into content/templates/.

Each is a copy of the plain bike ("Police Bike", which the offline levels place) with what an online race needs: the bike's
network view, whose stream carries the rider state (tb) and then the pose (PoseSync); the
networked start (sjtb); a network view and the tag component on each "Player" collider, so the
finish can take the crossing player from the collider itself; and its paint on the body.

    tools/online_bikes.py            write the templates
    tools/online_bikes.py --check    exit 1 and name the templates whose files are out of date

Standard library only.
"""

import argparse
import json
import sys
from pathlib import Path

from generated_files import write_or_check

ROOT = Path(__file__).resolve().parent.parent
TEMPLATES = ROOT / "content" / "templates"
BASE = "Police Bike"

# Paint index -> (template name, body colour). Paint 0 keeps the force's white and blue.
PAINTS = [
    ("ZelvoPolice Bike", "Police White", [0.92, 0.93, 0.95, 1]),
    ("ZelvoPolice Bike1", "Night Blue", [0.08, 0.16, 0.45, 1]),
    ("ZelvoPolice Bike2", "Signal Red", [0.78, 0.1, 0.08, 1]),
    ("ZelvoPolice Bike3", "Hi-Vis Yellow", [0.93, 0.86, 0.1, 1]),
    ("ZelvoPolice Bike4", "Carbon Black", [0.07, 0.07, 0.08, 1]),
]


def player_colliders(base):
    """(middle name, collider name) of every collider tagged "Player" two levels below the root."""
    out = []
    for middle in base.get("children", []):
        for child in middle.get("children", []):
            if child.get("tag") == "Player":
                out.append((middle["name"], child["name"]))
    return out


def template(name, paint_name, colour, base):
    middles = {}
    for middle, collider in player_colliders(base):
        middles.setdefault(middle, []).append(
            {"name": collider, "components": [{"type": "NetworkView"}, {"type": "tag"}]})
    children = [{"name": m, "children": c} for m, c in middles.items()]
    children.append({"name": "motorbike_police", "components": [
        {"type": "MeshRenderer",
         "material": {"name": paint_name, "shader": "Specular", "colors": {"_Color": colour}}}]})
    return {
        "template": BASE,
        # Until the networked start names it after its owner's place, a copy must not be taken
        # for any of the named bikes.
        "name": name + "(Clone)",
        "components": [
            {"type": "NetworkView", "observedTypes": ["tb", "PoseSync"]},
            {"type": "tb"},
            {"type": "sjtb"},
            {"type": "PoseSync"},
        ],
        "children": children,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    base = json.loads((TEMPLATES / (BASE + ".json")).read_text())
    outputs = [(TEMPLATES / (name + ".json"), json.dumps(template(name, paint_name, colour, base), indent=1) + "\n")
               for name, paint_name, colour in PAINTS]
    return write_or_check(outputs, args.check, "online_bikes")


if __name__ == "__main__":
    sys.exit(main())
