// Whole offline races on the real courses, headless: the bike, the wheel model, the computer
// rider, the course and the race rules working together.

#include <sstream>

#include <gtest/gtest.h>

#include "apps/moto/race_autopilot.h"
#include "apps/moto/race_job.h"
#include "game/phone.h"
#include "game/registry.h"
#include "bike/zelvo_torvane.h"
#include "race/offline_finish.h"
#include "frontend/touch_steering.h"
#include "platform/engine/ui.h"
#include "platform/engine/world.h"
#include "race/respawn.h"
#include "support/shipped_phone.h"

namespace moto::race::test {
namespace {

apps::RaceReport Ride(int level, const char* mode, const char* rider, std::uint64_t seed = 1) {
  return moto::test::RunShippedRace(level, mode, rider, seed);
}

const apps::RaceBikeReport* BikeNamed(const apps::RaceReport& r, const char* name) {
  for (const auto& b : r.bikes)
    if (b.name == name) return &b;
  return nullptr;
}

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, ComputerWinsAgainstAnIdleRiderBeforeTheClockRunsOut) {
  const apps::RaceReport r = Ride(GetParam(), "ai", "idle");
  EXPECT_EQ(r.result, "Ai Win");
  EXPECT_NE(r.clock, "00:00");
  const auto* computer = BikeNamed(r, "ZelvoPolice Bike");
  ASSERT_NE(computer, nullptr);
  EXPECT_TRUE(computer->ai);
  EXPECT_TRUE(computer->finished);
  EXPECT_EQ(computer->respawns, 0);
  EXPECT_LT(computer->finishTimeS, 255);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Values(1, 2, 3));

TEST(SoloRide, AutopilotOnTheStickWinsLevelOne) {
  const apps::RaceReport r = Ride(1, "solo", "autopilot");
  EXPECT_EQ(r.result, "You Win");
  ASSERT_EQ(r.bikes.size(), 1u);  // the second bike is gone in a solo ride
  EXPECT_EQ(r.bikes[0].name, "ZelvoPolice Bike");
  EXPECT_FALSE(r.bikes[0].ai);
  EXPECT_TRUE(r.bikes[0].finished);
}

TEST(SoloRide, IdleRiderLosesWhenTheClockReachesZero) {
  const apps::RaceReport r = Ride(1, "solo", "idle");
  EXPECT_EQ(r.result, "Lost");
  EXPECT_EQ(r.clock, "00:00");
  EXPECT_GE(r.simSeconds, 260);
}

TEST(WholeRace, SameSeedSameRace) {
  const apps::RaceReport a = Ride(2, "ai", "autopilot", 7);
  const apps::RaceReport b = Ride(2, "ai", "autopilot", 7);
  ASSERT_EQ(a.bikes.size(), b.bikes.size());
  for (std::size_t i = 0; i < a.bikes.size(); ++i) {
    EXPECT_EQ(a.bikes[i].finishTimeS, b.bikes[i].finishTimeS);  // bit for bit
    EXPECT_EQ(a.bikes[i].topSpeedKmh, b.bikes[i].topSpeedKmh);
  }
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.simSeconds, b.simSeconds);
}

/// The autopilot, except that on the stretch to one waypoint the thumb holds the stick hard right;
/// it rides on past that waypoint into the pond beyond.
class SwerveAt : public InputSource {
 public:
  explicit SwerveAt(int waypoint) : waypoint_(waypoint) {}
  void Sample(World& world, InputState& state) override {
    autopilot_.Sample(world, state);
    GameObject* rider = world.Find("ZelvoPolice Bike (1)");
    auto* bike = rider ? rider->GetComponent<bike::ZelvoTorvane>() : nullptr;
    if (!bike || bike->lb < waypoint_ || swerved_) return;
    // The flags b1..b3 are refreshed only for the safe point's checks; look under the probes now,
    // all the way until the bike is put back.
    const auto sight = bike->LookUnderProbes();
    for (int i = 0; i < 3; ++i)
      if (sight.hit[i] && sight.water[i]) sawWater = true;
    if (bike->lb != waypoint_) return;
    auto& stick = *world.Find("Image")->GetComponent<frontend::kz1>()->k;
    stick.Drag(Vector2{1, 0.6f} * stick.mMaxRadius);
  }
  bool sawWater = false;
  bool swerved_ = false;

 private:
  int waypoint_;
  apps::StickAutopilot autopilot_{"ZelvoPolice Bike (1)"};
};

TEST(WholeRace, RiderWhoSwervesIntoThePondComesBackOnTheRoadAndRidesOn) {
  moto::test::ShippedPhone phone;
  World& world = *phone.world;
  world.LoadSceneNow("DemoScene 1");  // a pond lies right of the road after waypoint "l61"
  SwerveAt thumb(61);
  world.SetInputSource(&thumb);
  auto* respawn = world.Find("Respawn")->GetComponent<race::wjsl>();
  int resets = 0;
  bool wasBusy = false;
  while (world.time().time() < 300) {
    world.Frame(0.02f);
    if (respawn->m1 && !wasBusy) {
      ++resets;
      thumb.swerved_ = true;  // once is enough: ride on
    }
    wasBusy = respawn->m1;
    if (!world.FindObjectOfType<race::w>()->g->text.empty()) break;
  }
  world.SetInputSource(nullptr);
  EXPECT_TRUE(thumb.sawWater);
  EXPECT_EQ(resets, 1);
  // The swim costs the rider time, but it rides on from where it came off the road to a finish.
  const std::string result = world.FindObjectOfType<race::w>()->g->text;
  EXPECT_TRUE(result == "Ai Win" || result == "You Win") << result;
  EXPECT_GT(world.Find("ZelvoPolice Bike (1)")->GetComponent<bike::ZelvoTorvane>()->lb, 100);
}

TEST(WholeRace, RejectsOptionsItCannotRide) {
  apps::RaceOptions options;
  game::PhoneOptions phone;
  phone.contentDir = MOTO_CONTENT_DIR;
  apps::RaceReport report;
  std::string error;
  options.level = 2;
  options.mode = "solo";  // levels 2 and 3 always race the computer
  EXPECT_FALSE(apps::RunRaceHeadless(options, phone, report, error, nullptr));
  EXPECT_NE(error.find("level"), std::string::npos);
  options.level = 4;
  options.mode = "";
  EXPECT_FALSE(apps::RunRaceHeadless(options, phone, report, error, nullptr));
}

}  // namespace
}  // namespace moto::race::test
