/*
 * Checks that a rider's hands, feet and gaze are tied to points on the bike, and that water
 * changes its horizon colour without touching another surface. The rider fixture hangs the points
 * and the rider under a bike that is moved away from the origin, and each test runs one or two
 * frames and reads the goals back from the animator. The look target is left out of the fixture,
 * because setting or clearing it is what the tests vary.
 */
#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "platform/engine/material.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "presentation/register.h"
#include "presentation/rider_ik.h"
#include "presentation/water_colour.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

/// Moves a transform in Update, as a bike leaning or steering moves its grips.
class Mover : public Component {
 public:
  MOTO_COMPONENT(Mover)
  void Update() override {
    // Sets a world position, whatever the parent is. Without a target the component does nothing.
    if (target) target->SetPosition(to);
  }
  Ref<Transform> target;
  Vector3 to;
};

class RiderIkTest : public ::testing::Test {
 protected:
  RiderIkTest() {
    RegisterEngineComponents(registry);
    RegisterPresentationComponents(registry);
    GameObject& bike = world.CreateObject("bike");
    auto point = [&](const char* name, Vector3 at) -> Transform* {
      Transform& t = world.CreateObject(name, &bike.transform()).transform();
      t.localPosition = at;
      return &t;
    };
    rightGrip = point("grip R", {0.3f, 1.0f, 0.6f});
    leftGrip = point("grip L", {-0.3f, 1.0f, 0.6f});
    rightPeg = point("peg R", {0.2f, 0.3f, -0.1f});
    leftPeg = point("peg L", {-0.2f, 0.3f, -0.1f});
    look = point("look", {0, 1.5f, 10});
    // Moved away from the origin so that local and world positions differ: the right grip is at
    // (0.3, 1, 0.6) on the bike but at (5.3, 1, 5.6) in the world. Goals given in local space
    // would fail the tests.
    bike.transform().localPosition = {5, 0, 5};

    GameObject& rider = world.CreateObject("rider", &bike.transform());
    animator = &rider.AddComponent<Animator>();
    rig = &rider.AddComponent<ik>();
    rig->s = rightGrip;
    rig->s1 = leftGrip;
    rig->j = rightPeg;
    rig->j1 = leftPeg;
  }

  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
  Transform *rightGrip, *leftGrip, *rightPeg, *leftPeg, *look;
  Animator* animator;
  ik* rig;
};

TEST_F(RiderIkTest, WithALookTargetHandsFeetAndGazeFollowTheirPoints) {
  rig->t = look;
  world.Frame(0.02f);
  // The fixture never assigns the animator, so the rig must have found the one on its own object.
  ASSERT_EQ(rig->anim, animator);
  const struct {
    AvatarIKGoal goal;
    Transform* point;
  } goals[] = {{AvatarIKGoal::RightHand, rightGrip},
               {AvatarIKGoal::LeftHand, leftGrip},
               {AvatarIKGoal::RightFoot, rightPeg},
               {AvatarIKGoal::LeftFoot, leftPeg}};
  for (const auto& g : goals) {
    EXPECT_EQ(animator->GetIKPositionWeight(g.goal), 1.0f) << g.point->gameObject().name;
    // An exact match, since the goal should be the point's world position itself, with no
    // smoothing on the way.
    EXPECT_EQ(animator->GetIKPosition(g.goal), g.point->position()) << g.point->gameObject().name;
    EXPECT_EQ(animator->GetIKRotationWeight(g.goal), 0.0f) << "rotations stay with the animation";
  }
  EXPECT_EQ(animator->lookAtWeight(), 1.0f);
  EXPECT_EQ(animator->lookAtPosition(), look->position());
}

TEST_F(RiderIkTest, WithoutALookTargetOnlyTheHandsFollow) {
  world.Frame(0.02f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 1.0f);
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::LeftHand), leftGrip->position());
  // The pegs are assigned in the fixture, so the missing look target alone keeps the feet with the
  // animation.
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightFoot), 0.0f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f);
  EXPECT_EQ(animator->lookAtWeight(), 0.0f);
}

TEST_F(RiderIkTest, ClearingTheLookTargetHandsFeetAndGazeBackToTheAnimation) {
  rig->t = look;
  world.Frame(0.02f);
  rig->t.reset();
  // The second frame matters: the weights were 1 after the first, so they have to be written back
  // to 0 and not merely left alone. The hands do not depend on the target and keep theirs.
  world.Frame(0.02f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightFoot), 0.0f);
  EXPECT_EQ(animator->lookAtWeight(), 0.0f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
}

TEST_F(RiderIkTest, AGripMovedDuringTheFrameMovesTheHandInThatFrame) {
  // The mover is created after the rider, so the goals cannot be read during the rig's own turn in
  // Update; they have to be taken once the updates of the frame are done. Otherwise the hand would
  // trail the grip by a frame.
  auto& mover = world.CreateObject("steering").AddComponent<Mover>();
  mover.target = rightGrip;
  mover.to = {9, 9, 9};
  world.Frame(0.02f);
  EXPECT_EQ(animator->GetIKPosition(AvatarIKGoal::RightHand), Vector3(9, 9, 9));
}

TEST_F(RiderIkTest, ARigWithoutAnIkPassKeepsItsAnimatedPose) {
  // Everything else is in place, look target included, so the switched-off pass alone explains the
  // zero weights.
  animator->ikPass = false;
  rig->t = look;
  world.Frame(0.02f);
  EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
  EXPECT_EQ(animator->lookAtWeight(), 0.0f);
}

TEST(WaterColourTest, TheWaterClearsItsOwnHorizonColourAndNoOtherSurfaces) {
  ComponentRegistry registry;
  RegisterEngineComponents(registry);
  test::TestContent content;
  World world(registry, content.Settings());
  auto shared = std::make_shared<Material>(Shader::Find("Water/Simple"));
  shared->SetColor("_horizonColor", {0.2f, 0.4f, 0.8f, 1});
  auto& water = world.CreateObject("Daylight Simple Water").AddComponent<MeshRenderer>();
  auto& pond = world.CreateObject("pond").AddComponent<MeshRenderer>();
  // Both surfaces start with the very same material object. Writing the colour into it would
  // change the pond as well.
  water.sharedMaterial = pond.sharedMaterial = shared;
  water.gameObject().AddComponent<s>();
  world.Frame(0.02f);
  // Clear here and unchanged on the pond can both hold only if the water ended up with a material
  // of its own.
  EXPECT_EQ(water.sharedMaterial->GetColor("_horizonColor"), Color::clear());
  EXPECT_EQ(pond.sharedMaterial->GetColor("_horizonColor"), (Color{0.2f, 0.4f, 0.8f, 1}));
}

}  // namespace
}  // namespace moto::presentation
