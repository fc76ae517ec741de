/*
 * Pins the numeric rules of riding: steering limit, engine speed, drive torque, braking and engine
 * pitch. Each test calls a free function with plain values, so no world or scene is needed. All
 * but the pitch test loop over a table of inputs and expected results, and add the input or a
 * label to the failure text to identify the broken row.
 */
#include "bike/drive_rules.h"

#include <gtest/gtest.h>

namespace moto::bike {
namespace {

// The expected limits lie on a straight line from 40 down to 5 over 0 to 80 km/h: at 40 km/h, 40 -
// 35 * 40 / 80 = 22.5. Beyond 80 the limit stays at 5.
TEST(SteerLimit, FallsFromStandstillLimitToHighSpeedLimit) {
  struct Case {
    float speed, limit;
  } cases[] = {{0, 40}, {40, 22.5f}, {80, 5}, {150, 5}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(SteerLimit(40, 5, 80, c.speed), c.limit) << "at " << c.speed << " km/h";
}

TEST(EngineRpm, SumsWheelsBeforeTheAbsoluteValueAndDividesByTheGear) {
  struct Case {
    float front, rear;
    // Counted from 0: the divisor is gear + 1.
    int gear;
    float rpm;
  } cases[] = {
      {0, 0, 0, 1000},        // standstill idles
      {200, 200, 0, 5000},    // (400 * 10 + 1000) / 1
      {200, 200, 1, 2500},    // the next gear halves it
      {300, -300, 0, 1000},   // opposite spins cancel
      {-200, -200, 0, 5000},  // rolling backwards reads as forwards
      {1000, 1000, 0, 6000},  // limited at the top
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(EngineRpm(c.front, c.rear, 10, 1000, 6000, c.gear), c.rpm) << c.front << " + " << c.rear;
}

TEST(DriveTorque, FollowsSpeedLimitGearChangeAndReverseCut) {
  // A constant 0.5 makes full throttle 1500 * 0.5 = 750, while full reverse expects 1500 / 5 =
  // 300, without the curve's factor.
  const AnimationCurve flat({{0, 0.5f, 0, 0}, {200, 0.5f, 0, 0}});
  auto in = [&](float speed, float input, bool reversing, bool changing) {
    DriveInputs d;
    // No other row expects 321, so getting it back shows the last torque was kept.
    d.currentTorque = 321;
    d.speedKmh = speed;
    d.maxSpeed = 180;
    d.reversing = reversing;
    d.changingGear = changing;
    d.engineTorque = 1500;
    d.motorInput = input;
    // Only a pointer is stored, so the curve must outlive the case table.
    d.gearCurve = &flat;
    return d;
  };
  struct Case {
    const char* what;
    DriveInputs in;
    float torque;
  } cases[] = {
      {"standstill without input", in(0, 0, false, false), 0},
      {"full throttle", in(50, 1, false, false), 750},
      {"throttle above 1 counts as 1", in(50, 1.1f, false, false), 750},
      {"exactly at maxSpeed still drives", in(180, 1, false, false), 750},
      {"above maxSpeed cuts", in(180.01f, 1, false, false), 0},
      {"braking gives no drive", in(50, -1, false, false), 0},
      {"a gear change keeps the last torque", in(50, 1, false, true), 321},
      {"reversing slowly drives backwards at a fifth", in(5, -1, true, false), -300},
      {"reversing during a change still drives backwards", in(5, -0.5f, true, true), -150},
      {"reverse is cut at 10 km/h", in(10, -1, true, false), 0},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(DriveTorque(c.in), c.torque) << c.what;
}

// At -0.06 the front gets 30 and the rear 150; the drag of 100 without input does not count as
// braking.
TEST(Braking, DeadZoneDragBrakingAndReverseRelease) {
  struct Case {
    float input;
    bool reversing;
    BrakeTorques out;
  } cases[] = {
      {0, false, {100, 100, false}},
      {0.05f, false, {100, 100, false}},   // the edge of the dead zone is still no input
      {-0.05f, false, {100, 100, false}},
      {-0.06f, false, {2500 * (0.06f / 5), 2500 * 0.06f, true}},
      {-1, false, {500, 2500, true}},      // the rear brakes five times harder
      {-1, true, {0, 0, false}},           // reversing lets the brakes go
      {0.06f, false, {0, 0, false}},       // throttle releases the drag
      {1, false, {0, 0, false}},
  };
  for (const auto& c : cases) {
    const BrakeTorques b = Braking(c.input, c.reversing, 2500);
    EXPECT_FLOAT_EQ(b.front, c.out.front) << "input " << c.input;
    EXPECT_FLOAT_EQ(b.rear, c.out.rear) << "input " << c.input;
    EXPECT_EQ(b.brakingNow, c.out.brakingNow) << "input " << c.input;
  }
}

TEST(EnginePitchTarget, RunsFromJustAboveOneAtIdleToAboutOnePointSevenSix) {
  // The expected values are rounded to four decimals, hence a tolerance instead of the near-exact
  // comparison used above.
  EXPECT_NEAR(EnginePitchTarget(1000, 1000, 6000), 1.0476f, 1e-4f);
  EXPECT_NEAR(EnginePitchTarget(6000, 1000, 6000), 1.7619f, 1e-4f);
}

}  // namespace
}  // namespace moto::bike
