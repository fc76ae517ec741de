/*
 * Checks the wheels' suspension, drive, brakes, grip and steering on whole bodies built by
 * WheeledBody. Most tests let the body settle for a second, set torques, angles or a speed, run
 * on, and compare the motion with a hand calculation. Wheels come back in the order they were
 * created, so with four wheels 0 and 1 are the front pair and 2 and 3 the rear. Forward slip is
 * negative when a wheel turns faster than the ground passes and positive when it turns slower.
 */
#include <cmath>

#include "physics_fixture.h"

namespace moto::test {
namespace {

class WheelColliderTest : public PhysicsFixture {
 protected:
  float Speed(GameObject& o) { return o.GetComponent<Rigidbody>()->velocity().magnitude(); }
  // Sets both torques on every wheel, so a call that applies the brakes with motor 0 also ends any
  // drive.
  void SetAll(GameObject& body, float motor, float brake) {
    for (WheelCollider* w : Wheels(body)) {
      w->motorTorque = motor;
      w->brakeTorque = brake;
    }
  }
};

TEST_F(WheelColliderTest, RestsAtTheSuspensionsTargetPositionCarryingItsShareOfTheWeight) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 1.0f, 0}, FourWheels(), 200);
  Seconds(4);
  // The wheel objects sit 0.35 m below the root, and the extension of 0.15 m and the radius of 0.3
  // m follow below them, which adds up to 0.8.
  EXPECT_NEAR(car.transform().position().y, 0.8f, 0.005f);
  for (WheelCollider* w : Wheels(car)) {
    SCOPED_TRACE(w->gameObject().name);
    // The load must not make the spring sag below its target: 490 N on 30000 N/m would be 16 mm,
    // three times the tolerance.
    EXPECT_NEAR(w->suspensionExtension(), 0.5f * 0.3f, 0.005f) << "targetPosition 0.5 of a 0.3 m travel";
    EXPECT_NEAR(w->sprungMass(), 50.0f, 0.01f);
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_NEAR(hit.force, 50 * 9.81f, 5.0f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.forwardDir.z, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.sidewaysDir.x, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.forwardSlip, 0.0f, 0.01f);
    EXPECT_NEAR(hit.sidewaysSlip, 0.0f, 0.01f);
    EXPECT_EQ(hit.collider->gameObject().name, "Ground");
    Vector3 pos;
    Quaternion rot;
    w->GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.3f, 0.005f) << "the visible wheel stands on the ground";
  }
}

TEST_F(WheelColliderTest, TwoWheelsSplitTheWeightByTheLeverRule) {
  Ground();
  GameObject& bike = WheeledBody("Bike", {0, 1.0f, 0}, {{{0, -0.35f, 0.9f}, true}, {{0, -0.35f, -0.3f}}}, 120,
                                 {0.4f, 0.4f, 1.6f});
  auto& rb = *bike.GetComponent<Rigidbody>();
  // Two wheels in line cannot hold the body up sideways, so roll is frozen.
  rb.constraints = RigidbodyConstraints::FreezeRotationZ;
  Seconds(3);
  auto wheels = Wheels(bike);
  // The centre of mass is at z = 0, with the wheels at 0.9 and -0.3. Each wheel carries the share
  // given by the other's distance: 0.3 / 1.2 of 120 kg in front and 0.9 / 1.2 at the rear.
  EXPECT_NEAR(wheels[0]->sprungMass(), 30.0f, 0.01f) << "0.3 m from the centre of mass of 1.2 m: a quarter";
  EXPECT_NEAR(wheels[1]->sprungMass(), 90.0f, 0.01f);
  EXPECT_NEAR(math::DeltaAngle(0, bike.transform().eulerAngles().x), 0.0f, 0.05f) << "level: both suspensions at rest";
}

TEST_F(WheelColliderTest, AWheelInTheAirReportsNoHitAndHangsAtFullTravel) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 20, 0}, FourWheels(), 200);
  Step(2);
  for (WheelCollider* w : Wheels(car)) {
    WheelHit hit;
    // A marker no real contact would give, to show that a failed query leaves the caller's struct
    // alone.
    hit.force = -1;
    EXPECT_FALSE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.force, -1) << "untouched";
    EXPECT_FALSE(w->isGrounded());
    EXPECT_EQ(w->suspensionExtension(), 0.3f);
  }
}

