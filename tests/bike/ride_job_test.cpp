#include "apps/moto/ride_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "presentation/register.h"

namespace moto::apps {
namespace {

RideOptions Options(const std::string& input, float seconds) {
  RideOptions o;
  o.input = input;
  o.seconds = seconds;
  o.contentDir = MOTO_CONTENT_DIR;
  o.registerMoreComponents = presentation::RegisterPresentationComponents;
  return o;
}

void ExpectUpright(const RideResult& r) {
  EXPECT_LT(r.max_abs_roll_deg, 2);
  for (const auto& s : r.samples) ASSERT_LT(std::abs(s.roll_deg), 2) << "at " << s.t << " s";
}

TEST(Ride, FullThrottleAcceleratesBrisklyToNearMaxSpeedUpright) {
  const RideResult r = Ride(Options("full-throttle", 30));
  ASSERT_TRUE(r.time_0_100_s);
  EXPECT_LT(*r.time_0_100_s, 8);
  EXPECT_GE(r.top_speed_kmh, 150);
  EXPECT_LE(r.top_speed_kmh, 185);
  EXPECT_GE(r.max_gear, 4);
  ExpectUpright(r);
  ASSERT_EQ(r.samples.size(), 300u);
  EXPECT_NEAR(r.samples.back().t, 30, 1e-3f);
}

TEST(Ride, FullThrottleFromRestStaysWithinTheTyresGrip) {
  // No wheelspin: the skid sound stays silent and the first upshift waits for road speed rather
  // than a spinning wheel's engine speed.
  const RideResult r = Ride(Options("full-throttle", 12));
  EXPECT_EQ(r.max_skid_volume, 0);
  ASSERT_TRUE(r.first_shift_kmh);
  EXPECT_GT(*r.first_shift_kmh, 10);
  ASSERT_TRUE(r.time_0_100_s);
  EXPECT_LT(*r.time_0_100_s, 8);
}

TEST(Ride, BrakeTestStopsFromHundredWithinSixtyMetres) {
  const RideResult r = Ride(Options("brake-test", 20));
  ASSERT_TRUE(r.stop_distance_m);
  EXPECT_LT(*r.stop_distance_m, 60);
  EXPECT_GT(*r.stop_distance_m, 10);  // it did brake from speed
  ExpectUpright(r);
}

TEST(Ride, AfterStoppingHeldBrakeTurnsIntoReverseCutAtTenKmh) {
  // Brake-test holds back after the stop: the bike drifts backwards, the brakes let go and the
  // reverse drive takes over. The cut reads the speed at the start of each step, so the speed
  // passes 10 km/h by at most one step of reverse drive (a fifth of the peak torque on the rear
  // wheel: 1500 / 5 / 0.33 m / 220 kg * 0.02 s = 0.3 km/h).
  const RideResult r = Ride(Options("brake-test", 20));
  EXPECT_LT(r.min_speed_kmh, -9);
  EXPECT_GT(r.min_speed_kmh, -10.3f);
  const RideSample& last = r.samples.back();
  EXPECT_LT(last.speed_kmh, -9) << "still reversing at the end";
}

TEST(Ride, HoldingBackFromRestReversesWithinTwoSecondsUpToTheCut) {
  // Nothing pushes the bike: standing still counts as rolling back, so the brakes let go at once
  // and reverse drive carries it up to the 10 km/h cut, which it passes by at most one step of
  // reverse drive, and there it stays.
  const RideResult r = Ride(Options("reverse", 10));
  ASSERT_TRUE(r.time_to_reverse_s);
  EXPECT_LT(*r.time_to_reverse_s, 2);
  EXPECT_LT(r.min_speed_kmh, -9);
  EXPECT_GT(r.min_speed_kmh, -10.3f);
  EXPECT_LT(r.top_speed_kmh, 0.01f);  // never forward
  EXPECT_LT(r.samples.back().z, -10) << "it backed away";
}

TEST(Ride, SlalomStaysUprightAndAboveTheGround) {
  const RideResult r = Ride(Options("slalom", 20));
  ExpectUpright(r);
  EXPECT_GE(r.lowest_y_m, 0.0f);  // the bike's lowest object sits on the ground, never below it
  float minX = 0, maxX = 0;
  for (const auto& s : r.samples) {
    minX = std::min(minX, s.x);
    maxX = std::max(maxX, s.x);
  }
  EXPECT_GT(maxX - minX, 5) << "the slalom weaves";
}

TEST(Ride, FullThrottleOverTheHillStaysOnTheRoadAndUpright) {
  RideOptions o = Options("full-throttle", 20);
  o.scene = "TestGroundSlope";
  const RideResult r = Ride(o);
  ExpectUpright(r);
  EXPECT_GE(r.lowest_y_m, 0.0f);
  for (const auto& s : r.samples) ASSERT_NEAR(s.x, 0, 1) << "at " << s.t << " s";
  EXPECT_GT(r.samples.back().speed_kmh, 150);
}

TEST(Ride, TheSameScriptedRideGivesTheSameStateBitForBit) {
  const RideResult a = Ride(Options("slalom", 8)), b = Ride(Options("slalom", 8));
  EXPECT_EQ(a.state_hash, b.state_hash);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(RideSample)), 0);
  EXPECT_NE(a.state_hash, Ride(Options("full-throttle", 8)).state_hash);
}

TEST(RunRide, PrintsOneJsonObjectWithSamplesAndFigures) {
  std::ostringstream out, err;
  RideOptions o = Options("brake-test", 12);
  o.json = true;
  ASSERT_EQ(RunRide(o, out, err), 0) << err.str();
  const auto j = nlohmann::json::parse(out.str());
  ASSERT_TRUE(j["samples"].is_array());
  for (const char* key : {"t", "speed_kmh", "gear", "rpm", "roll_deg", "x", "z"})
    EXPECT_TRUE(j["samples"][0].contains(key)) << key;
  for (const char* key : {"top_speed_kmh", "time_0_100_s", "stop_distance_m", "min_speed_kmh"})
    EXPECT_TRUE(j[key].is_number()) << key;
}

TEST(RunRide, PrintsATable) {
  std::ostringstream out, err;
  ASSERT_EQ(RunRide(Options("full-throttle", 3), out, err), 0) << err.str();
  EXPECT_NE(out.str().find("top speed"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("0-100 km/h"), std::string::npos) << out.str();
}

TEST(RunRide, RefusesBadOptionsWithAMessage) {
  struct Case {
    const char* input;
    float seconds;
    const char* message;
  } cases[] = {
      {"wheelie", 10, "unknown input \"wheelie\""},
      {"slalom", 0, "--seconds"},
      {"slalom", -5, "--seconds"},
      {"slalom", NAN, "--seconds"},
      {"slalom", 1e9f, "--seconds"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRide(Options(c.input, c.seconds), out, err), 2) << c.input << " " << c.seconds;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(RunRide, ReportsMissingContent) {
  std::ostringstream out, err;
  RideOptions o = Options("slalom", 1);
  o.scene = "NoSuchGround";
  EXPECT_EQ(RunRide(o, out, err), 1);
  EXPECT_NE(err.str().find("NoSuchGround"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace moto::apps
