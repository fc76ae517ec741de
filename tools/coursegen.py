#!/usr/bin/env python3
"""Turns the compact course descriptions in content/courses/*.json into the race scenes that the
game loads (content/scenes/<scene>.json).

A description gives the centre line as a list of straights and arcs (length, or radius and turn
in degrees, positive to the right), a height profile (distance along the course and height, eased
between), the road width, the waypoint spacing, where the water, the quarries (Lost zones) and
the pickups lie, and the level's flags. Everything else a race scene needs (the race screen, the
level set-up, the bikes, the cameras, the respawn volumes) is written here once, so that all
levels carry the same names.

    tools/coursegen.py            write every scene
    tools/coursegen.py --check    exit 1 and name the scenes whose files are out of date

The centre line and the number helpers are in course_line.py, the road, verges and plain in
course_ground.py, the race screen in race_screen.py; this file lays out the rest of a scene.

Standard library only, so it runs wherever the build runs.
"""

import argparse
import json
import sys
from pathlib import Path

from course_ground import CELL, POND_BED, ROCK, VERGE, WATER, Holes, surface_pieces, terrain_extent
from course_line import CentreLine, CourseError, rgba, right_of, vec, yaw_of
from generated_files import write_or_check
from race_screen import race_screen, rider_paint

ROOT = Path(__file__).resolve().parent.parent
COURSES = ROOT / "content" / "courses"
SCENES = ROOT / "content" / "scenes"

MAX_GRADE = 0.08        # steeper slopes are refused; short crests this steep lift a fast bike light
WAYPOINT_HEIGHT = 1.0   # waypoints float this far above the road, metres
LEAD_IN = 30.0          # road behind the start line, metres
RUN_OUT = 150.0         # road after the finish line, metres
SPAWN_HEIGHT = 0.15    # bikes are placed this far above the road, a hair above where they rest, metres
START_SLOT = 4.0        # each bike starts this far beside the centre line, metres: 8 m apart, room to ride side by side
GRID_GAP = 8.0          # and the rider's slot this far behind the computer's, so the two, converging on the line, meet nose to tail
CATCH_DEPTH = 12.0      # the volume that catches what leaves the world starts this far below the plain: a 1.6 s fall
CATCH_THICKNESS = 60.0  # metres deep, so no fall passes through it within one step
CATCH_REACH = 1500.0    # and reaches this far past the plain's edges: a bike off the edge at 1,000 km/h still lands in it


def box(center, size, trigger=True):
    return {"type": "BoxCollider", "isTrigger": trigger, "center": vec(*center), "size": vec(*size)}


def beside(line, half, at, side, gap, across):
    """Centre (x, z) of a square of side `across` lying `gap` metres beyond the road edge."""
    (x, y, z), hd = line.at(at)
    rx, rz = right_of(hd)
    sign = 1 if side == "right" else -1
    out = half + gap + across / 2
    return x + sign * rx * out, z + sign * rz * out, y


class Layout:
    """Where a course's parts lie, worked out once from its description: the centre line, the
    start and the finish, the plain's height, the openings in the plain for the ponds and the
    quarries, and the waypoints."""

    def __init__(self, course):
        self.name = course["scene"]
        try:
            self.line = CentreLine(course["path"], course["heights"])
        except CourseError as e:
            raise CourseError(f"{self.name}: {e}") from None
        line = self.line
        self.racing = line.length - LEAD_IN - RUN_OUT
        if self.racing < 2000:
            raise CourseError(f"{self.name}: {self.racing:.0f} m of racing road, at least 2000 m needed")
        if line.max_grade() > MAX_GRADE:
            raise CourseError(f"{self.name}: a slope of {line.max_grade():.3f}, at most {MAX_GRADE} allowed")
        # The whole course is shifted back so the start line sits at the origin: a bike whose
        # safe pose was never saved respawns there.
        self.start_s, self.finish_s = LEAD_IN, line.length - RUN_OUT
        self.half = course["width"] / 2
        self.heights = [line.at(smp[3])[0][1] for smp in line.samples]
        self.base = min(self.heights) - 0.5
        self.holes = Holes()
        self.ponds = self._openings(course.get("water", []), lambda zone: zone.get("bank", 4.0))
        self.quarries = self._openings(course.get("quarries", []), lambda zone: VERGE + 40.0)
        self.extent = terrain_extent(line)
        self.marks = self._waypoints(course["waypointSpacing"])

    def _openings(self, zones, gap):
        """Squares beside the road, each left open in the plain: (centre x, centre z, side)."""
        out = []
        for zone in zones:
            across = zone.get("size", 60.0)
            cx, cz, _ = beside(self.line, self.half, zone["at"], zone["side"], gap(zone), across)
            self.holes.add(cx, cz, across, across)
            out.append((cx, cz, across))
        return out

    def _waypoints(self, spacing):
        """Distances of the waypoints along the course. The last lies past the finish, so a
        computer-ridden bike still has somewhere to steer as it crosses the line."""
        marks = []
        s = self.start_s + spacing / 2
        while s < self.finish_s:
            marks.append(s)
            s += spacing
        marks.append(self.finish_s + 60)
        if len(marks) < 30:
            raise CourseError(f"{self.name}: {len(marks)} waypoints, at least 30 needed")
        return marks

    def summary(self):
        line = self.line
        return {"scene": self.name, "racing_m": round(self.racing), "waypoints": len(self.marks),
                "tightest_radius_m": round(min(line.radii)) if line.radii else None,
                "max_grade": round(line.max_grade(), 3),
                "height_range_m": round(max(self.heights) - min(self.heights), 1),
                "water": len(self.ponds), "quarries": len(self.quarries)}


