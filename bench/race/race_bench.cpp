// A whole offline race headless: how many simulated seconds a wall second buys (goal: at least
// 2,000), what the race allocates per physics step once it runs (goal: 0, counted at the C
// allocator), what each bike added to a World costs per frame (goal: under 10 us), and how the
// first frame, which builds the course's collision trees, compares with a whole `moto race` job
// (goal: under a tenth).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "apps/moto/race_autopilot.h"
#include "apps/moto/race_job.h"
#include "bike/zelvo_torvane.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world.h"
#include "records/scene_names.h"

namespace moto {
namespace {

constexpr float kFrame = 0.02f;
/// The countdown and the whole race clock.
constexpr double kRaceSeconds = 5 + 260;

/// Level 2: the rider's bike on the stick autopilot against the computer's bike.
/// `extraBikes` more computer-ridden bikes line up in pairs behind the two on the grid.
struct RacePhone {
  explicit RacePhone(int extraBikes = 0, bool keptTrees = true, bool presented = false) {
    game::RegisterGameComponents(registry);
    game::PhoneOptions options;
    options.presented = presented;  // headless as the race job runs it, unless asked
    // As the race job runs it: the course's collision trees kept by an earlier load (the first
    // race of the program keeps them, if no earlier run did).
    if (keptTrees) options.collisionTreeFolder = game::DefaultCollisionTreeFolder();
    phone = game::MakePhone(registry, options);
    phone->LoadSceneNow("DemoScene 1");
    for (int i = 0; i < extraBikes; ++i) {
      const Vector3 at{i % 2 ? 2.5f : -2.5f, 0.15f, -6.0f * static_cast<float>(1 + i / 2)};
      GameObject& bike = phone->Instantiate("Police Bike", at, Quaternion::identity());
      bike.name = "Extra Bike " + std::to_string(i);
      if (auto* controller = bike.GetComponent<bike::ZelvoTorvane>()) {
        controller->ai = true;
        controller->maxSpeed = 175;
      }
    }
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

/// Loads the course once so that its collision trees are kept, as any earlier run would have.
void KeepCourseTrees() {
  RacePhone race;
  race.phone->Frame(kFrame);
}

void WholeRaceOfTwoBikes(benchmark::State& state) {
  KeepCourseTrees();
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

/// Args: bikes in the World, and whether it is presented (a window's World: visible wheels,
/// skid marks, lights; without the drawing itself). Two bikes is the level's race; more show where
/// the pools made at start-up run out (a grid of sixteen bikes piles up at the first bend).
void RaceAllocationsPerPhysicsStep(benchmark::State& state) {
  RacePhone race(static_cast<int>(state.range(0)) - 2, true, state.range(1) != 0);
  race.RunUntil(8);  // past the countdown: routines, buffers and caches have their sizes
  std::uint64_t allocations = 0, steps = 0, quietWindows = 0, windows = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::AllocationCount();
    const double from = race.phone->time().time();
    race.RunUntil(from + 10);
    const std::uint64_t made = bench::AllocationCount() - before;
    allocations += made;
    ++windows;
    quietWindows += made == 0;
    steps += static_cast<std::uint64_t>((race.phone->time().time() - from) / kFrame + 0.5);
    if (race.phone->time().time() > kRaceSeconds - 10) break;
  }
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps ? steps : 1);
  // Pools are made at start-up for what a race needs at its busiest (the finish, where every
  // bike brakes and shifts down at once); a window of ten seconds without a single allocation is
  // the steady state.
  state.counters["windows_of_10s"] = static_cast<double>(windows);
  state.counters["windows_without_allocations"] = static_cast<double>(quietWindows);
}
BENCHMARK(RaceAllocationsPerPhysicsStep)
    ->ArgNames({"bikes", "presented"})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

/// Wall microseconds per frame over `seconds` of racing from 8 s on (past the countdown).
double MicrosPerFrame(RacePhone& race, double seconds) {
  race.RunUntil(8);
  const double from = race.phone->time().time();
  const auto start = std::chrono::steady_clock::now();
  race.RunUntil(from + seconds);
  const double frames = (race.phone->time().time() - from) / kFrame;
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / frames;
}

/// Arg: bikes in the World. Both Worlds race side by side in the run, so the difference is the
/// added bikes' cost and not the machine's drift.
void CostPerAddedBike(benchmark::State& state) {
  const int bikes = static_cast<int>(state.range(0));
  double two = 0, many = 0;
  for (auto _ : state) {
    RacePhone baseline;
    RacePhone crowd(bikes - 2);
    two = MicrosPerFrame(baseline, 20);
    many = MicrosPerFrame(crowd, 20);
  }
  state.counters["us_per_frame"] = many;
  state.counters["us_per_frame_2_bikes"] = two;
  state.counters["us_per_added_bike"] = bikes > 2 ? (many - two) / (bikes - 2) : 0;
  state.counters["us_per_bike"] = many / bikes;
}
BENCHMARK(CostPerAddedBike)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

double FirstFrameMs(RacePhone& race) {
  const auto start = std::chrono::steady_clock::now();
  race.phone->Frame(kFrame);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The first frame (every Start, and the collision trees of the course's meshes) beside a whole
/// `moto race --level 2` job, loading included, as the job runs it: with the trees an earlier
/// run kept, and (for comparison) built anew.
void FirstFrameBesideTheRaceJob(benchmark::State& state) {
  double firstFrameMs = 0, buildingMs = 0, jobMs = 0;
  int loaded = 0;
  KeepCourseTrees();
  for (auto _ : state) {
    {
      RacePhone race;
      firstFrameMs += FirstFrameMs(race);
      loaded += PhysicsWorld::Of(*race.phone).collisionTreesLoaded();
    }
    {
      RacePhone race(0, false);
      buildingMs += FirstFrameMs(race);
    }
    apps::RaceOptions options;
    options.level = 2;
    game::PhoneOptions phone;
    phone.collisionTreeFolder = game::DefaultCollisionTreeFolder();
    apps::RaceReport report;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!apps::RunRaceHeadless(options, phone, report, error, nullptr)) state.SkipWithError(error.c_str());
    jobMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_frame_ms"] = firstFrameMs / n;
  state.counters["first_frame_ms_building_trees"] = buildingMs / n;
  state.counters["trees_kept_per_race"] = loaded / n;
  state.counters["race_job_ms"] = jobMs / n;
  state.counters["first_frame_share_of_job"] = firstFrameMs / jobMs;
}
BENCHMARK(FirstFrameBesideTheRaceJob)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace moto
