// Continuous collision for fast bodies against the static world.
//
// A discrete step moves a body by v * dt and only then looks for contacts. A bike landing at
// 20 m/s moves 0.4 m in a 0.02 s step, more than half the height of its body box. Bullet pushes a
// shape out of a triangle well only while it is in by a few centimetres: deeper, the contact
// against a large triangle is often not found at all, and where two triangles meet each pushes the
// shape sideways off itself, so the two cancel. Either way the body stays caught in the ground.
//
// So a body that asks for it keeps each of its solid shapes from going deeper than a few
// centimetres: after the integration, a core of each shape (the shape shrunk by kCoreInset on
// every side) is swept from the start of the step to its end against every solid static collider.
// When a core would enter something, the whole body moves only as far along its step as that core
// may go, its velocities kept, and the next step's contact stops it and pushes it out while the
// overlap is shallow. A core never touches anything while its shape merely rests on or slides
// over a surface, so this changes nothing but the steps that would have sunk in.
//
// Only a step that brings some point of the body down by half an inset or more is swept: what
// sinks a body is a fall or a landing, and a sweep of every step of a race cost a third of it. A
// body driven sideways into a wall is left to the discrete contacts, like any other body.

#include <algorithm>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btTransformUtil.h>

#include "platform/physics/physics_world_impl.h"

namespace moto::physics_detail {

namespace {

/// m: how far a shape may sink into a surface before its core touches it; at most half the
/// shape's thinnest half-width, so that thin shapes keep a core.
constexpr btScalar kCoreInset = 0.1f;

btScalar Inset(btScalar thinnestHalfWidth) { return std::min(kCoreInset, thinnestHalfWidth / 2); }

/// The shape shrunk by its inset on every side, built in one of the three given; null for shapes
/// it does not know (they are not swept).
const btConvexShape* CoreOf(const btCollisionShape& shape, btBoxShape& box, btCapsuleShape& capsule,
                            btSphereShape& sphere) {
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      const btScalar inset = Inset(std::min({h.x(), h.y(), h.z()}));
      box = btBoxShape(h - btVector3(inset, inset, inset));
      return &box;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
      sphere.setUnscaledRadius(r - Inset(r));
      return &sphere;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& c = static_cast<const btCapsuleShape&>(shape);
      const btScalar r = c.getRadius();
      switch (c.getUpAxis()) {
        case 0: capsule = btCapsuleShapeX(r - Inset(r), 2 * c.getHalfHeight()); break;
        case 2: capsule = btCapsuleShapeZ(r - Inset(r), 2 * c.getHalfHeight()); break;
        default: capsule = btCapsuleShape(r - Inset(r), 2 * c.getHalfHeight()); break;
      }
      return &capsule;
    }
    default:
      return nullptr;
  }
}

/// The nearest entry of a core into a solid static collider along its sweep. Hits on surfaces
/// the core moves away from or along are not entries (a core that starts on a surface may leave
/// it). Meshes are swept here, as the simulation's sweep test sweeps a shape through a triangle
/// mesh, but with the walk of the mesh's tree started below its root (collision_tree_rays.cpp):
/// the walk from the root of a course-wide tree was most of the cost of a sweep.
struct FirstEntry : btCollisionWorld::ClosestConvexResultCallback {
  FirstEntry(const btConvexShape& core, const btTransform& from, const btTransform& to)
      : ClosestConvexResultCallback(from.getOrigin(), to.getOrigin()), core(core), from(from), to(to) {}

  /// m the core may dip below the straight sweep between its ends: turning at a steady rate, a
  /// point of it strays from that line by at most its distance from the centre times 1 - cos(half
  /// the turn). Worked out for the first triangle near the sweep (most sweeps meet none).
  btScalar TurnSlack() {
    if (turnSlack < 0) {
      btVector3 centre;
      btScalar radius;
      core.getBoundingSphere(centre, radius);
      const btScalar turn = from.getRotation().angleShortestPath(to.getRotation());
      turnSlack = (centre.length() + radius) * (1 - btCos(turn / 2)) + btScalar(1e-3);
    }
    return turnSlack;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const Side s = SideOf(object);
    if (s.body || s.trigger() || s.collider->body) return false;
    if (!s.collider->meshTree) return true;
    const_cast<FirstEntry&>(*this).SweepMesh(*s.collider, *object);
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                           : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }

  void SweepMesh(const ColliderRecord& rec, const btCollisionObject& object) {
    const btTransform& frame = object.getWorldTransform();
    const btTransform toMesh = frame.inverse();
    struct Hits : btTriangleConvexcastCallback {
      Hits(FirstEntry& entry, const btCollisionObject& object)
          : btTriangleConvexcastCallback(&entry.core, entry.from, entry.to, object.getWorldTransform(),
                                         object.getCollisionShape()->getMargin()),
            entry(entry),
            object(object) {}
      // Most triangles near a sweep lie well below the core (the road under a riding bike): one
      // whose plane the core stays clear of, on one side, at both ends of the sweep cannot be met
      // in between, and skips the cast.
      void processTriangle(btVector3* corners, int part, int triangle) override {
        if (!ClearOfPlane(corners)) btTriangleConvexcastCallback::processTriangle(corners, part, triangle);
      }
      bool ClearOfPlane(const btVector3* corners) {
        const btVector3 a = m_triangleToWorld * corners[0];
        btVector3 n = m_triangleToWorld.getBasis() * (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        if (n.length2() < SIMD_EPSILON) return false;
        n.normalize();
        const btScalar clear = m_triangleCollisionMargin + entry.TurnSlack();
        int side[2];
        for (int end = 0; end < 2; ++end) {
          const btTransform& frame = end == 0 ? entry.from : entry.to;
          const btMatrix3x3 toLocal = frame.getBasis().transpose();
          const btScalar lowest = n.dot(frame * entry.core.localGetSupportingVertex(toLocal * -n) - a);
          const btScalar highest = n.dot(frame * entry.core.localGetSupportingVertex(toLocal * n) - a);
          if (lowest > clear)
            side[end] = 1;
          else if (highest < -clear)
            side[end] = -1;
          else
            return false;  // the core reaches the plane at this end
        }
        return side[0] == side[1];
      }
      btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int part,
                         int triangle) override {
        if (fraction > entry.m_closestHitFraction) return fraction;
        btCollisionWorld::LocalShapeInfo shape{part, triangle};
        btCollisionWorld::LocalConvexResult result(&object, &shape, normal, point, fraction);
        return entry.addSingleResult(result, true);
      }
      FirstEntry& entry;
      const btCollisionObject& object;
    } hits(*this, object);
    hits.m_hitFraction = m_closestHitFraction;
    hits.m_allowedPenetration = 0;
    // The core's bounds as it lies at the end of the sweep, turned into the mesh's frame.
    btVector3 boxMin, boxMax;
    core.getAabb(btTransform(toMesh.getBasis() * to.getBasis()), boxMin, boxMax);
    MeshLeafTriangles leaves(rec, hits);
    rec.meshTree->ReportBoxCastOverlaps(leaves, toMesh * from.getOrigin(), toMesh * to.getOrigin(), boxMin, boxMax);
  }

  const btConvexShape& core;
  const btTransform from, to;
  btScalar turnSlack = -1;  // not yet worked out
};

/// Whether some point of the body may have come down, along `down` (gravity's direction), by
/// half an inset or more in the step: its centre's fall plus what the turn may add at its far
/// end (a nose-down pitch). Riding along a road at speed, the body comes down by millimetres.
bool ComesDownFar(const BodyRecord& b, const btTransform& start, const btTransform& end, const btVector3& down) {
  btVector3 centre;
  btScalar radius;
  b.compound->getBoundingSphere(centre, radius);
  const btScalar turn = start.getRotation().angleShortestPath(end.getRotation());
  return (end.getOrigin() - start.getOrigin()).dot(down) + turn * (centre.length() + radius) >= kCoreInset / 2;
}

}  // namespace

void KeepCoresOutOfStaticColliders(btCollisionWorld& world, BodyRecord& b, const btTransform& start, btScalar dt,
                                   const btVector3& down) {
  btRigidBody& body = *b.body;
  const btTransform end = body.getCenterOfMassTransform();
  if (!ComesDownFar(b, start, end, down)) return;
  btScalar fraction = 1;
  btBoxShape box(btVector3(1, 1, 1));
  btCapsuleShape capsule(1, 1);
  btSphereShape sphere(1);
  for (std::size_t i = 0; i < b.children.size(); ++i) {
    const int child = static_cast<int>(i);
    const btConvexShape* core = CoreOf(*b.compound->getChildShape(child), box, capsule, sphere);
    if (!core) continue;
    const btTransform& local = b.compound->getChildTransform(child);
    const btTransform from = start * local, to = end * local;
    FirstEntry entry(*core, from, to);
    world.convexSweepTest(core, from, to, entry);
    if (entry.hasHit()) fraction = std::min(fraction, entry.m_closestHitFraction);
  }
  if (fraction >= 1) return;
  btTransform clamped;
  btTransformUtil::integrateTransform(start, body.getLinearVelocity(), body.getAngularVelocity(), dt * fraction,
                                      clamped);
  body.proceedToTransform(clamped);
}

}  // namespace moto::physics_detail