def surfaces(course, lay):
    """The road, the verges sloping to the plain, and the plain, all static meshes that are drawn
    and ridden on alike: each mesh collider takes its object's drawn mesh. The meshes keep course
    coordinates; the objects carry the shift to the start line."""
    return [{"name": piece, "position": [0, 0, 0], "components": [
        {"type": "MeshFilter", "mesh": mesh},
        {"type": "MeshRenderer", "receiveShadows": True, "castShadows": False,
         "material": {"name": piece.split(" ")[0], "shader": "Diffuse"}},
        {"type": "MeshCollider", "friction": friction}]}
        for piece, friction, mesh in surface_pieces(course, lay.line, lay.base, lay.holes)]


def waypoints(lay):
    """The waypoints in riding order, facing back along the course."""
    out = []
    for n, s in enumerate(lay.marks, start=1):
        (x, y, z), hd = lay.line.at(s)
        out.append({"name": f"l{n}", "position": vec(x, y + WAYPOINT_HEIGHT, z),
                    "rotation": vec(0, yaw_of(hd) + 180.0, 0)})
    return out


def finish_line(course, lay):
    """The finish line across the road and its verges, from the plain up to well above the road,
    so a bike that crosses it on the verge counts too."""
    (x, y, z), hd = lay.line.at(lay.finish_s)
    top, bottom = 7.0, lay.base - 1 - y  # relative to the road at the line
    return {"name": "Finish", "position": vec(x, y, z), "rotation": vec(0, yaw_of(hd), 0),
            "components": [box((0, (top + bottom) / 2, 0), (course["width"] + 2 * VERGE, top - bottom, 2)),
                           {"type": "w", "g": "Canvas/Result", "k": "Canvas/Image",
                            "t": "Canvas/Image/Text (1)", "s": "Lost Zone", "n": "Canvas/Win Panel"}]}


def lost_zones(lay):
    """Lost zones: quarries in the plain beyond some outer bends. One object holds every one, so
    the finish's race-decided flag covers them all; a rock floor under each opening is what the
    eye sees of them."""
    base = lay.base
    pits = [box((cx, base - 15, cz), (across, 20, across)) for cx, cz, across in lay.quarries]
    out = [{"name": "Lost Zone", "components": pits + [
        {"type": "s1", "t": "Canvas/Result", "s": "Canvas/Image/Text (1)"}]}]
    if lay.quarries:
        out.append({"name": "Quarries", "position": [0, 0, 0], "children": [
            {"name": "Floor" + ("" if k == 0 else f" ({k})"), "position": vec(cx, base - 4.0, cz),
             "scale": vec(across + 6 * CELL, 2, across + 6 * CELL),
             "components": [{"type": "MeshFilter", "mesh": "Cube"},
                            {"type": "MeshRenderer", "castShadows": False, "material": {
                                "name": "Quarry Rock", "shader": "Diffuse", "colors": {"_Color": rgba(ROCK)}}}]}
            for k, (cx, cz, across) in enumerate(lay.quarries)]})
    return out


def respawns(lay):
    """A respawn volume under each pond, and one under the whole world for whatever leaves it:
    close below the plain, so a bike is back within 3 s, and reaching far past its edges, so
    even a bike flying off at any speed falls into it."""
    base, extent = lay.base, lay.extent
    # A pond's opening in the plain is whole grid cells, up to a cell wider on each side than
    # the pond; the volume under it covers the whole opening, so no bike rests on its rim.
    boxes = [box((cx, base - 8, cz), (across + 2 * CELL, 6, across + 2 * CELL)) for cx, cz, across in lay.ponds]
    boxes.append(box(((extent[0] + extent[2]) / 2, base - CATCH_DEPTH - CATCH_THICKNESS / 2,
                      (extent[1] + extent[3]) / 2),
                     (extent[2] - extent[0] + 2 * CATCH_REACH, CATCH_THICKNESS,
                      extent[3] - extent[1] + 2 * CATCH_REACH)))
    return {"name": "Respawn", "components": boxes + [{"type": "wjsl", "s": "Canvas/Image/Text (1)"}]}


