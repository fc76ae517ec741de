/*
 * Hands made-up wheel contacts to a wheel's emitter and reads the manager's ring to see which
 * marks came out. SkidStep takes the contact, the velocity and the step length, and starts,
 * extends or ends a strip; lastSkidmark carries the strip from one call to the next, with -1 for
 * none. Tests that use the manager and wheel pointers must call MakeScene first. The last tests
 * build their own scenes to check how an emitter finds its manager.
 */
#include <gtest/gtest.h>

#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "platform/physics/wheel_collider.h"
#include "presentation/register.h"
#include "presentation/skidmarks.h"
#include "presentation/wheel_skidmarks.h"
#include "support/test_content.h"

namespace moto::presentation {
namespace {

constexpr float kStep = 0.02f;
// Compared with the logged text, so it must change together with the emitter's message.
constexpr char kNoManager[] = "No skidmarks object found. Skidmarks will not be drawn.";

// A contact on level ground. Slips are passed on with their sign, so a test can check that the
// emitter takes their size.
WheelHit Slipping(float forward, float sideways, Vector3 point = {0, 0, 0}) {
  WheelHit hit;
  hit.point = point;
  hit.normal = {0, 1, 0};
  hit.forwardSlip = forward;
  hit.sidewaysSlip = sideways;
  return hit;
}

class WheelSkidmarksTest : public ::testing::Test {
 protected:
  WheelSkidmarksTest() {
    RegisterEngineComponents(registry);
    RegisterPresentationComponents(registry);
  }
  /// A scene with a manager and one wheel emitter, both started.
  void MakeScene() {
    manager = &world.CreateObject("SkidmarksManager").AddComponent<ZelvoSkidmarks>();
    wheel = &world.CreateObject("wheel").AddComponent<ZelvoWheelSkidmarks>();
    // A frame of zero length starts both components, so that SkidStep can then be called directly.
    world.Frame(0.0f);
  }

