// Skid mark costs: the late-phase rebuild of a full ring, and adding one mark, which runs for
// every slipping wheel in every physics step and must not grow with the ring or allocate.

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/engine/mesh.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "presentation/skidmarks.h"

namespace {

using moto::presentation::ZelvoSkidmarks;

ZelvoSkidmarks& MakeManager(moto::World& world, int maxMarks) {
  moto::GameObject& o = world.CreateObject("SkidmarksManager");
  o.AddComponent<moto::MeshFilter>();
  auto m = std::make_unique<ZelvoSkidmarks>();
  m->maxMarks = maxMarks;
  return static_cast<ZelvoSkidmarks&>(o.Attach(std::move(m)));
}

/// Two wheels sliding side by side through a gentle curve, long enough to wrap the ring.
void Fill(ZelvoSkidmarks& m, int marks) {
  int front = -1, rear = -1;
  for (int i = 0; i < marks / 2; ++i) {
    const float t = static_cast<float>(i) * 0.1f;
    const moto::Vector3 at{std::sin(t * 0.05f) * 20, 0, t};
    front = m.AddSkidMark(at, {0, 1, 0}, 0.7f, front);
    rear = m.AddSkidMark(at + moto::Vector3{0, 0, -1.4f}, {0, 1, 0}, 0.7f, rear);
  }
}

void BM_RebuildFullRing(benchmark::State& state) {
  moto::ComponentRegistry registry;
  moto::World world(registry, {});
  ZelvoSkidmarks& m = MakeManager(world, 1024);
  Fill(m, 3000);
  m.UpdateSkidmarksMesh();  // sizes the arrays once, as the first rebuild of a race does
  const std::uint64_t allocsBefore = moto::bench::AllocationCount();
  for (auto _ : state) {
    m.updated = true;
    m.UpdateSkidmarksMesh();
    benchmark::DoNotOptimize(m.mesh()->vertices().data());
  }
  const double rebuilds = static_cast<double>(state.iterations());
  state.counters["quads"] = static_cast<double>(m.mesh()->triangles().size() / 6);
  state.counters["allocs_per_rebuild"] =
      static_cast<double>(moto::bench::AllocationCount() - allocsBefore) / rebuilds;
  state.SetItemsProcessed(state.iterations() * 1024);  // marks walked per second
}
BENCHMARK(BM_RebuildFullRing);

void BM_AddSkidMark(benchmark::State& state) {
  moto::ComponentRegistry registry;
  moto::World world(registry, {});
  const int ring = static_cast<int>(state.range(0));
  ZelvoSkidmarks& m = MakeManager(world, ring);
  Fill(m, ring + ring / 2);  // wrapped: every new mark overwrites the oldest
  int last = m.numMarks - 1;
  float z = 0;
  const std::uint64_t allocsBefore = moto::bench::AllocationCount();
  for (auto _ : state) {
    z += 0.2f;
    last = m.AddSkidMark({0, 0, z}, {0, 1, 0}, 0.5f, last);
    benchmark::DoNotOptimize(last);
  }
  state.counters["allocs_per_mark"] =
      static_cast<double>(moto::bench::AllocationCount() - allocsBefore) / static_cast<double>(state.iterations());
  state.SetComplexityN(ring);
}
// The cost per mark must not depend on the ring's size: the fitted complexity reads O(1).
BENCHMARK(BM_AddSkidMark)->RangeMultiplier(8)->Range(1024, 65536)->Complexity(benchmark::o1);

}  // namespace
