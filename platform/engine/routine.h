#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

namespace moto {

class Component;

/// What a suspended routine waits for.
enum class RoutineWait : std::uint8_t { Start, NextFrame, Seconds, EndOfFrame };

struct RoutinePromise;

/// A timed routine: a coroutine that the World resumes between its stages. Write it as a member
/// returning Routine and start it with Component::StartCoroutine.
class Routine {
 public:
  using promise_type = RoutinePromise;
  using Handle = std::coroutine_handle<RoutinePromise>;

  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&&) = delete;
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  Handle handle_;
};

/// Keeps freed routine frames for reuse, so a routine started again and again (a check every
/// few seconds) costs no heap allocation once its first frame exists. One per World.
class RoutineFramePool {
 public:
  RoutineFramePool() = default;
  RoutineFramePool(const RoutineFramePool&) = delete;
  RoutineFramePool& operator=(const RoutineFramePool&) = delete;
  ~RoutineFramePool();
  void* Allocate(std::size_t size);
  void Free(void* block, std::size_t size);
  /// Adds `count` frames for the routine that `make` returns to the free ones, so that as many of
  /// it may run at once later without a heap allocation. A frame's size is the compiler's to
  /// know, so each is made by calling `make` (whose routine is never started) and dropped again.
  template <class Make>
  void Reserve(std::size_t count, Make&& make) {
    fresh_ = true;  // made from the heap, not from the free frames, so that the stock grows
    struct Restore {
      bool& on;
      ~Restore() { on = false; }
    } restore{fresh_};
    for (std::size_t i = 0; i < count; ++i) Routine dropped = make();
  }
  /// Blocks taken from the heap so far (the rest were reused).
  std::size_t heapAllocations() const { return heapAllocations_; }

 private:
  static constexpr std::size_t kGrain = 64;
  std::size_t heapAllocations_ = 0;
  bool fresh_ = false;
  std::vector<std::vector<void*>> free_;  // by size in grains
};

namespace routine_detail {
// Frames carry their pool in front of them so that freeing needs no argument.
constexpr std::size_t kHeader = alignof(std::max_align_t);
void* AllocateFrame(RoutineFramePool* pool, std::size_t size);
void FreeFrame(void* frame, std::size_t size);
RoutineFramePool* PoolOf(Component& owner);
}  // namespace routine_detail

struct RoutinePromise {
  /// A component's own routines take their frames from its World's pool.
  template <class... Args>
  static void* operator new(std::size_t size, Component& owner, Args&...) {
    return routine_detail::AllocateFrame(routine_detail::PoolOf(owner), size);
  }
  static void* operator new(std::size_t size) { return routine_detail::AllocateFrame(nullptr, size); }
  static void operator delete(void* frame, std::size_t size) { routine_detail::FreeFrame(frame, size); }

  RoutineWait wait = RoutineWait::Start;
  float seconds = 0;  // for RoutineWait::Seconds, scaled game seconds
  std::exception_ptr error;

  Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  // Kept suspended at the end so the scheduler, not the coroutine, frees the frame.
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }
};

/// Wait `seconds` of scaled game time (at least until the next frame).
struct Seconds {
  float seconds;
  explicit Seconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = RoutineWait::Seconds;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

/// Wait until after the Update phase of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = RoutineWait::NextFrame; }
  void await_resume() const noexcept {}
};

/// Wait until the end of the current frame (after LateUpdate).
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = RoutineWait::EndOfFrame; }
  void await_resume() const noexcept {}
};

/// Identifies a started routine so its owner can stop it; a default handle names none.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

/// The World's list of running routines. Resumption happens only at the frame points the World
/// names; starting, stopping and finishing during a pass are applied without invalidating it.
class RoutineScheduler {
 public:
  RoutineScheduler() { entries_.reserve(64); }
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  /// Runs the first stage now. `now` is the game time and `frame` the frame number.
  RoutineHandle Start(Component* owner, Routine routine, double now, std::int64_t frame);
  void Stop(RoutineHandle handle);
  void StopAll(const Component* owner);
  /// Routines waiting for a frame, or for seconds that have passed, registered before `frame`.
  void ResumeFrameWaits(double now, std::int64_t frame);
  void ResumeEndOfFrame(double now, std::int64_t frame);
  bool Running(RoutineHandle handle) const;
  std::size_t count() const;
  RoutineFramePool& pool() { return pool_; }

 private:
  struct Entry {
    Routine::Handle handle;
    const Component* owner = nullptr;
    std::uint64_t id = 0;
    RoutineWait wait = RoutineWait::Start;
    double wakeAt = 0;
    std::int64_t frame = 0;  // frame in which it last suspended
    bool stopped = false;
    bool running = false;
  };
  void Resume(std::size_t index, double now, std::int64_t frame);
  void Compact();

  RoutineFramePool pool_;  // declared first: frames go back to it as the entries are destroyed
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
  int passDepth_ = 0;
};

}  // namespace moto
