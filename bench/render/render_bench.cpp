// CPU time of drawing one frame of a race scene: the scene's meshes through its cameras and the
// widgets, as submitted to OpenGL, measured as this thread's CPU time, so what the graphics
// driver's own threads do (the GPU's share, or Mesa's rasteriser threads under software GL) is
// left out; buffer swaps are outside the timed region. Also the heap allocations of a window's
// frame and of its drawing, the driver's among them. Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/render/render_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "alloc_counter.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/render/viewer.h"

namespace moto {
namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void RaceSceneFrame(benchmark::State& state) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  game::PhoneOptions options;
  auto world = game::MakePhone(registry, options);
  render::ViewerOptions viewerOptions;
  viewerOptions.audio = false;
  render::Viewer viewer(viewerOptions);
  world->LoadSceneNow("DemoScene 1");
  world->SetInputSource(&viewer);
  for (int i = 0; i < 420; ++i) world->Frame(1.0f / 60);  // past the countdown: bikes on the move
  std::uint64_t frameAllocations = 0, drawAllocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench::AllocationCount();
    viewer.PumpEvents();
    world->Frame(1.0f / 60);
    const std::uint64_t drawing = bench::AllocationCount();
    const double start = ThreadSeconds();
    viewer.DrawFrame(*world);
    state.SetIterationTime(ThreadSeconds() - start);
    drawAllocations += bench::AllocationCount() - drawing;
    viewer.Present();
    frameAllocations += bench::AllocationCount() - before;
  }
  world->SetInputSource(nullptr);
  state.counters["objects_drawn"] = viewer.drawnObjects();
  const double frames = static_cast<double>(state.iterations());
  // At the C allocator: the graphics driver's allocations count with ours.
  state.counters["allocs_per_frame"] = static_cast<double>(frameAllocations) / frames;
  state.counters["allocs_per_draw"] = static_cast<double>(drawAllocations) / frames;
}
BENCHMARK(RaceSceneFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace moto
