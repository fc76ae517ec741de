/*
 * Checks the rule that decides which gear changes begin in a step, using plain input values
 * without a world or a bike. At fills the inputs, Plan runs the rule and records the gears it
 * reports in call order, and the tests compare that list, so order counts as well as content.
 */
#include "bike/gearbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace moto::bike {
namespace {

const std::vector<float> kTable{0, 30, 60, 90, 120, 150};

GearboxInputs At(int gear, float rpm, float speed, float rearRpm = 100, bool changing = false) {
  GearboxInputs in;
  in.currentGear = gear;
  in.changingGear = changing;
  in.engineRpm = rpm;
  in.rearWheelRpm = rearRpm;
  in.speedKmh = speed;
  // The inputs hold a pointer to the table, so the table must outlive them; this one lives as long
  // as the program.
  in.gearSpeed = &kTable;
  return in;
}

std::vector<int> Plan(const GearboxInputs& in) {
  std::vector<int> started;
  PlanGearChanges(in, [&](int g) { started.push_back(g); });
  return started;
}

TEST(Gearbox, StartsTheChangesOfItsRule) {
  struct Case {
    const char* what;
    GearboxInputs in;
    std::vector<int> started;
  } cases[] = {
      {"high rpm shifts up one", At(2, 5600, 80), {3}},
      {"exactly 500 below the top does not shift up", At(2, 5500, 80), {}},
      {"the highest gear never shifts up", At(5, 6000, 170), {}},
      {"a rear wheel turning backwards blocks the upshift", At(2, 5600, 80, -1), {}},
      {"a rear wheel at rest may shift up", At(2, 5600, 80, 0), {3}},
      {"a running change blocks the upshift", At(2, 5600, 80, 100, true), {}},
      {"low rpm in gear 3 at 50 km/h starts two changes, lowest first", At(3, 1200, 50), {0, 1}},
      {"exactly 500 above idle does not shift down", At(3, 1500, 50), {}},
      {"gear 0 never shifts down", At(0, 1000, 50), {}},
      {"a running change blocks the downshift", At(3, 1200, 50, 100, true), {}},
      {"speed equal to the first table entry starts nothing", At(3, 1200, 0), {}},
      {"speed just above the first entry starts one change to 0", At(3, 1200, 0.1f), {0}},
  };
  // Gear 3 at 50 km/h gives {0, 1} because table entries 0 and 30 lie below 50 while 60 does not.
  for (const auto& c : cases) EXPECT_EQ(Plan(c.in), c.started) << c.what;
}

TEST(Gearbox, AnEmptyTableDisablesDownshifts) {
  const std::vector<float> empty;
  GearboxInputs in = At(3, 1200, 50);
  in.gearSpeed = &empty;
  EXPECT_TRUE(Plan(in).empty());
}

TEST(Gearbox, AnUpshiftAndADownshiftNeverStartTogether) {
  // Limits so close that both tests would pass: the upshift marks the gearbox as changing first.
  GearboxInputs in = At(3, 1200, 50);
  // 1200 rpm is now above 1600 - 500 = 1100 and still below the downshift limit of 1500.
  in.maxEngineRpm = 1600;
  EXPECT_EQ(Plan(in), std::vector<int>{4});
}

}  // namespace
}  // namespace moto::bike
