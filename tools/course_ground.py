"""The surfaces of a course: the road with its edge lines, the verges sloping from its edges
down to the plain, and the plain itself, open where ponds and quarries lie; all as inline
meshes with vertex colours, in course coordinates. Standard library only."""

import math

from course_line import jitter, mix, rgba, right_of, vec

VERGE = 30.0            # width of the sloping ground beside each road edge, metres
CELL = 25.0             # terrain grid cell, metres
MARGIN = 300.0          # terrain beyond the course's extent, metres
# One piece each for the road, its verges and the plain: cutting them up was measured slower, as
# every extra object lengthens the scene's name lookups and the physics broadphase.
TILE = 100000           # terrain tile, in cells
PIECE_SAMPLES = 100000  # road and verge piece, in cross-sections


# How the surfaces look: vertex colours over a white material. The asphalt and the grass vary a
# little from place to place, so a rider sees the ground go by.
ASPHALT = (0.27, 0.27, 0.29)
EDGE_LINE = (0.86, 0.86, 0.8)
EDGE_LINE_WIDTH = 0.25  # m, painted along both road edges
DIRT = (0.47, 0.4, 0.27)   # the verge beside the road
GRASS = (0.34, 0.52, 0.22)
DRY_GRASS = (0.5, 0.5, 0.27)
WATER = (0.16, 0.36, 0.52)
POND_BED = (0.1, 0.27, 0.38)
ROCK = (0.5, 0.45, 0.4)


class Holes:
    """Axis-aligned rectangles (x0, z0, x1, z1) where the terrain is left open."""

    def __init__(self):
        self.rects = []

    def add(self, cx, cz, sx, sz):
        self.rects.append((cx - sx / 2, cz - sz / 2, cx + sx / 2, cz + sz / 2))

    def covers(self, x0, z0, x1, z1):
        return any(x0 < r[2] and x1 > r[0] and z0 < r[3] and z1 > r[1] for r in self.rects)


def verge_widths(course, s):
    """Width of the verge beside the left and the right road edge at distance s: beside a pond it
    narrows to the pond's bank, so the water comes up to the road."""
    left = right = VERGE
    taper = 15.0
    for zone in course.get("water", []):
        half = zone.get("size", 60.0) / 2
        dist = abs(s - zone["at"])
        if dist <= half + taper:
            f = 1.0 if dist <= half else 1.0 - (dist - half) / taper
            w = VERGE + (zone.get("bank", 4.0) - VERGE) * f
            if zone["side"] == "right":
                right = min(right, w)
            else:
                left = min(left, w)
    return left, right


