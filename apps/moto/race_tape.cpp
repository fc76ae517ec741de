/*
 * Records races ridden in the window and lets the kept best solo run ride along. SceneLoaded ends
 * the previous race, judges from the scene and the preferences what kind of race begins, wraps the
 * window's input in a recorder and, for a solo ride, loads the ghost. AfterFrame then advances
 * both, until EndRace finishes the recording or Close decides between finishing and abandoning it.
 * A non-null recorder_ is the shared sign that a race is being recorded.
 */
#include "apps/moto/race_tape.h"

#include <system_error>

#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "records/scene_names.h"

namespace moto::apps {
namespace {

int LevelOf(const std::string& scene) {
  for (int level = 1; level <= 3; ++level)
    if (scene == scene_names::LevelScene(level)) return level;
  return 0;
}

}  // namespace

RaceTape::RaceTape(std::filesystem::path recordFile, replay::GhostStore ghosts, InputSource& inner, std::ostream& out)
    : recordFile_(std::move(recordFile)), ghosts_(std::move(ghosts)), inner_(inner), out_(out) {}

RaceTape::~RaceTape() { Close(); }

// The reference may point into recorder_, which EndRace and Close destroy, so ask again after a
// scene change instead of keeping it.
InputSource& RaceTape::input() { return recorder_ ? static_cast<InputSource&>(*recorder_) : inner_; }

void RaceTape::SceneLoaded(World& world) {
  // Has to come first: EndRace still needs the old race's file_ and forGhostOnly_, which are
  // overwritten below.
  EndRace();
  const std::string& scene = world.sceneName();
  const int level = LevelOf(scene);
  const int build = world.sceneBuildIndex();
  const bool online = build == 1;
  // Build indexes 1 and 2 go on even when no level name matches, and are then recorded as level 0.
  if (level == 0 && build != 1 && build != 2) return;  // not a race
  // A level is a solo ride unless an online room of one sent the player here (the level's
  // set-up decides it the same way as it starts).
  const bool solo = level == 1 && world.prefs().GetInt("ai") == 0;
  const std::string mode = online ? "online" : solo ? "solo" : "ai";
  ++races_;
  forGhostOnly_ = recordFile_.empty();
  if (forGhostOnly_) {
    if (!solo || !ghosts_.enabled()) return;
    std::error_code ec;
    std::filesystem::create_directories(ghosts_.FileFor(scene).parent_path(), ec);
    // The run goes into a separate ".run" file, so the kept ghost can still be loaded below while
    // the new run is written.
    file_ = ghosts_.FileFor(scene).string() + ".run";
  } else if (races_ == 1) {
    file_ = recordFile_;
  } else {
    // The races after the first go beside it: race.replay, race-2.replay, ...
    file_ = recordFile_.parent_path() / (recordFile_.stem().string() + "-" + std::to_string(races_) + recordFile_.extension().string());
  }
  recorder_ = std::make_unique<replay::Recorder>(world, replay::RecordInfo{"moto play", mode, level, "you"}, &inner_);
  if (!recorder_->Open(file_)) {
    out_ << "moto play: not recording: " << recorder_->error() << "\n";
    recorder_.reset();
    file_.clear();
    return;
  }
  // The ghost follows race time: loaded at world time 12.5, it is asked for 1.5 when the world
  // reaches 14.
  raceStart_ = world.time().time();
  if (!forGhostOnly_) out_ << "recording the race into " << file_.string() << "\n";
  if (solo) {
    std::string why;
    if (auto kept = ghosts_.Load(scene, &why)) {
      ghost_ = std::make_unique<replay::GhostRider>(std::move(*kept), replay::ReplayOptions{world.settings().contentDir, {}});
      if (!ghost_->error().empty()) {
        out_ << "moto play: no ghost: " << ghost_->error() << "\n";
        ghost_.reset();
      } else {
        out_ << "ghost: the best run of " << scene << " rides along (h shows or hides it)\n";
      }
    } else if (!why.empty()) {
      out_ << "moto play: no ghost: " << why << "\n";
    }
  }
}

void RaceTape::AfterFrame(World& world) {
  if (recorder_) recorder_->AfterFrame();
  if (ghost_) {
    if (world.input().GetKeyDown("h")) ghost_->visible = !ghost_->visible;
    ghost_->Follow(world.time().time() - raceStart_);
  }
}

void RaceTape::EndRace() {
  ghost_.reset();
  if (!recorder_) return;
  const bool ok = recorder_->Finish();
  recorder_.reset();
  if (!ok) return;
  std::string why;
  if (ghosts_.Offer(file_, &why)) out_ << "ghost: a new best run kept\n";
  else if (!why.empty()) out_ << "moto play: " << why << "\n";
  std::error_code ec;
  if (forGhostOnly_) std::filesystem::remove(file_, ec);
  file_.clear();
}

void RaceTape::Close() {
  ghost_.reset();
  if (!recorder_) return;
  // A filled result text means the race was decided, so the recording is finished and offered like
  // one ended by a scene change.
  GameObject* result = recorder_->world().Find("Result");
  const Text* text = result ? result->GetComponent<Text>() : nullptr;
  if (text && !text->text.empty()) {
    EndRace();
    return;
  }
  // A window closed mid-race: the recording ends there, cut short, and is no ghost.
  recorder_->Abandon();
  recorder_.reset();
  std::error_code ec;
  if (forGhostOnly_) std::filesystem::remove(file_, ec);
  file_.clear();
}

}  // namespace moto::apps
