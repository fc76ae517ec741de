/*
 * Both leans ease from the previous value toward rate times gain, so the caller feeds each result
 * back in. From 0, a pitch rate of 1 with gain 4 and dt 0.02 gives 0.4 degrees.
 */
#include "bike/lean.h"

#include "platform/engine/math.h"

namespace moto::bike {

float VerticalLean(float previous, float localAngularX, float gain, float dt) {
  return math::Clamp(math::Lerp(previous, localAngularX * gain, dt * 5), -kMaxVerticalLean, kMaxVerticalLean);
}

float HorizontalLean(float previous, float localAngularY, float localVelocityZ, float gain, float dt) {
  const float sign = localVelocityZ > 0 ? -1.0f : 1.0f;
  return math::Clamp(math::Lerp(previous, gain * (sign * localAngularY), dt * 3), -kMaxHorizontalLean,
                     kMaxHorizontalLean);
}

}  // namespace moto::bike
