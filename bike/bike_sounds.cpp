/*
 * Turns wheel slip and impact figures into skid volume and crash decisions, keeping no state:
 * callers pass the previous volume back in.
 */
#include "bike/bike_sounds.h"

#include <cmath>

namespace moto::bike {

float SkidVolume(float current, WheelSlip front, WheelSlip rear, float bodySpeed, float dt) {
  const bool slipping = std::abs(front.sideways) > kSkidSidewaysSlip || std::abs(rear.forward) > kSkidForwardSlip ||
                        std::abs(front.forward) > kSkidForwardSlip;
  // Sideways 0.4 with forward slips 0.2 and 0.6 gives 0.4 + 0.8 * 0.25 = 0.6.
  if (slipping && bodySpeed > kSkidMinSpeed)
    return std::abs(front.sideways) + (std::abs(front.forward) + std::abs(rear.forward)) * 0.25f;
  return current - dt;
}

bool IsCrashImpact(std::size_t contactCount, float relativeSpeed, std::size_t crashClipCount) {
  return contactCount > 0 && relativeSpeed > kCrashSpeed && crashClipCount > 0;
}

}  // namespace moto::bike
