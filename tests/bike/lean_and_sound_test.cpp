/*
 * Checks the pure functions behind the bike's lean, skid volume and crash sound decision. Each
 * takes its state as arguments and returns the result, so the tables can probe limits exactly
 * without running physics.
 */
#include <gtest/gtest.h>

#include "bike/bike_sounds.h"
#include "bike/lean.h"

namespace moto::bike {
namespace {

// A frame of 0.5 s makes the Lerp factor reach 1, so the lean lands on its (limited) target.
constexpr float kJump = 0.5f;

TEST(Lean, RollTargetFollowsYawRateDirectionAndLimit) {
  struct Case {
    const char* what;
    float yawRate, velocityZ, gain, roll;
  } cases[] = {
      {"turning right riding forwards leans right (negative roll)", 1, 5, 4, -4},
      {"riding backwards flips the sign", 1, -5, 4, 4},
      {"standing still counts as not forwards", 1, 0, 4, 4},
      {"limited at -50", 2, 5, 30, -50},
      {"limited at 50", -2, 5, 30, 50},
  };
  // The target is yaw rate times gain, negated when riding forwards: 1 * 4 gives -4, and 2 * 30 =
  // 60 is cut to 50.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(HorizontalLean(0, c.yawRate, c.velocityZ, c.gain, kJump), c.roll) << c.what;
}

TEST(Lean, PitchTargetFollowsPitchRateAndLimit) {
  EXPECT_FLOAT_EQ(VerticalLean(0, 2, 4, kJump), 8);
  EXPECT_FLOAT_EQ(VerticalLean(0, 2, 6, kJump), 10);
  EXPECT_FLOAT_EQ(VerticalLean(0, -2, 6, kJump), -10);
}

TEST(Lean, SmoothsTowardItsTargetWithinAFrame) {
  // 0.02 s at factor 5 moves a tenth of the way; roll at factor 3 moves 6 %.
  EXPECT_FLOAT_EQ(VerticalLean(0, 2, 4, 0.02f), 0.8f);
  // The target is -4, and 3 * 0.02 = 0.06 of the way from 0 gives -0.24.
  EXPECT_FLOAT_EQ(HorizontalLean(0, 1, 5, 4, 0.02f), -0.24f);
}

TEST(SkidVolume, FollowsSlipAboveWalkingPaceAndFadesOtherwise) {
  struct Case {
    const char* what;
    WheelSlip front, rear;
    float speed, volume;
  } cases[] = {
      {"front sideways 0.3 and both forward 0.4 at 5 m/s", {0.4f, 0.3f}, {0.4f, 0}, 5, 0.3f + 0.8f * 0.25f},
      {"front sideways 0.3 at 0.5 m/s fades", {0, 0.3f}, {0, 0}, 0.5f, 0.6f - 0.02f},
      {"exactly 1 m/s still fades", {0, 0.3f}, {0, 0}, 1, 0.6f - 0.02f},
      {"sideways slip exactly 0.25 does not start it", {0, 0.25f}, {0, 0}, 5, 0.6f - 0.02f},
      {"rear forward slip 0.6 alone starts it", {0, 0}, {0.6f, 0}, 5, 0.15f},
      {"negative slips count by size", {-0.6f, -0.3f}, {0, 0}, 5, 0.3f + 0.15f},
      {"no slip fades by the step", {0, 0}, {0, 0}, 20, 0.6f - 0.02f},
  };
  // WheelSlip lists forward slip first, then sideways. A sounding skid replaces the old 0.6 with
  // sideways slip plus a quarter of the summed forward slips: 0.3 + (0.4 + 0.4) * 0.25 = 0.5.
  // Otherwise the old volume drops by the frame time, 0.02.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(SkidVolume(0.6f, c.front, c.rear, c.speed, 0.02f), c.volume) << c.what;
}

TEST(CrashImpact, NeedsContactsMoreThanTenMetresPerSecondAndClips) {
  struct Case {
    std::size_t contacts;
    float speed;
    std::size_t clips;
    bool sound;
  } cases[] = {
      {1, 10.0f, 2, false}, {1, 10.1f, 2, true}, {0, 30.0f, 2, false}, {3, 30.0f, 0, false}, {2, 30.0f, 1, true},
  };
  // A sound needs at least one contact, a speed strictly above 10 and at least one clip to play.
  for (const auto& c : cases)
    EXPECT_EQ(IsCrashImpact(c.contacts, c.speed, c.clips), c.sound)
        << c.contacts << " contacts at " << c.speed << " m/s with " << c.clips << " clips";
}

}  // namespace
}  // namespace moto::bike
