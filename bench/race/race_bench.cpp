// A whole offline race headless: how many simulated seconds a wall second buys (goal: at least
// 2,000), and what the race allocates per physics step once it runs (goal: 0).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alloc_counter.h"
#include "apps/moto/race_autopilot.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "records/scene_names.h"

namespace moto {
namespace {

constexpr float kFrame = 0.02f;
/// The countdown and the whole race clock.
constexpr double kRaceSeconds = 5 + 260;

/// Level 2: the rider's bike on the stick autopilot against the computer's bike.
struct RacePhone {
  RacePhone() {
    game::RegisterGameComponents(registry);
    phone = game::MakePhone(registry, game::PhoneOptions{});
    phone->LoadSceneNow("DemoScene 1");
    phone->SetInputSource(&autopilot);
  }
  ~RacePhone() { phone->SetInputSource(nullptr); }
  void RunUntil(double seconds) {
    while (phone->time().time() < seconds) phone->Frame(kFrame);
  }
  ComponentRegistry registry;
  apps::StickAutopilot autopilot{scene_names::kRiderBike};
  std::unique_ptr<World> phone;
};

void WholeRaceOfTwoBikes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();  // loading the course is not the race
    auto race = std::make_unique<RacePhone>();
    state.ResumeTiming();
    race->RunUntil(kRaceSeconds);
    state.PauseTiming();
    race.reset();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(kRaceSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeRaceOfTwoBikes)->Unit(benchmark::kMillisecond)->Iterations(3);

void RaceAllocationsPerPhysicsStep(benchmark::State& state) {
  RacePhone race;
  race.RunUntil(8);  // past the countdown: routines, buffers and caches have their sizes
  std::uint64_t allocations = 0, steps = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::AllocationCount();
    const double from = race.phone->time().time();
    race.RunUntil(from + 10);
    allocations += bench::AllocationCount() - before;
    steps += static_cast<std::uint64_t>((race.phone->time().time() - from) / kFrame + 0.5);
    if (race.phone->time().time() > kRaceSeconds - 10) break;
  }
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps ? steps : 1);
}
BENCHMARK(RaceAllocationsPerPhysicsStep)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace moto
