#pragma once

// Collision trees of triangle meshes, kept on disk between runs. Building the quantized tree of a
// course-wide mesh is most of a race's start-up; the tree depends only on the mesh's bytes, so the
// first load builds it and writes it to the cache folder, and later loads read it back. Not for
// use outside platform/physics.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace moto::physics_detail {

/// A mesh as its tree is built from it: vertices (x, y, z each) and three indices a triangle,
/// every index already checked to name a vertex.
struct TreeMesh {
  const std::vector<float>& vertices;
  const std::vector<int>& indices;
  btStridingMeshInterface& meshInterface;
  /// The mesh's bounds, as the mesh shape holds them (the tree's quantization spans them).
  btVector3 low, high;
};

/// Bullet's quantized tree of a mesh shape, with what it takes to write it out and read it back.
class CollisionTree : public btOptimizedBvh {
 public:
  /// The tree Bullet builds for a mesh shape with quantized nodes.
  static std::unique_ptr<CollisionTree> Build(const TreeMesh& mesh);
  /// The tree read from what Contents wrote; null unless every field holds what a tree Bullet
  /// built for this mesh holds (quantization, node count) and every index stays inside the tree
  /// and the mesh, so a walk of it never leaves its arrays.
  static std::unique_ptr<CollisionTree> Read(const unsigned char* bytes, std::size_t size, const TreeMesh& mesh);
  /// Everything a walk of the tree reads; equal bytes, equal trees.
  std::vector<unsigned char> Contents() const;

  /// Notes which leaves lie over each cell of the tree's x-z plane (collision_tree_rays.cpp), for
  /// ReportRayOverlaps. Made once the nodes are in.
  void IndexLeaves();
  /// Reports to `callback` the leaves that a ray from `from` to `to` (mesh space) meets: the same
  /// leaves in the same order as reportRayOverlappingNodex, which walks from the root, but the
  /// walk starts at the smallest subtree that holds every leaf near the ray.
  void ReportRayOverlaps(btNodeOverlapCallback& callback, const btVector3& from, const btVector3& to) const;
  /// The same for a box cast: a box of bounds boxMin..boxMax (about its centre) moved from `from`
  /// to `to`, as reportBoxCastOverlappingNodex reports its leaves.
  void ReportBoxCastOverlaps(btNodeOverlapCallback& callback, const btVector3& from, const btVector3& to,
                             const btVector3& boxMin, const btVector3& boxMax) const;

 private:
  int SubtreeSize(int node) const;

  int cellShift_ = 16;  // a quantized x or z over this many bits is its cell's column or row
  int cellsAcross_ = 1;
  // The first and last leaf (node index) whose bounds reach over each cell; first > last: none.
  std::vector<int> cellFirst_, cellLast_;
};

class CollisionTreeCache {
 public:
  /// What the folder may hold: every change to a course adds trees, so the ones used longest ago
  /// go once a new one is kept. The three levels take about 7 MB.
  static constexpr std::uintmax_t kKeptBytes = std::uintmax_t(64) << 20;

  /// An empty folder keeps nothing: every tree is built.
  explicit CollisionTreeCache(std::filesystem::path folder = {}, std::uintmax_t keptBytes = kKeptBytes)
      : folder_(std::move(folder)), keptBytes_(keptBytes) {}

  const std::filesystem::path& folder() const { return folder_; }

  /// The mesh's tree: read from the folder when a kept file was made by this build of the physics
  /// library, on a machine of this byte order and word size, for these exact bytes, and is whole;
  /// otherwise built, and kept for the next load. A file that does not match or is damaged is
  /// never trusted: the tree is built again and the file replaced. A file read is marked used
  /// (its time of last change is now), so the trees of the courses raced are the ones kept.
  std::unique_ptr<CollisionTree> TreeFor(const TreeMesh& mesh);

  /// The file that holds (or would hold) the mesh's tree; empty without a folder.
  std::filesystem::path FileFor(const TreeMesh& mesh) const;

  /// Trees read from the folder and trees built, since this cache was made.
  int loaded() const { return loaded_; }
  int built() const { return built_; }

 private:
  std::unique_ptr<CollisionTree> Load(const TreeMesh& mesh, std::uint64_t key) const;
  void Keep(const CollisionTree& tree, const TreeMesh& mesh, std::uint64_t key) const;
  /// Removes the trees used longest ago, never `kept`, until the folder holds no more than
  /// keptBytes_, and what writers that were stopped midway left behind.
  void Prune(const std::filesystem::path& kept) const;

  std::filesystem::path folder_;
  std::uintmax_t keptBytes_;
  int loaded_ = 0, built_ = 0;
};

}  // namespace moto::physics_detail
