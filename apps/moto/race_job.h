#pragma once

// `moto race`: one offline race on a real course, headless at a fixed frame time and as fast as
// the machine allows, with the rider's bike driven through the steering stick (or left alone).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/phone.h"

namespace moto::apps {

struct RaceOptions {
  int level = 2;                 ///< 1, 2 or 3
  std::string mode;              ///< "solo" or "ai"; empty: the level's own (level 1 solo, 2 and 3 ai)
  std::string rider = "autopilot";  ///< "autopilot" drags the stick toward the next waypoint; "idle" never touches it
  std::uint64_t seed = 1;
  bool json = false;             ///< one JSON object instead of the text report
  float frameTime = 0.02f;       ///< seconds per frame
  float maxSeconds = 330;        ///< game seconds after which the race is given up without a result
  float progressEvery = 10;      ///< race seconds between progress lines
  std::string record;            ///< replay file to record the race into; empty records nothing
  float maxSpeedKmh = 0;         ///< above 0: every bike's maxSpeed, over the one its template and scene give
};

struct RaceBikeReport {
  std::string name;
  bool ai = false;               ///< ridden by the computer when the race started
  bool finished = false;         ///< crossed the finish line
  float finishTimeS = 0;         ///< race seconds from the start to the crossing
  float topSpeedKmh = 0;
  int respawns = 0;
};

struct RaceReport {
  int level = 0;
  std::string scene, mode, rider;
  std::uint64_t seed = 0;
  std::string result;            ///< the result widget's text at the end ("You Win", "Ai Win", "Lost")
  std::string clock;             ///< the race clock's text at the end
  double simSeconds = 0;
  double wallSeconds = 0;
  /// The physics state hash of the phone when the race job stopped: equal only for races that
  /// agree bit for bit.
  std::uint64_t stateHash = 0;
  std::vector<RaceBikeReport> bikes;
};

/// The report as `moto race --json` prints it (floats exact, so two equal objects mean the same
/// race); `withWallTime` false leaves out the one figure that differs from run to run.
nlohmann::json ReportJson(const RaceReport& report, bool withWallTime = true);

/// Runs the race; returns false (with `error` set) when the options or the content are unusable.
bool RunRaceHeadless(const RaceOptions& options, const game::PhoneOptions& phone, RaceReport& report,
                     std::string& error, std::ostream* progress);

/// The subcommand: prints the countdown, progress lines, the result and a summary (or the JSON
/// object). Exit code 0 when the race reached a result, 1 when it did not, 2 for bad options.
int RunRace(const RaceOptions& options, const game::PhoneOptions& phone, std::ostream& out);

/// The scene of a race level, empty for another number.
std::string LevelScene(int level);

}  // namespace moto::apps
