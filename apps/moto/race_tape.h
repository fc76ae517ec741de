#pragma once

// What the window does with the races a person rides: each is recorded into a replay file when
// asked, the best finished solo run of each level is kept as a ghost beside the stored
// preferences, and the kept ghost rides along with the next solo run of its level.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "platform/engine/input.h"
#include "replay/ghost.h"
#include "replay/recorder.h"

namespace moto::apps {

class RaceTape {
 public:
  /// `recordFile` empty records only for the ghosts; `ghosts` disabled keeps none. `inner` is the
  /// window's input.
  RaceTape(std::filesystem::path recordFile, replay::GhostStore ghosts, InputSource& inner, std::ostream& out);
  ~RaceTape();
  RaceTape(const RaceTape&) = delete;
  RaceTape& operator=(const RaceTape&) = delete;

  /// From the World's scene-loaded call: ends the last race's recording (offering it as a ghost)
  /// and, when the new scene is a race, starts the next and puts out its ghost.
  void SceneLoaded(World& world);
  /// After each frame: records it and brings the ghost to the race's time. The key "h" shows or
  /// hides the ghost.
  void AfterFrame(World& world);
  /// Ends the session: what is being recorded is kept as a run that stopped.
  void Close();
  /// What the World samples: the recorder in a race, the window's input otherwise.
  InputSource& input();
  /// The ghost riding along, or null.
  replay::GhostRider* ghost() const { return ghost_.get(); }
  /// The file the current race is recorded into, empty when none.
  const std::filesystem::path& recording() const { return file_; }

 private:
  void EndRace();

  std::filesystem::path recordFile_;
  replay::GhostStore ghosts_;
  InputSource& inner_;
  std::ostream& out_;
  std::unique_ptr<replay::Recorder> recorder_;
  std::unique_ptr<replay::GhostRider> ghost_;
  std::filesystem::path file_;
  bool forGhostOnly_ = false;
  double raceStart_ = 0;
  int races_ = 0;
};

}  // namespace moto::apps
