#include <gtest/gtest.h>

#include "frontend/register.h"
#include "frontend/touch_steering.h"
#include "platform/engine/registry.h"
#include "platform/engine/world.h"
#include "support/test_content.h"

namespace moto::frontend {
namespace {

// A stick whose knob is 100 units wide (radius 50) and the input block reading it.
constexpr const char* kStickScene = R"({"objects": [
  {"name": "Stick", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
                                   {"type": "kz", "content": "Stick/Knob"}],
   "children": [{"name": "Knob", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}]}]},
  {"name": "Image", "components": [{"type": "kz1", "k": "Stick", "dj": true}]}
]})";

class TouchSteering : public ::testing::Test {
 protected:
  TouchSteering() {
    RegisterEngineComponents(registry);
    RegisterFrontendComponents(registry);
    content.Scene("Stick", kStickScene);
    world = std::make_unique<World>(registry, content.Settings());
    world->LoadSceneNow("Stick");
    world->Frame(kFrame);  // components start
    stick = world->Find("Stick")->GetComponent<kz>();
    input = world->Find("Image")->GetComponent<kz1>();
  }
  /// Holds the knob at a deflection given as a fraction of the radius.
  void Hold(Vector2 deflection) {
    if (!stick->dragging()) stick->BeginDrag({0, 0});
    stick->Drag(deflection * 50);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world->Frame(kFrame);
  }
  static constexpr float kFrame = 0.02f;
  ComponentRegistry registry;
  test::TestContent content;
  std::unique_ptr<World> world;
  kz* stick = nullptr;
  kz1* input = nullptr;
};

TEST_F(TouchSteering, RadiusIsHalfTheKnobWidthAndTheKnobStaysOnTheRim) {
  EXPECT_EQ(stick->mMaxRadius, 50);
  Hold({2, 0});  // twice the radius, to the right
  EXPECT_FLOAT_EQ(stick->moveDelta.magnitude(), 1);
  EXPECT_FLOAT_EQ(stick->content->anchoredPosition.x, 50);
  Hold({1.2f, 1.6f});  // length 2 diagonally: kept on the rim in the same direction
  EXPECT_NEAR(stick->moveDelta.x, 0.6f, 1e-6f);
  EXPECT_NEAR(stick->moveDelta.y, 0.8f, 1e-6f);
}

TEST_F(TouchSteering, ReleaseSnapsBackAndClearsEverythingNextFrame) {
  Hold({0.9f, 0.9f});
  Frames(3);
  ASSERT_TRUE(input->w && input->d);
  stick->EndDrag({0, 0});
  EXPECT_EQ(stick->moveDelta, (Vector2{0, 0}));
  EXPECT_EQ(stick->content->anchoredPosition, (Vector2{0, 0}));
  Frames(1);
  EXPECT_FALSE(input->w || input->s || input->a || input->d);
  EXPECT_EQ(input->tw, 0);
  EXPECT_EQ(input->ts, 0);
  EXPECT_EQ(input->ta, 0);
  EXPECT_EQ(input->td, 0);
}

struct FlagCase {
  const char* what;
  Vector2 deflection;
  bool w, s, a, d;
};

class Flags : public TouchSteering, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(Flags, FollowTheDeflectionWithTheirThresholds) {
  const FlagCase& c = GetParam();
  Hold(c.deflection);
  Frames(1);
  EXPECT_EQ(input->w, c.w);
  EXPECT_EQ(input->s, c.s);
  EXPECT_EQ(input->a, c.a);
  EXPECT_EQ(input->d, c.d);
}

INSTANTIATE_TEST_SUITE_P(Table, Flags,
                         ::testing::Values(FlagCase{"right_exactly_half", {0.5f, 0}, false, false, false, false},
                                           FlagCase{"right_past_half", {0.51f, 0}, false, false, false, true},
                                           FlagCase{"left_exactly_half", {-0.5f, 0}, false, false, false, false},
                                           FlagCase{"left_past_half", {-0.51f, 0}, false, false, true, false},
                                           FlagCase{"barely_forward", {0.3f, 0.01f}, true, false, false, false},
                                           FlagCase{"barely_back", {0.3f, -0.01f}, false, true, false, false},
                                           FlagCase{"forward_and_right", {0.7f, 0.7f}, true, false, false, true},
                                           FlagCase{"back_and_left", {-0.7f, -0.7f}, false, true, true, false},
                                           FlagCase{"rest", {0, 0}, false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TouchSteering, RampsStepATenthPerFrameAndStopOncePastOne) {
  Hold({0.7f, 0.7f});
  Frames(9);
  EXPECT_LT(input->tw, 1);
  EXPECT_NEAR(input->tw, 0.9f, 1e-5f);
  Frames(1);
  EXPECT_GE(input->tw, 1);  // ten float steps of 0.1 land a hair past 1
  EXPECT_NEAR(input->td, input->tw, 0);
  const float full = input->tw;
  Frames(5);
  EXPECT_EQ(input->tw, full);
  // The step is per frame, not per second: the same ten frames at a slower frame rate.
  stick->EndDrag({0, 0});
  Frames(1);
  Hold({-0.9f, -0.2f});
  for (int i = 0; i < 10; ++i) world->Frame(0.1f);
  EXPECT_LE(input->ta, -1);
  EXPECT_LE(input->ts, -1);
}

TEST_F(TouchSteering, LockBrakesForThreeSecondsOfFrameTimeWhateverTheStickDoes) {
  Hold({1, 1});
  Frames(2);
  input->sc = 0;
  input->sl = true;
  for (int i = 0; i < 149; ++i) {  // 149 frames: sc reaches 2.98 < 3 and keeps braking
    world->Frame(kFrame);
    ASSERT_TRUE(input->s) << i;
    ASSERT_EQ(input->ts, -1);
    ASSERT_EQ(input->tw, 0);
    ASSERT_EQ(input->ta, 0);
    ASSERT_EQ(input->td, 0);
  }
  // 150 steps of a float 0.02 may sum to a hair under 3: one more braking frame is allowed.
  for (int i = 0; i < 3 && input->s; ++i) Frames(1);
  EXPECT_GE(input->sc, 3);
  EXPECT_LT(input->sc, 3 + 2 * kFrame);
  EXPECT_FALSE(input->s);
  EXPECT_EQ(input->ts, 0);
  EXPECT_TRUE(input->w);  // flags other than s keep their last values while locked
}

TEST_F(TouchSteering, LockWithSpentBrakeGivesNoBrakeAtAll) {
  input->sc = 3;
  input->sl = true;
  Hold({0, -1});
  Frames(5);
  EXPECT_FALSE(input->s);
  EXPECT_EQ(input->ts, 0);
  EXPECT_EQ(input->tw, 0);
  EXPECT_EQ(input->sc, 3);  // the lock never resets it
}

}  // namespace
}  // namespace moto::frontend
