#pragma once

// Which source sets the rider's throttle and steering in a step: the keyboard axes, the touch
// stick, or neither (the previous value stands).

#include "records/stick_input.h"

namespace moto::bike {

struct RiderAxes {
  float vertical = 0;    ///< "Vertical", -1..1
  float horizontal = 0;  ///< "Horizontal", -1..1
};

struct RiderInputs {
  float motorInput = 0;
  float steerInput = 0;
};

/// The race bike's rule. `level` is the level number (the keyboard counts only in race levels),
/// `ai` a computer-ridden bike (whose own rider owns both inputs outside gear changes).
RiderInputs RaceBikeInputs(RiderInputs previous, const records::StickInput& touch, int level, bool ai, bool changingGear,
                           RiderAxes axes);

/// The keyboard-only bike's rule: during a gear change the keyboard can only brake.
RiderInputs LocalBikeInputs(bool changingGear, RiderAxes axes);

}  // namespace moto::bike
