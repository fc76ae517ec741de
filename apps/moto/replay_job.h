#pragma once

// `moto replay FILE`: re-simulates a recorded race headless and checks that it is the same race.

#include <filesystem>
#include <optional>
#include <ostream>

#include "game/phone.h"

namespace moto::apps {

struct ReplayJobOptions {
  std::filesystem::path file;
  bool json = false;
  /// Re-simulates under another gravity (m/s², downward), to see a change of physics caught.
  std::optional<float> gravity;
};

/// Exit code 0 when every check passed, 1 when the race differs, 2 when the file is refused
/// (unreadable, not a replay, other format version, other content, damaged), 3 when it is cut
/// short (what there is was replayed and checked).
int RunReplay(const ReplayJobOptions& options, const game::PhoneOptions& phone, std::ostream& out, std::ostream& err);

}  // namespace moto::apps
