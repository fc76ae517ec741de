#!/usr/bin/env python3
"""Turns the compact course descriptions in content/courses/*.json into the race scenes that the
game loads (content/scenes/<scene>.json).

A description names the centre line as a few control points [x, z, height] in riding order, the
road width, where the waypoints, the finish, the Lost zones, the water and the pickups go (as
distances along the course), and the level's flags. Everything else a race scene needs (the race
screen, the level set-up, the bikes, the cameras, the respawn volumes) is written here once, so
that all three levels carry the same names.

    tools/coursegen.py            write every scene
    tools/coursegen.py --check    exit 1 and name the scenes whose files are out of date

Standard library only, so it runs wherever the build runs.
"""

import argparse
import json
import math
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COURSES = ROOT / "content" / "courses"
SCENES = ROOT / "content" / "scenes"

SAMPLE_STEP = 5.0       # metres between cross-sections of the road mesh
VERGE = 40.0            # default width of the ground beside each road edge, metres
VERGE_DROP = 0.4        # the ground's outer edge lies this much below the road, metres
MIN_RADIUS = 120.0      # tighter bends than this are refused: the computer rides flat out
WAYPOINT_HEIGHT = 1.0   # waypoints float this far above the road, metres
LEAD_IN = 30.0          # road behind the start line, metres
RUN_OUT = 120.0         # road after the finish line, metres

class CourseError(Exception):
    pass


def r3(v):
    """Rounded for stable, compact files."""
    return round(float(v), 3)


def vec(*xs):
    return [r3(x) for x in xs]


