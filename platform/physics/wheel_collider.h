#pragma once

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"
#include "platform/physics/wheel_state.h"

namespace moto {

class Collider;
class Rigidbody;
class PhysicsWorld;

/// The suspension spring of a wheel.
struct JointSpring {
  /// Stiffness, N/m, against moving away from the rest position.
  float spring = 35000.0f;
  /// N s/m, against the suspension's speed of travel.
  float damper = 4500.0f;
  /// Rest position along the travel, 0..1: 1 = fully extended, 0 = fully compressed. The body rests
  /// there whatever the stiffness (the spring carries the wheel's share of the body's weight).
  float targetPosition = 0.5f;
  bool operator==(const JointSpring&) const = default;
};

/// Grip of a tyre against its slip: a curve of two straight segments, from (0, 0) up to
/// (extremumSlip, extremumValue), then to (asymptoteSlip, asymptoteValue), flat after that. The
/// value times the wheel's load times stiffness is the most force the tyre gives in that direction.
/// Forward slip is a ratio, sideways slip the tangent of the slip angle (both without unit).
struct WheelFrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  /// Multiplies the whole curve (grip of the surface, 1 = as given).
  float stiffness = 1.0f;
  /// Force per unit of load at a slip (its absolute value), stiffness included.
  float Evaluate(float slip) const;
  bool operator==(const WheelFrictionCurve&) const = default;
};

/// A wheel of a rigid body (the nearest Rigidbody in its object's parents), modelled by the physics
/// world rather than by the collision engine: a ray along the suspension finds the ground, a spring
/// and damper carry the load, and a slip-based tyre turns motor and brake torque into forces on the
/// body at the contact point. Its own object's axes set the wheel's: up is the suspension's
/// direction, forward the rolling direction at zero steer.
///
/// `center` is the wheel centre with the suspension fully compressed; the wheel hangs down from
/// there by up to suspensionDistance. The ray ignores its own body's colliders and all triggers.
class WheelCollider : public Component {
 public:
  MOTO_COMPONENT(WheelCollider)
  ~WheelCollider() override;
  void Fields(FieldVisitor& v) override;

  /// In the object's local space.
  Vector3 center;
  /// m.
  float radius = 0.5f;
  /// Suspension travel, m.
  float suspensionDistance = 0.3f;
  JointSpring suspensionSpring;
  /// Mass of the wheel, kg; its spin inertia is mass * radius² / 2.
  float mass = 20.0f;
  /// Torque that slows a free-spinning wheel, N m per rad/s of spin.
  float wheelDampingRate = 0.25f;
  /// Height of the point where the forces act above the contact point, m (0 = at the contact;
  /// higher points pitch the body less under braking and acceleration).
  float forceAppPointDistance = 0.0f;
  WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  /// Drive torque on the axle, N m (negative drives backwards).
  float motorTorque = 0.0f;
  /// Brake torque, N m, at least 0; it slows the spin toward 0 and never reverses it.
  float brakeTorque = 0.0f;
  /// Degrees about the wheel's up axis; positive turns the rolling direction to the right.
  float steerAngle = 0.0f;

  /// Wheel spin, revolutions per minute; positive rolling forward.
  float rpm() const { return state_.spin * 9.5492965855f; }
  /// Spin in rad/s.
  float angularVelocity() const { return state_.spin; }
  bool isGrounded() const { return state_.grounded; }
  /// The ground hit of the latest step; false (and `hit` untouched) when the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  /// Where the visible wheel goes: its centre on the suspension and its rotation (steer and spin).
  void GetWorldPose(Vector3& position, Quaternion& rotation) const;
  /// The body this wheel pushes; null when there is none above it or before the first step.
  Rigidbody* attachedRigidbody() const;
  /// Extension of the suspension in the latest step, m (0 compressed .. suspensionDistance).
  float suspensionExtension() const { return state_.extension; }
  /// Share of the body's mass that this wheel carries at rest, kg.
  float sprungMass() const { return state_.sprungMass; }
  /// What the latest physics step worked out for this wheel.
  const WheelState& state() const { return state_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  // The physics world registers the wheel, ties it to its body and hands its state to the
  // solver; nothing else writes either.
  friend class PhysicsWorld;
  Ref<Rigidbody> body_;
  bool registered_ = false;
  WheelState state_;
};

template <>
struct FieldCodec<JointSpring> {
  static const char* Kind() { return "spring"; }
  /// {"spring": N/m, "damper": N s/m, "targetPosition": 0..1}; missing keys keep their values.
  static void Load(JointSpring& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const JointSpring& f);
};

template <>
struct FieldCodec<WheelFrictionCurve> {
  static const char* Kind() { return "friction curve"; }
  /// {"extremumSlip", "extremumValue", "asymptoteSlip", "asymptoteValue", "stiffness"}; missing
  /// keys keep their values.
  static void Load(WheelFrictionCurve& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const WheelFrictionCurve& f);
};

}  // namespace moto
