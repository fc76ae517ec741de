#pragma once

// PhysicsWorld's inside: the simulation objects it owns, the records of its components, and the
// pair bookkeeping that turns contacts into enter callbacks. Not for use outside platform/physics.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics/collision_tree_cache.h"
#include "platform/physics/physics_internal.h"

namespace moto {
class World;
}

namespace moto::physics_detail {

/// One side of a simulation pair: a body (its compound) or a collider's own object.
struct Side {
  BodyRecord* body = nullptr;
  ColliderRecord* collider = nullptr;
  BodyRecord* owner() const { return body ? body : collider->body; }
  bool trigger() const { return collider && collider->trigger; }
};
Side SideOf(const btCollisionObject* o);
/// Which pairs the broadphase and the narrowphase consider (see physics_world.cpp).
bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b);
/// After the integration of a body that asks for continuous collision: moves it back along its
/// step (from `start`, its centre-of-mass frame before) so that no core of its shapes has entered
/// a static collider (continuous_collision.cpp). `down` is gravity's direction, a unit vector.
void KeepCoresOutOfStaticColliders(btCollisionWorld& world, BodyRecord& b, const btTransform& start, btScalar dt,
                                   const btVector3& down);

class MotoDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  std::vector<std::unique_ptr<BodyRecord>>* bodies = nullptr;
  /// Start-of-step frames of the bodies that ask for continuous collision, kept across the
  /// integration (reused, so a step allocates nothing).
  std::vector<std::pair<BodyRecord*, btTransform>> sweptBodies;

 protected:
  void integrateTransforms(btScalar timeStep) override;
};

class MotoDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

struct MotoFilter : public btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

/// Two sides that touch, by record ids (stable across runs, unlike addresses).
struct PairKey {
  std::uint64_t a = 0, b = 0;
  auto operator<=>(const PairKey&) const = default;
};

struct RawContact {
  Vector3 point;
  Vector3 normalOnB;  // from B toward A
  Collider* colliderA = nullptr;
  Collider* colliderB = nullptr;
  float separation = 0;
};

/// A collision that began in the step, kept by component pointers, which stay valid until the
/// end of the frame whatever the callbacks do.
struct CollisionEvent {
  Rigidbody* bodyA = nullptr;
  Rigidbody* bodyB = nullptr;
  GameObject* objectA = nullptr;  // the receiving object: the body's, or the static collider's
  GameObject* objectB = nullptr;
  Vector3 velocityA, velocityB;
  std::vector<RawContact> contacts;
  PairKey key;
};

struct TriggerEvent {
  Collider* trigger = nullptr;
  Collider* other = nullptr;
};

}  // namespace moto::physics_detail

namespace moto {

struct PhysicsWorld::Impl {
  Impl(PhysicsWorld& self, World& w);
  ~Impl();

  // sync.cpp
  void Reconcile();
  void Synchronize();
  void WriteBack();
  void DropColliderObjects(physics_detail::ColliderRecord& rec);
  void BuildBody(physics_detail::BodyRecord& b);
  bool BuildShape(physics_detail::ColliderRecord& rec);
  bool BuildMeshShape(physics_detail::ColliderRecord& rec, MeshCollider& mesh);
  void BuildOwnObject(physics_detail::ColliderRecord& rec);
  void ApplySettings(physics_detail::BodyRecord& b, bool force);
  void ApplyMassProps(physics_detail::BodyRecord& b);
  void ShiftCenterOfMass(physics_detail::BodyRecord& b, Vector3 newCom);
  void PlaceFollowers(physics_detail::BodyRecord& b);
  physics_detail::BodyRecord* BodyFor(GameObject& object) const;
  btTransform ColliderFrame(const physics_detail::ColliderRecord& rec) const;
  btTransform BodyFrame(const physics_detail::BodyRecord& b) const;

  // contacts.cpp
  void CollectContacts();
  void CollectOverlaps(const btPersistentManifold& m, const physics_detail::Side& sa, const physics_detail::Side& sb);
  void CollectTouch(const btPersistentManifold& m, const physics_detail::Side& sa, const physics_detail::Side& sb);
  physics_detail::CollisionEvent& EventFor(const physics_detail::PairKey& key, const physics_detail::Side& sa,
                                           const physics_detail::Side& sb, bool& flipped);
  void AddContacts(physics_detail::CollisionEvent& e, const btPersistentManifold& m, const physics_detail::Side& sa,
                   const physics_detail::Side& sb, bool flipped);
  void Deliver();

  PhysicsWorld& owner;
  World& world;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<physics_detail::MotoDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<physics_detail::MotoDynamicsWorld> dynamics;
  physics_detail::MotoFilter filter;

  // Registration order is creation order, which keeps every walk below deterministic.
  std::vector<std::unique_ptr<physics_detail::BodyRecord>> bodies;
  std::size_t memoryStockedFor = 0;  // bodies that Bullet's free lists were last stocked for
  std::vector<std::unique_ptr<physics_detail::ColliderRecord>> colliders;
  std::vector<WheelCollider*> wheels;
  physics_detail::CollisionTreeCache trees;
  std::uint64_t nextId = 1;
  bool structureDirty = false;

  // Pairs touching after the previous step and after this one (sorted), and this step's events.
  std::vector<physics_detail::PairKey> touching, touchingNow;
  std::vector<physics_detail::PairKey> overlapping, overlappingNow;
  std::vector<physics_detail::CollisionEvent> collisionEvents;
  std::size_t collisionCount = 0;
  std::vector<physics_detail::TriggerEvent> triggerEvents;
  Collision scratch;
};

}  // namespace moto
