#include "platform/engine/routine.h"

#include <algorithm>

#include <new>

#include "platform/engine/component.h"
#include "platform/engine/world.h"

namespace moto {

namespace {
/// Relative and absolute slack of a timed wait: far above the rounding of float frame lengths
/// (a few parts in 10^8), far below any frame.
constexpr double kRoundingTolerance = 1e-6;
constexpr double kRoundingFloor = 1e-9;
}  // namespace

RoutineFramePool::~RoutineFramePool() {
  for (auto& list : free_)
    for (void* block : list) ::operator delete(block);
}

void* RoutineFramePool::Allocate(std::size_t size) {
  const std::size_t grains = (size + kGrain - 1) / kGrain;
  if (!fresh_ && grains < free_.size() && !free_[grains].empty()) {
    void* block = free_[grains].back();
    free_[grains].pop_back();
    return block;
  }
  ++heapAllocations_;
  return ::operator new(grains * kGrain);
}

void RoutineFramePool::Free(void* block, std::size_t size) {
  const std::size_t grains = (size + kGrain - 1) / kGrain;
  if (grains >= free_.size()) free_.resize(grains + 1);
  free_[grains].push_back(block);
}

namespace routine_detail {

void* AllocateFrame(RoutineFramePool* pool, std::size_t size) {
  // The header is one maximal alignment wide, so the frame behind it stays aligned for any
  // ordinary type.
  const std::size_t total = size + kHeader;
  void* block = pool ? pool->Allocate(total) : ::operator new(total);
  *static_cast<RoutineFramePool**>(block) = pool;
  return static_cast<char*>(block) + kHeader;
}

void FreeFrame(void* frame, std::size_t size) {
  void* block = static_cast<char*>(frame) - kHeader;
  RoutineFramePool* pool = *static_cast<RoutineFramePool**>(block);
  if (pool)
    pool->Free(block, size + kHeader);
  else
    ::operator delete(block);
}

RoutineFramePool* PoolOf(Component& owner) { return &owner.world().routines().pool(); }

}  // namespace routine_detail

RoutineScheduler::~RoutineScheduler() {
  for (auto& e : entries_)
    if (e.handle) e.handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine, double now, std::int64_t frame) {
  Entry e;
  e.handle = routine.release();
  e.owner = owner;
  e.id = nextId_++;
  // Listed before its first stage runs, so that stage can already be stopped through its owner.
  entries_.push_back(e);
  const RoutineHandle handle{e.id};
  Resume(entries_.size() - 1, now, frame);
  if (passDepth_ == 0) Compact();
  return handle;
}

void RoutineScheduler::Resume(std::size_t index, double now, std::int64_t frame) {
  Routine::Handle h = entries_[index].handle;
  entries_[index].running = true;
  ++passDepth_;
  h.resume();
  --passDepth_;
  // The stage may have started other routines: re-read the entry by index.
  Entry& e = entries_[index];
  e.running = false;
  if (h.done()) {
    e.stopped = true;
    if (auto error = h.promise().error) {
      h.promise().error = nullptr;
      std::rethrow_exception(error);
    }
    return;
  }
  e.wait = h.promise().wait;
  e.frame = frame;
  // Game time is a sum of float frame lengths, which falls a hair short of the decimal it stands
  // for (50 frames of 0.02 s add up to 0.99999998 s). The wait ends on the frame that reaches its
  // time within that rounding, not one frame later: a clock of 260 one-second waits must take
  // 260 s, not 265.
  if (e.wait == RoutineWait::Seconds) {
    const double seconds = h.promise().seconds;
    e.wakeAt = now + seconds - (seconds * kRoundingTolerance + kRoundingFloor);
  } else {
    e.wakeAt = now;
  }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  // Ids begin at 1, so a default handle matches no entry.
  for (auto& e : entries_)
    if (e.id == handle.id) e.stopped = true;
  if (passDepth_ == 0) Compact();
}

void RoutineScheduler::StopAll(const Component* owner) {
  for (auto& e : entries_)
    if (e.owner == owner) e.stopped = true;
  if (passDepth_ == 0) Compact();
}

void RoutineScheduler::ResumeFrameWaits(double now, std::int64_t frame) {
  ++passDepth_;
  const std::size_t n = entries_.size();  // routines started during the pass wait for the next
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    // An entry that suspended in this frame is skipped, so even a wait of zero seconds lasts until
    // a later frame.
    if (e.stopped || e.running || e.frame >= frame) continue;
    const bool due = e.wait == RoutineWait::NextFrame || (e.wait == RoutineWait::Seconds && now >= e.wakeAt);
    if (due) Resume(i, now, frame);
  }
  --passDepth_;
  Compact();
}

void RoutineScheduler::ResumeEndOfFrame(double now, std::int64_t frame) {
  ++passDepth_;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    if (e.stopped || e.running || e.wait != RoutineWait::EndOfFrame) continue;
    Resume(i, now, frame);
  }
  --passDepth_;
  Compact();
}

bool RoutineScheduler::Running(RoutineHandle handle) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.id == handle.id && !e.stopped; });
}

std::size_t RoutineScheduler::count() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stopped; }));
}

void RoutineScheduler::Compact() {
  // Erasing shifts later entries, which would break the indices that a pass or Resume still holds.
  if (passDepth_ > 0) return;
  auto keep = entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->stopped && !it->running) {
      it->handle.destroy();
      continue;
    }
    *keep++ = *it;
  }
  entries_.erase(keep, entries_.end());
}

}  // namespace moto