TEST_F(WheelColliderTest, MotorTorqueDrivesTheBodyAndTheWheelSpinsWithIt) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 0.8f, 0}, FourWheels(), 200);
  auto wheels = Wheels(car);
  Seconds(1);
  wheels[2]->motorTorque = wheels[3]->motorTorque = 100;
  Seconds(1);
  WheelHit hit;
  ASSERT_TRUE(wheels[2]->GetGroundHit(hit));
  EXPECT_LT(hit.forwardSlip, -0.01f) << "a driven wheel turns faster than the ground runs";
  ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
  EXPECT_NEAR(hit.forwardSlip, 0.0f, 0.05f) << "a free wheel rolls (slipping only to spin itself up)";
  Seconds(2);
  const Vector3 v = car.GetComponent<Rigidbody>()->velocity();
  // 2 x 100 N m / 0.3 m = 667 N moving 200 kg and four wheels of 10 kg equivalent: 2.8 m/s², 3 s.
  EXPECT_NEAR(v.z, 8.3f, 0.8f);
  EXPECT_NEAR(v.x, 0.0f, 0.02f);
  // Turns the road speed into the rpm of a wheel without slip: 8.3 m/s over 0.3 m is 27.7 rad/s,
  // or about 264 rpm. Free wheels must stay near it and driven wheels a little above.
  const float rolling = v.z / 0.3f * 60 / (2 * kPi);
  EXPECT_NEAR(wheels[0]->rpm(), rolling, rolling * 0.05f);
  EXPECT_GT(wheels[2]->rpm(), rolling * 1.01f);
  EXPECT_LT(wheels[2]->rpm(), rolling * 1.3f);
}

TEST_F(WheelColliderTest, BrakeTorqueStopsTheBodyAndHoldsTheWheels) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 0.8f, 0}, FourWheels(), 200);
  // Without damping, nothing in the wheels should slow a free roll, which the check before braking
  // relies on.
  for (WheelCollider* w : Wheels(car)) w->wheelDampingRate = 0;
  Seconds(1);
  car.GetComponent<Rigidbody>()->SetVelocity({0, 0, 12});
  Seconds(1);  // the wheels spin up to the ground's speed
  // SetVelocity moves the body but leaves the wheels still, and spinning them up costs the body
  // speed. The reference speed is therefore taken after that second, not assumed to be 12.
  const float rolling = Speed(car);
  Seconds(1);
  EXPECT_NEAR(Speed(car), rolling, rolling * 0.005f) << "free rolling keeps the speed";
  const float v0 = Speed(car);
  const float start = car.transform().position().z;
  SetAll(car, 0, 100);
  Seconds(6);
  EXPECT_LT(Speed(car), 0.05f);
  for (WheelCollider* w : Wheels(car)) EXPECT_NEAR(w->rpm(), 0.0f, 0.5f);
  // 4 x 100 N m / 0.3 m = 1333 N against 240 kg of body and wheels: 5.6 m/s², within grip.
  const float expected = v0 * v0 / (2 * 1333.3f / 240);
  EXPECT_NEAR(car.transform().position().z - start, expected, expected * 0.1f);
}

TEST_F(WheelColliderTest, LockedWheelsSlideWithTheAsymptoteGrip) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 0.8f, 0}, FourWheels(), 200);
  Seconds(1);
  car.GetComponent<Rigidbody>()->SetVelocity({0, 0, 15});
  Seconds(1);
  SetAll(car, 0, 100000);
  // Gives the wheels time to lock, so that the speed loss measured below belongs to steady sliding
  // alone.
  Step(10);
  WheelHit hit;
  ASSERT_TRUE(Wheels(car)[2]->GetGroundHit(hit));
  EXPECT_GT(hit.forwardSlip, 0.9f) << "locked: the ground runs under a still wheel";
  EXPECT_EQ(Wheels(car)[2]->rpm(), 0.0f);
  const float before = Speed(car);
  Seconds(0.5f);
  // Sliding grip 0.5 (the forward asymptote): 4.9 m/s² over half a second.
  EXPECT_NEAR(before - Speed(car), 0.5f * 9.81f * 0.5f, 0.3f);
}

