/*
 * Checks how a Rigidbody moves: falling and resting, frozen axes, the limit on turning speed,
 * teleports, kinematic mode and colliders carried on child objects. Each test sets fields or
 * applies forces, runs a number of fixed steps and compares the pose or velocity with a value
 * worked out by hand for steps of 0.02 s. Where gravity would disturb the result it is switched
 * off before the steps run.
 */
#include <cmath>

#include "physics_fixture.h"

namespace moto::test {
namespace {

using RigidbodyTest = PhysicsFixture;

TEST_F(RigidbodyTest, FallsAndRestsOnAStaticBox) {
  Ground();
  GameObject& box = DynamicBox("Box", {0, 3, 0}, {1, 1, 1}, 10);
  // Ten steps are 0.2 s, while the 2.5 m drop takes about 0.7 s, so these first checks see the box
  // in mid-air.
  Step(10);
  EXPECT_LT(box.transform().position().y, 3.0f) << "gravity pulls it down";
  EXPECT_LT(box.GetComponent<Rigidbody>()->velocity().y, 0.0f);
  Seconds(3);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.02f) << "rests with its bottom on the ground's top";
  EXPECT_NEAR(box.GetComponent<Rigidbody>()->velocity().magnitude(), 0.0f, 0.05f);
}
}  // namespace
}  // namespace moto::test

