/*
 * Drives a ZelvoSkidmarks manager through its own calls and checks both the marks it stores and
 * the mesh built from them. AddSkidMark returns the index of the mark it stored, and passing that
 * index to the next call links the two into a strip, while -1 starts a new one. Adding stores the
 * mark and raises `updated`; the vertices follow when UpdateSkidmarksMesh runs, which the tests
 * either call directly or reach through world.Frame. The last cases cover waking and starting: the
 * manager's position, its mesh and the limits on its ring size.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/engine/content_error.h"
#include "platform/engine/mesh.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "presentation/register.h"
#include "presentation/skidmarks.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

constexpr Vector3 kUp{0, 1, 0};

class SkidmarksTest : public ::testing::Test {
 protected:
  SkidmarksTest() {
    RegisterEngineComponents(registry);
    RegisterPresentationComponents(registry);
  }
  /// A manager on its own object, with the ring size set before it wakes, as a scene would.
  ZelvoSkidmarks& MakeManager(int maxMarks = 1024) {
    GameObject& o = world.CreateObject("SkidmarksManager");
    o.AddComponent<MeshFilter>();
    // Built by hand because AddComponent returns a component that is already attached, which is
    // too late to choose the size of its ring.
    auto m = std::make_unique<ZelvoSkidmarks>();
    m->maxMarks = maxMarks;
    return static_cast<ZelvoSkidmarks&>(o.Attach(std::move(m)));
  }
  /// Marks along +x on flat ground, one metre apart, all in one strip; returns the last index.
  static int AddStrip(ZelvoSkidmarks& m, int count, float z = 0, float intensity = 0.5f) {
    int last = -1;
    // Each returned index becomes the link of the next mark. A refused mark would return -1 and so
    // split the strip in two.
    for (int i = 0; i < count; ++i) last = m.AddSkidMark({static_cast<float>(i), 0, z}, kUp, intensity, last);
    return last;
  }
  /// Centre x of the mark at each quad's far end (vertices 4k+2 and 4k+3).
  static std::vector<float> QuadEnds(const Mesh& mesh) {
    std::vector<float> ends;
    for (std::size_t v = 2; v < mesh.vertices().size(); v += 4)
      ends.push_back((mesh.vertices()[v].x + mesh.vertices()[v + 1].x) / 2);
    return ends;
  }
  static float QuadArea(const Mesh& mesh, int k) {
    // The cross product of the edge across the track and the edge along it gives the area of their
    // parallelogram, which is the quad's own area when the quad is a rectangle.
    const auto& v = mesh.vertices();
    const auto i = static_cast<std::size_t>(4 * k);
    return math::Cross(v[i + 1] - v[i], v[i + 2] - v[i]).magnitude();
  }

  // Declaration order matters: the world is constructed from the registry and the content, so both
  // must exist before it and outlive it.
  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
};

TEST_F(SkidmarksTest, AStripDrawsFromItsThirdMark) {
  ZelvoSkidmarks& m = MakeManager();
  const Mesh& mesh = *m.mesh();

  int last = m.AddSkidMark({0, 0, 0}, kUp, 1, -1);
  EXPECT_EQ(last, 0);
  m.UpdateSkidmarksMesh();
  EXPECT_EQ(mesh.vertexCount(), 0) << "the first mark of a strip makes no quad";

  last = m.AddSkidMark({0, 0, 1}, kUp, 1, last);
  m.UpdateSkidmarksMesh();
  ASSERT_EQ(mesh.triangles().size(), 6u);
  // With the same edges at both ends, vertex 2 equals vertex 0, so one side of the cross product
  // is a zero vector and the area is exactly 0.
  EXPECT_EQ(QuadArea(mesh, 0), 0.0f) << "the second mark's quad borrows its own edges at both ends";

  m.AddSkidMark({0, 0, 2}, kUp, 1, last);
  m.UpdateSkidmarksMesh();
  ASSERT_EQ(mesh.triangles().size(), 12u);
  EXPECT_NEAR(QuadArea(mesh, 1), 0.275f * 1.0f, 1e-5f) << "the third mark draws the first visible quad";
}

TEST_F(SkidmarksTest, AFullRingKeepsTheNewestMarksAndDropsSegmentsAtItsOldEnd) {
  ZelvoSkidmarks& m = MakeManager(1024);
  AddStrip(m, 1500);
  EXPECT_EQ(m.numMarks, 1500);

  std::set<int> stored;
  for (const markSection& s : m.skidmarks) stored.insert(static_cast<int>(s.pos.x));
  // 1500 marks in 1024 slots overwrite the first 476, so marks 476 to 1499 remain, while numMarks
  // goes on counting every mark added.
  EXPECT_EQ(*stored.begin(), 476);
  EXPECT_EQ(*stored.rbegin(), 1499);
  EXPECT_EQ(stored.size(), 1024u);

  m.UpdateSkidmarksMesh();
  const Mesh& mesh = *m.mesh();
  // Mark 476 has lost its predecessor and 477 is dropped as well, which leaves the quads ending at
  // 478 to 1499: 1022 of them, with 4 vertices and 6 indices each.
  EXPECT_EQ(mesh.vertexCount(), 4 * 1022);
  EXPECT_EQ(mesh.triangles().size(), 6u * 1022);
  std::set<int> ends;
  for (float x : QuadEnds(mesh)) ends.insert(static_cast<int>(std::lround(x)));
  EXPECT_EQ(ends.size(), 1022u);
  EXPECT_EQ(*ends.begin(), 478) << "the quad ending at 477 is left out though 476 is still stored";
  EXPECT_EQ(*ends.rbegin(), 1499);
}

TEST_F(SkidmarksTest, IntensityIsCappedAtOneAndANegativeOneIsRefused) {
  ZelvoSkidmarks& m = MakeManager();
  // The rows share one manager, so their order matters: the accepted marks take indices 0, 1 and 2
  // in turn. Zero intensity is still stored; only a value below zero is refused.
  const struct {
    float intensity;
    int returned;
    float stored;
  } cases[] = {{3.0f, 0, 1.0f}, {0.4f, 1, 0.4f}, {0.0f, 2, 0.0f}, {-0.1f, -1, 0.0f}};
  for (const auto& c : cases) {
    const int before = m.numMarks;
    // Cleared for each row, since the flag left by an earlier accepted mark would hide whether
    // this call raised it.
    m.updated = false;
    const int got = m.AddSkidMark({0, 0, static_cast<float>(before)}, kUp, c.intensity, -1);
    EXPECT_EQ(got, c.returned) << "intensity " << c.intensity;
    if (c.returned == -1) {
      EXPECT_EQ(m.numMarks, before) << "a refused mark changes nothing";
      EXPECT_FALSE(m.updated);
    } else {
      EXPECT_EQ(m.skidmarks[static_cast<std::size_t>(got)].intensity, c.stored) << "intensity " << c.intensity;
      EXPECT_TRUE(m.updated);
    }
  }
}

TEST_F(SkidmarksTest, AQuadFollowsTheLayoutOfItsTwoSections) {
  ZelvoSkidmarks& m = MakeManager();
  // Riding forward (+z): the track's left edge is at -x.
  int last = m.AddSkidMark({0, 0, 0}, kUp, 0.2f, -1);
  last = m.AddSkidMark({0, 0, 1}, kUp, 0.6f, last);
  m.AddSkidMark({0, 0, 2}, kUp, 0.9f, last);
  const markSection& third = m.skidmarks[2];
  // The mark is lifted 0.02 above the point given, and its edges lie 0.1375 to either side, half
  // of the 0.275 track width. The tangent points to the left edge.
  EXPECT_EQ(third.pos, Vector3(0, 0.02f, 2));
  EXPECT_EQ(third.posl, Vector3(-0.1375f, 0.02f, 2));
  EXPECT_EQ(third.posr, Vector3(0.1375f, 0.02f, 2));
  EXPECT_EQ(third.tangent, Vector4(-1, 0, 0, 1));
  EXPECT_EQ(third.lastIndex, 1);

  m.UpdateSkidmarksMesh();
  const Mesh& mesh = *m.mesh();
  ASSERT_EQ(mesh.vertexCount(), 8);
  const markSection& second = m.skidmarks[1];
  EXPECT_EQ(mesh.vertices()[4], second.posl);
  EXPECT_EQ(mesh.vertices()[5], second.posr);
  EXPECT_EQ(mesh.vertices()[6], third.posl);
  EXPECT_EQ(mesh.vertices()[7], third.posr);
  EXPECT_EQ(mesh.colors()[4], (Color{0, 0, 0, 0.6f}));
  EXPECT_EQ(mesh.colors()[7], (Color{0, 0, 0, 0.9f}));
  EXPECT_EQ(mesh.tangents()[6], third.tangent);
  EXPECT_EQ(mesh.normals()[6], kUp);
  EXPECT_EQ(mesh.uv()[4], Vector2(0, 0));
  EXPECT_EQ(mesh.uv()[5], Vector2(1, 0));
  EXPECT_EQ(mesh.uv()[6], Vector2(0, 1));
  EXPECT_EQ(mesh.uv()[7], Vector2(1, 1));
  // The first six indices belong to the second mark's flat quad and are skipped. The two triangles
  // left share the diagonal 5-6 and wind the same way, so both face up along the normal.
  const std::vector<int> second_quad(mesh.triangles().begin() + 6, mesh.triangles().end());
  EXPECT_EQ(second_quad, (std::vector<int>{4, 6, 5, 6, 7, 5}));
}

TEST_F(SkidmarksTest, InterleavedWheelsDrawSeparateStrips) {
  ZelvoSkidmarks& m = MakeManager();
  // Both wheels draw from one index sequence: front takes 0, 2, 4, 6 and rear 1, 3, 5, 7. Each
  // must therefore keep its own last index, as the mark stored just before belongs to the other
  // wheel.
  int front = -1, rear = -1;
  for (int i = 0; i < 4; ++i) {
    front = m.AddSkidMark({0, 0, static_cast<float>(i)}, kUp, 1, front);
    rear = m.AddSkidMark({5, 0, static_cast<float>(i)}, kUp, 1, rear);
  }
  m.UpdateSkidmarksMesh();
  const Mesh& mesh = *m.mesh();
  // Four marks per wheel give three quads each, six in all. The lanes are 5 m apart, so a quad
  // joining them would span far more than the 1 m allowed below.
  ASSERT_EQ(mesh.vertexCount(), 4 * 6);
  for (std::size_t q = 0; q < 6; ++q) {
    const float x0 = mesh.vertices()[4 * q].x, x2 = mesh.vertices()[4 * q + 2].x;
    EXPECT_LT(std::abs(x2 - x0), 1.0f) << "quad " << q << " joins marks of two wheels";
  }
}

TEST_F(SkidmarksTest, TheMeshIsRebuiltOnlyInTheLatePhaseOfFramesWithNewMarks) {
  ZelvoSkidmarks& m = MakeManager();
  world.Frame(0.02f);
  // Taken after a first frame, so that work done at start-up is not counted. The version is
  // compared because a rebuild with the same marks would leave the vertex count unchanged.
  const std::uint64_t idle = m.mesh()->version();
  world.Frame(0.02f);
  EXPECT_EQ(m.mesh()->version(), idle) << "no marks, no rebuild";

  AddStrip(m, 3);
  EXPECT_TRUE(m.updated);
  EXPECT_EQ(m.mesh()->vertexCount(), 0) << "adding marks leaves the mesh to the late phase";
  world.Frame(0.02f);
  EXPECT_FALSE(m.updated);
  EXPECT_EQ(m.mesh()->vertexCount(), 8);
  const std::uint64_t rebuilt = m.mesh()->version();
  world.Frame(0.02f);
  EXPECT_EQ(m.mesh()->version(), rebuilt);
}

TEST_F(SkidmarksTest, AManagerAwayFromTheOriginMovesThereWhenItStarts) {
  ZelvoSkidmarks& m = MakeManager();
  // Mesh vertices hold the marks' world positions, so an object left away from the origin would
  // draw them shifted by its own offset.
  m.transform().SetPosition({10, 2, -4});
  m.transform().SetEulerAngles({0, 90, 0});
  world.Frame(0.02f);
  EXPECT_EQ(m.transform().position(), Vector3::zero());
  EXPECT_NEAR(m.transform().eulerAngles().y, 90.0f, 1e-3f) << "rotation stays as the scene set it";
}

TEST_F(SkidmarksTest, AManagerWithoutAMeshGetsAnEmptyOne) {
  GameObject& o = world.CreateObject("SkidmarksManager");
  auto& filter = o.AddComponent<MeshFilter>();
  // Attached to a filter that has no mesh yet. No frame is run, so the mesh and the default ring
  // of 1024 must be there as soon as AddComponent returns.
  auto& m = o.AddComponent<ZelvoSkidmarks>();
  ASSERT_TRUE(filter.mesh);
  EXPECT_EQ(m.mesh(), filter.mesh.get());
  EXPECT_EQ(m.skidmarks.size(), 1024u);
}

TEST_F(SkidmarksTest, ARingWithoutSlotsRefusesMarksInsteadOfCrashing) {
  ZelvoSkidmarks& m = MakeManager(0);
  // The complaint is logged on attaching, before a mark is added. The frame below then takes the
  // late phase through an empty ring.
  EXPECT_TRUE(world.log().Contains("ZelvoSkidmarks.maxMarks"));
  EXPECT_EQ(m.AddSkidMark({0, 0, 0}, kUp, 1, -1), -1);
  world.Frame(0.02f);
  EXPECT_EQ(m.mesh()->vertexCount(), 0);
}

TEST_F(SkidmarksTest, ASceneAskingForARingBeyondItsBoundIsRefusedNotAllocated) {
  // Two billion marks would ask for some 600 GB as the manager wakes.
  for (const char* marks : {"2000000000", "-1"}) {
    SCOPED_TRACE(marks);
    content.Scene("Marks", std::string(R"({"objects": [{"name": "SkidmarksManager", "components": [
        {"type": "MeshFilter"}, {"type": "ZelvoSkidmarks", "maxMarks": )") + marks + "}]}]}");
    try {
      world.LoadSceneNow("Marks");
      // Reached only when the load does not throw. The error must name both the object and the
      // field, so that the faulty entry can be found in the scene.
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find("object \"SkidmarksManager\": field \"maxMarks\""), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace moto::presentation
