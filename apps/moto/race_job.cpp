#include "apps/moto/race_job.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "apps/moto/command.h"
#include "apps/moto/race_autopilot.h"
#include "bike/zelvo_torvane.h"
#include "frontend/touch_steering.h"
#include "game/phone.h"
#include "game/registry.h"
#include "platform/engine/registry.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "platform/physics/state_hash.h"
#include "race/offline_finish.h"
#include "race/race_clock.h"
#include "race/respawn.h"
#include "records/scene_names.h"
#include "replay/recorder.h"

namespace moto::apps {
namespace {

/// What the job follows of one bike while the race runs.
struct TrackedBike {
  RaceBikeReport report;
  Ref<bike::ZelvoTorvane> controller;
  float lastAlong = 0;  // signed distance past the near face of the finish line, metres
  // The reset state seen on the previous frame; a respawn is counted only when this changes from
  // false to true.
  bool wasResetting = false;
};

/// Whether a reset of the bike runs in any respawn volume (the volume's busy flag for its name).
bool Resetting(const std::vector<Ref<race::wjsl>>& volumes, const std::string& name) {
  for (const auto& volume : volumes) {
    if (!volume) continue;
    if (volume->Resetting(name)) return true;
  }
  return false;
}

/// After the result the job keeps riding as long as the lock brakes, so a bike right at the
/// line still crosses it.
constexpr double kAfterResultSeconds = 3.0;

/// The options' own checks; fills the report's description of the race.
bool ReadOptions(const RaceOptions& options, RaceReport& report, std::string& error) {
  report = {};
  report.level = options.level;
  report.scene = LevelScene(options.level);
  if (report.scene.empty()) {
    error = "--level must be 1, 2 or 3";
    return false;
  }
  report.mode = options.mode.empty() ? (options.level == 1 ? "solo" : "ai") : options.mode;
  report.rider = options.rider;
  report.seed = options.seed;
  if (report.mode != "solo" && report.mode != "ai") {
    error = "--mode must be solo or ai";
    return false;
  }
  if (report.mode == "solo" && options.level != 1) {
    error = "levels 2 and 3 always race against the computer; only level 1 can be ridden solo";
    return false;
  }
  if (options.rider != "autopilot" && options.rider != "idle") {
    error = "--rider must be autopilot or idle";
    return false;
  }
  return true;
}

/// One race as the job runs it: a phone on the level's scene with its rider (and its recorder),
/// what the job follows on the race screen, and the report it fills frame by frame.
class HeadlessRace {
 public:
  HeadlessRace(const RaceOptions& options, RaceReport& report, std::ostream* progress)
      : options_(options), report_(report), progress_(progress) {}

  /// The phone on the level's scene with the rider (and recorder) in place, after the first frame
  /// in which everything starts; false when the recording cannot be opened or the race screen
  /// lacks what the job follows.
  bool Start(const game::PhoneOptions& phoneOptions, std::string& error) {
    game::RegisterGameComponents(registry_);
    game::PhoneOptions phoneSettings = phoneOptions;
    phoneSettings.seed = options_.seed;
    phoneSettings.presented = false;  // nobody watches a headless race
    phone_ = game::MakePhone(registry_, phoneSettings);
    World& world = *phone_;
    // "ai" = 1 is what an online room of one player leaves behind: level 1 then races the computer.
    world.prefs().SetInt("ai", report_.mode == "ai" ? 1 : 0);
    world.LoadSceneNow(report_.scene);
    if (options_.maxSpeedKmh > 0)
      for (bike::ZelvoTorvane* bike : world.FindObjectsOfType<bike::ZelvoTorvane>()) bike->maxSpeed = options_.maxSpeedKmh;
    if (!PlaceRider(error)) return false;
    wallStart_ = std::chrono::steady_clock::now();
    Frame();  // everything starts; level 1 turns into a solo ride here
    if (!FindRaceScreen(error)) {
      world.SetInputSource(nullptr);
      return false;
    }
    TrackBikes();
    return true;
  }

  /// Frames until the result has stood for kAfterResultSeconds or the game time runs out.
  void Ride() {
    World& world = *phone_;
    while (world.time().time() < options_.maxSeconds) {
      ShowCountdown();
      if (raceStart_ < 0 && !input_->inputLocked()) {
        raceStart_ = world.time().time();
        nextProgress_ = raceStart_ + options_.progressEvery;
      }
      const double raceTime = raceStart_ < 0 ? 0 : world.time().time() - raceStart_;
      FollowBikes(raceTime);
      if (resultAt_ < 0 && !finish_->resultText()->text.empty()) {
        resultAt_ = world.time().time();
        report_.result = finish_->resultText()->text;
        report_.clock = TextOf(world, scene_names::kClockText);
      }
      if (resultAt_ >= 0 && world.time().time() >= resultAt_ + kAfterResultSeconds) break;
      if (raceStart_ >= 0 && resultAt_ < 0 && world.time().time() >= nextProgress_) {
        nextProgress_ += options_.progressEvery;
        SayProgress(raceTime);
      }
      Frame();
    }
  }