namespace moto::test {
namespace {

using RigidbodyTest = PhysicsFixture;

// The name labels failures and also becomes the suffix of the generated test, so it must be unique
// and hold nothing but letters, digits and underscores.
struct FrozenCase {
  const char* name;
  RigidbodyConstraints constraints;
  int frozenAxis;  // local axis that must not turn: 0 x, 1 y, 2 z
};

class FrozenRotationTest : public PhysicsFixture, public ::testing::WithParamInterface<FrozenCase> {};

// The sides differ, so the box has a different inertia about each axis, and it starts tilted. A
// freeze applied to world axes, or undone by the coupling between axes, would then show up as
// speed on the frozen local axis.
TEST_P(FrozenRotationTest, AFrozenLocalAxisStaysFrozenUnderTorque) {
  const FrozenCase& c = GetParam();
  physics.SetGravity({0, 0, 0});
  GameObject& box = DynamicBox("Box", {0, 5, 0}, {1, 0.5f, 2}, 10);
  box.transform().SetEulerAngles({20, 30, 0});  // local axes differ from the world's
  auto& rb = *box.GetComponent<Rigidbody>();
  rb.constraints = c.constraints;
  // Raised far out of the way, so that the speed limit does not shape the result.
  rb.maxAngularVelocity = 100;
  const Quaternion start = box.transform().rotation();
  for (int i = 0; i < 50; ++i) {
    rb.AddTorque({30, 40, 50});
    Step(1);
  }
  const Vector3 local = rb.localAngularVelocity();
  const float comps[3] = {local.x, local.y, local.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (axis == c.frozenAxis) EXPECT_NEAR(comps[axis], 0.0f, 1e-4f) << c.name;
    else EXPECT_GT(std::fabs(comps[axis]), 0.1f) << c.name << " axis " << axis << " turns freely";
  }
  EXPECT_GT(math::Angle(start, box.transform().rotation()), 10.0f) << "it did turn";
}

INSTANTIATE_TEST_SUITE_P(Axes, FrozenRotationTest,
                         ::testing::Values(FrozenCase{"x", RigidbodyConstraints::FreezeRotationX, 0},
                                           FrozenCase{"y", RigidbodyConstraints::FreezeRotationY, 1},
                                           FrozenCase{"z", RigidbodyConstraints::FreezeRotationZ, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigidbodyTest, AngularSpeedStaysWithinTheLimit) {
  physics.SetGravity({0, 0, 0});
  auto& rb = *DynamicBox("Box", {0, 5, 0}, {1, 1, 1}, 1).GetComponent<Rigidbody>();
  rb.maxAngularVelocity = 2;
  for (int i = 0; i < 20; ++i) {
    rb.AddTorque({0, 100, 0});
    Step(1);
    EXPECT_LE(rb.angularVelocity().magnitude(), 2.0f + 1e-4f);
  }
  EXPECT_NEAR(rb.angularVelocity().magnitude(), 2.0f, 1e-4f);
}

TEST_F(RigidbodyTest, FrozenPositionAxisHoldsAgainstGravity) {
  auto& rb = *DynamicBox("Box", {0, 5, 0}, {1, 1, 1}, 1).GetComponent<Rigidbody>();
  rb.constraints = RigidbodyConstraints::FreezePositionY;
  Step(1);
  // VelocityChange sets the speed without regard to mass: 3 m/s for 25 steps, or 0.5 s, gives 1.5
  // m.
  rb.AddForce({3, 0, 0}, ForceMode::VelocityChange);
  Step(25);
  EXPECT_EQ(rb.position().y, 5.0f);
  EXPECT_NEAR(rb.position().x, 3 * 0.5f, 1e-3f);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsTheBodyAndSetVelocityStopsIt) {
  Ground();
  GameObject& box = DynamicBox("Box", {0, 10, 0}, {1, 1, 1}, 10);
  auto& rb = *box.GetComponent<Rigidbody>();
  Step(20);
  ASSERT_LT(rb.velocity().y, -2.0f);
  box.transform().SetPosition({5, 3, 5});
  box.transform().SetRotation(Quaternion::Euler(0, 90, 0));
  // After 20 steps the box falls at about 3.9 m/s. Moving the transform is not relied on to clear
  // that: left in place, it would add some 0.08 m in the next step and break the 1 mm tolerance
  // below.
  rb.SetVelocity({});
  rb.SetAngularVelocity({});
  Step(1);
  EXPECT_NEAR(box.transform().position().x, 5.0f, 1e-4f);
  // Velocity is updated before position, so the first step already moves by g dt² = 3.9 mm. The
  // textbook half of that would fall outside the tolerance.
  EXPECT_NEAR(box.transform().position().y, 3.0f - 9.81f * 0.02f * 0.02f, 1e-3f) << "one step of fall from rest";
  EXPECT_NEAR(math::DeltaAngle(0, box.transform().eulerAngles().y), 90.0f, 1e-3f);
  // A ray cast after the step sees the body where it now is.
  auto hit = physics.Raycast({5, 10, 5}, Vector3::down());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name, "Box");
  EXPECT_EQ(hit->rigidbody(), &rb);
}

TEST_F(RigidbodyTest, AKinematicBodyHoldsItsPoseUntilReleased) {
  Ground();
  GameObject& box = DynamicBox("Box", {0, 5, 0}, {1, 1, 1}, 10);
  auto& rb = *box.GetComponent<Rigidbody>();
  Step(10);
  rb.isKinematic = true;
  box.transform().SetPosition({0, 8, 0});
  Step(10);
  EXPECT_EQ(box.transform().position().y, 8.0f);
  EXPECT_EQ(rb.velocity(), Vector3());
  rb.isKinematic = false;
  // Ten steps from rest drop it by 9.81 x 0.0004 x (1 + 2 + ... + 10) = 0.22 m, to about 7.78.
  Step(10);
  EXPECT_LT(box.transform().position().y, 7.9f) << "falls again, from rest";
}

TEST_F(RigidbodyTest, CollidersOnChildrenMoveWithTheirBodyAndLeaveWhenDisabled) {
  Ground();
  GameObject& root = world.CreateObject("Bike");
  root.transform().SetPosition({0, 3, 0});
  auto& rb = root.AddComponent<Rigidbody>();
  rb.mass = 5;
  GameObject& part = world.CreateObject("Part", &root.transform());
  part.transform().localPosition = {0, -1, 0};
  part.AddComponent<BoxCollider>().size = {1, 0.2f, 1};
  Seconds(2);
  // The child's box sits 1 m below the root and is 0.1 m deep below its centre, so the root rests
  // at 1.1.
  EXPECT_NEAR(root.transform().position().y, 1.1f, 0.02f) << "rests on the child's box";
  EXPECT_EQ(part.GetComponent<BoxCollider>()->attachedRigidbody(), &rb);
  // The body has been lying still for over a second, so losing its one collider must also set it
  // moving again.
  part.SetActive(false);
  Seconds(1);
  EXPECT_LT(root.transform().position().y, 0.5f) << "without a collider it falls through";
}

}  // namespace
}  // namespace moto::test
