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

#include <algorithm>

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
/// it).
struct FirstEntry : btCollisionWorld::ClosestConvexResultCallback {
  FirstEntry(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Side s = SideOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return !s.body && !s.trigger() && !s.collider->body;
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                           : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

}  // namespace

void KeepCoresOutOfStaticColliders(btCollisionWorld& world, BodyRecord& b, const btTransform& start, btScalar dt) {
  btRigidBody& body = *b.body;
  const btTransform end = body.getCenterOfMassTransform();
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
    FirstEntry entry(from.getOrigin(), to.getOrigin());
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
