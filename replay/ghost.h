#pragma once

// Ghosts: the best finished solo run of each level, kept beside the stored preferences and ridden
// along with the next run. A ghost is re-simulated from its recording on a phone of its own, so it
// touches nothing and triggers nothing in the race it is shown in.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "replay/replay_file.h"
#include "replay/replay_phone.h"

namespace moto::replay {

/// Whether a recording is a solo run that reached the finish, and so may be kept as a ghost.
bool FinishedSoloRun(const Replay& replay);

class GhostStore {
 public:
  /// `folder` empty keeps nothing.
  explicit GhostStore(std::filesystem::path folder, std::filesystem::path contentDir = {});
  /// The folder beside a preference file.
  static std::filesystem::path BesidePreferences(const std::filesystem::path& prefsFile);

  bool enabled() const { return !folder_.empty(); }
  std::filesystem::path FileFor(const std::string& scene) const;
  /// The kept run of the scene when there is one this content can ride; otherwise nullopt with
  /// `why` set (nothing kept is not a reason).
  std::optional<Replay> Load(const std::string& scene, std::string* why = nullptr) const;
  /// Offers a finished recording. It replaces the kept run of its scene only when it is a
  /// finished solo run faster than that one (or the kept one cannot be ridden any more); true
  /// when it did.
  bool Offer(const std::filesystem::path& recording, std::string* why = nullptr);

 private:
  std::filesystem::path folder_;
  std::filesystem::path contentDir_;
};

/// A kept run ridden along with a live race.
class GhostRider {
 public:
  GhostRider(Replay replay, const ReplayOptions& options);
  const std::string& error() const { return phone_->error(); }
  /// Runs the ghost up to `raceTime` game seconds after its start (never back).
  void Follow(double raceTime);
  World& world() const { return phone_->world(); }
  /// The ghost's bike object in its own world.
  const std::string& bikeName() const { return bike_; }
  double time() const { return phone_->time(); }
  bool visible = true;

 private:
  Replay replay_;
  std::unique_ptr<ReplayPhone> phone_;
  std::string bike_;
};

}  // namespace moto::replay
