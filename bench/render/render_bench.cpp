// CPU time of drawing one frame of a race scene: the scene's meshes through its cameras and the
// widgets, as submitted to OpenGL. Measured as this thread's CPU time, so what the graphics
// driver's own threads do (the GPU's share, or Mesa's rasteriser threads under software GL) is
// left out; buffer swaps are outside the timed region. Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/render/render_bench

#include <benchmark/benchmark.h>

#include <ctime>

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
  for (auto _ : state) {
    viewer.PumpEvents();
    world->Frame(1.0f / 60);
    const double start = ThreadSeconds();
    viewer.DrawFrame(*world);
    state.SetIterationTime(ThreadSeconds() - start);
    viewer.Present();
  }
  world->SetInputSource(nullptr);
  state.counters["objects_drawn"] = viewer.drawnObjects();
}
BENCHMARK(RaceSceneFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace moto
