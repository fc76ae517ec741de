/*
 * Pins down how a bike's throttle and steering are chosen from the keyboard axes, the touch stick
 * and the values of the step before. Each table row fills a Touch, SetStick copies it into a
 * stick, and RaceBikeInputs must return the row's expected pair. LocalBikeInputs takes neither
 * stick nor previous values, so it is called directly.
 */
#include "bike/rider_input.h"

#include <gtest/gtest.h>

#include "frontend/touch_steering.h"

namespace moto::bike {
namespace {

// Rows name only the fields they change, and {} leaves dj true with the rest off or zero.
// Designated initializers must follow declaration order, so reordering these fields breaks the
// rows.
struct Touch {
  bool dj = true, sl = false;
  float sc = 0;
  bool w = false, s = false, a = false, d = false;
  float tw = 0, ts = 0, ta = 0, td = 0;
};

// A field added to Touch must be copied here too, or rows that set it would have no effect.
void SetStick(frontend::kz1& k, const Touch& t) {
  k.dj = t.dj;
  k.sl = t.sl;
  k.sc = t.sc;
  k.w = t.w;
  k.s = t.s;
  k.a = t.a;
  k.d = t.d;
  k.tw = t.tw;
  k.ts = t.ts;
  k.ta = t.ta;
  k.td = t.td;
}

TEST(RaceBikeInputs, ChoosesBetweenKeyboardTouchAndThePreviousValue) {
  struct Case {
    const char* what;
    Touch touch;
    int level;
    bool ai, changing;
    RiderAxes axes;
    // Nonzero previous values tell a kept input from a zeroed one: in a gear change, axis 0.8 with
    // previous 0.9 must give 0, neither of the two.
    RiderInputs previous, expected;
  } cases[] = {
      {"keyboard wins over a pressed touch throttle", {.w = true, .tw = 0.7f}, 1, false, false, {0.5f, 0}, {}, {0.5f, 0}},
      {"keyboard at 0 takes the touch throttle", {.w = true, .tw = 0.7f}, 1, false, false, {0, 0}, {}, {0.7f, 0}},
      {"touch back wins over touch throttle", {.w = true, .s = true, .tw = 0.7f, .ts = -0.4f}, 1, false, false, {0, 0}, {}, {-0.4f, 0}},
      {"touch right wins over touch left", {.a = true, .d = true, .ta = -0.3f, .td = 0.6f}, 1, false, false, {0, 0}, {}, {0, 0.6f}},
      {"keyboard steering", {.d = true, .td = 0.6f}, 1, false, false, {0, -0.8f}, {}, {0, -0.8f}},
      {"the menu level ignores the keyboard, the previous throttle stands", {}, 0, false, false, {0.5f, 0.5f}, {0.3f, 0.2f}, {0.3f, 0.2f}},
      {"the menu level ignores the keyboard, steering keeps its value", {.d = true, .td = 1}, 0, false, false, {0, 0.5f}, {0, 0.2f}, {0, 0.2f}},
      {"without dj the keyboard is ignored", {.dj = false}, 1, false, false, {0.5f, 0}, {0.3f, 0}, {0.3f, 0}},
      {"a gear change lets the keyboard only brake", {}, 1, false, true, {0.8f, 0}, {0.9f, 0}, {0, 0}},
      {"a gear change passes keyboard braking", {}, 1, false, true, {-0.6f, 0}, {}, {-0.6f, 0}},
      {"the held brake wins over a pressed key", {.sl = true, .sc = 1, .s = true, .ts = -1}, 1, false, false, {0.9f, 0}, {}, {-1, 0}},
      {"an idle lock holds the keyboard at its previous throttle", {.sl = true, .sc = 3}, 1, false, false, {0.9f, 0}, {0.1f, 0}, {0.1f, 0}},
      {"a computer rider keeps its own inputs", {.w = true, .d = true, .tw = 1, .td = 1}, 1, true, false, {0, 0}, {1.1f, -0.3f}, {1.1f, -0.3f}},
      {"a computer rider in a gear change is not limited", {}, 1, true, true, {0.5f, 0}, {1.1f, 0}, {1.1f, 0}},
  };
  for (const auto& c : cases) {
    // A new stick for each row keeps one case from leaking into the next.
    frontend::kz1 stick;
    SetStick(stick, c.touch);
    const RiderInputs out = RaceBikeInputs(c.previous, stick, c.level, c.ai, c.changing, c.axes);
    EXPECT_FLOAT_EQ(out.motorInput, c.expected.motorInput) << c.what;
    EXPECT_FLOAT_EQ(out.steerInput, c.expected.steerInput) << c.what;
  }
}

TEST(LocalBikeInputs, TakesTheAxesAndOnlyBrakesDuringAChange) {
  EXPECT_FLOAT_EQ(LocalBikeInputs(false, {0.7f, -0.2f}).motorInput, 0.7f);
  EXPECT_FLOAT_EQ(LocalBikeInputs(false, {0.7f, -0.2f}).steerInput, -0.2f);
  // During a change a throttle of 0.7 is cut to 0, while -0.7 passes whole.
  EXPECT_FLOAT_EQ(LocalBikeInputs(true, {0.7f, 0}).motorInput, 0);
  EXPECT_FLOAT_EQ(LocalBikeInputs(true, {-0.7f, 0}).motorInput, -0.7f);
}

}  // namespace
}  // namespace moto::bike
