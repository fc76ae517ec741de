#include "platform/physics/collider.h"

#include "platform/engine/fields.h"
#include "platform/engine/game_object.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace moto {

Collider::~Collider() {
  // With no record there is nothing to remove, so the lookup is skipped.
  if (record_)
    if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

void Collider::Fields(FieldVisitor& v) {
  v("isTrigger", isTrigger);
  v("center", center);
  v("friction", friction);
  v("bounciness", bounciness);
  // A negative scale mirrors the shape, which takes its sizes' magnitudes; a zero one would
  // flatten it to nothing, leaving a shape of a few millimetres that nothing meets.
  v.Check("scale", [this] {
    const Vector3 s = transform().lossyScale();
    return s.x != 0 && s.y != 0 && s.z != 0 ? std::string()
                                             : std::string("a scale of 0 flattens the ") + std::string(TypeName()) +
                                                   " on this object to nothing";
  });
}

Rigidbody* Collider::attachedRigidbody() const {
  // The record's body counts only once the shape is built; a built collider without a body is
  // static and gives null.
  if (record_ && !record_->needsBuild) return record_->body ? record_->body->rigidbody : nullptr;
  // Not built yet: the body it will join.
  return gameObject().GetComponentInParent<Rigidbody>();
}

void Collider::Refresh() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Refresh(*this);
}

void Collider::OnEnable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Add(*this);
}

void Collider::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

void BoxCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("size", size);
  // A side of 0 is a plane (a thin trigger across the road); a negative one is a typing slip.
  v.Check("size", [this] {
    std::string problem;
    for (float side : {size.x, size.y, size.z})
      if (problem.empty()) problem = BelowZero(side);
    return problem.empty() ? problem : "a side of " + problem;
  });
}

void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius);
  v.Check("radius", [this] { return NotAboveZero(radius); });
}

void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius);
  v.Check("radius", [this] { return NotAboveZero(radius); });
  // A height below twice the radius leaves a sphere, 0 included.
  v("height", height);
  v.Check("height", [this] { return BelowZero(height); });
  v("direction", direction, {0, 2});
}

void MeshCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("vertices", vertices);
  v("triangles", triangles);
}

}  // namespace moto
