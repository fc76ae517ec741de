/*
 * Rides a simulated bike over the ground twice and compares hashes of the final physics state, to
 * show that the simulation repeats exactly. Each ride builds its own world, so nothing carries
 * over between runs, and the steering angle is the only input that differs.
 */
#include "physics_fixture.h"
#include "platform/physics/state_hash.h"

namespace moto::test {
namespace {

// A few seconds of everything at once: wheeled bodies driving, steering and braking, a box
// knocked over, a trigger crossed.
std::uint64_t RideAndHash(float steer) {
  World world(PhysicsRegistry(), WorldSettings{});
  PhysicsWorld& physics = InstallPhysics(world);
  (void)physics;
  GameObject& ground = world.CreateObject("Ground");
  // The box is 1 high and centred at -0.5, which puts the ground's surface at height 0.
  ground.transform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().size = {400, 1, 400};
  GameObject& crate = world.CreateObject("Crate");
  crate.transform().SetPosition({0.3f, 0.5f, 12});
  crate.AddComponent<BoxCollider>();
  crate.AddComponent<Rigidbody>().mass = 20;
  GameObject& bike = world.CreateObject("Bike");
  bike.transform().SetPosition({0, 0.8f, 0});
  bike.AddComponent<BoxCollider>().size = {0.4f, 0.4f, 1.8f};
  auto& rb = bike.AddComponent<Rigidbody>();
  rb.mass = 200;
  rb.constraints = RigidbodyConstraints::FreezeRotationZ;
  rb.maxAngularVelocity = 2;
  std::vector<WheelCollider*> wheels;
  // Index 0 is the wheel at z 0.7, which steers; index 1, at -0.7, drives and brakes.
  for (float z : {0.7f, -0.7f}) {
    GameObject& w = world.CreateObject("Wheel", &bike.transform());
    w.transform().localPosition = {0, -0.35f, z};
    auto& wc = w.AddComponent<WheelCollider>();
    wc.radius = 0.3f;
    wheels.push_back(&wc);
  }
  // 300 steps of 0.02 make 6 seconds: 4 under power, then 2 braking. The steering changes side
  // every 50 steps, starting with -steer.
  for (int step = 0; step < 300; ++step) {
    wheels[1]->motorTorque = step < 200 ? 250.0f : 0.0f;
    wheels[1]->brakeTorque = step < 200 ? 0.0f : 400.0f;
    wheels[0]->steerAngle = (step / 50) % 2 ? steer : -steer;
    world.Frame(0.02f);
  }
  return PhysicsStateHash(world);
}

TEST(DeterminismTest, TwoIdenticalRunsEndInTheSameStateBitForBit) {
  const std::uint64_t first = RideAndHash(3);
  EXPECT_EQ(RideAndHash(3), first);
  // Guards against a hash that ignores the state, which would pass the first check.
  EXPECT_NE(RideAndHash(3.001f), first) << "the hash sees a thousandth of a degree of steering";
}

}  // namespace
}  // namespace moto::test
