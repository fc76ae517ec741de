// The races of levels 1-3 give exactly the results, times and final physics state pinned in
// pinned_results.jsonl: a change meant to keep results must leave every bit of them alone.
// A change that moves them on purpose renews the file with scripts/renew-pinned-results.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/moto/race_job.h"

namespace moto::race::test {
namespace {

apps::RaceOptions OptionsOf(const nlohmann::json& pinned) {
  apps::RaceOptions options;
  options.level = pinned.at("level");
  options.mode = pinned.at("mode");
  options.rider = pinned.at("rider");
  options.seed = pinned.at("seed");
  return options;
}

TEST(PinnedResults, EveryPinnedRaceRidesAgainBitForBit) {
  std::ifstream file(MOTO_PINNED_RESULTS);
  ASSERT_TRUE(file) << MOTO_PINNED_RESULTS << ": cannot be read";
  int races = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const nlohmann::json pinned = nlohmann::json::parse(line);
    const apps::RaceOptions options = OptionsOf(pinned);
    SCOPED_TRACE("level " + std::to_string(options.level) + " " + options.mode + " " + options.rider);
    game::PhoneOptions phone;
    phone.contentDir = MOTO_CONTENT_DIR;
    apps::RaceReport report;
    std::string error;
    ASSERT_TRUE(apps::RunRaceHeadless(options, phone, report, error, nullptr)) << error;
    const nlohmann::json now = apps::ReportJson(report, false);
    EXPECT_EQ(now, pinned) << "what moved: " << nlohmann::json::diff(pinned, now).dump();
    ++races;
  }
  EXPECT_GE(races, 4) << MOTO_PINNED_RESULTS << " lost its races";
}

// The programs keep the courses' collision trees between runs; a race on trees read back from
// the folder rides exactly as on trees built anew.
TEST(PinnedResults, RacesOnKeptCollisionTreesRideTheSameBitForBit) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("kept-trees-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::ifstream file(MOTO_PINNED_RESULTS);
  ASSERT_TRUE(file) << MOTO_PINNED_RESULTS << ": cannot be read";
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    const nlohmann::json pinned = nlohmann::json::parse(line);
    const apps::RaceOptions options = OptionsOf(pinned);
    game::PhoneOptions phone;
    phone.contentDir = MOTO_CONTENT_DIR;
    phone.collisionTreeFolder = folder;
    // The first ride of a level keeps its trees, the second reads them.
    for (const char* ride : {"first", "second"}) {
      SCOPED_TRACE("level " + std::to_string(options.level) + " " + options.mode + " " + options.rider + ", " + ride +
                   " ride");
      apps::RaceReport report;
      std::string error;
      ASSERT_TRUE(apps::RunRaceHeadless(options, phone, report, error, nullptr)) << error;
      const nlohmann::json now = apps::ReportJson(report, false);
      EXPECT_EQ(now, pinned) << "what moved: " << nlohmann::json::diff(pinned, now).dump();
      EXPECT_FALSE(std::filesystem::is_empty(folder));
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace moto::race::test
