// What one physics step costs per bike, and whether a riding bike allocates in steady state.
//
// Each iteration is one frame of 0.02 s, which holds exactly one physics step: the bikes' step
// sequence, the wheels and the rigid-body step, then the frame's wheel placement and lean. The
// bikes ride side by side at full throttle on the flat test ground.

#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "bike/zelvo_torvane.h"
#include "game/registry.h"
#include "platform/engine/input.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"

namespace {

constexpr float kStep = 0.02f;

struct Phone {
  moto::ComponentRegistry registry;
  std::unique_ptr<moto::World> world;
  moto::ScriptedInput throttle{[](moto::World&, moto::InputState& s) { s.vertical = 1; }};

  explicit Phone(int bikes) {
    // Every component a bike template may carry: the police lights belong to the presentation.
    moto::game::RegisterGameComponents(registry);
    moto::WorldSettings settings;
    settings.contentDir = MOTO_CONTENT_DIR;
    world = std::make_unique<moto::World>(registry, settings);
    moto::InstallPhysics(*world);
    world->LoadSceneNow("TestGroundFlat");
    // The scene holds one bike; the others ride beside it, 4 m apart.
    for (int i = 1; i < bikes; ++i) world->Instantiate("Police Bike", {4.0f * static_cast<float>(i), 0, 0});
    world->SetInputSource(&throttle);
  }
};

void BM_PhysicsStepPerBike(benchmark::State& state) {
  const int bikes = static_cast<int>(state.range(0));
  Phone phone(bikes);
  for (int i = 0; i < 100; ++i) phone.world->Frame(kStep);
  for (auto _ : state) phone.world->Frame(kStep);
  state.counters["bikes"] = bikes;
  // Seconds per bike and step, shown by the library in a readable unit (ns, us).
  state.counters["per_bike_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * bikes,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 1,500 steps (30 s) of full throttle from a standing start stay well inside the 4 km ground.
BENCHMARK(BM_PhysicsStepPerBike)->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Iterations(1500)->Unit(benchmark::kMicrosecond);

void BM_AllocationsPerStepSteadyState(benchmark::State& state) {
  const int bikes = static_cast<int>(state.range(0));
  Phone phone(bikes);
  // 25 s of full throttle: the bikes are in top gear at their top speed, so no gear changes (and
  // no shift sounds) come any more.
  for (int i = 0; i < 1250; ++i) phone.world->Frame(kStep);
  const std::uint64_t before = moto::bench::AllocationCount();
  for (auto _ : state) phone.world->Frame(kStep);
  const std::uint64_t after = moto::bench::AllocationCount();
  state.counters["allocs_per_step"] =
      static_cast<double>(after - before) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_AllocationsPerStepSteadyState)->Arg(1)->Arg(4)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
