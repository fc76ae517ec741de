#pragma once

// The rules behind the bike's skid and crash sounds.

#include <cstddef>

namespace moto::bike {

struct WheelSlip {
  float forward = 0;   ///< forward slip of the latest ground contact; 0 in the air
  float sideways = 0;  ///< sideways slip of the latest ground contact; 0 in the air
};

/// Front sideways slip beyond this starts the skid sound.
inline constexpr float kSkidSidewaysSlip = 0.25f;
/// Forward slip of either wheel beyond this starts the skid sound.
inline constexpr float kSkidForwardSlip = 0.5f;
/// Below this body speed (m/s) a slipping wheel does not squeal.
inline constexpr float kSkidMinSpeed = 1.0f;

/// The skid source's next volume. It may leave 0..1; the source limits it.
float SkidVolume(float current, WheelSlip front, WheelSlip rear, float bodySpeed, float dt);

/// Impacts at this relative speed (m/s) or below make no sound.
inline constexpr float kCrashSpeed = 10.0f;
/// Whether a beginning collision is hard enough, and has what it needs, for a crash sound.
bool IsCrashImpact(std::size_t contactCount, float relativeSpeed, std::size_t crashClipCount);

}  // namespace moto::bike
