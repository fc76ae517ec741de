#pragma once

// What a recording keeps of a race besides its inputs, and what a replay compares: the content
// the race loaded, the physics state object by object, and how the race stood at the end.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace moto {
class World;
}

namespace moto::replay {

/// The hash of a content file as it parses (so spacing and key order inside an object do not
/// count); nullopt when the file is missing or does not parse. Names that could leave the
/// content folder are refused the same way.
std::optional<std::uint64_t> HashContentFile(const std::filesystem::path& contentDir, const std::string& kind,
                                             const std::string& name);

/// The first content entry that the folder does not hold as recorded, as one line; empty when
/// every one matches.
std::string FirstContentDifference(const std::filesystem::path& contentDir, const std::vector<ContentEntry>& entries);

/// Every object with a rigid body or a wheel, by path in creation order, and the hash of the
/// exact bits of its physics state.
struct ObjectState {
  std::string path;
  std::uint64_t hash = 0;
};
std::vector<ObjectState> PhysicsObjects(World& world);

std::uint16_t Fold(std::uint64_t hash);

/// A hash as a replay's lines show it: sixteen hex digits.
std::string Hex(std::uint64_t hash);

/// Follows a race as it runs, for the summary a recording ends with and a replay compares.
class RaceWatch {
 public:
  /// After each frame, with the physics state hash after it.
  void Observe(World& world, double sinceStart, std::uint64_t stateHash);
  /// How the race stood after the last frame observed (the scene may be gone since).
  Summary Take(std::int64_t frames) const;

 private:
  Summary last_;
  std::vector<Summary::Bike> bikes_;
};

/// The first way two summaries differ, as one line; empty when they agree.
std::string FirstSummaryDifference(const Summary& recorded, const Summary& replayed);

}  // namespace moto::replay
