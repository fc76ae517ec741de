#include <algorithm>
#include <cmath>
#include <string>

#include "physics_fixture.h"

namespace moto::test {
namespace {

enum class Surface { TwoWideTriangles, RoadOfSmallCells, Box };

const char* Name(Surface g) {
  return g == Surface::TwoWideTriangles ? "two triangles 4 km wide" : g == Surface::Box ? "a box" : "a road of 5 m cells";
}

struct Drop {
  float downMs;    // speed toward the ground, m/s
  float pitchDeg;  // nose down
};

/// The bike's body box: 0.4 m wide, 0.66 m high, 1.3 m long, 220 kg.
constexpr float kHalf[3] = {0.2f, 0.33f, 0.65f};

/// One world per case: a mesh ground and the body box above it.
class Landing : public PhysicsFixture {
 public:
  Landing(Surface kind, bool continuous) {
    MeshGround(kind);
    box = &DynamicBox("Body", {0, 1.5f, 0}, {2 * kHalf[0], 2 * kHalf[1], 2 * kHalf[2]}, 220);
    body = box->GetComponent<Rigidbody>();
    body->continuousCollision = continuous;
    body->canSleep = false;
  }
  void TestBody() override {}
  using PhysicsFixture::Seconds;

  float LowestPoint() const {
    float low = INFINITY;
    for (float x : {-1.0f, 1.0f})
      for (float y : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f})
          low = std::min(low, box->transform().TransformPoint({x * kHalf[0], y * kHalf[1], z * kHalf[2]}).y);
    return low;
  }

  GameObject* box = nullptr;
  Rigidbody* body = nullptr;

 private:
  void MeshGround(Surface kind) {
    if (kind == Surface::Box) {
      Ground();
      return;
    }
    auto& mesh = world.CreateObject("Ground").AddComponent<MeshCollider>();
    if (kind == Surface::TwoWideTriangles) {
      mesh.vertices = {{-2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, -2000}};
      mesh.triangles = {0, 1, 2, 0, 2, 3};
      return;
    }
    // 20 m wide, 5 m cells, with a cell edge running along x = 0 where the bodies land.
    const int across = 4, along = 80;
    for (int i = 0; i <= across; ++i)
      for (int j = 0; j <= along; ++j) mesh.vertices.push_back({-10.0f + 5.0f * i, 0, -20.0f + 5.0f * j});
    for (int i = 0; i < across; ++i)
      for (int j = 0; j < along; ++j) {
        const int a = i * (along + 1) + j, b = a + 1, c = a + along + 1, d = c + 1;
        mesh.triangles.insert(mesh.triangles.end(), {a, b, d, a, d, c});
      }
  }
};

// A body that moves more than half its thickness in a step must still end on the surface it hit,
// not caught inside it or fallen through.
TEST(FastBody, AContinuousBodyLandingHardEndsOnTheGround) {
  const Drop drops[] = {{20, 25}, {30, 25}, {25, 40}, {20, 60}, {30, 10}, {30, 0}};
  for (Surface ground : {Surface::TwoWideTriangles, Surface::RoadOfSmallCells})
    for (const Drop& d : drops) {
      SCOPED_TRACE(std::string(Name(ground)) + ", " + std::to_string(d.downMs) + " m/s, pitched " +
                   std::to_string(d.pitchDeg));
      Landing l(ground, true);
      l.box->transform().SetEulerAngles({d.pitchDeg, 0, 0});
      l.body->SetVelocity({0, -d.downMs, 10});
      l.Seconds(3);
      EXPECT_GT(l.LowestPoint(), -0.06f) << "sunk in";
      EXPECT_LT(l.LowestPoint(), 0.02f) << "resting on the ground";
      EXPECT_GT(l.box->transform().position().y, kHalf[0] - 0.06f);
      EXPECT_LT(l.body->velocity().magnitude(), 0.5f);
    }
}

// Sliding over a surface, or resting on it, a continuous body moves exactly as a discrete one:
// only the steps that would sink it in are changed.
TEST(FastBody, ContinuousCollisionLeavesASlideAsItIs) {
  struct Run {
    Vector3 end;
    Quaternion turn;
  } runs[2];
  for (bool continuous : {false, true}) {
    Landing l(Surface::Box, continuous);
    l.box->transform().SetPosition({0, kHalf[1], 0});
    l.box->GetComponent<BoxCollider>()->friction = 0.1f;
    l.body->SetVelocity({0.5f, -0.5f, 25});
    l.Seconds(4);
    runs[continuous] = {l.box->transform().position(), l.box->transform().rotation()};
  }
  EXPECT_GT(runs[0].end.z, 50) << "it slid";
  EXPECT_NEAR(runs[0].end.y, kHalf[1], 0.05f) << "on its bottom";
  EXPECT_EQ(runs[1].end, runs[0].end);
  EXPECT_EQ(runs[1].turn, runs[0].turn);
}

}  // namespace
}  // namespace moto::test