def catmull_rom(points, samples_per_segment=24):
    """Uniform Catmull-Rom through the control points (ends doubled), as a dense polyline."""
    pts = [points[0]] + list(points) + [points[-1]]
    out = []
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for k in range(samples_per_segment):
            t = k / samples_per_segment
            t2, t3 = t * t, t * t * t
            out.append(tuple(
                0.5 * ((2 * p1[c]) + (-p0[c] + p2[c]) * t + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t2 +
                       (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * t3) for c in range(3)))
    out.append(tuple(points[-1]))
    return out


def resample(dense, step):
    """Points every `step` metres of horizontal length along the polyline: (x, z, y, s)."""
    out = [(dense[0][0], dense[0][1], dense[0][2], 0.0)]
    s = 0.0
    next_s = step
    for a, b in zip(dense, dense[1:]):
        seg = math.hypot(b[0] - a[0], b[1] - a[1])
        while seg > 0 and next_s <= s + seg:
            f = (next_s - s) / seg
            out.append((a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, next_s))
            next_s += step
        s += seg
    last = dense[-1]
    if s - out[-1][3] > step * 0.25:
        out.append((last[0], last[1], last[2], s))
    return out


class CentreLine:
    def __init__(self, control):
        if len(control) < 4:
            raise CourseError("a course needs at least four control points")
        self.samples = resample(catmull_rom(control), SAMPLE_STEP)
        self.length = self.samples[-1][3]

    def at(self, s):
        """Position (x, y, z) and unit heading (x, z) at distance s."""
        s = min(max(s, 0.0), self.length)
        i = min(int(s / SAMPLE_STEP), len(self.samples) - 2)
        a, b = self.samples[i], self.samples[i + 1]
        f = (s - a[3]) / (b[3] - a[3]) if b[3] > a[3] else 0.0
        x = a[0] + (b[0] - a[0]) * f
        z = a[1] + (b[1] - a[1]) * f
        y = a[2] + (b[2] - a[2]) * f
        dx, dz = b[0] - a[0], b[1] - a[1]
        n = math.hypot(dx, dz) or 1.0
        return (x, y, z), (dx / n, dz / n)

    def min_radius(self):
        """The tightest bend: its radius (m) and where it is (m along the course)."""
        best, where = float("inf"), 0.0
        pts = self.samples
        for a, b, c in zip(pts, pts[1:], pts[2:]):
            h1 = math.atan2(b[0] - a[0], b[1] - a[1])
            h2 = math.atan2(c[0] - b[0], c[1] - b[1])
            turn = abs((h2 - h1 + math.pi) % (2 * math.pi) - math.pi)
            if turn > 1e-9 and (c[3] - a[3]) / 2 / turn < best:
                best, where = (c[3] - a[3]) / 2 / turn, b[3]
        return best, where

    def max_grade(self):
        pts = self.samples
        return max(abs(b[2] - a[2]) / (b[3] - a[3]) for a, b in zip(pts, pts[1:]) if b[3] > a[3])


def yaw_of(heading):
    """Euler y (degrees) of a rotation whose forward is the heading (x, z); left-handed, y up."""
    return math.degrees(math.atan2(heading[0], heading[1]))


def right_of(heading):
    return (heading[1], -heading[0])


def verge_widths(course, s):
    """Ground width beside the left and the right road edge at distance s."""
    left = right = course.get("verge", VERGE)
    for zone in course.get("water", []):
        half = zone["length"] / 2
        taper = 20.0
        dist = abs(s - zone["at"])
        if dist <= half + taper:
            narrow = zone.get("bank", 3.0)
            f = 1.0 if dist <= half else 1.0 - (dist - half) / taper
            w = VERGE + (narrow - VERGE) * f
            if zone["side"] == "right":
                right = min(right, w)
            else:
                left = min(left, w)
    return left, right


def meshes(course, line):
    """The road surface and the ground beside it, as vertices and triangles in world space."""
    half = course["width"] / 2
    road_v, road_t, ground_v, ground_t = [], [], [], []
    for i, smp in enumerate(line.samples):
        (x, y, z), hd = line.at(smp[3])
        rx, rz = right_of(hd)
        vl, vr = verge_widths(course, smp[3])
        road_v += [vec(x - rx * half, y, z - rz * half), vec(x + rx * half, y, z + rz * half)]
        ground_v += [vec(x - rx * (half + vl), y - VERGE_DROP, z - rz * (half + vl)),
                     vec(x - rx * half, y - 0.02, z - rz * half),
                     vec(x + rx * half, y - 0.02, z + rz * half),
                     vec(x + rx * (half + vr), y - VERGE_DROP, z + rz * (half + vr))]
        if i > 0:
            a, b = 2 * (i - 1), 2 * i
            road_t += [a, b, a + 1, a + 1, b, b + 1]
            g0, g1 = 4 * (i - 1), 4 * i
            for off in (0, 2):
                ground_t += [g0 + off, g1 + off, g0 + off + 1, g0 + off + 1, g1 + off, g1 + off + 1]
    return (road_v, road_t), (ground_v, ground_t)


def text(name, pos, size=(300, 60), value="", font=32, extra=None):
    comps = [{"type": "RectTransform", "anchoredPosition": list(pos), "sizeDelta": list(size)},
             {"type": "Text", "text": value, "fontSize": font}]
    return {"name": name, "components": comps + (extra or [])}


def race_screen(course):
    """The race screen: the shared block of clock, countdown, standings, stick and buttons, and
    what the race rules add beside it (the result, the pickup counter, the notices)."""
    children = [
        {"template": "RaceScreen", "components": [{"type": "kz1", "gk": "Plane"}]},
        text("Result", (0, 40), (600, 120), "", 72),
        text("Counter", (520, 300), value="0", extra=[{"type": "jb1", "t": "Canvas/Counter"}]),
        {"name": "Notice", "active": False, "children": [text("Text", (0, 0), (600, 60), "No internet connection")]},
        {"name": "Win Panel", "active": False, "children": [text("Text", (0, -60), (600, 60), "Well ridden!")]},
    ]
    return {"name": "Canvas",
            "components": [{"type": "Canvas", "referenceResolution": [1280, 720]},
                           {"type": "RectTransform", "sizeDelta": [1280, 720]}],
            "children": children}


def box(center, size, trigger=True):
    return {"type": "BoxCollider", "isTrigger": trigger, "center": vec(*center), "size": vec(*size)}


def build_scene(course):
    line = CentreLine(course["points"])
    total = line.length
    if total - LEAD_IN - RUN_OUT < 2000:
        raise CourseError(f"{course['scene']}: {total - LEAD_IN - RUN_OUT:.0f} m of racing road, at least 2000 m needed")
    radius, where = line.min_radius()
    if radius < MIN_RADIUS:
        raise CourseError(f"{course['scene']}: a bend of radius {radius:.0f} m at {where:.0f} m, "
                          f"at least {MIN_RADIUS:.0f} m needed")

    start_s = LEAD_IN
    finish_s = total - RUN_OUT
    half = course["width"] / 2
    objects = []

    # The course: the road and the ground beside it are static triangle meshes.
    (road_v, road_t), (ground_v, ground_t) = meshes(course, line)
    objects.append({"name": "Road", "components": [{"type": "MeshCollider", "friction": 1.0,
                                                    "vertices": road_v, "triangles": road_t}]})
    objects.append({"name": "Ground", "components": [{"type": "MeshCollider", "friction": 0.8,
                                                      "vertices": ground_v, "triangles": ground_t}]})

    # Waypoints in riding order, facing back along the course. The last lies past the finish, so
    # a computer-ridden bike still has somewhere to steer as it crosses the line.
    spacing = course["waypointSpacing"]
    count = int((finish_s - start_s - 20) / spacing) + 1
    waypoints = []
    for i in range(count):
        waypoints.append(start_s + 20 + i * spacing)
    waypoints.append(finish_s + 40)
    if len(waypoints) < 30:
        raise CourseError(f"{course['scene']}: {len(waypoints)} waypoints, at least 30 needed")
    for n, s in enumerate(waypoints, start=1):
        (x, y, z), hd = line.at(s)
        objects.append({"name": f"l{n}", "position": vec(x, y + WAYPOINT_HEIGHT, z),
                        "rotation": vec(0, yaw_of(hd) + 180.0, 0)})

    # The finish line across the road and its verges.
    (x, y, z), hd = line.at(finish_s)
    objects.append({"name": "Finish", "position": vec(x, y, z), "rotation": vec(0, yaw_of(hd), 0),
                    "components": [box((0, 3, 0), (course["width"] + 2 * VERGE, 8, 2)),
                                   {"type": "w", "g": "Canvas/Result", "k": "Canvas/Image", "t": "Canvas/Image/Text (1)",
                                    "s": "Lost Zone", "n": "Canvas/Win Panel"}]})

    # Lost zones: pits off the outer side of some bends, below the ground's edge. One object holds
    # every pit so the finish's race-decided flag covers them all.
    lowest = min(smp[2] for smp in line.samples)
    pits = []
    for zone in course.get("lostZones", []):
        (x, y, z), hd = line.at(zone["at"])
        rx, rz = right_of(hd)
        side = 1 if zone["side"] == "right" else -1
        out = half + VERGE + 30
        pits.append(box((x + side * rx * out, y - 25, z + side * rz * out), (60, 20, 60)))
    objects.append({"name": "Lost Zone", "components": pits + [
        {"type": "s1", "t": "Canvas/Result", "s": "Canvas/Image/Text (1)"}]})

    # Respawn volumes: one far below everything (a bike that falls off the world), one under each
    # water, so a bike that rides into the water comes back at its last safe pose.
    xs = [smp[0] for smp in line.samples]
    zs = [smp[1] for smp in line.samples]
    margin = 400
    objects.append({"name": "Respawn", "components": [
        box(((min(xs) + max(xs)) / 2, lowest - 70, (min(zs) + max(zs)) / 2),
            (max(xs) - min(xs) + 2 * margin, 20, max(zs) - min(zs) + 2 * margin)),
        {"type": "wjsl", "s": "Canvas/Image/Text (1)"}]})

    for k, zone in enumerate(course.get("water", [])):
        (x, y, z), hd = line.at(zone["at"])
        rx, rz = right_of(hd)
        side = 1 if zone["side"] == "right" else -1
        bank = zone.get("bank", 3.0)
        across = 50.0
        out = half + bank + across / 2
        cx, cz = x + side * rx * out, z + side * rz * out
        suffix = "" if k == 0 else f" ({k})"
        objects.append({"name": "Daylight Simple Water" + suffix, "position": vec(cx, y - 1.5, cz),
                        "rotation": vec(0, yaw_of(hd), 0),
                        "components": [box((0, 0, 0), (across, 1, zone["length"] + 40))]})
        objects.append({"name": f"Respawn ({k + 1})", "position": vec(cx, y - 8, cz), "rotation": vec(0, yaw_of(hd), 0),
                        "components": [box((0, 0, 0), (across + 10, 6, zone["length"] + 50)),
                                       {"type": "wjsl", "s": "Canvas/Image/Text (1)"}]})

    # Pickups beside the racing line: collected by untagged colliders only, never by the bikes.
    for k, p in enumerate(course.get("pickups", [])):
        (x, y, z), hd = line.at(p["at"])
        rx, rz = right_of(hd)
        off = p.get("offset", 0.0)
        objects.append({"name": "Pickup" + ("" if k == 0 else f" ({k})"), "position": vec(x + rx * off, y + 1, z + rz * off),
                        "components": [{"type": "SphereCollider", "isTrigger": True, "radius": 1.0},
                                       {"type": "jb", "a": "Canvas/Counter"}]})

    # The level set-up, the start countdown and the advertising of the race screen.
    objects.append({"name": "Plane", "components": [{"type": "gk", "g": course["level"],
                                                     "j": course["scene"] + ".png", "b1": course["waterProbes"],
                                                     "n": "Canvas/Notice", "c": course["computer"]}]})
    (x, y, z), hd = line.at(start_s)
    rx, rz = right_of(hd)
    objects.append({"name": "Plane (1)", "position": vec(x + rx * 2.5, y, z + rz * 2.5)})
    objects.append({"name": "Countdown", "components": [{"type": "sjtb1"}]})
    objects.append(race_screen(course))

    # The bikes on the start line, the rider's on the right. The rider's comes first so that the
    # cameras, which follow the first "motorbike_police", find it.
    yaw = yaw_of(hd)
    for name, side, ai in (("ZelvoPolice Bike (1)", 1, False), ("ZelvoPolice Bike", -1, True)):
        objects.append({"name": name, "template": "ZelvoPolice Bike",
                        "position": vec(x + side * rx * 2.5, y + 0.6, z + side * rz * 2.5),
                        "rotation": vec(0, yaw, 0),
                        "components": [{"type": "ZelvoTorvane", "ai": ai}]})

    # The cameras behind the start: an orbit camera, switched off at start, and the chase camera
    # that shows the race; both follow "motorbike_police".
    (cx_, cy_, cz_), _ = line.at(max(start_s - 10, 0))
    objects.append({"name": "Orbit Camera", "tag": "MainCamera", "position": vec(cx_, cy_ + 5, cz_),
                    "rotation": vec(15, yaw, 0),
                    "components": [{"type": "Camera", "depth": 0}, {"type": "ZelvoMouseOrbit", "distance": 9}]})
    objects.append({"name": "Main Camera", "tag": "MainCamera", "position": vec(cx_, cy_ + 5, cz_),
                    "rotation": vec(15, yaw, 0),
                    "components": [{"type": "Camera", "depth": 1},
                                   {"type": "ZelvoSmoothFollow", "s": True, "distance": 9, "height": 4}]})
    objects.append({"name": "Camera Switcher", "components": [{"type": "ZelvoCameraSwitcher", "b": True}]})
    scene = {"objects": objects}
    summary = {"scene": course["scene"], "length_m": round(finish_s - start_s), "waypoints": len(waypoints),
               "min_radius_m": round(radius), "max_grade": round(line.max_grade(), 3),
               "height_range_m": round(max(smp[2] for smp in line.samples) - lowest, 1)}
    return scene, summary


def render(scene):
    """One object per line keeps the files diffable; meshes stay on their object's line."""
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
    stale = []
    for path in sorted(COURSES.glob("*.json")):
        try:
            course = json.loads(path.read_text())
            scene, summary = build_scene(course)
        except (CourseError, KeyError, ValueError) as e:
            print(f"coursegen: {path.name}: {e}", file=sys.stderr)
            return 2
        out = SCENES / (course["scene"] + ".json")
        text_ = render(scene)
        if args.check:
            if not out.exists() or out.read_text() != text_:
                stale.append(out.name)
        else:
            out.write_text(text_)
        if not args.quiet and not args.check:
            print(json.dumps(summary))
    if stale:
        print("coursegen: out of date (run tools/coursegen.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
