#!/usr/bin/env python3
"""Writes the two online race scenes from one course description,
content/courses/online/OnlineRace.json, with the course generator's road, waypoints, finish,
respawn volumes, level set-up and race screen:

- OnlineRace (build position 1): the course laid through the four networked start slots, with
  the online finish line `wjyl`, the respawn volume `wjsl` (whose `cx` the restart button
  calls), the place lines "Text (4)" to "Text (7)", and `GameM`, which creates each phone's own
  bike there; the stick takes no keyboard shortcut (`dj` false), since each phone rides only its
  own bike.
- OnlineAiRace (build position 2): the same course for a room of one, ridden offline against
  the computer's bike with the offline countdown, standings and finish.

The generator lays a course from the origin heading along +z; here it is turned and moved so
that its start line runs through the slots, facing the slots' heading.

    tools/online_course.py            write both scenes
    tools/online_course.py --check    exit 1 and name the scenes whose files are out of date
"""

import argparse
import json
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import coursegen as cg  # noqa: E402
from course_line import CourseError, vec  # noqa: E402
from generated_files import write_or_check  # noqa: E402
from race_screen import text  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
COURSE = ROOT / "content" / "courses" / "online" / "OnlineRace.json"
SCENES = ROOT / "content" / "scenes"

# The four start slots of the online race, world metres, and their common heading (Euler y).
SLOTS = [(43.60894, 19.99997, 1959.274), (41.72899, 19.99985, 1958.624),
         (39.35835, 19.99991, 1957.826), (37.43307, 20.00005, 1957.216)]
SLOT_YAW = 154.974
BIKE_CLEARANCE = 0.5  # the slots hold the bikes this far above the road, metres


class Placement:
    """Turns course coordinates (start at the origin, heading +z) into the scene's."""

    def __init__(self):
        n = len(SLOTS)
        self.t = [sum(s[i] for s in SLOTS) / n for i in range(3)]
        self.t[1] -= BIKE_CLEARANCE
        a = math.radians(SLOT_YAW)
        self.c, self.s = math.cos(a), math.sin(a)

    def point(self, p):
        x, y, z = p
        return vec(self.t[0] + x * self.c + z * self.s, self.t[1] + y, self.t[2] - x * self.s + z * self.c)

    def place(self, obj):
        comps = obj.get("components", [])
        for comp in comps:
            # Geometry given in scene coordinates moves with the course; geometry local to its
            # object moves with the object below.
            if comp["type"] == "MeshCollider" and "vertices" in comp and "position" not in obj:
                comp["vertices"] = [self.point(v) for v in comp["vertices"]]
        if "position" in obj:
            obj["position"] = self.point(obj["position"])
            r = obj.get("rotation", [0, 0, 0])
            obj["rotation"] = vec(r[0], r[1] + SLOT_YAW, r[2])
        elif any(c["type"] == "BoxCollider" for c in comps):
            # Boxes laid out in course coordinates: the object carries the whole placement.
            obj["position"] = vec(*self.t)
            obj["rotation"] = vec(0, SLOT_YAW, 0)


def is_ui(obj):
    return obj["name"] == "Canvas"


def place_line(name, y):
    """A place line below the offline ones, at the screen's top left whatever its shape."""
    line = text(name, (170, y), (300, 40), "", 28)
    line["components"][0].update({"anchorMin": [0, 1], "anchorMax": [0, 1]})
    return line


def online_screen(canvas):
    """The race screen with the online place lines and the finish's second result line."""
    canvas = json.loads(json.dumps(canvas))
    for child in canvas["children"]:
        if child.get("template") == "RaceScreen":
            for comp in child["components"]:
                if comp["type"] == "kz1":
                    comp["dj"] = False
            # Riding again means the online race again, loaded through the service.
            again = [{"type": "Button", "onClick": [{"target": "Respawn", "component": "wjsl", "method": "cx"}]}]
            child["children"] = [place_line(f"Text ({k})", -110 - 45 * (k - 4)) for k in (5, 6, 7)] + [
                {"name": "Buttons", "children": [
                    {"name": "Restart", "components": again},
                    # The other phones race on: the panel is a menu here and holds nothing.
                    {"name": "Panel Toggle", "children": [{"name": "Text", "components": [{"type": "Text", "text": "Race Menu"}]}]}]},
                {"name": "Panel", "components": [{"type": "PauseHold", "hold": False}], "children": [
                    {"name": "Text", "components": [{"type": "Text", "text": "Race menu"}]},
                    {"name": "Resume", "children": [{"name": "Text", "components": [{"type": "Text", "text": "Back to the race"}]}]},
                    {"name": "Restart", "components": again}]}]
    canvas["children"].append(text("Result Line", (0, -40), (600, 60), "", 40))
    return canvas


def online_race(offline):
    objects = []
    for obj in offline["objects"]:
        name = obj["name"]
        if name in ("ZelvoPolice Bike", "ZelvoPolice Bike (1)", "Countdown", "Lost Zone"):
            continue  # the phones bring their bikes; the networked start replaces the countdown
        if name == "Finish":
            obj["components"] = [c for c in obj["components"] if c["type"] != "w"] + [
                {"type": "wjyl", "g": "Canvas/Result", "g1": "Canvas/Result Line", "k": "Canvas/Image",
                 "t": "Canvas/Image/Text (1)", "s": "Respawn"}]
        if name == "Respawn":
            for c in obj["components"]:
                if c["type"] == "wjsl":
                    c["m"] = False
        if is_ui(obj):
            obj = online_screen(obj)
        objects.append(obj)
    objects.append({"name": "GameM", "components": [{"type": "GameM"}]})
    return {"objects": objects}


def ai_race(offline):
    objects = []
    for obj in offline["objects"]:
        if obj["name"] == "Plane":
            for c in obj["components"]:
                if c["type"] == "gk":
                    c["c"] = True
        objects.append(obj)
    # A race against the computer: the cameras follow the rider's bike.
    cg.follow_bike(objects, cg.RIDER_BIKE)
    return {"objects": objects}


def build():
    course = json.loads(COURSE.read_text())
    offline, summary = cg.build_scene(course)
    placement = Placement()
    for obj in offline["objects"]:
        if not is_ui(obj):
            placement.place(obj)
    scenes = {"OnlineRace": online_race(json.loads(json.dumps(offline))),
              "OnlineAiRace": ai_race(json.loads(json.dumps(offline)))}
    return scenes, summary


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="report out-of-date scenes instead of writing them")
    args = ap.parse_args()
    try:
        scenes, summary = build()
    except (CourseError, KeyError, ValueError, IndexError) as e:
        print(f"online_course: {e}", file=sys.stderr)
        return 2
    outputs = [(SCENES / (name + ".json"), cg.render(scene)) for name, scene in scenes.items()]
    if write_or_check(outputs, args.check, "online_course"):
        return 1
    if not args.check:
        print(json.dumps(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
