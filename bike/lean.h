#pragma once

// How far the visible chassis leans, from the rigid body's turn rates.

namespace moto::bike {

/// Pitch lean is limited to this many degrees either way.
inline constexpr float kMaxVerticalLean = 10.0f;
/// Roll lean is limited to this many degrees either way.
inline constexpr float kMaxHorizontalLean = 50.0f;

/// Next pitch lean (degrees) from the local pitch rate `localAngularX` (rad/s).
float VerticalLean(float previous, float localAngularX, float gain, float dt);
/// Next roll lean (degrees) from the local yaw rate `localAngularY` (rad/s). Riding forwards
/// (`localVelocityZ` > 0) the rider leans against the yaw sign, into the turn.
float HorizontalLean(float previous, float localAngularY, float localVelocityZ, float gain, float dt);

}  // namespace moto::bike
