#include "bike/rider_input.h"

#include "platform/engine/math.h"

namespace moto::bike {

RiderInputs RaceBikeInputs(RiderInputs previous, const records::StickInput& kz, int level, bool ai, bool changingGear,
                           RiderAxes axes) {
  RiderInputs out = previous;
  if (changingGear && !ai) {
    out.motorInput = math::Clamp(axes.vertical, -1.0f, 0.0f);
  } else if (!changingGear && !kz.inputLocked() && level != 0 && kz.takesLocalInput() && !ai) {
    out.motorInput = axes.vertical;
  }
  if (ai) return out;

  // The held brake of a locked stick wins over any key, so a finished race always stops the bike.
  if (axes.vertical == 0 || kz.lockBraking()) out.motorInput = kz.throttleRamp();

  if (!kz.inputLocked() && level != 0 && kz.takesLocalInput()) out.steerInput = axes.horizontal;
  if (axes.horizontal == 0) out.steerInput = kz.steerRamp();
  return out;
}

RiderInputs LocalBikeInputs(bool changingGear, RiderAxes axes) {
  return {changingGear ? math::Clamp(axes.vertical, -1.0f, 0.0f) : axes.vertical, axes.horizontal};
}

}  // namespace moto::bike
