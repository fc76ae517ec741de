#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/math.h"

namespace moto {

class Collider;
class Rigidbody;
class GameObject;

/// One point where two colliders touch, seen from the side that receives the callback.
struct ContactPoint {
  /// World position, midway between the two surfaces.
  Vector3 point;
  /// Unit normal pointing from the other collider toward ours (the direction we are pushed).
  Vector3 normal;
  /// Our collider at this point (one of our body's colliders).
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
  /// Distance between the surfaces, metres; negative when they overlap.
  float separation = 0;
};

/// What OnCollisionEnter receives: the other side, and every contact point of the pair in the step
/// where the touch began. Valid only during the callback.
struct Collision {
  /// The other side's collider (at the first contact).
  Collider* collider = nullptr;
  /// The other side's rigid body; null for a static collider.
  Rigidbody* rigidbody = nullptr;
  /// The other side's object: its body's object, or the collider's own object when static.
  GameObject* gameObject = nullptr;
  /// Velocity of the other side relative to ours just before the step, m/s.
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;

  std::size_t contactCount() const { return contacts.size(); }
  const ContactPoint& GetContact(std::size_t i) const { return contacts.at(i); }
};

}  // namespace moto
