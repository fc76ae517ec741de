#pragma once

#include "platform/engine/math.h"

namespace moto {

class Collider;

/// The ground contact of a wheel in the latest physics step.
struct WheelHit {
  /// World contact point.
  Vector3 point;
  /// Ground normal at the contact.
  Vector3 normal;
  /// Rolling direction along the ground (steer included) and its right-hand neighbour.
  Vector3 forwardDir;
  Vector3 sidewaysDir;
  /// Suspension force pressing the wheel to the ground, N.
  float force = 0;
  /// (ground speed - tyre surface speed) / rolling speed: positive when braking, negative when
  /// the wheel spins faster than the ground runs (driving).
  float forwardSlip = 0;
  /// Sideways sliding speed / rolling speed: positive when the contact slides to the right.
  float sidewaysSlip = 0;
  /// What the wheel stands on.
  Collider* collider = nullptr;
};

/// What the wheel solver works out for a wheel in each physics step and carries to the next,
/// kept apart from the wheel's settings and inputs (its WheelCollider's public fields), which
/// only scenes and game code write. Only the physics world writes this record.
struct WheelState {
  /// Wheel spin, rad/s; positive rolling forward.
  float spin = 0;
  /// Accumulated spin angle for the visible pose, rad, within one turn.
  float spinAngle = 0;
  /// Suspension extension, m (0 compressed .. suspensionDistance).
  float extension = 0;
  /// Share of the body's mass that the wheel carries at rest, kg.
  float sprungMass = 0;
  /// Slips of the latest step, which set how much the tyre gives in the next (0 in the air).
  float lastForwardSlip = 0;
  float lastSidewaysSlip = 0;
  bool grounded = false;
  /// Has been through a physics step (until then the visible wheel hangs fully extended).
  bool stepped = false;
  /// Valid while grounded.
  WheelHit hit;
};

}  // namespace moto
