#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/component.h"
#include "platform/engine/fields.h"
#include "platform/engine/math.h"

namespace moto {

class PhysicsWorld;
namespace physics_detail {
struct BodyRecord;
}

/// Axes a rigid body may not move along (world axes) or turn about (the body's own local axes).
/// Flags combine with |. Scenes write a list of names: ["FreezeRotationX", "FreezeRotationZ"].
enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool Has(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) == static_cast<std::uint32_t>(flag);
}

/// How AddForce and AddTorque take their value.
enum class ForceMode {
  Force,           ///< N (or N m), acting over the next step, scaled by the mass (or inertia)
  Acceleration,    ///< m/s² (or rad/s²) over the next step, whatever the mass
  Impulse,         ///< N s (or N m s), at once
  VelocityChange,  ///< m/s (or rad/s), at once, whatever the mass
};

/// A dynamic (or kinematic) body moved by the physics world. Its colliders are those on its object
/// and on children without a body of their own. Before each step the engine-side pose of a moved,
/// kinematic or newly enabled body is pushed into the simulation; after the step a dynamic body
/// writes its pose back to its transform. Setting the transform's position or rotation from code
/// therefore teleports the body (velocities are kept; zero them with SetVelocity if wanted).
///
/// The settings below are plain fields: the physics world applies any change before the next step.
class Rigidbody : public Component {
 public:
  MOTO_COMPONENT(Rigidbody)
  ~Rigidbody() override;
  void Fields(FieldVisitor& v) override;

  /// kg, above 0.
  float mass = 1.0f;
  /// Linear damping, 1/s: without other forces the speed decays as exp(-drag t).
  float drag = 0.0f;
  /// Angular damping, 1/s, as drag.
  float angularDrag = 0.05f;
  bool useGravity = true;
  /// A kinematic body follows its transform and pushes dynamic bodies; forces do not move it.
  /// Becoming kinematic zeroes its velocities.
  bool isKinematic = false;
  /// Offset of the centre of mass from the object's origin along its local axes, metres (not
  /// scaled by the object's scale). Defaults to the origin.
  Vector3 centerOfMass;
  /// Upper limit of the angular speed, rad/s.
  float maxAngularVelocity = 7.0f;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  /// When false the body never falls asleep (vehicles: a sleeping body ignores wheel forces).
  bool canSleep = true;
  /// When true a step never carries the middle of one of the body's shapes into a static
  /// collider, however fast it moves (continuous_collision.cpp); for bodies that can move more
  /// than half their thickness in a step.
  bool continuousCollision = false;

  // --- State (read from and written to the simulation) ------------------------------------------
  /// m/s, world.
  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  /// rad/s, world (about the axis by the left-hand rule of these axes, as Quaternion::AngleAxis).
  Vector3 angularVelocity() const;
  void SetAngularVelocity(Vector3 w);
  /// The same in the body's local frame.
  Vector3 localVelocity() const;
  Vector3 localAngularVelocity() const;
  /// Velocity of the body's material at a world point, m/s.
  Vector3 GetPointVelocity(Vector3 worldPoint) const;
  /// World centre of mass.
  Vector3 worldCenterOfMass() const;

  /// The body's pose (its object's world pose).
  Vector3 position() const;
  Quaternion rotation() const;
  /// Teleports the body and its object; velocities are kept.
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);

  /// Forces act on a body that has been through a step; before that they are dropped (set a start
  /// velocity with SetVelocity, which is kept until the body is built).
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  /// Torque given in the body's local frame.
  void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  physics_detail::BodyRecord* record_ = nullptr;
  // Velocities set before the body exists in the simulation (applied when it is built).
  Vector3 pendingVelocity_;
  Vector3 pendingAngularVelocity_;
};

template <>
struct FieldCodec<RigidbodyConstraints> {
  static const char* Kind() { return "constraints"; }
  /// A list of flag names, or the number of the combined flags.
  static void Load(RigidbodyConstraints& f, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Dump(const RigidbodyConstraints& f);
};

}  // namespace moto