def water(lay):
    """All the ponds as one object: the water probes know water by this name alone, and the scene
    holds each looked-up name once. Each pond is a volume whose top carries the water surface
    (the renderer's material with its horizon colour); its dark bed shows through."""
    if not lay.ponds:
        return []
    base = lay.base
    surface = {"vertices": [], "triangles": []}
    for k, (cx, cz, across) in enumerate(lay.ponds):
        h, y = across / 2, base - 1.05
        surface["vertices"] += vec(cx - h, y, cz - h) + vec(cx + h, y, cz - h) + vec(cx + h, y, cz + h) + vec(cx - h, y, cz + h)
        surface["triangles"] += [4 * k, 4 * k + 2, 4 * k + 1, 4 * k, 4 * k + 3, 4 * k + 2]
    return [{"name": "Daylight Simple Water", "position": [0, 0, 0], "components": [
        *[box((cx, base - 1.5, cz), (across + 2 * CELL, 1, across + 2 * CELL)) for cx, cz, across in lay.ponds],
        {"type": "MeshFilter", "mesh": surface},
        {"type": "MeshRenderer", "castShadows": False, "material": {
            "name": "Water", "shader": "Water/Simple",
            "colors": {"_Color": rgba(WATER)[:3] + [0.8], "_horizonColor": rgba(WATER)[:3] + [1]}}},
        {"type": "s"}],
        # The bed reaches under the plain's whole cells that the pond opened.
        "children": [{"name": "Bed" + ("" if k == 0 else f" ({k})"), "position": vec(cx, base - 1.8, cz),
                      "scale": vec(across + 4 * CELL, 1, across + 4 * CELL),
                      "components": [{"type": "MeshFilter", "mesh": "Cube"},
                                     {"type": "MeshRenderer", "castShadows": False, "material": {
                                         "name": "Pond Bed", "shader": "Diffuse", "colors": {"_Color": rgba(POND_BED)}}}]}
                     for k, (cx, cz, across) in enumerate(lay.ponds)]}]


def pickups(course, lay):
    """Pickups beside the racing line: collected by untagged colliders only, never by the bikes."""
    out = []
    for k, pick in enumerate(course.get("pickups", [])):
        (x, y, z), hd = lay.line.at(pick["at"])
        rx, rz = right_of(hd)
        off = pick.get("offset", 0.0)
        out.append({"name": "Pickup" + ("" if k == 0 else f" ({k})"),
                    "position": vec(x + rx * off, y + 1, z + rz * off),
                    "components": [{"type": "SphereCollider", "isTrigger": True, "radius": 1.0},
                                   {"type": "jb", "a": "Canvas/Counter"}]})
    return out


def race_set_up(course, lay):
    """The level set-up, the start countdown and the race screen."""
    (x, y, z), hd = lay.line.at(lay.start_s)
    rx, rz = right_of(hd)
    return [{"name": "Plane", "components": [{"type": "gk", "g": course["level"], "j": lay.name + ".png",
                                             "b1": course["waterProbes"], "n": "Canvas/Notice",
                                             "c": course["computer"]}]},
            {"name": "Plane (1)", "position": vec(x + rx * START_SLOT - hd[0] * GRID_GAP, y,
                                                  z + rz * START_SLOT - hd[1] * GRID_GAP)},
            {"name": "Countdown", "components": [{"type": "sjtb1"}]},
            race_screen()]


def bikes(course, lay):
    """The bikes on the start grid, the rider's on the right and a little behind, far enough apart
    to ride side by side. The rider's bike wears the paint chosen in the menu; in a solo ride (level 1 without the
    computer) the level's set-up hands the computer's bike to the rider, so that one does, and the
    cameras follow it."""
    (x, y, z), hd = lay.line.at(lay.start_s)
    rx, rz = right_of(hd)
    yaw = yaw_of(hd)
    solo = course["level"] == 1 and not course["computer"]
    out = []
    for bike, side, back, ai in ((RIDER_BIKE, 1, GRID_GAP, False), (COMPUTER_BIKE, -1, 0.0, True)):
        entry = {"name": bike, "template": "Police Bike",
                 "position": vec(x + side * rx * START_SLOT - hd[0] * back, y + SPAWN_HEIGHT,
                                 z + side * rz * START_SLOT - hd[1] * back),
                 "rotation": vec(0, yaw, 0),
                 "components": [{"type": "ZelvoTorvane", "ai": ai}]}
        if not ai or solo:
            entry["children"] = [{"name": "motorbike_police", "components": [rider_paint()]}]
        out.append(entry)
    follow_bike(out, RIDER_BIKE if not solo else COMPUTER_BIKE)
    return out


