#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace moto {

class GameObject;

/// Position, rotation and scale of a game object relative to its parent. World values are derived
/// from the parent chain; each transform keeps the last ones it derived, with the local values and
/// the parent's derivation they came from, so a query walks the chain comparing and does the
/// maths again only where something changed. A moved parent still never leaves a stale child.
class Transform : public Tracked {
 public:
  explicit Transform(GameObject& owner) : gameObject_(&owner) {}

  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::one();

  GameObject& gameObject() const { return *gameObject_; }
  Transform* parent() const { return parent_; }
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_.at(static_cast<std::size_t>(index)); }
  Transform& root();
  /// Child by name, or by a path of names separated by '/'; null when absent.
  Transform* Find(std::string_view path) const;
  /// Re-parents; with worldPositionStays the world pose is kept, else the local pose is.
  void SetParent(Transform* parent, bool worldPositionStays = true);

  Vector3 position() const { return WorldPose().position; }
  void SetPosition(Vector3 world);
  Quaternion rotation() const { return WorldPose().rotation; }
  void SetRotation(Quaternion world);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { localRotation = Quaternion::Euler(e); }
  /// Product of the scales up the chain (exact without rotated non-uniform parents).
  Vector3 lossyScale() const { return WorldPose().scale; }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }
  /// Rotates by Euler angles in degrees about the object's own axes.
  void Rotate(Vector3 eulerDegrees) { localRotation = localRotation * Quaternion::Euler(eulerDegrees); }
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

 private:
  friend class GameObject;
  friend class World;

  struct Pose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
  };
  /// The world pose, derived again only when the local values or the parent's pose changed.
  const Pose& WorldPose() const;

  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;

  // The derivation cache: the world pose, the local values it was derived from (compared bit for
  // bit, so a result is reused only where the maths would give the same bits), the parent's
  // derivation count at the time, and this transform's own count.
  mutable Pose world_;
  mutable Pose derivedFrom_;
  mutable std::uint64_t parentDerivation_ = 0;
  mutable std::uint64_t derivation_ = 0;
  mutable bool derived_ = false;
};

}  // namespace moto
