/*
 * Keeps a tree of positions, rotations and scales and turns local values into world ones on
 * demand. World queries go through WorldPose, which brings the parents up to date first and reuses
 * its cached pose while nothing it was built from has changed. The setters write local values and
 * leave the cache alone, since the next query notices the difference by comparing. SetParent keeps
 * both directions of the link in step and drops the cache.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/game_object.h"

namespace moto {

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Among children sharing a name the first wins, and a path that fails below it does not go back to
// try the others. An empty path gives this transform itself.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_)
      if (c->gameObject().name == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // The world pose must be read before the links change; afterwards it would be derived from the
  // new parent.
  const Vector3 pos = position();
  const Quaternion rot = rotation();
  const Vector3 scale = lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  // Each transform counts its own derivations, so the new parent's count could equal the
  // remembered one and let a stale pose pass as current.
  derived_ = false;
  if (parent_) parent_->children_.push_back(this);
  gameObject_->RefreshActive();
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    const Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    localScale = {ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                  ps.z != 0 ? scale.z / ps.z : scale.z};
  }
}

namespace {

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

const Transform::Pose& Transform::WorldPose() const {
  // Must run before the comparison below: it may raise the parent's derivation_, which is how this
  // child learns that an ancestor moved.
  const Pose* parentPose = parent_ ? &parent_->WorldPose() : nullptr;
  if (derived_ && (!parent_ || parentDerivation_ == parent_->derivation_) &&
      SameBits(&derivedFrom_.position, &localPosition, sizeof localPosition) &&
      SameBits(&derivedFrom_.rotation, &localRotation, sizeof localRotation) &&
      SameBits(&derivedFrom_.scale, &localScale, sizeof localScale))
    return world_;
  derivedFrom_ = {localPosition, localRotation, localScale};
  if (parentPose) {
    world_.position = parentPose->position + parentPose->rotation * math::Scale(parentPose->scale, localPosition);
    world_.rotation = parentPose->rotation * localRotation;
    world_.scale = math::Scale(parentPose->scale, localScale);
    parentDerivation_ = parent_->derivation_;
  } else {
    world_ = derivedFrom_;
  }
  derived_ = true;
  ++derivation_;
  return world_;
}

void Transform::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(Quaternion world) {
  localRotation = parent_ ? Quaternion::Inverse(parent_->rotation()) * world : world;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return position() + rotation() * math::Scale(lossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  const Vector3 s = lossyScale();
  const Vector3 v = Quaternion::Inverse(rotation()) * (world - position());
  // An axis with zero scale cannot be undone, so it gives 0.
  return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  const Vector3 dir = worldTarget - position();
  if (dir.sqrMagnitude() == 0) return;
  SetRotation(Quaternion::LookRotation(dir, worldUp));
}

}  // namespace moto