def cameras_and_marks(lay):
    """The cameras behind the start (an orbit camera, switched off at start, and the chase camera
    that shows the race; both follow "motorbike_police"), and the tyre marks of every bike: one
    mesh in world coordinates, drawn by vertex alpha."""
    (cx, cy, cz), _ = lay.line.at(max(lay.start_s - 10, 0))
    yaw = yaw_of(lay.line.at(lay.start_s)[1])
    return [{"name": "Orbit Camera", "tag": "MainCamera", "position": vec(cx, cy + 5, cz),
             "rotation": vec(15, yaw, 0),
             "components": [{"type": "Camera", "depth": 0}, {"type": "ZelvoMouseOrbit", "distance": 7}]},
            {"name": "Main Camera", "tag": "MainCamera", "position": vec(cx, cy + 5, cz),
             "rotation": vec(15, yaw, 0),
             "components": [{"type": "Camera", "depth": 1},
                            {"type": "ZelvoSmoothFollow", "s": True, "distance": 6, "height": 2.4}]},
            {"name": "Camera Switcher", "components": [{"type": "ZelvoCameraSwitcher", "b": True}]},
            {"name": "SkidmarksManager", "components": [
                {"type": "MeshFilter"},
                {"type": "MeshRenderer", "castShadows": False,
                 "material": {"name": "Skidmarks", "shader": "Transparent/Vertex Alpha",
                              "textures": {"_MainTex": "skidmark"}}},
                {"type": "ZelvoSkidmarks", "maxMarks": 1024, "markWidth": 0.275, "groundOffset": 0.02}]}]


def shift_to_start(objects, lay):
    """Moves everything so the start line is at the origin: the objects' positions, and the
    volumes of objects that have none."""
    shift = lay.line.at(lay.start_s)[0]
    for obj in objects:
        if "position" in obj:
            p = obj["position"]
            obj["position"] = vec(p[0] - shift[0], p[1] - shift[1], p[2] - shift[2])
        for comp in obj.get("components", []):
            if comp["type"] == "BoxCollider" and "position" not in obj:
                c = comp["center"]
                comp["center"] = vec(c[0] - shift[0], c[1] - shift[1], c[2] - shift[2])


def build_scene(course):
    """The race scene of a course description, and a summary of the course."""
    lay = Layout(course)
    objects = (surfaces(course, lay) + waypoints(lay) + [finish_line(course, lay)] + lost_zones(lay) +
               [respawns(lay)] + water(lay) + pickups(course, lay) + race_set_up(course, lay) +
               bikes(course, lay) + cameras_and_marks(lay))
    shift_to_start(objects, lay)
    return {"objects": objects}, lay.summary()


RIDER_BIKE, COMPUTER_BIKE = "ZelvoPolice Bike (1)", "ZelvoPolice Bike"
FOLLOWED, NOT_FOLLOWED = "motorbike_police", "motorbike_rival"


def follow_bike(objects, rider):
    """The cameras follow the one object named "motorbike_police": the body of the bike `rider`.
    The other bike's body takes another name, so no lookup can pick it instead."""
    for obj in objects:
        if obj.get("name") not in (RIDER_BIKE, COMPUTER_BIKE):
            continue
        children = obj.setdefault("children", [])
        body = next((c for c in children if c.get("name") == FOLLOWED), None)
        if obj["name"] == rider:
            if body is not None:
                body.pop("rename", None)
                if len(body) == 1:
                    children.remove(body)
        elif body is not None:
            body["rename"] = NOT_FOLLOWED
        else:
            children.append({"name": FOLLOWED, "rename": NOT_FOLLOWED})
        if not children:
            del obj["children"]


def render(scene):
    """One object per line keeps the files diffable."""
    lines = ["{", '  "objects": [']
    objs = scene["objects"]
    for i, obj in enumerate(objs):
        lines.append("    " + json.dumps(obj, separators=(",", ":")) + ("," if i + 1 < len(objs) else ""))
    lines += ["  ]", "}", ""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="report out-of-date scenes instead of writing them")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()
    outputs, summaries = [], []
    for path in sorted(COURSES.glob("*.json")):
        try:
            course = json.loads(path.read_text())
            scene, summary = build_scene(course)
        except (CourseError, KeyError, ValueError, IndexError) as e:
            print(f"coursegen: {path.name}: {e}", file=sys.stderr)
            return 2
        outputs.append((SCENES / (course["scene"] + ".json"), render(scene)))
        summaries.append(summary)
    stale = write_or_check(outputs, args.check, "coursegen")
    if not args.check and not args.quiet:
        for summary in summaries:
            print(json.dumps(summary))
    return stale


if __name__ == "__main__":
    sys.exit(main())