def road_and_verges(course, line, base, first, last):
    """The road surface and the ground that slopes from its edges down to the plain between two
    cross-sections, as vertices, triangles and vertex colours in course space. Across the road a
    section runs: edge line, asphalt, edge line; the line's inner edge has a vertex of each colour
    in the same place, so the line is sharp."""
    half = course["width"] / 2
    across = [(-half, EDGE_LINE), (-half + EDGE_LINE_WIDTH, EDGE_LINE), (-half + EDGE_LINE_WIDTH, ASPHALT),
              (half - EDGE_LINE_WIDTH, ASPHALT), (half - EDGE_LINE_WIDTH, EDGE_LINE), (half, EDGE_LINE)]
    strips = [(0, 1), (2, 3), (4, 5)]
    n = len(across)
    road_v, road_t, road_c, ground_v, ground_t, ground_c = [], [], [], [], [], []
    for i, smp in enumerate(line.samples[first:last + 1]):
        k = first + i
        (x, y, z), hd = line.at(smp[3])
        rx, rz = right_of(hd)
        vl, vr = verge_widths(course, smp[3])
        patch = (jitter(k // 4) - 0.5) * 0.05  # asphalt laid in 20 m stretches
        for off, colour in across:
            road_v += vec(x + rx * off, y, z + rz * off)
            road_c += rgba(colour, patch if colour is ASPHALT else 0.0)
        ground_v += vec(x - rx * (half + vl), base, z - rz * (half + vl)) + vec(x - rx * half, y - 0.02, z - rz * half)
        ground_v += vec(x + rx * half, y - 0.02, z + rz * half) + vec(x + rx * (half + vr), base, z + rz * (half + vr))
        grass = [mix(GRASS, DRY_GRASS, jitter(k, side) * 0.6) for side in (0, 1)]
        verge = mix(GRASS, DIRT, 0.6)  # worn beside the road, grass by the plain
        ground_c += rgba(grass[0]) + rgba(verge) + rgba(verge) + rgba(grass[1])
        if i > 0:
            a, b = n * (i - 1), n * i
            for l, r in strips:
                road_t += [a + l, b + l, a + r, a + r, b + l, b + r]
            g0, g1 = 4 * (i - 1), 4 * i
            for off in (0, 2):
                ground_t += [g0 + off, g1 + off, g0 + off + 1, g0 + off + 1, g1 + off, g1 + off + 1]
    return (road_v, road_t, road_c), (ground_v, ground_t, ground_c)


def terrain_extent(line):
    """The plain's rectangle (x0, z0, x1, z1) on the grid, the course's extent and a margin."""
    xs = [smp[0] for smp in line.samples]
    zs = [smp[1] for smp in line.samples]
    x0 = math.floor((min(xs) - MARGIN) / CELL) * CELL
    z0 = math.floor((min(zs) - MARGIN) / CELL) * CELL
    x1 = math.ceil((max(xs) + MARGIN) / CELL) * CELL
    z1 = math.ceil((max(zs) + MARGIN) / CELL) * CELL
    return x0, z0, x1, z1


def terrain_tile(base, holes, x0, z0, cells_x, cells_z):
    """One tile of the plain: grid cells at the base height, open where `holes` lie; grass in
    patches of green and dry."""
    verts, tris, colours, index = [], [], [], {}

    def vertex(i, j):
        if (i, j) not in index:
            index[(i, j)] = len(verts) // 3
            gx, gz = round((x0 + i * CELL) / CELL), round((z0 + j * CELL) / CELL)
            verts.extend(vec(x0 + i * CELL, base, z0 + j * CELL))
            colours.extend(rgba(mix(GRASS, DRY_GRASS, jitter(gx, gz) ** 2), (jitter(gz, gx) - 0.5) * 0.06))
        return index[(i, j)]

    for i in range(cells_x):
        for j in range(cells_z):
            cx0, cz0 = x0 + i * CELL, z0 + j * CELL
            if holes.covers(cx0, cz0, cx0 + CELL, cz0 + CELL):
                continue
            a, b, c, d = vertex(i, j), vertex(i, j + 1), vertex(i + 1, j), vertex(i + 1, j + 1)
            tris += [a, b, c, c, b, d]
    return verts, tris, colours


def surface_pieces(course, line, base, holes):
    """Every static surface as (name, friction, mesh): the road and its verges in pieces along
    the course, then the plain in square tiles. Meshes are inline meshes in course space: flat
    lists of vertices, triangles and vertex colours."""
    pieces = []
    n = len(line.samples)
    for k, first in enumerate(range(0, n - 1, PIECE_SAMPLES)):
        last = min(first + PIECE_SAMPLES, n - 1)
        (rv, rt, rc), (gv, gt, gc) = road_and_verges(course, line, base, first, last)
        suffix = "" if k == 0 else f" ({k})"
        pieces.append(("Road" + suffix, 1.0, {"vertices": rv, "triangles": rt, "colors": rc}))
        pieces.append(("Ground" + suffix, 0.8, {"vertices": gv, "triangles": gt, "colors": gc}))
    x0, z0, x1, z1 = terrain_extent(line)
    k = 0
    tx = x0
    while tx < x1:
        tz = z0
        while tz < z1:
            cells_x = int(min(TILE, (x1 - tx) / CELL))
            cells_z = int(min(TILE, (z1 - tz) / CELL))
            verts, tris, colours = terrain_tile(base, holes, tx, tz, cells_x, cells_z)
            if tris:
                pieces.append(("Terrain" + ("" if k == 0 else f" ({k})"), 0.8,
                               {"vertices": verts, "triangles": tris, "colors": colours}))
                k += 1
            tz += TILE * CELL
        tx += TILE * CELL
    return pieces
