/*
 * Checks which callbacks objects receive when colliders overlap or touch, and that destroyed
 * objects drop out of the physics world. Each test builds a scene with the fixture, puts a
 * PhysicsSpy on the objects of interest, runs whole fixed steps and then reads what the spies
 * recorded. A trigger entry is stored under the name of the other collider's own object, a
 * collision under the object named by the Collision, so a child collider can show up differently
 * in the two lists.
 */
#include "physics_fixture.h"

namespace moto::test {
namespace {

using EventsTest = PhysicsFixture;

TEST_F(EventsTest, ATriggerReportsEnterOncePerColliderPairAndAgainAfterLeaving) {
  GameObject& zone = StaticBox("Zone", {0, 0, 0}, {4, 4, 4});
  zone.GetComponent<BoxCollider>()->isTrigger = true;
  auto& zoneSpy = zone.AddComponent<PhysicsSpy>();
  // A body with two colliders, one on a child tagged "Player": each pairs with the trigger.
  GameObject& bike = DynamicBox("Bike", {0, 10, 0}, {1, 1, 1}, 10);
  GameObject& part = world.CreateObject("Part", &bike.transform());
  part.tag = "Player";
  part.transform().localPosition = {0, 1, 0};
  part.AddComponent<SphereCollider>().radius = 0.3f;
  auto& bikeSpy = bike.AddComponent<PhysicsSpy>();
  auto& rb = *bike.GetComponent<Rigidbody>();
  rb.useGravity = false;
  rb.SetVelocity({0, -5, 0});
  // At 5 m/s this covers 18 m, taking the body from y = 10 to -8, well below the zone, which spans
  // -2 to 2. The box reaches the zone's top after 7.5 m and the child sphere after 8.7 m, which
  // gives the order Bike, Part.
  Seconds(3.6f);  // through the zone and out below it
  EXPECT_EQ(zoneSpy.triggers, (std::vector<std::string>{"Bike", "Part"}));
  EXPECT_EQ(bikeSpy.triggers, (std::vector<std::string>{"Zone", "Zone"})) << "the body hears about each of its colliders";
  EXPECT_TRUE(zoneSpy.collisions.empty()) << "a trigger never collides";
  rb.SetVelocity({0, 0, 0});
  bike.transform().SetPosition({0, 0, 0});
  Step(3);
  EXPECT_EQ(zoneSpy.triggers.size(), 4u) << "back inside: both pairs enter again, once";
}

TEST_F(EventsTest, AKinematicBodyEntersAStaticTrigger) {
  GameObject& zone = StaticBox("Zone", {0, 0, 0}, {2, 2, 2});
  zone.GetComponent<BoxCollider>()->isTrigger = true;
  auto& spy = zone.AddComponent<PhysicsSpy>();
  GameObject& mover = DynamicBox("Mover", {0, 0, 10}, {1, 1, 1}, 1);
  mover.GetComponent<Rigidbody>()->isKinematic = true;
  // The mover advances 1 m per step, from z = 10 to -9. The boxes overlap while |z| < 1.5, so at z
  // = 1, 0 and -1: three steps of overlap must still give one entry.
  for (int i = 0; i < 20; ++i) {
    mover.transform().SetPosition({0, 0, 10 - i * 1.0f});
    Step(1);
  }
  EXPECT_EQ(spy.triggers, std::vector<std::string>{"Mover"});
}

TEST_F(EventsTest, CollisionBeginReportsOurColliderTheContactAndTheImpactSpeed) {
  GameObject& ground = Ground();
  auto& groundSpy = ground.AddComponent<PhysicsSpy>();
  GameObject& bike = world.CreateObject("Bike");
  bike.transform().SetPosition({0, 5, 0});
  bike.AddComponent<Rigidbody>().mass = 10;
  auto& spy = bike.AddComponent<PhysicsSpy>();
  GameObject& body = world.CreateObject("Body", &bike.transform());
  body.transform().localPosition = {0, -0.5f, 0};
  auto& box = body.AddComponent<BoxCollider>();
  Seconds(3);
  ASSERT_EQ(spy.collisions, std::vector<std::string>{"Ground"}) << "once, though it rests there since";
  const Collision& c = spy.last;
  ASSERT_GT(c.contactCount(), 0u);
  EXPECT_EQ(c.contacts[0].thisCollider, &box);
  EXPECT_EQ(c.collider, ground.GetComponent<BoxCollider>());
  EXPECT_EQ(c.rigidbody, nullptr);
  EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f) << "pointing toward us";
  EXPECT_NEAR(c.contacts[0].point.y, 0.0f, 0.05f);
  // Dropped with its bottom 4 m above the ground: sqrt(2 g h) = 8.86 m/s; the ground rises toward it.
  EXPECT_NEAR(c.relativeVelocity.y, 8.86f, 0.25f);
  // The ground gets the same contact mirrored. The other side is named Bike, after the object
  // holding the Rigidbody, not Body, the child holding the box.
  ASSERT_EQ(groundSpy.collisions, std::vector<std::string>{"Bike"});
  EXPECT_EQ(groundSpy.last.contacts[0].thisCollider, ground.GetComponent<BoxCollider>());
  EXPECT_NEAR(groundSpy.last.contacts[0].normal.y, -1.0f, 1e-3f);
  EXPECT_EQ(groundSpy.last.rigidbody, bike.GetComponent<Rigidbody>());
}

TEST_F(EventsTest, DestroyedObjectsLeaveThePhysicsWorld) {
  Ground();
  GameObject& box = DynamicBox("Box", {0, 2, 0}, {1, 1, 1}, 1);
  Step(1);
  EXPECT_EQ(physics.bodyCount(), 1u);
  EXPECT_EQ(physics.colliderCount(), 2u);
  world.Destroy(&box);
  Step(1);
  EXPECT_EQ(physics.bodyCount(), 0u);
  EXPECT_EQ(physics.colliderCount(), 1u);
  // The ray stops at y = 0.5, short of the ground's top at 0, so a hit here could only be the
  // destroyed box.
  EXPECT_FALSE(physics.Raycast({0, 5, 0}, Vector3::down(), 4.5f)) << "nothing left above the ground";
}

}  // namespace
}  // namespace moto::test
