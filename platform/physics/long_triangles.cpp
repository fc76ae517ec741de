// Contacts between a convex shape and a triangle are found by an iterative search over the two
// shapes' outlines, whose precision in single floats falls with the triangle's size. Against a
// ground of two triangles kilometres wide a box that has sunk a few centimetres gets a contact
// normal tens of degrees off, or none, and falls through. So a mesh's triangles are cut, before its
// tree is built, until no edge is longer than kLongestTriangleEdge; the surface stays the same.

#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/physics/physics_internal.h"

namespace moto::physics_detail {

namespace {

float EdgeLength2(const std::vector<float>& v, int a, int b) {
  const float* p = &v[3 * static_cast<std::size_t>(a)];
  const float* q = &v[3 * static_cast<std::size_t>(b)];
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

int Midpoint(std::vector<float>& v, int a, int b) {
  const std::size_t pa = 3 * static_cast<std::size_t>(a), pb = 3 * static_cast<std::size_t>(b);
  const int index = static_cast<int>(v.size() / 3);
  for (std::size_t k = 0; k < 3; ++k) v.push_back(v[pa + k] * 0.5f + v[pb + k] * 0.5f);
  return index;
}

}  // namespace

void SplitLongTriangles(std::vector<float>& vertices, std::vector<int>& triangles) {
  constexpr float kLongest2 = kLongestTriangleEdge * kLongestTriangleEdge;
  // Each long triangle is halved across its longest edge, and the halves go back on the list.
  // A shared edge is cut at the same midpoint from both sides (the arithmetic is symmetric), so
  // the cut surface has no gaps.
  std::vector<int> out;
  std::vector<int> pending(triangles.rbegin(), triangles.rend());
  out.reserve(triangles.size());
  while (!pending.empty()) {
    int t[3];
    for (int& i : t) {
      i = pending.back();
      pending.pop_back();
    }
    int longest = -1;
    float best = kLongest2;
    for (int e = 0; e < 3; ++e) {
      const float l2 = EdgeLength2(vertices, t[e], t[(e + 1) % 3]);
      if (l2 > best) {
        best = l2;
        longest = e;
      }
    }
    if (longest < 0) {
      out.insert(out.end(), t, t + 3);
      continue;
    }
    const int a = t[longest], b = t[(longest + 1) % 3], c = t[(longest + 2) % 3];
    const int m = Midpoint(vertices, a, b);
    // Same winding as the triangle: (a, m, c) and (m, b, c), pushed so that they pop in order.
    for (int i : {c, b, m, c, m, a}) pending.push_back(i);
  }
  triangles = std::move(out);
}

}  // namespace moto::physics_detail
