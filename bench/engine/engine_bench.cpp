// Cost of the engine's frame itself, and what a frame allocates once a scene has settled.

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "frontend/touch_steering.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"

namespace moto {
namespace {

/// The least a component can do each frame, so the frame's own overhead is what is measured.
class Spinner : public Component {
 public:
  MOTO_COMPONENT(Spinner)
  void Update() override { transform().localPosition.x += time().deltaTime(); }
  void FixedUpdate() override { ++steps; }
  int steps = 0;
};

void FrameOfThousandObjects(benchmark::State& state) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  registry.Register<Spinner>();
  World world(registry, WorldSettings{});
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) world.CreateObject(std::to_string(i)).AddComponent<Spinner>();
  world.Frame(0.02f);
  for (auto _ : state) world.Frame(0.02f);
  state.counters["ns_per_object"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FrameOfThousandObjects)->Arg(1000)->Unit(benchmark::kMicrosecond);

/// A frame of the stick demo scene with the thumb moving every frame: the steering stick and its
/// ramps must not allocate (goal: 0 allocations per frame).
void SteeringFrameAllocations(benchmark::State& state) {
  ComponentRegistry registry;
  game::RegisterGameComponents(registry);
  game::PhoneOptions options;
  auto world = game::MakePhone(registry, options);
  world->LoadSceneNow("StickDemo");
  auto* input = world->Find("Image")->GetComponent<frontend::kz1>();
  frontend::kz& stick = *input->k;
  int frame = 0;
  ScriptedInput thumb([&](World&, InputState&) {
    // Circle the knob past the rim, lifting the thumb now and then.
    if (frame % 120 == 119) {
      stick.EndDrag({0, 0});
      return;
    }
    if (!stick.dragging()) stick.BeginDrag({0, 0});
    const float a = static_cast<float>(frame) * 0.05f;
    stick.Drag(Vector2{std::cos(a), std::sin(a)} * (stick.mMaxRadius * 1.5f));
  });
  world->SetInputSource(&thumb);
  for (int i = 0; i < 240; ++i, ++frame) world->Frame(0.02f);  // settle: first-time growth of buffers
  const auto before = bench::AllocationCount();
  std::int64_t frames = 0;
  for (auto _ : state) {
    world->Frame(0.02f);
    ++frame;
    ++frames;
  }
  const auto allocations = bench::AllocationCount() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  world->SetInputSource(nullptr);
}
BENCHMARK(SteeringFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace moto
