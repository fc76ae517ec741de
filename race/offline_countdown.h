#pragma once

// The five-second start of a race against the computer bike: inputs locked and clock frozen,
// 5 to 1 on screen, then "Go" releases both. A solo ride skips it entirely.

#include "frontend/touch_steering.h"
#include "platform/engine/fields.h"
#include "platform/engine/ui.h"
#include "race/race_clock.h"

namespace moto::race {

class sjtb1 : public Component {
 public:
  MOTO_COMPONENT(sjtb1)
  void Fields(FieldVisitor& v) override;
  void Start() override;

  Ref<Text> g;            ///< the countdown text on "Text (2)", found at start
  Ref<frontend::kz1> k;   ///< the steering stick's input block on "Image", found at start
  Ref<sj> t;              ///< the race clock on "Text (1)", found at start
  float t1 = 5;           ///< seconds left in the countdown
  bool r = false;         ///< carries no behaviour

  /// Ticks once a second until the step that reaches 0.
  Routine CountDown();
  /// Shows one step; at exactly 0 it says "Go" and releases the clock and the inputs.
  void s1(float a);
  /// Clears the countdown text a second after "Go".
  Routine js();
};

/// One countdown step as both countdowns show it: "Go" at 0 frees the clock and the inputs
/// (true: the caller then starts its clean-up routine), any other value is shown as a number.
bool ShowCountdownStep(float a, Text* g, sj* t, frontend::kz1* k);

}  // namespace moto::race