  ComponentRegistry registry;
  test::TestContent content;
  World world{registry, content.Settings()};
  // Null until MakeScene runs; the objects belong to world.
  ZelvoSkidmarks* manager = nullptr;
  ZelvoWheelSkidmarks* wheel = nullptr;
};

TEST_F(WheelSkidmarksTest, SlipThresholdsAreStrictAndSetTheIntensity) {
  const Vector3 moving{0, 0, 10};
  // Either slip past its own threshold, 0.5 forward or 0.25 sideways, makes a mark. The intensity
  // then adds both, even one below its threshold: 0.51 / 2.5 + 0.2 / 2 = 0.304.
  const struct {
    float forward, sideways;
    bool marks;
    float intensity;
  } cases[] = {
      {0.5f, 0.25f, false, 0},           // both exactly at their thresholds
      {0.51f, 0.0f, true, 0.51f / 2.5f},
      {0.51f, 0.2f, true, 0.1f + 0.51f / 2.5f},
      {0.0f, 0.26f, true, 0.13f},
      {-0.8f, 0.0f, true, 0.32f},        // slips count by their size, whichever way
      {0.0f, -0.3f, true, 0.15f},
      {0.0f, 2.0f, true, 1.0f},          // capped by the manager
      {0.3f, 0.1f, false, 0},
  };
  MakeScene();
  for (const auto& c : cases) {
    // Each row starts without a strip, so an index left by the row before cannot count as a mark.
    wheel->lastSkidmark = -1;
    wheel->SkidStep(Slipping(c.forward, c.sideways), moving, kStep);
    EXPECT_EQ(wheel->lastSkidmark != -1, c.marks) << c.forward << " / " << c.sideways;
    // The slip amounts are stored whether or not a mark is drawn.
    EXPECT_EQ(wheel->wheelSlipAmountForward, std::abs(c.forward));
    EXPECT_EQ(wheel->wheelSlipAmountSideways, std::abs(c.sideways));
    if (c.marks) {
      EXPECT_NEAR(manager->skidmarks[static_cast<std::size_t>(wheel->lastSkidmark)].intensity, c.intensity, 1e-6f)
          << c.forward << " / " << c.sideways;
    }
  }
}

TEST_F(WheelSkidmarksTest, ABikeAtOneMetrePerSecondOrLessDrawsNothingAndEndsItsStrip) {
  MakeScene();
  const struct {
    Vector3 velocity;
    bool marks;
  } cases[] = {{{0, 0, 1.0f}, false}, {{0.6f, 0, 0.8f}, false}, {{0, 0, 0}, false}, {{0, 0, 1.01f}, true}};
  for (const auto& c : cases) {
    wheel->SkidStep(Slipping(1, 0), {0, 0, 5}, kStep);  // a strip under way
    ASSERT_NE(wheel->lastSkidmark, -1);
    const int before = manager->numMarks;
    // Both slips are well past their thresholds here, so speed alone decides.
    wheel->SkidStep(Slipping(1, 1), c.velocity, kStep);
    EXPECT_EQ(manager->numMarks, before + (c.marks ? 1 : 0)) << c.velocity.z;
    if (!c.marks) {
      EXPECT_EQ(wheel->lastSkidmark, -1) << c.velocity.z;
    }
  }
}

TEST_F(WheelSkidmarksTest, ASlideDrawsOneChainedStripAndAGripOrAJumpStartsANewOne) {
  MakeScene();
  const Vector3 v{0, 0, 10};
  std::vector<int> marks;
  auto step = [&](const WheelHit& hit) {
    wheel->SkidStep(hit, v, kStep);
    // Steps that end a strip record nothing, so the seven steps below yield five indices.
    if (wheel->lastSkidmark != -1) marks.push_back(wheel->lastSkidmark);
  };
  step(Slipping(1, 0, {0, 0, 0}));
  step(Slipping(1, 0, {0, 0, 0.2f}));
  step(Slipping(1, 0, {0, 0, 0.4f}));
  step(WheelHit{});  // in the air: the cleared hit reads as no slip
  EXPECT_EQ(wheel->lastSkidmark, -1);
  step(Slipping(1, 0, {0, 0, 1.0f}));
  step(Slipping(0.1f, 0, {0, 0, 1.2f}));  // grip again
  step(Slipping(1, 0, {0, 0, 1.4f}));

  // Indices run on without a gap: ending a strip uses no slot, and only lastIndex shows where one
  // strip stops and the next begins.
  ASSERT_EQ(marks, (std::vector<int>{0, 1, 2, 3, 4}));
  const auto lastOf = [&](int i) { return manager->skidmarks[static_cast<std::size_t>(i)].lastIndex; };
  EXPECT_EQ(lastOf(0), -1);
  EXPECT_EQ(lastOf(1), 0);
  EXPECT_EQ(lastOf(2), 1);
  EXPECT_EQ(lastOf(3), -1) << "touching down starts a new strip";
  EXPECT_EQ(lastOf(4), -1) << "slipping after gripping starts a new strip";
}

TEST_F(WheelSkidmarksTest, TheMarkIsPlacedTwoStepsOfTravelAheadOfTheContact) {
  MakeScene();
  wheel->SkidStep(Slipping(1, 0, {3, 0, 7}), {0, 0, 10}, kStep);
  const markSection& m = manager->skidmarks[0];
  // At 10 m/s a step of 0.02 s covers 0.2 m, so two steps move the mark from 7 to 7.4; x stays, as
  // there is no sideways speed.
  EXPECT_NEAR(m.pos.z, 7 + 2 * 10 * kStep, 1e-5f);
  EXPECT_NEAR(m.pos.x, 3, 1e-6f);
  EXPECT_NEAR(m.pos.y, manager->groundOffset, 1e-6f);
}

TEST_F(WheelSkidmarksTest, AWheelWithoutGroundContactEndsItsStripInThePhysicsStep) {
  MakeScene();
  wheel->gameObject().AddComponent<WheelCollider>();  // never stepped: no ground hit
  // Assigned by hand, because MakeScene started the emitter before this collider existed.
  wheel->wheel_col = wheel->gameObject().GetComponent<WheelCollider>();
  // No mark 5 exists; the index only stands for a strip under way, so that clearing it can be
  // seen.
  wheel->lastSkidmark = 5;
  world.Frame(kStep);
  EXPECT_EQ(wheel->lastSkidmark, -1);
  EXPECT_EQ(wheel->wheelSlipAmountForward, 0.0f);
  EXPECT_EQ(manager->numMarks, 0);
}

TEST_F(WheelSkidmarksTest, WithoutAManagerEachWheelLogsOnceAndDrawsNothing) {
  auto& front = world.CreateObject("front").AddComponent<ZelvoWheelSkidmarks>();
  world.CreateObject("rear").AddComponent<ZelvoWheelSkidmarks>();
  for (int i = 0; i < 10; ++i) world.Frame(kStep);
  // One message for each of the two emitters, not one for each of the ten frames.
  EXPECT_EQ(world.log().Count(kNoManager), 2u);
  // This would be a clear slide if there were a manager, so the call must cope with having none.
  front.SkidStep(Slipping(1, 1), {0, 0, 10}, kStep);
  EXPECT_EQ(front.lastSkidmark, -1);
}

TEST_F(WheelSkidmarksTest, TheManagerIsFoundByTypeWhateverItsName) {
  world.CreateObject("Tyre Tracks").AddComponent<ZelvoSkidmarks>();
  auto& w = world.CreateObject("wheel").AddComponent<ZelvoWheelSkidmarks>();
  // The checks wait for one frame, in which the emitter starts and looks for its manager.
  world.Frame(kStep);
  EXPECT_TRUE(w.skidmarks);
  EXPECT_FALSE(world.log().Contains(kNoManager));
}

}  // namespace
}  // namespace moto::presentation
