/*
 * Ties a collider's life to its world's physics: enabling adds it, and disabling or destroying
 * removes it. Each path looks the physics world up again and does nothing when there is none.
 */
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
  // The base call passes on the shared fields; without it they would be missing from the visit.
  Collider::Fields(v);
  v("size", size);
}

void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius);
}

void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius);
  v("height", height);
  v("direction", direction);
}

void MeshCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("vertices", vertices);
  v("triangles", triangles);
}

}  // namespace moto
