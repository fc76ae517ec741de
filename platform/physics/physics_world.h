#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/world_module.h"

namespace moto {

class World;
class GameObject;
class Transform;
class Collider;
class Rigidbody;
class WheelCollider;

/// Every layer but "Ignore Raycast".
constexpr unsigned kDefaultRaycastLayers = Layers::AllBut(Layers::kIgnoreRaycast);
constexpr unsigned kAllLayers = ~0u;

/// The first thing a ray met.
struct RaycastHit {
  /// World point where the ray met the surface.
  Vector3 point;
  /// Surface normal there, facing the ray's origin side.
  Vector3 normal;
  /// From the ray's origin to the point, m.
  float distance = 0;
  Collider* collider = nullptr;

  /// The collider's body (null for a static collider).
  Rigidbody* rigidbody() const;
  /// The collider's object (its name, tag and layer).
  GameObject& gameObject() const;
  Transform& transform() const;
};

/// One phone's physics: a discrete rigid-body world (gravity 9.81 m/s² down) that the World steps
/// once per fixed step. Each step runs, in order:
///  1. synchronise: newly enabled colliders and bodies enter, changed settings apply, and the
///     transforms of moved, kinematic and static objects push into the simulation;
///  2. wheels: every wheel collider casts its suspension ray and puts its suspension and tyre
///     forces on its body, so they act in this step together with gravity;
///  3. one simulation step of exactly the fixed step (no sub-steps), so the same inputs give the
///     same result bit for bit;
///  4. dynamic bodies write their poses back to their transforms; trigger and collision pairs that
///     began touching are recorded;
///  5. (FixedStepCallbacks) OnTriggerEnter and OnCollisionEnter go to the components involved.
class PhysicsWorld : public WorldModule {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The physics in the World's slot; null when the phone was assembled without it.
  static PhysicsWorld* Find(World& world);
  /// The physics in the World's slot; throws std::logic_error when there is none (world_module.h).
  static PhysicsWorld& Of(World& world);

  /// m/s².
  Vector3 gravity() const;
  void SetGravity(Vector3 g);

  /// The nearest collider along the ray within maxDistance (m) on the layers of the mask. Triggers
  /// are hit unless hitTriggers is false. `direction` need not be unit length; a zero one hits
  /// nothing.
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction,
                                    float maxDistance = std::numeric_limits<float>::infinity(),
                                    unsigned layerMask = kDefaultRaycastLayers, bool hitTriggers = true);
  /// The same, skipping every collider of one body (a wheel's own body).
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction, float maxDistance, unsigned layerMask,
                                    bool hitTriggers, const Rigidbody* ignoreBody);

  /// Components call these as they are enabled and disabled; the work happens at the next step.
  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Rigidbody& b);
  void Remove(Rigidbody& b);
  void Add(WheelCollider& w);
  void Remove(WheelCollider& w);
  /// Rebuilds a collider's shape from its fields at the next step.
  void Refresh(Collider& c);

  /// Where the collision trees of mesh colliders are kept between runs: a mesh whose tree was
  /// kept there by an earlier load reads it back instead of building it (the same tree, bit for
  /// bit); empty (the default) builds every tree. Takes effect for meshes built from now on.
  void SetCollisionTreeFolder(std::filesystem::path folder);

  /// Counts for tests and benchmarks.
  std::size_t bodyCount() const;
  std::size_t colliderCount() const;
  /// Mesh collider trees read from the tree folder, and built, so far.
  int collisionTreesLoaded() const;
  int collisionTreesBuilt() const;

  // WorldModule
  void FixedStep(float dt) override;
  void FixedStepCallbacks() override;
  void ObjectDestroyed(GameObject& object) override;
  void SceneLoaded() override;

  struct Impl;

 private:
  friend class Rigidbody;
  friend class Collider;
  friend class WheelCollider;
  std::unique_ptr<Impl> impl_;
};

/// Fills the World's physics slot with a new PhysicsWorld and returns it. Components already in
/// the World join at the next step.
PhysicsWorld& InstallPhysics(World& world);

}  // namespace moto
