// Mesh colliders keep their collision trees in a folder between runs: a later load reads the tree
// back and every ray meets the mesh exactly as with a tree built anew; a kept file that does not
// match the mesh, is damaged or was forged is never trusted.

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/physics/collision_tree_cache.h"
#include "platform/physics/physics_fixture.h"

namespace moto::test {
namespace {

namespace fs = std::filesystem;

/// A bumpy square of cells x cells, two triangles a cell, 1 m a cell, centred on the origin.
void BumpyGround(int cells, std::vector<Vector3>& vertices, std::vector<int>& triangles) {
  const float half = cells * 0.5f;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      vertices.push_back({x - half, 0.4f * std::sin(x * 0.7f) * std::cos(z * 0.45f), z - half});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const int a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
      triangles.insert(triangles.end(), {a, c, b, b, c, d});
    }
}

struct Hit {
  Vector3 point, normal;
  float distance = 0;
  bool operator==(const Hit&) const = default;
};

/// A World holding one bumpy ground, its tree kept in `folder` (none when empty).
struct GroundWorld {
  GroundWorld(const fs::path& folder, int cells) : world(PhysicsRegistry(), WorldSettings{}), physics(InstallPhysics(world)) {
    physics.SetCollisionTreeFolder(folder);
    auto& mesh = world.CreateObject("Ground").AddComponent<MeshCollider>();
    BumpyGround(cells, mesh.vertices, mesh.triangles);
    world.Frame(world.time().fixedDeltaTime);
  }
  /// Rays down and aslant over the whole ground, cell edges and corners among them.
  std::vector<std::optional<Hit>> Rays() {
    std::vector<std::optional<Hit>> hits;
    for (float x = -20; x <= 20; x += 0.5f)
      for (float z = -20; z <= 20; z += 2.5f)
        for (Vector3 dir : {Vector3{0, -1, 0}, Vector3{0.3f, -1, 0.2f}}) {
          auto hit = physics.Raycast({x, 5, z}, dir, 20);
          hits.push_back(hit ? std::optional<Hit>(Hit{hit->point, hit->normal, hit->distance}) : std::nullopt);
        }
    return hits;
  }
  World world;
  PhysicsWorld& physics;
};

class CollisionTreeFolder : public ::testing::Test {
 protected:
  CollisionTreeFolder() {
    folder = fs::path(::testing::TempDir()) /
             ("trees-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  ~CollisionTreeFolder() override { fs::remove_all(folder); }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> files;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
  }
  fs::path folder;
};

TEST_F(CollisionTreeFolder, ASecondLoadReadsTheKeptTreeAndEveryRayMeetsTheMeshAsBefore) {
  // One cell (a tree of one subtree), and enough cells for many subtrees.
  for (int cells : {1, 6, 40}) {
    SCOPED_TRACE(std::to_string(cells) + " cells");
    fs::remove_all(folder);
    const auto builtAnew = GroundWorld({}, cells).Rays();
    GroundWorld first(folder, cells);
    EXPECT_EQ(first.physics.collisionTreesBuilt(), 1);
    EXPECT_EQ(first.physics.collisionTreesLoaded(), 0);
    ASSERT_EQ(Files().size(), 1u);
    GroundWorld second(folder, cells);
    EXPECT_EQ(second.physics.collisionTreesLoaded(), 1);
    EXPECT_EQ(second.physics.collisionTreesBuilt(), 0);
    EXPECT_EQ(first.Rays(), builtAnew);
    EXPECT_EQ(second.Rays(), builtAnew);
  }
}

TEST_F(CollisionTreeFolder, AKeptFileThatDoesNotMatchIsBuiltAgainAndReplaced) {
  constexpr int kCells = 12;
  const auto builtAnew = GroundWorld({}, kCells).Rays();
  auto flip = [](std::size_t (*at)(std::size_t size)) {
    return [at](const fs::path& file) {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      const std::size_t size = fs::file_size(file), offset = at(size);
      f.seekg(std::streamoff(offset));
      const char c = char(f.get() ^ 0x10);
      f.seekp(std::streamoff(offset));
      f.put(c);
    };
  };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
  } cases[] = {
      {"made by another version of the physics library", flip([](std::size_t) -> std::size_t { return 12; })},
      {"a bit flipped in a node", flip([](std::size_t size) { return size / 2; })},
      {"a bit flipped in the checksum", flip([](std::size_t size) { return size - 1; })},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
      {"empty", [](const fs::path& file) { fs::resize_file(file, 0); }},
      {"a byte longer", [](const fs::path& file) { std::ofstream(file, std::ios::app | std::ios::binary).put('x'); }},
      // Opened to be read, a pipe waits for a writer: the race never started.
      {"a named pipe in its place", [](const fs::path& file) { fs::remove(file), mkfifo(file.c_str(), 0600); }},
      {"a link to a device without end", [](const fs::path& file) { fs::remove(file), fs::create_symlink("/dev/zero", file); }},
      {"another mesh's tree under this mesh's name",
       [](const fs::path& file) {
         const fs::path other = file.parent_path() / "other";
         { GroundWorld(other, kCells + 1); }
         fs::copy_file(fs::directory_iterator(other)->path(), file, fs::copy_options::overwrite_existing);
         fs::remove_all(other);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    { GroundWorld keeps(folder, kCells); }
    ASSERT_EQ(Files().size(), 1u);
    c.damage(Files().front());
    GroundWorld damaged(folder, kCells);
    EXPECT_EQ(damaged.physics.collisionTreesLoaded(), 0);
    EXPECT_EQ(damaged.physics.collisionTreesBuilt(), 1);
    EXPECT_EQ(damaged.Rays(), builtAnew);
    GroundWorld after(folder, kCells);
    EXPECT_EQ(after.physics.collisionTreesLoaded(), 1) << "the damaged file was not replaced";
    EXPECT_EQ(Files().size(), 1u);
  }
}

TEST_F(CollisionTreeFolder, AFolderThatCannotBeWrittenOnlyCostsTheBuild) {
  std::ofstream(folder) << "a file where the folder should be";
  for (int run = 0; run < 2; ++run) {
    GroundWorld world(folder, 5);
    EXPECT_EQ(world.physics.collisionTreesBuilt(), 1);
    EXPECT_EQ(world.physics.collisionTreesLoaded(), 0);
    EXPECT_NE(world.physics.Raycast({0.2f, 5, 0.3f}, {0, -1, 0}, 20), std::nullopt);
  }
}

/// The bumpy ground as a tree is built from it.
struct GroundMesh {
  explicit GroundMesh(int cells) : GroundMesh(Flat(cells)) {}
  std::vector<float> vertices;
  std::vector<int> indices;
  btVector3 low, high;
  btTriangleIndexVertexArray array;
  physics_detail::TreeMesh mesh;

 private:
  struct Parts {
    std::vector<float> vertices;
    std::vector<int> indices;
  };
  static Parts Flat(int cells) {
    std::vector<Vector3> corners;
    Parts p;
    BumpyGround(cells, corners, p.indices);
    for (Vector3 v : corners) p.vertices.insert(p.vertices.end(), {v.x, v.y, v.z});
    return p;
  }
  static btVector3 Bound(const std::vector<float>& v, bool lowest) {
    btVector3 b(v[0], v[1], v[2]);
    for (std::size_t i = 0; i < v.size(); i += 3)
      lowest ? b.setMin({v[i], v[i + 1], v[i + 2]}) : b.setMax({v[i], v[i + 1], v[i + 2]});
    return b;
  }
  explicit GroundMesh(Parts p)
      : vertices(std::move(p.vertices)),
        indices(std::move(p.indices)),
        low(Bound(vertices, true)),
        high(Bound(vertices, false)),
        array(int(indices.size() / 3), indices.data(), 3 * sizeof(int), int(vertices.size() / 3), vertices.data(),
              3 * sizeof(float)),
        mesh{vertices, indices, array, low, high} {}
};

TEST_F(CollisionTreeFolder, ANewTreeMakesRoomByRemovingTheTreesUsedLongestAgo) {
  GroundMesh ground(8);
  fs::create_directories(folder);
  const auto daysAgo = [](int days) { return fs::file_time_type::clock::now() - std::chrono::hours(24 * days); };
  auto file = [&](const std::string& name, int days) {
    std::ofstream(folder / name, std::ios::binary) << std::string(1000, 'x');
    fs::last_write_time(folder / name, daysAgo(days));
    return folder / name;
  };
  const fs::path oldest = file("00000000000000a1.tree", 30), older = file("00000000000000a2.tree", 20),
                 recent = file("00000000000000a3.tree", 1), notOurs = file("notes.tree", 40),
                 leftOver = file("00000000000000a4.tree.part-12-34", 2);
  const std::uintmax_t treeBytes = [&] {
    physics_detail::CollisionTreeCache once(folder / "measure");
    once.TreeFor(ground.mesh);
    return fs::file_size(once.FileFor(ground.mesh));
  }();
  fs::remove_all(folder / "measure");

  // Room for the new tree and one more of the old ones.
  physics_detail::CollisionTreeCache cache(folder, treeBytes + 1500);
  cache.TreeFor(ground.mesh);
  EXPECT_EQ(cache.built(), 1);
  EXPECT_TRUE(fs::exists(cache.FileFor(ground.mesh)));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_TRUE(fs::exists(notOurs));
  EXPECT_FALSE(fs::exists(leftOver)) << "a part file two days old has no writer left";

  // A tree read is marked used, so it outlives trees kept later but not read since.
  fs::last_write_time(cache.FileFor(ground.mesh), daysAgo(10));
  physics_detail::CollisionTreeCache later(folder, treeBytes + 1500);
  later.TreeFor(ground.mesh);
  EXPECT_EQ(later.loaded(), 1);
  EXPECT_GT(fs::last_write_time(later.FileFor(ground.mesh)), daysAgo(1));
}

// A tree read from a file steers every walk of the mesh: whatever the file holds, the tree read
// from it must keep each walk inside the tree's nodes and the mesh's triangles.
TEST(CollisionTreeContents, ContentsThatNoBuildOfThisMeshMakesAreRefused) {
  const GroundMesh ground(30);
  const physics_detail::TreeMesh& mesh = ground.mesh;
  const std::vector<int>& indices = ground.indices;
  const std::vector<unsigned char> good = physics_detail::CollisionTree::Build(mesh)->Contents();
  auto read = [&](const std::vector<unsigned char>& bytes) {
    return physics_detail::CollisionTree::Read(bytes.data(), bytes.size(), mesh);
  };
  auto readBack = read(good);
  ASSERT_NE(readBack, nullptr);
  EXPECT_EQ(readBack->Contents(), good);

  // The layout: bounds and quantization (9 floats), four counts and modes, then 16 bytes a node
  // (the last 4 its escape or triangle), then 20 bytes a subtree (root and size at 12 and 16).
  const int triangles = int(indices.size() / 3), nodes = 2 * triangles - 1;
  const std::size_t nodeAt = 52, subtreeAt = nodeAt + 16 * std::size_t(nodes);
  auto intAt = [](std::vector<unsigned char>& b, std::size_t at) { return reinterpret_cast<int*>(b.data() + at); };
  auto firstLeaf = [&](std::vector<unsigned char>& b) {
    for (std::size_t i = 0;; ++i)
      if (*intAt(b, nodeAt + 16 * i + 12) >= 0) return nodeAt + 16 * i + 12;
  };
  const struct {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> forge;
  } cases[] = {
      {"a leaf names a triangle past the mesh", [&](auto& b) { *intAt(b, firstLeaf(b)) = triangles; }},
      {"a leaf names a triangle of another part", [&](auto& b) { *intAt(b, firstLeaf(b)) |= 1 << 21; }},
      {"the root escapes past the end", [&](auto& b) { *intAt(b, nodeAt + 12) = -(nodes + 1); }},
      {"an inner node escapes to its own first child", [&](auto& b) { *intAt(b, nodeAt + 12) = -1; }},
      {"a quantization one bit off", [&](auto& b) { b[24] ^= 1; }},
      {"walked recursively", [&](auto& b) { *intAt(b, 40) = 2; }},
      {"fewer nodes than the mesh's tree has", [&](auto& b) { *intAt(b, 44) = nodes - 2; }},
      {"no subtrees", [&](auto& b) { *intAt(b, 48) = 0; }},
      {"a subtree rooted past the end", [&](auto& b) { *intAt(b, subtreeAt + 12) = nodes; }},
      {"a subtree that runs past the end", [&](auto& b) { *intAt(b, subtreeAt + 16) = nodes + 1; }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"one byte more", [](auto& b) { b.push_back(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> forged = good;
    c.forge(forged);
    ASSERT_NE(forged, good);
    EXPECT_EQ(read(forged), nullptr);
  }
}

// A ray's walk of a tree may start below the root only where it hands on the very leaves, in the
// very order, that the walk from the root would: the triangles tried decide ties between hits.
TEST(CollisionTreeRays, AWalkStartedBelowTheRootMeetsTheLeavesOfTheWalkFromTheRootInOrder) {
  const GroundMesh ground(60);
  auto tree = physics_detail::CollisionTree::Build(ground.mesh);
  tree->IndexLeaves();
  struct Leaves : btNodeOverlapCallback {
    void processNode(int part, int triangle) override { met.push_back(part * 1000000 + triangle); }
    std::vector<int> met;
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(-34, 34), up(-1.5f, 2), unit(-1, 1);
  int rays = 0, meeting = 0;
  auto compare = [&](btVector3 from, btVector3 to) {
    Leaves fromRoot, fromBelow;
    tree->reportRayOverlappingNodex(&fromRoot, from, to);
    tree->ReportRayOverlaps(fromBelow, from, to);
    ++rays;
    meeting += !fromRoot.met.empty();
    return fromRoot.met == fromBelow.met;
  };
  for (int i = 0; i < 20000; ++i) {
    const btVector3 from(across(random), up(random), across(random));
    // Short rays down as a wheel's, short rays every way, and now and then one across the ground.
    btVector3 dir = i % 3 == 0 ? btVector3(0, -1, 0) : btVector3(unit(random), unit(random), unit(random));
    const float length = i % 50 == 0 ? 60.0f : 1.5f;
    if (dir.length2() < 1e-4f) continue;
    const btVector3 to = from + dir.normalized() * length;
    ASSERT_TRUE(compare(from, to)) << "from " << from.x() << " " << from.y() << " " << from.z();
  }
  // Beside and beyond the ground, and along its edges.
  for (const auto& [from, to] : std::vector<std::pair<btVector3, btVector3>>{
           {{-40, 1, 0}, {-40, -1, 0}}, {{0, 1, 45}, {0, -1, 45}}, {{-30, 0.5f, -30}, {-30, -0.5f, -30}},
           {{30, 0.5f, 30}, {30, -0.5f, 30}}, {{-30, 0, 0}, {30, 0, 0}}})
    EXPECT_TRUE(compare(from, to));
  EXPECT_GT(meeting, rays / 4) << "too few rays met the ground to show anything";
}

}  // namespace
}  // namespace moto::test
