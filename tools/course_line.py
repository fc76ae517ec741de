"""The centre line of a course, from its straights, arcs and height profile, and the small
number helpers every part of a generated scene uses (rounding, repeatable jitter, colours).
Standard library only."""

import math

SAMPLE_STEP = 5.0       # metres between cross-sections of the road mesh
MIN_RADIUS = 250.0      # tighter bends are refused: the computer rides flat out and never brakes


class CourseError(Exception):
    pass


def r3(v):
    """Rounded for stable, compact files."""
    return round(float(v), 3)


def vec(*xs):
    return [r3(x) for x in xs]


def jitter(i, j=0):
    """A repeatable number in [0, 1) for grid point (i, j): the same on every run and machine."""
    h = (i * 73856093 ^ j * 19349663 ^ 0x5bd1e995) & 0xFFFFFFFF
    h = (h ^ (h >> 13)) * 0x85EBCA6B & 0xFFFFFFFF
    h ^= h >> 16
    return h / 2.0 ** 32


def rgba(rgb, lighten=0.0):
    """A vertex colour, two decimals are plenty for the eye."""
    return [round(min(max(c + lighten, 0.0), 1.0), 2) for c in rgb] + [1]


def mix(a, b, f):
    return tuple(x + (y - x) * f for x, y in zip(a, b))


def eased(profile, s):
    """Height at s from the profile [[s, h], ...], eased (cosine) between its points."""
    if s <= profile[0][0]:
        return profile[0][1]
    for (s0, h0), (s1, h1) in zip(profile, profile[1:]):
        if s <= s1:
            f = (s - s0) / (s1 - s0) if s1 > s0 else 1.0
            return h0 + (h1 - h0) * (1 - math.cos(math.pi * f)) / 2
    return profile[-1][1]


class CentreLine:
    """The course's centre line: samples (x, z, heading) every SAMPLE_STEP metres from the start
    at the origin heading along +z, and heights from the profile."""

    def __init__(self, path, profile):
        x = z = 0.0
        heading = 0.0  # radians from +z toward +x
        self.samples = [(x, z, heading, 0.0)]
        self.radii = []
        s = 0.0
        step = 0.5
        next_sample = SAMPLE_STEP
        for seg in path:
            if seg[0] == "straight":
                length, curvature = float(seg[1]), 0.0
            elif seg[0] == "arc":
                radius, degrees = float(seg[1]), float(seg[2])
                if radius < MIN_RADIUS:
                    raise CourseError(f"an arc of radius {radius:.0f} m, at least {MIN_RADIUS:.0f} m needed")
                length = radius * math.radians(abs(degrees))
                curvature = math.copysign(1.0 / radius, degrees)
                self.radii.append(radius)
            else:
                raise CourseError(f"unknown segment {seg[0]!r}")
            done = 0.0
            while done < length - 1e-9:
                d = min(step, length - done)
                heading += curvature * d / 2
                x += math.sin(heading) * d
                z += math.cos(heading) * d
                heading += curvature * d / 2
                done += d
                s += d
                if s >= next_sample - 1e-9:
                    self.samples.append((x, z, heading, s))
                    next_sample += SAMPLE_STEP
        if s - self.samples[-1][3] > 1e-6:
            self.samples.append((x, z, heading, s))
        self.length = s
        self.profile = profile

    def at(self, s):
        """Position (x, y, z) and unit heading (x, z) at distance s along the course."""
        s = min(max(s, 0.0), self.length)
        i = min(int(s / SAMPLE_STEP), len(self.samples) - 2)
        a, b = self.samples[i], self.samples[i + 1]
        f = (s - a[3]) / (b[3] - a[3]) if b[3] > a[3] else 0.0
        x = a[0] + (b[0] - a[0]) * f
        z = a[1] + (b[1] - a[1]) * f
        h = a[2] + (b[2] - a[2]) * f
        return (x, eased(self.profile, s), z), (math.sin(h), math.cos(h))

    def max_grade(self):
        pts = [self.at(smp[3])[0][1] for smp in self.samples]
        return max(abs(b - a) / SAMPLE_STEP for a, b in zip(pts, pts[1:]))


def yaw_of(heading):
    """Euler y (degrees) of a rotation whose forward is the heading (x, z); left-handed, y up."""
    return math.degrees(math.atan2(heading[0], heading[1]))


def right_of(heading):
    return (heading[1], -heading[0])
