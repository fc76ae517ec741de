// Cost of one physics step with N two-wheeled bodies riding circles on flat ground, per body, and
// the heap allocations a step makes once everything is running (the goal is none).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/alloc_counter.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace {

using namespace moto;

// Borrowed pointers into components held by the world, so they are usable only while that world
// lives.
struct Rider {
  Rigidbody* body;
  WheelCollider* front;
  WheelCollider* rear;
};

void BM_PhysicsStep(benchmark::State& state) {
  const int bikes = static_cast<int>(state.range(0));
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  RegisterPhysicsComponents(registry);
  World world(registry, WorldSettings{});
  PhysicsWorld& physics = InstallPhysics(world);
  GameObject& ground = world.CreateObject("Ground");
  // The ground box is 1 thick, so centring it at -0.5 puts its top face at y = 0.
  ground.transform().SetPosition({0, -0.5f, 0});
  ground.AddComponent<BoxCollider>().size = {2000, 1, 2000};
  std::vector<Rider> riders;
  for (int i = 0; i < bikes; ++i) {
    GameObject& bike = world.CreateObject("Bike");
    bike.layer = Layers::kBike;
    // Rows of four on a 40 m grid, so index 5 starts at x = 40, z = 40 and the circles stay well
    // apart.
    bike.transform().SetPosition({(i % 4) * 40.0f, 0.8f, (i / 4) * 40.0f});
    bike.AddComponent<BoxCollider>().size = {0.4f, 0.4f, 1.8f};
    auto& rb = bike.AddComponent<Rigidbody>();
    rb.mass = 200;
    rb.constraints = RigidbodyConstraints::FreezeRotationZ;
    rb.maxAngularVelocity = 2;
    // A sleeping body would cost less to step and pull the per-body figure down.
    rb.canSleep = false;
    rb.centerOfMass = {0, -0.3f, 0};
    Rider r{&rb, nullptr, nullptr};
    // The sign of z picks the slot: 0.7 fills front, -0.7 fills rear.
    for (float z : {0.7f, -0.7f}) {
      GameObject& w = world.CreateObject("Wheel", &bike.transform());
      w.transform().localPosition = {0, -0.35f, z};
      auto& wc = w.AddComponent<WheelCollider>();
      wc.radius = 0.3f;
      (z > 0 ? r.front : r.rear) = &wc;
    }
    r.front->steerAngle = 12;
    riders.push_back(r);
  }
  auto step = [&] {
    // Holds the speed between 8 and 9 m/s: torque below, brake above, and neither within the band,
    // so the two never act together.
    for (Rider& r : riders) {
      const float speed = r.body->velocity().magnitude();
      r.rear->motorTorque = speed < 8 ? 200.0f : 0.0f;
      r.rear->brakeTorque = speed > 9 ? 100.0f : 0.0f;
    }
    physics.FixedStep(0.02f);
    physics.FixedStepCallbacks();
  };
  // 250 steps of 0.02 s are 5 simulated seconds, run before the count is read so that setup and
  // warm-up allocations stay out of it.
  for (int i = 0; i < 250; ++i) step();  // up to speed and into steady circles

  const std::uint64_t allocsBefore = bench::AllocationCount();
  std::int64_t steps = 0;
  for (auto _ : state) {
    step();
    ++steps;
  }
  const std::uint64_t allocs = bench::AllocationCount() - allocsBefore;
  // Inverting the rate gives time per body step: 1000 steps of 4 bikes in 8 ms come to 2
  // microseconds.
  state.counters["ns_per_body_step"] =
      benchmark::Counter(static_cast<double>(steps * bikes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(steps);
}
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(2)->Arg(4)->Arg(16);

}  // namespace