  /// Closes the recording and writes the rest of the report.
  bool Finish(std::string& error) {
    World& world = *phone_;
    world.SetInputSource(nullptr);
    if (recorder_ && !recorder_->Finish()) {
      error = recorder_->error();
      return false;
    }
    report_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    report_.simSeconds = world.time().time();
    if (resultAt_ < 0) report_.clock = TextOf(world, scene_names::kClockText);
    report_.stateHash = PhysicsStateHash(world);
    for (const TrackedBike& t : bikes_) report_.bikes.push_back(t.report);
    return true;
  }

 private:
  /// The autopilot on the rider's bike, or no hand on the stick; a recorder in front of either.
  bool PlaceRider(std::string& error) {
    World& world = *phone_;
    autopilot_ = std::make_unique<StickAutopilot>(report_.mode == "solo" ? scene_names::kComputerBike
                                                                          : scene_names::kRiderBike);
    if (options_.rider == "autopilot") world.SetInputSource(autopilot_.get());
    if (options_.record.empty()) return true;
    recorder_ = std::make_unique<replay::Recorder>(
        world, replay::RecordInfo{"moto race", report_.mode, options_.level, options_.rider},
        options_.rider == "autopilot" ? autopilot_.get() : nullptr);
    if (!recorder_->Open(options_.record)) {
      error = recorder_->error();
      return false;
    }
    world.SetInputSource(recorder_.get());
    return true;
  }

  void Frame() {
    phone_->Frame(options_.frameTime);
    if (recorder_) recorder_->AfterFrame();
  }

  bool FindRaceScreen(std::string& error) {
    World& world = *phone_;
    finish_ = world.FindObjectOfType<race::w>();
    const auto* clock = world.FindObjectOfType<race::sj>();
    GameObject* image = world.Find(scene_names::kStickObject);
    input_ = image ? image->GetComponent<frontend::kz1>() : nullptr;
    if (!finish_ || !finish_->resultText() || !clock || !input_) {
      error = report_.scene + ": the race screen lacks the finish line, its result text, the clock or \"Image\"";
      return false;
    }
    // A bike counts as across once its root passes the trigger's near face (the line is 2 m deep).
    finishAlong_ = finish_->transform().forward();
    finishAt_ = finish_->transform().position() - finishAlong_ * 1.0f;
    for (race::wjsl* volume : world.FindObjectsOfType<race::wjsl>()) volumes_.emplace_back(volume);
    return true;
  }

  void TrackBikes() {
    for (const char* name : {scene_names::kRiderBike, scene_names::kComputerBike}) {
      GameObject* object = phone_->Find(name);
      auto* controller = object ? object->GetComponent<bike::ZelvoTorvane>() : nullptr;
      if (!controller) continue;
      TrackedBike t;
      t.report.name = name;
      t.report.ai = controller->computerRides();
      t.controller = controller;
      t.lastAlong = math::Dot(object->transform().position() - finishAt_, finishAlong_);
      bikes_.push_back(t);
    }
  }

  void ShowCountdown() {
    const std::string shown = TextOf(*phone_, scene_names::kCountdownText);
    if (shown == countdown_) return;
    if (!shown.empty()) Say("countdown: " + shown);
    countdown_ = shown;
  }

  /// Top speeds, crossings of the line once the race runs, and respawns begun.
  void FollowBikes(double raceTime) {
    for (TrackedBike& t : bikes_) {
      bike::ZelvoTorvane* controller = t.controller.get();
      if (!controller) continue;  // removed by a Lost zone
      t.report.topSpeedKmh = std::max(t.report.topSpeedKmh, controller->Speed);
      const float along = math::Dot(controller->transform().position() - finishAt_, finishAlong_);
      if (!t.report.finished && t.lastAlong < 0 && along >= 0 && raceStart_ >= 0) {
        t.report.finished = true;
        t.report.finishTimeS = static_cast<float>(raceTime);
      }
      t.lastAlong = along;
      const bool resetting = Resetting(volumes_, t.report.name);
      if (resetting && !t.wasResetting) ++t.report.respawns;
      t.wasResetting = resetting;
    }
  }

  void SayProgress(double raceTime) {
    World& world = *phone_;
    char line[200];
    std::string places = TextOf(world, scene_names::kOrderText);
    if (!places.empty()) places += " / " + TextOf(world, scene_names::kSecondLineText);
    std::string speeds;
    for (const TrackedBike& t : bikes_) {
      const bike::ZelvoTorvane* c = t.controller.get();
      if (!c) continue;
      char one[96];
      std::snprintf(one, sizeof one, "  %s %3.0f km/h (l%d)", t.report.ai ? "ai" : "you", c->Speed, c->nextWaypoint());
      speeds += one;
    }
    std::snprintf(line, sizeof line, "[%5.0f s] clock %s  %s%s", raceTime, TextOf(world, scene_names::kClockText).c_str(),
                  places.empty() ? "" : places.c_str(), speeds.c_str());
    Say(line);
  }

  void Say(const std::string& line) {
    if (progress_) *progress_ << line << "\n";
  }

