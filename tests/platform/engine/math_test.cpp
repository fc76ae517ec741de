/*
 * Pins down the conventions of the engine's vector, quaternion and angle helpers, on which code
 * that turns or aims objects depends. Rotations are checked by what they do to direction vectors,
 * because several sets of Euler angles can describe one rotation. The remaining tests fix the
 * behaviour at the edges: angles across 0 and 360, factors outside 0 to 1, and vectors of zero
 * length.
 */
#include <gtest/gtest.h>

#include "platform/engine/math.h"

namespace moto {
namespace {

// Compares by component with a tolerance, since sines and cosines rarely give exact zeros and
// ones.
void ExpectNear(Vector3 actual, Vector3 expected, float eps = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

TEST(Math, EulerTurnsForwardByTheLeftHandedConvention) {
  struct Case {
    Vector3 euler, in, out;
  } cases[] = {
      {{0, 90, 0}, Vector3::forward(), Vector3::right()},  // heading right
      {{90, 0, 0}, Vector3::forward(), Vector3::down()},   // pitch down
      {{0, 0, 90}, Vector3::right(), Vector3::up()},       // roll
      {{0, 180, 0}, Vector3::forward(), Vector3::back()},
      {{0, -90, 0}, Vector3::forward(), Vector3::left()},
  };
  for (const auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
}

TEST(Math, EulerAppliesZThenXThenY) {
  // Roll 90 first turns right into up; pitch 90 then turns up into forward; heading 90 turns
  // forward into right. Any other order gives a different image.
  ExpectNear(Quaternion::Euler(90, 90, 90) * Vector3::right(), Vector3::right());
  // Without heading the order still shows: roll takes right to up and pitch takes up to forward.
  // With pitch first, right would stay put and roll would leave it at up.
  ExpectNear(Quaternion::Euler(90, 0, 90) * Vector3::right(), Vector3::forward());
}

TEST(Math, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{10, 20, 30}, {350, 10, 5}, {0, 270, 0}, {45, 135, 300}, {89, 0, 0}};
  for (const auto& e : cases) {
    const Quaternion q = Quaternion::Euler(e);
    const Vector3 back = q.eulerAngles();
    // Compares the rotations rather than the angles, so a different but equivalent set of angles
    // passes.
    EXPECT_LT(math::Angle(q, Quaternion::Euler(back)), 0.01f) << e.x << " " << e.y << " " << e.z;
    // Angles come back from 0 up to but not including 360, so an input of -10 would read as 350.
    for (float v : {back.x, back.y, back.z}) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 360);
    }
  }
  ExpectNear(Quaternion::Euler(10, 20, 30).eulerAngles(), {10, 20, 30}, 1e-3f);
}

TEST(Math, LookRotationPointsForwardAlongTheDirection) {
  const Vector3 dir = Vector3{1, 0, 1}.normalized();
  const Quaternion q = Quaternion::LookRotation(dir);
  ExpectNear(q * Vector3::forward(), dir);
  ExpectNear(q * Vector3::up(), Vector3::up());
  EXPECT_NEAR(q.eulerAngles().y, 45, 1e-3f);
  // Straight up still gives a valid rotation.
  ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
}

TEST(Math, InterpolationClampsAndTakesTheShorterArc) {
  EXPECT_EQ(math::Lerp(0, 10, 1.5f), 10);
  EXPECT_EQ(math::Lerp(0, 10, -1), 0);
  EXPECT_EQ(math::Lerp(0, 10, 0.25f), 2.5f);
  // 350 to 10 passes 0 (through 360), not 180.
  EXPECT_NEAR(math::LerpAngle(350, 10, 0.5f), 360, 1e-4f);
  EXPECT_NEAR(math::LerpAngle(350, 10, 0.25f), 355, 1e-4f);
  // The difference from 10 to 350 is taken as -20, so half way is 0. The result is not wrapped,
  // which is why the first case gives 360 instead of 0.
  EXPECT_NEAR(math::LerpAngle(10, 350, 0.5f), 0, 1e-4f);
  EXPECT_NEAR(math::LerpAngle(0, 90, 2), 90, 1e-4f);
  EXPECT_EQ(math::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
}

TEST(Math, ClampAngleWrapsOnceThenClamps) {
  struct Case {
    float in, out;
  } cases[] = {{-370, -10}, {370, 10}, {100, 80}, {-30, -20}, {45, 45}, {-730, -20}};
  // A single turn is added or removed before clamping. -370 becomes -10 and is within range, while
  // -730 becomes just -370 and is held at -20.
  for (const auto& c : cases) EXPECT_NEAR(math::ClampAngle(c.in, -20, 80), c.out, 1e-4f) << c.in;
}

TEST(Math, VectorHelpers) {
  EXPECT_EQ(math::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
  EXPECT_EQ(math::Dot(Vector3{1, 2, 3}, Vector3{4, 5, 6}), 32);
  EXPECT_NEAR(math::Angle(Vector3::forward(), Vector3::right()), 90, 1e-4f);
  // A zero vector has no direction, so the angle is defined as 0 and normalising returns zero
  // instead of dividing by its length.
  EXPECT_EQ(math::Angle(Vector3::zero(), Vector3::right()), 0);
  EXPECT_EQ(math::Normalize(Vector3::zero()), Vector3::zero());
  ExpectNear(math::Normalize({3, 0, 4}), {0.6f, 0, 0.8f});
}

}  // namespace
}  // namespace moto