TEST_F(WheelColliderTest, SteeringTheFrontWheelsTurnsTheBody) {
  Ground();
  GameObject& car = WheeledBody("Car", {0, 0.8f, 0}, FourWheels(), 200);
  Seconds(1);
  car.GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
  Seconds(1);
  auto wheels = Wheels(car);
  wheels[0]->steerAngle = wheels[1]->steerAngle = 10;
  // A single step turns the wheels' contact directions while the body still heads almost straight
  // on, which is what the two checks on the hit need.
  Step(1);
  WheelHit hit;
  ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
  EXPECT_NEAR(math::Dot(hit.forwardDir, car.transform().right()), std::sin(10 * kDeg2Rad), 0.01f)
      << "the hit's rolling direction is the steered one";
  EXPECT_LT(hit.sidewaysSlip, -0.05f) << "the body still runs straight on: the ground slides to the left under the turned wheel";
  Seconds(1);
  EXPECT_GT(car.transform().forward().x, 0.2f) << "positive steer turns right";
  // Wheelbase / tan(steer) = 9 m at 5 m/s would be 0.55 rad/s of yaw; the tyres' slip takes some.
  EXPECT_GT(car.GetComponent<Rigidbody>()->angularVelocity().y, 0.25f);
  EXPECT_LT(car.GetComponent<Rigidbody>()->angularVelocity().y, 0.56f);
}

// Drives a two-wheeler for 2000 steps, or 40 s, weaving at full speed, and checks its pose after
// each step. An instability that builds up slowly is thus caught at the step where it first leaves
// the bounds.
TEST_F(WheelColliderTest, ABikeOnFrozenRollStaysUprightAndStableUpTo190KmH) {
  // Even at 53 m/s throughout, 40 s cover 2120 m, from z = -1500 to 620, and this ground reaches
  // to 2000.
  Ground(4000);
  GameObject& bike = WheeledBody("Bike", {0, 0.8f, -1500}, TwoWheels(), 200, {0.4f, 0.4f, 1.8f});
  auto& rb = *bike.GetComponent<Rigidbody>();
  rb.constraints = RigidbodyConstraints::FreezeRotationZ;
  rb.maxAngularVelocity = 2;
  rb.centerOfMass = {0, -0.2f, 0};
  auto wheels = Wheels(bike);
  // The drive of 300 N m / 0.3 m = 1000 N slightly exceeds the roughly 980 N resting on the rear
  // wheel, so it needs a peak grip above 1.
  for (WheelCollider* w : wheels) w->forwardFriction.extremumValue = 1.5f;
  Seconds(1);
  float top = 0;
  for (int s = 0; s < 40 * 50; ++s) {
    // The motor cuts out at 53 m/s, about 191 km/h, and comes back once the speed drops below
    // that, which holds the bike near its top speed.
    wheels[1]->motorTorque = rb.velocity().magnitude() < 53 ? 300.0f : 0.0f;
    // A gentle slalom: 2 degrees either way every 2 s.
    wheels[0]->steerAngle = ((s / 100) % 2 == 0) ? 2.0f : -2.0f;
    Step(1);
    top = std::max(top, rb.velocity().magnitude());
    // Checked first, so that a position that has blown up is reported as such and not as a wrong
    // angle.
    ASSERT_TRUE(std::isfinite(bike.transform().position().x));
    ASSERT_NEAR(math::DeltaAngle(0, bike.transform().eulerAngles().z), 0.0f, 1.0f) << "step " << s;
    ASSERT_NEAR(math::DeltaAngle(0, bike.transform().eulerAngles().x), 0.0f, 3.0f) << "step " << s;
    ASSERT_GT(bike.transform().position().y, 0.6f) << "step " << s;
    ASSERT_LT(bike.transform().position().y, 1.0f) << "step " << s;
  }
  EXPECT_GT(top * 3.6f, 185.0f);
}

}  // namespace
}  // namespace moto::test
