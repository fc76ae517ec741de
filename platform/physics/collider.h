#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/physics/collision.h"

namespace moto {

class Rigidbody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderRecord;
}

/// A collision shape on a game object. On an object with a Rigidbody, or on a child of one, it is
/// part of that body (a compound shape); with no body above it, it is static. Shape fields are read
/// when the collider enters the physics world (when it is enabled, and at the first step after a
/// scene load); after changing them at run time, call Refresh().
///
/// The object's layer (moto::Layers) and tag are read live, so ray casts and triggers see a layer
/// or tag that code changes at any time.
class Collider : public Component {
 public:
  ~Collider() override;

  /// A trigger reports overlaps (OnTriggerEnter) and never pushes anything.
  bool isTrigger = false;
  /// Offset of the shape from the object's origin, in the object's local space (scaled with it).
  Vector3 center;
  /// Coulomb friction coefficient against other colliders (a body uses its first collider's).
  float friction = 0.6f;
  /// Restitution 0..1 (0: no bounce).
  float bounciness = 0.0f;

  /// The rigid body this collider moves with; null for a static collider or before the first step.
  Rigidbody* attachedRigidbody() const;
  /// Rebuilds the shape from the current fields at the next physics step.
  void Refresh();

  void OnEnable() override;
  void OnDisable() override;

 protected:
  void Fields(FieldVisitor& v) override;

 private:
  friend class PhysicsWorld;
  physics_detail::ColliderRecord* record_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  MOTO_COMPONENT(BoxCollider)
  void Fields(FieldVisitor& v) override;
  /// Full edge lengths in the object's local space, metres before scaling.
  Vector3 size = Vector3::one();
};

class SphereCollider : public Collider {
 public:
  MOTO_COMPONENT(SphereCollider)
  void Fields(FieldVisitor& v) override;
  /// Metres before scaling (scaled by the largest axis of the object's scale).
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  MOTO_COMPONENT(CapsuleCollider)
  void Fields(FieldVisitor& v) override;
  float radius = 0.5f;
  /// Total length including both caps, metres.
  float height = 2.0f;
  /// Axis of the capsule in local space: 0 = x, 1 = y, 2 = z.
  int direction = 1;
};

/// A static triangle mesh (ground, ramps, walls). On a rigid body it is ignored with an error:
/// moving concave shapes are not supported.
class MeshCollider : public Collider {
 public:
  MOTO_COMPONENT(MeshCollider)
  void Fields(FieldVisitor& v) override;
  /// Vertex positions in the object's local space.
  std::vector<Vector3> vertices;
  /// Three vertex indices per triangle.
  std::vector<int> triangles;
};

}  // namespace moto