  const RaceOptions& options_;
  RaceReport& report_;
  std::ostream* progress_;
  // Declared in the order they must outlive each other: the phone holds the rider as its input.
  ComponentRegistry registry_;
  std::unique_ptr<World> phone_;
  std::unique_ptr<StickAutopilot> autopilot_;
  std::unique_ptr<replay::Recorder> recorder_;
  std::chrono::steady_clock::time_point wallStart_;
  // The race screen.
  const race::w* finish_ = nullptr;
  const frontend::kz1* input_ = nullptr;
  Vector3 finishAlong_, finishAt_;
  std::vector<Ref<race::wjsl>> volumes_;
  std::vector<TrackedBike> bikes_;
  // How far the race has come.
  std::string countdown_;
  double raceStart_ = -1;
  double nextProgress_ = 0;
  double resultAt_ = -1;
};

}  // namespace

std::string LevelScene(int level) {
  const char* scene = scene_names::LevelScene(level);
  return scene ? scene : "";
}

bool RunRaceHeadless(const RaceOptions& options, const game::PhoneOptions& phoneOptions, RaceReport& report,
                     std::string& error, std::ostream* progress) {
  if (!ReadOptions(options, report, error)) return false;
  HeadlessRace race(options, report, progress);
  if (!race.Start(phoneOptions, error)) return false;
  race.Ride();
  return race.Finish(error);
}

nlohmann::json ReportJson(const RaceReport& report, bool withWallTime) {
  nlohmann::json bikes = nlohmann::json::array();
  for (const auto& b : report.bikes)
    bikes.push_back({{"name", b.name}, {"ai", b.ai}, {"finished", b.finished}, {"finish_time_s", b.finishTimeS},
                     {"top_speed_kmh", b.topSpeedKmh}, {"respawns", b.respawns}});
  nlohmann::json j{{"level", report.level},        {"scene", report.scene},   {"mode", report.mode},
                   {"rider", report.rider},        {"seed", report.seed},     {"result", report.result},
                   {"clock", report.clock},        {"sim_seconds", report.simSeconds},
                   {"state_hash", report.stateHash}, {"bikes", bikes}};
  if (withWallTime) j["wall_seconds"] = report.wallSeconds;
  return j;
}

int RunRace(const RaceOptions& options, const game::PhoneOptions& phone, std::ostream& out) {
  RaceReport report;
  std::string error;
  if (!RunRaceHeadless(options, phone, report, error, options.json ? nullptr : &out)) {
    (options.json ? std::cerr : out) << "moto race: " << error << "\n";
    return 2;
  }
  if (options.json) {
    out << ReportJson(report).dump() << "\n";
  } else {
    out << "result: " << (report.result.empty() ? "(none)" : report.result) << "   clock " << report.clock << "\n";
    char line[160];
    std::snprintf(line, sizeof line, "%-22s %-6s %-9s %10s %10s %9s\n", "bike", "rider", "finished", "time s",
                  "top km/h", "respawns");
    out << line;
    for (const auto& b : report.bikes) {
      std::snprintf(line, sizeof line, "%-22s %-6s %-9s %10.1f %10.1f %9d\n", b.name.c_str(), b.ai ? "ai" : "you",
                    b.finished ? "yes" : "no", b.finishTimeS, b.topSpeedKmh, b.respawns);
      out << line;
    }
    std::snprintf(line, sizeof line, "%.1f s simulated in %.2f s (%.0fx)\n", report.simSeconds, report.wallSeconds,
                  report.wallSeconds > 0 ? report.simSeconds / report.wallSeconds : 0.0);
    out << line;
  }
  return report.result.empty() ? 1 : 0;
}

}  // namespace moto::apps

namespace moto::apps {

void AddRaceCommand(CLI::App& app, CommonOptions& common) {
  auto options = std::make_shared<RaceOptions>();
  auto* cmd = app.add_subcommand("race", "a headless race on one of the three levels, as fast as the machine allows");
  cmd->add_option("--level", options->level, "race level 1, 2 or 3")->check(CLI::Range(1, 3));
  cmd->add_option("--mode", options->mode, "solo (level 1 only) or ai; default: the level's own")
      ->check(CLI::IsMember({"solo", "ai"}));
  cmd->add_option("--rider", options->rider, "autopilot drags the steering stick; idle leaves it alone")
      ->check(CLI::IsMember({"autopilot", "idle"}));
  cmd->add_option("--seed", options->seed, "seed of the phone's random source");
  cmd->add_option("--max-speed", options->maxSpeedKmh, "top speed of every bike, km/h (default: the course's own)")
      ->check(CLI::Range(1.0f, 400.0f));
  cmd->add_option("--frame", options->frameTime, "seconds of game time per frame")->check(CLI::Range(0.005f, 0.1f));
  cmd->add_flag("--json", options->json, "print one JSON object instead of the report");
  cmd->add_option("--record", options->record, "record the race into this replay file (see moto replay)")
      ->check(kFileName);
  cmd->callback([&common, options] { common.exitCode = RunRace(*options, common.Phone(), std::cout); });
}

}  // namespace moto::apps
