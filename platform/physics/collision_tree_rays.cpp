// A ray's walk of a mesh's tree, started below the root (and a box cast's, which is a ray with
// its bounds widened by the box). Every short ray of a race lies inside a course-wide mesh's
// bounds, and the walk from the root tests two nodes a level on its way down to the few leaves
// near the ray; most of that is the top of the tree, the same for every ray of a neighbourhood.
//
// Why starting lower meets the same leaves in the same order: the walk hands a leaf on when the
// leaf's own quantized bounds overlap the ray's and the ray crosses its box; a node's bounds hold
// its children's (quantization rounds minima down and maxima up), so a leaf that passes has
// passed at every node above it, and a walk of any subtree holding it hands it on too. Any leaf
// that overlaps the ray's bounds overlaps them in x and z, so it lies over one of the cells the
// ray's bounds cover; the subtree that holds every leaf of those cells holds every leaf the walk
// from the root could hand on, and its own walk visits them in the tree's order.

#include <algorithm>

#include "platform/physics/collision_tree_cache.h"

namespace moto::physics_detail {
namespace {

/// Above this many cells a ray is long enough to walk from the root.
constexpr int kMostCellsAsked = 64;

}  // namespace

int CollisionTree::SubtreeSize(int node) const {
  const btQuantizedBvhNode& n = m_quantizedContiguousNodes[node];
  return n.isLeafNode() ? 1 : n.getEscapeIndex();
}

void CollisionTree::IndexLeaves() {
  // About a cell a leaf, at most 256 by 256.
  const int leaves = (m_curNodeIndex + 1) / 2;
  int bits = 0;
  while (bits < 8 && (1 << (2 * bits)) < leaves) ++bits;
  cellShift_ = 16 - bits;
  cellsAcross_ = 1 << bits;
  cellFirst_.assign(std::size_t(cellsAcross_) * std::size_t(cellsAcross_), m_curNodeIndex);
  cellLast_.assign(cellFirst_.size(), -1);
  for (int i = 0; i < m_curNodeIndex; ++i) {
    const btQuantizedBvhNode& n = m_quantizedContiguousNodes[i];
    if (!n.isLeafNode()) continue;
    for (int z = n.m_quantizedAabbMin[2] >> cellShift_; z <= n.m_quantizedAabbMax[2] >> cellShift_; ++z)
      for (int x = n.m_quantizedAabbMin[0] >> cellShift_; x <= n.m_quantizedAabbMax[0] >> cellShift_; ++x) {
        const std::size_t c = std::size_t(z) * std::size_t(cellsAcross_) + std::size_t(x);
        cellFirst_[c] = std::min(cellFirst_[c], i);
        cellLast_[c] = std::max(cellLast_[c], i);
      }
  }
}

void CollisionTree::ReportRayOverlaps(btNodeOverlapCallback& callback, const btVector3& from, const btVector3& to) const {
  const btVector3 zero(0, 0, 0);
  ReportBoxCastOverlaps(callback, from, to, zero, zero);
}

void CollisionTree::ReportBoxCastOverlaps(btNodeOverlapCallback& callback, const btVector3& from, const btVector3& to,
                                          const btVector3& boxMin, const btVector3& boxMax) const {
  if (cellFirst_.empty()) {
    walkStacklessQuantizedTreeAgainstRay(&callback, from, to, boxMin, boxMax, 0, m_curNodeIndex);
    return;
  }
  // The cast's bounds quantized as the walk quantizes them.
  btVector3 low = from, high = from;
  low.setMin(to);
  high.setMax(to);
  low += boxMin;
  high += boxMax;
  unsigned short qLow[3], qHigh[3];
  quantizeWithClamp(qLow, low, 0);
  quantizeWithClamp(qHigh, high, 1);
  const int x0 = qLow[0] >> cellShift_, x1 = qHigh[0] >> cellShift_;
  const int z0 = qLow[2] >> cellShift_, z1 = qHigh[2] >> cellShift_;
  if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMostCellsAsked) {  // a long cast: the walk from the root
    walkStacklessQuantizedTreeAgainstRay(&callback, from, to, boxMin, boxMax, 0, m_curNodeIndex);
    return;
  }
  int first = m_curNodeIndex, last = -1;
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      const std::size_t c = std::size_t(z) * std::size_t(cellsAcross_) + std::size_t(x);
      first = std::min(first, cellFirst_[c]);
      last = std::max(last, cellLast_[c]);
    }
  if (first > last) return;  // no leaf near the cast
  // Down from the root while one child holds them all.
  int node = 0;
  while (!m_quantizedContiguousNodes[node].isLeafNode()) {
    const int left = node + 1, right = left + SubtreeSize(left);
    if (last < right) node = left;
    else if (first >= right) node = right;
    else break;
  }
  walkStacklessQuantizedTreeAgainstRay(&callback, from, to, boxMin, boxMax, node, node + SubtreeSize(node));
}

}  // namespace moto::physics_detail
