/*
 * Checks what a ray hits: which layers and triggers count, where on each shape the hit point and
 * normal lie, and which body a hit belongs to. The fixture stacks four boxes on one vertical line,
 * and the first test peels them away from the top by changing the mask and the trigger flag. The
 * other tests place their shapes at x = 5 or beyond, clear of that stack but still above the wide
 * ground. No test runs a step, so rays must see colliders as soon as they are placed.
 */
#include "physics_fixture.h"

namespace moto::test {
namespace {

// From y = 10 downward a ray meets Hidden, Water, BikePart and Ground in that order. Whatever the
// mask or the trigger flag leaves out uncovers the next box below, so the tops must stay at
// different heights for the cases to tell them apart.
class RaycastTest : public PhysicsFixture {
 protected:
  RaycastTest() {
    Ground();  // top at y = 0
    GameObject& bike = StaticBox("BikePart", {0, 2, 0}, {1, 1, 1});  // top at 2.5
    bike.layer = Layers::kBike;
    bike.tag = "Player";
    GameObject& zone = StaticBox("Water", {0, 4, 0}, {1, 1, 1});  // top at 4.5
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    GameObject& hidden = StaticBox("Hidden", {0, 6, 0}, {1, 1, 1});  // top at 6.5
    hidden.layer = Layers::kIgnoreRaycast;
  }
};

TEST_F(RaycastTest, MasksAndTriggersChooseWhatARayHits) {
  struct Case {
    const char* what;
    unsigned mask;
    bool triggers;
    float maxDistance;
    const char* expected;  // null: no hit
    float topY;
  };
  // In the last case BikePart's top is 7.5 m below the start, so a ray of 7 m ends half a metre
  // above it. With triggers on, Water at 5.5 m would be hit instead.
  const Case cases[] = {
      {"default layers hit triggers", kDefaultRaycastLayers, true, 100, "Water", 4.5f},
      {"triggers left out", kDefaultRaycastLayers, false, 100, "BikePart", 2.5f},
      {"the Bike layer masked out", kDefaultRaycastLayers & Layers::AllBut(Layers::kBike), false, 100, "Ground", 0},
      {"only the Bike layer", 1u << Layers::kBike, true, 100, "BikePart", 2.5f},
      {"every layer, Ignore Raycast too", kAllLayers, true, 100, "Hidden", 6.5f},
      {"too short to reach", kDefaultRaycastLayers, false, 7, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The direction has length 2 on purpose: distances must still come out in metres, as 10 -
    // topY, and not in multiples of the direction vector.
    auto hit = physics.Raycast({0, 10, 0}, {0, -2, 0}, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit);
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject().name, c.expected);
    EXPECT_NEAR(hit->point.y, c.topY, 1e-4f);
    EXPECT_NEAR(hit->distance, 10 - c.topY, 1e-4f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
  }
  auto bike = physics.Raycast({0, 10, 0}, Vector3::down(), 100, kDefaultRaycastLayers, false);
  ASSERT_TRUE(bike);
  EXPECT_EQ(bike->gameObject().layer, Layers::kBike);
  EXPECT_EQ(bike->gameObject().tag, "Player");
  EXPECT_EQ(bike->rigidbody(), nullptr);
}

TEST_F(RaycastTest, ShapesAreHitOnTheirSurface) {
  GameObject& ball = world.CreateObject("Ball");
  ball.transform().SetPosition({10, 1, 0});
  ball.AddComponent<SphereCollider>().radius = 0.5f;
  GameObject& pill = world.CreateObject("Pill");
  pill.transform().SetPosition({20, 2, 0});
  auto& cap = pill.AddComponent<CapsuleCollider>();
  cap.radius = 0.25f;
  cap.height = 2;
  GameObject& ramp = world.CreateObject("Ramp");
  ramp.transform().SetPosition({30, 0, 0});
  auto& mesh = ramp.AddComponent<MeshCollider>();
  mesh.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 2, 1}, {-1, 2, 1}};  // rises 2 m over 2 m
  // This vertex order makes the cross product of each triangle's first two edges point up and
  // toward -z, the side the ray from above meets.
  mesh.triangles = {0, 2, 1, 0, 3, 2};
  auto sphere = physics.Raycast({10, 1, -5}, Vector3::forward());
  ASSERT_TRUE(sphere);
  EXPECT_EQ(sphere->gameObject().name, "Ball");
  EXPECT_NEAR(sphere->point.z, -0.5f, 1e-4f);
  EXPECT_NEAR(sphere->normal.z, -1.0f, 1e-4f);
  auto top = physics.Raycast({20, 10, 0}, Vector3::down());
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->point.y, 3.0f, 1e-4f) << "the capsule's top cap";
  // The capsule's height of 2 includes its caps, so the straight part runs from y = 1.25 to 2.75.
  // At y = 2.5 the ray meets that part, at x = 20 + 0.25.
  auto side = physics.Raycast({25, 2.5f, 0}, Vector3::left());
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->point.x, 20.25f, 1e-4f);
  // At x = 0, z = 0 of the ramp the ray lands exactly on the edge the two triangles share, at half
  // the rise. Slipping through there would report the ground at y = 0.
  auto slope = physics.Raycast({30, 10, 0}, Vector3::down());
  ASSERT_TRUE(slope);
  EXPECT_EQ(slope->gameObject().name, "Ramp");
  EXPECT_NEAR(slope->point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(slope->normal.y, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(slope->normal.z, -std::sqrt(0.5f), 1e-4f);
  EXPECT_FALSE(physics.Raycast({10, 1, 0}, Vector3::forward(), 0.4f)) << "a ray from inside a shape misses it";
  EXPECT_FALSE(physics.Raycast({0, 10, 0}, Vector3::zero())) << "no direction, no hit";
}

TEST_F(RaycastTest, ABodysChildColliderIsReportedWithItsBody) {
  GameObject& bike = world.CreateObject("Bike");
  bike.transform().SetPosition({5, 3, 0});
  auto& rb = bike.AddComponent<Rigidbody>();
  rb.isKinematic = true;
  GameObject& seat = world.CreateObject("Seat", &bike.transform());
  seat.transform().localPosition = {0, 0.5f, 0};
  seat.layer = Layers::kBike;
  seat.AddComponent<BoxCollider>().size = {0.5f, 0.2f, 0.5f};
  auto hit = physics.Raycast({5, 10, 0}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name, "Seat");
  EXPECT_EQ(hit->rigidbody(), &rb);
  EXPECT_NEAR(hit->point.y, 3.6f, 1e-4f);
  // Passing the body as the last argument leaves out the seat on its child object. The mask and
  // the trigger flag let everything else through, so the ground is next in line.
  auto past = physics.Raycast({5, 10, 0}, Vector3::down(), 100, kAllLayers, true, &rb);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->gameObject().name, "Ground") << "ignoring the body skips all its colliders";
}

}  // namespace
}  // namespace moto::test
