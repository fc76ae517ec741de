#pragma once

// What the physics layer's own files share: the records that tie components to simulation objects,
// and conversions between engine and simulation math. Not for use outside platform/physics.

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/engine/math.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/collision_tree_cache.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto::physics_detail {

// The simulation uses the same component conventions as the engine (quaternion products, cross
// products), so conversions copy components unchanged.
inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

struct BodyRecord;

/// A wheel of a body, with the run-time record that the wheel solver writes for it.
struct WheelEntry {
  WheelCollider* wheel = nullptr;
  WheelState* state = nullptr;
};

/// What a simulation object's user index says it is.
enum ObjectKind : int { kBodyObject = 1, kColliderObject = 2 };

/// One Collider: a child shape of its body's compound, or its own simulation object (a static
/// collider, or any trigger, which follows its body when it has one).
struct ColliderRecord {
  Collider* collider = nullptr;
  std::uint64_t id = 0;
  BodyRecord* body = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // own object (static or trigger); null for a child
  btTransform localToBody = btTransform::getIdentity();  // shape frame in the body's mass frame
  // Triangle data must outlive the mesh shape that reads it.
  std::vector<float> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::unique_ptr<CollisionTree> meshTree;  // the mesh shape's tree, which the shape only borrows
  Vector3 lastPosition;  // object pose last pushed into the simulation (own objects)
  Quaternion lastRotation;
  bool trigger = false;  // isTrigger as built
  bool needsBuild = true;
  bool usable = false;  // has a shape (false for an empty mesh, a mesh on a body, ...)
  bool inWorld = false;
};

/// One Rigidbody and its simulation body, whose frame is the centre of mass with the object's
/// rotation (so the body's local axes are the object's, which the rotation constraints use).
struct BodyRecord {
  Rigidbody* rigidbody = nullptr;
  std::uint64_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // shape of a body with no solid collider
  std::vector<ColliderRecord*> children;       // compound children, by child index
  std::vector<ColliderRecord*> triggers;       // trigger objects that follow this body
  std::vector<WheelEntry> wheels;
  // Settings as last applied to the simulation.
  float mass = -1, drag = -1, angularDrag = -1, maxAngularVelocity = 7;
  bool useGravity = true, isKinematic = false, canSleep = true;
  Vector3 centerOfMass;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  // Object pose as last written to (or read from) the transform, to tell code's teleports apart.
  Vector3 lastPosition;
  Quaternion lastRotation;
  btVector3 preStepVelocity{0, 0, 0};
  bool needsShape = true;
  bool inWorld = false;
  bool hasSolid = false;
};

/// The object's world pose as a simulation transform.
btTransform PoseOf(const Transform& t);

/// Hands each triangle of the leaves that a walk of a mesh collider's tree reports on to
/// `triangles`, its corners scaled as the mesh shape scales them (mesh space) and in the order the
/// simulation's own mesh walks hand them on, so a query that walks the tree itself meets the
/// triangles exactly as the simulation's query would.
struct MeshLeafTriangles : btNodeOverlapCallback {
  MeshLeafTriangles(const ColliderRecord& rec, btTriangleCallback& triangles) : rec(rec), triangles(triangles) {}
  void processNode(int part, int triangle) override;
  const ColliderRecord& rec;
  btTriangleCallback& triangles;
};

/// m: no triangle of a mesh collider keeps an edge longer than this (long_triangles.cpp).
constexpr float kLongestTriangleEdge = 100.0f;
/// Cuts the triangles (three vertex indices each, into `vertices`, x y z each) until no edge is
/// longer than kLongestTriangleEdge, adding the vertices the cuts need.
void SplitLongTriangles(std::vector<float>& vertices, std::vector<int>& triangles);

}  // namespace moto::physics_detail

namespace moto {

/// The wheel model (wheel_solver.cpp): suspension rays, springs and tyres of one body's wheels,
/// turned into forces on the body for the coming step.
class WheelSolver {
 public:
  static void Solve(PhysicsWorld& physics, physics_detail::BodyRecord& body, float dt, const btVector3& gravity);
};

}  // namespace moto

namespace moto::physics_detail {

}  // namespace moto::physics_detail
