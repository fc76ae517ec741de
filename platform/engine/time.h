#pragma once

#include <cstdint>

namespace moto {

/// The phone's clock. Inside the fixed step deltaTime() reports the fixed step length, so code
/// written for either phase reads one field.
class Time {
 public:
  /// Seconds since the previous frame (scaled), or the fixed step inside the fixed phase.
  float deltaTime() const { return inFixedStep_ ? fixedDeltaTime : deltaTime_; }
  /// Scaled game time at the start of this frame, or of this fixed step inside the fixed phase.
  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  std::int64_t frameCount() const { return frameCount_; }

  /// Physics step length in seconds.
  float fixedDeltaTime = 0.02f;
  /// Game seconds per real second; 0 pauses game time (routines waiting seconds too).
  float timeScale = 1.0f;
  /// Longest frame the fixed steps catch up on, so one slow frame cannot start a spiral of steps.
  float maximumDeltaTime = 1.0f / 3.0f;

  /// Everything the clock carries from one frame to the next, so that a recording can start a
  /// fresh phone exactly where a running one stood.
  struct Saved {
    double time = 0;
    double fixedTime = 0;
    double accumulator = 0;
    std::int64_t frameCount = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    float maximumDeltaTime = 1.0f / 3.0f;
  };
  Saved Save() const {
    return {time_, fixedTime_, accumulator_, frameCount_, fixedDeltaTime, timeScale, maximumDeltaTime};
  }
  /// Between frames only.
  void Restore(const Saved& s) {
    time_ = s.time;
    fixedTime_ = s.fixedTime;
    accumulator_ = s.accumulator;
    frameCount_ = s.frameCount;
    fixedDeltaTime = s.fixedDeltaTime;
    timeScale = s.timeScale;
    maximumDeltaTime = s.maximumDeltaTime;
  }

 private:
  friend class World;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  double time_ = 0;
  double fixedTime_ = 0;
  double accumulator_ = 0;
  std::int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
};

}  // namespace moto
