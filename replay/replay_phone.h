#pragma once

// Re-simulates a recorded race on a fresh phone: the phone is stood where the recorded one stood
// (seed, clock, preferences, room), loads the same scene, and each frame is given what the
// recorded frame saw. After every frame its physics state is compared with the recording's.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/input.h"
#include "platform/engine/ref.h"
#include "platform/engine/registry.h"
#include "replay/race_state.h"
#include "replay/replay_file.h"

namespace moto {
class World;
}
namespace moto::frontend {
class kz;
}

namespace moto::replay {

struct ReplayOptions {
  std::filesystem::path contentDir;  ///< empty: the game's own
  /// Runs once the scene is in, before the first frame: a change whose effect should be caught
  /// (a test, or `moto replay --gravity`).
  std::function<void(World&)> afterLoad;
};

/// The first difference between the recording and its re-simulation.
struct Mismatch {
  std::int64_t frame = -1;   ///< first frame (from 1) whose physics state differs; -1 for none
  double time = 0;           ///< game seconds since the start, after that frame
  std::string object;        ///< first object that differs, at the first full check from that frame
  std::int64_t objectFrame = -1;  ///< the frame of that check
  std::string summary;       ///< how the ends differ, when the states did not
  bool found() const { return frame >= 0 || !summary.empty(); }
};

class ReplayPhone {
 public:
  ReplayPhone(const Replay& replay, const ReplayOptions& options);
  ~ReplayPhone();
  ReplayPhone(const ReplayPhone&) = delete;
  ReplayPhone& operator=(const ReplayPhone&) = delete;

  /// Why the phone could not be stood up (other content, a scene that does not load); empty
  /// when it runs.
  const std::string& error() const { return error_; }
  World& world() const { return *world_; }
  /// Frames run so far.
  std::int64_t frame() const { return next_; }
  std::int64_t frameCount() const { return static_cast<std::int64_t>(replay_.frames.size()); }
  bool done() const { return next_ >= frameCount(); }
  /// Game seconds since the start.
  double time() const;
  /// Runs the next recorded frame and compares it; false when none is left.
  bool Step();
  const Mismatch& mismatch() const { return mismatch_; }
  /// State hashes compared so far (every frame's fold and the full checks).
  std::int64_t checksPassed() const { return checks_; }
  /// How the race stands now, as a recording's summary.
  Summary Summarize();

 private:
  class Input;
  void Compare(const Frame& f, std::uint64_t hash);

  const Replay& replay_;
  std::string error_;
  ComponentRegistry registry_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Input> input_;
  std::int64_t next_ = 0;
  std::int64_t checks_ = 0;
  Mismatch mismatch_;
  std::vector<std::string> names_;
  RaceWatch watch_;
};

/// What `moto replay` reports.
struct Outcome {
  enum class Verdict { Same, Differs, CutShort, Refused };
  Verdict verdict = Verdict::Refused;
  ReadStatus read = ReadStatus::Unreadable;
  std::string line;  ///< one line that says what happened
  std::int64_t frames = 0;
  double raceSeconds = 0;
  double wallSeconds = 0;
  std::int64_t checks = 0;
  Mismatch mismatch;
  Summary replayed;
};

/// Reads, re-simulates and checks a replay file.
Outcome Verify(const std::filesystem::path& file, const ReplayOptions& options);
Outcome Verify(const ReadResult& read, const ReplayOptions& options);

}  // namespace moto::replay
