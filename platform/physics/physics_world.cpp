#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/world.h"
#include "platform/physics/bullet_memory.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world_impl.h"

namespace moto {

using namespace physics_detail;

namespace physics_detail {

btTransform PoseOf(const Transform& t) { return btTransform(ToBt(t.rotation()), ToBt(t.position())); }

void MeshLeafTriangles::processNode(int part, int triangle) {
  const btVector3& scaling = rec.meshInterface->getScaling();
  btVector3 corners[3];
  for (int j = 2; j >= 0; --j) {
    const float* v = &rec.meshVertices[3 * std::size_t(rec.meshIndices[3 * std::size_t(triangle) + std::size_t(j)])];
    corners[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
  }
  triangles.processTriangle(corners, part, triangle);
}

Side SideOf(const btCollisionObject* o) {
  if (o->getUserIndex() == kBodyObject) return {static_cast<BodyRecord*>(o->getUserPointer()), nullptr};
  return {nullptr, static_cast<ColliderRecord*>(o->getUserPointer())};
}

bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) {
  const Side sa = SideOf(a), sb = SideOf(b);
  BodyRecord* ba = sa.owner();
  BodyRecord* bb = sb.owner();
  if (ba && ba == bb) return false;  // a body never touches itself
  if (sa.body && !sa.body->hasSolid) return false;
  if (sb.body && !sb.body->hasSolid) return false;
  if (sa.trigger() || sb.trigger()) return ba || bb;  // a trigger needs something that moves
  // Solid pairs need a dynamic body; static and kinematic things do not push each other.
  return (sa.body && !sa.body->isKinematic) || (sb.body && !sb.body->isKinematic);
}

}  // namespace physics_detail

// --- Simulation world ---------------------------------------------------------------------------

void MotoDynamicsWorld::integrateTransforms(btScalar timeStep) {
  // Between the solver and the integration: the angular limits apply to the velocity that moves
  // the body in this step, so a frozen axis never turns and no body spins faster than its limit.
  for (auto& rec : *bodies) {
    BodyRecord& b = *rec;
    if (!b.inWorld || b.isKinematic || !b.body->isActive()) continue;
    btVector3 w = b.body->getAngularVelocity();
    const btMatrix3x3& basis = b.body->getCenterOfMassTransform().getBasis();
    const RigidbodyConstraints flags[3] = {RigidbodyConstraints::FreezeRotationX, RigidbodyConstraints::FreezeRotationY,
                                           RigidbodyConstraints::FreezeRotationZ};
    for (int i = 0; i < 3; ++i) {
      if (!Has(b.constraints, flags[i])) continue;
      const btVector3 axis = basis.getColumn(i);
      w -= axis * w.dot(axis);
    }
    const btScalar len = w.length();
    if (b.maxAngularVelocity >= 0 && len > b.maxAngularVelocity) w *= b.maxAngularVelocity / len;
    b.body->setAngularVelocity(w);
    if (b.rigidbody->continuousCollision && b.hasSolid) sweptBodies.emplace_back(&b, b.body->getCenterOfMassTransform());
  }
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  const btVector3 down = getGravity().length2() > 0 ? getGravity().normalized() : btVector3(0, -1, 0);
  for (auto& [b, start] : sweptBodies) KeepCoresOutOfStaticColliders(*this, *b, start, timeStep, down);
  sweptBodies.clear();
}

bool MotoDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->isActive() || b->isActive()) && PairAllowed(a, b);
}

bool MotoFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  return PairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                     static_cast<const btCollisionObject*>(p1->m_clientObject));
}

PhysicsWorld::Impl::Impl(PhysicsWorld& self, World& w) : owner(self), world(w) {
  RecycleBulletMemory();  // before Bullet allocates anything of ours
  config = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<MotoDispatcher>(config.get());
  broadphase = std::make_unique<btDbvtBroadphase>();
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  dynamics = std::make_unique<MotoDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  dynamics->bodies = &bodies;
  dynamics->sweptBodies.reserve(16);
  dynamics->setGravity(btVector3(0, -9.81f, 0));
  // Every body is synchronised by hand before and after the step; no motion states, and one
  // step of exactly the fixed length.
  dynamics->setSynchronizeAllMotionStates(false);
  // Static colliders keep their bounds until code moves them (Synchronize updates them then), so
  // the step refreshes the bounds of moving bodies only.
  dynamics->setForceUpdateAllAabbs(false);
  touching.reserve(64);
  touchingNow.reserve(64);
  overlapping.reserve(64);
  overlappingNow.reserve(64);
  // Slots for the pairs that meet in one step, each with room for its contacts, so that a step
  // with more meetings than any before takes a slot made here.
  collisionEvents.resize(16);
  for (auto& e : collisionEvents) e.contacts.reserve(8);
  triggerEvents.reserve(16);
  scratch.contacts.reserve(16);
}

PhysicsWorld::Impl::~Impl() {
  for (auto& c : colliders) {
    if (c->inWorld) dynamics->removeCollisionObject(c->object.get());
    c->collider->record_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) dynamics->removeRigidBody(b->body.get());
    b->rigidbody->record_ = nullptr;
  }
  for (WheelCollider* w : wheels) {
    w->registered_ = false;
    w->body_.reset();
  }
}

// --- PhysicsWorld ---------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(*this, world)) {
  // Components that woke before physics was installed join now.
  for (Component* c : world.components()) {
    if (!c->isActiveAndEnabled() || c->gameObject().destroyed()) continue;
    if (auto* col = dynamic_cast<Collider*>(c)) Add(*col);
    else if (auto* rb = dynamic_cast<Rigidbody*>(c)) Add(*rb);
    else if (auto* wc = dynamic_cast<WheelCollider*>(c)) Add(*wc);
  }
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Find(World& world) { return dynamic_cast<PhysicsWorld*>(world.physics()); }

PhysicsWorld& PhysicsWorld::Of(World& world) { return RequireSlot(Find(world), "physics (InstallPhysics)"); }

PhysicsWorld& InstallPhysics(World& world) {
  auto p = std::make_unique<PhysicsWorld>(world);
  PhysicsWorld& ref = *p;
  world.SetPhysics(std::move(p));
  return ref;
}

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->dynamics->getGravity()); }
void PhysicsWorld::SetGravity(Vector3 g) { impl_->dynamics->setGravity(ToBt(g)); }

std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
int PhysicsWorld::collisionTreesLoaded() const { return impl_->trees.loaded(); }
int PhysicsWorld::collisionTreesBuilt() const { return impl_->trees.built(); }

void PhysicsWorld::SetCollisionTreeFolder(std::filesystem::path folder) {
  impl_->trees = CollisionTreeCache(std::move(folder));
}

void PhysicsWorld::Add(Collider& c) {
  if (c.record_) return;
  auto rec = std::make_unique<ColliderRecord>();
  rec->collider = &c;
  rec->id = impl_->nextId++;
  c.record_ = rec.get();
  impl_->colliders.push_back(std::move(rec));
  impl_->structureDirty = true;
}

void PhysicsWorld::Remove(Collider& c) {
  ColliderRecord* rec = c.record_;
  if (!rec) return;
  impl_->DropColliderObjects(*rec);
  c.record_ = nullptr;
  std::erase_if(impl_->colliders, [&](const auto& p) { return p.get() == rec; });
  impl_->structureDirty = true;
}

void PhysicsWorld::Refresh(Collider& c) {
  if (!c.record_) return;
  c.record_->needsBuild = true;
  impl_->structureDirty = true;
}

void PhysicsWorld::Add(Rigidbody& b) {
  if (b.record_) return;
  auto rec = std::make_unique<BodyRecord>();
  rec->rigidbody = &b;
  rec->id = impl_->nextId++;
  b.record_ = rec.get();
  impl_->bodies.push_back(std::move(rec));
  impl_->structureDirty = true;
}

void PhysicsWorld::Remove(Rigidbody& b) {
  BodyRecord* rec = b.record_;
  if (!rec) return;
  // Its colliders become static or join a body further up at the next step.
  for (auto& c : impl_->colliders)
    if (c->body == rec) {
      impl_->DropColliderObjects(*c);
      c->body = nullptr;
      c->needsBuild = true;
    }
  if (rec->inWorld) impl_->dynamics->removeRigidBody(rec->body.get());
  // Keep the body's motion for a later re-enable.
  if (rec->body) {
    b.pendingVelocity_ = FromBt(rec->body->getLinearVelocity());
    b.pendingAngularVelocity_ = FromBt(rec->body->getAngularVelocity());
  }
  for (const WheelEntry& e : rec->wheels) e.wheel->body_.reset();
  b.record_ = nullptr;
  std::erase_if(impl_->bodies, [&](const auto& p) { return p.get() == rec; });
  impl_->structureDirty = true;
}

void PhysicsWorld::Add(WheelCollider& w) {
  if (w.registered_) return;
  w.registered_ = true;
  impl_->wheels.push_back(&w);
  impl_->structureDirty = true;
}

void PhysicsWorld::Remove(WheelCollider& w) {
  if (!w.registered_) return;
  w.registered_ = false;
  w.body_.reset();
  w.state_.grounded = false;
  std::erase(impl_->wheels, &w);
  for (auto& b : impl_->bodies) std::erase_if(b->wheels, [&](const WheelEntry& e) { return e.wheel == &w; });
  impl_->structureDirty = true;
}

void PhysicsWorld::ObjectDestroyed(GameObject& object) {
  // Components leave in OnDisable; this catches any that never were enabled in between.
  for (const auto& c : object.components()) {
    if (auto* col = dynamic_cast<Collider*>(c.get())) Remove(*col);
    else if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) Remove(*rb);
    else if (auto* wc = dynamic_cast<WheelCollider*>(c.get())) Remove(*wc);
  }
}

void PhysicsWorld::SceneLoaded() { impl_->structureDirty = true; }

void PhysicsWorld::FixedStep(float dt) {
  Impl& m = *impl_;
  m.Synchronize();
  if (m.bodies.size() > m.memoryStockedFor) {
    physics_detail::StockBulletMemory(m.bodies.size());
    m.memoryStockedFor = m.bodies.size();
  }
  // Wheels first, so their forces act in this step together with gravity and FixedUpdate's forces.
  const btVector3 g = m.dynamics->getGravity();
  for (auto& b : m.bodies)
    if (b->inWorld && !b->wheels.empty()) WheelSolver::Solve(*this, *b, dt, g);
  m.dynamics->stepSimulation(dt, 0, dt);
  m.WriteBack();
  m.CollectContacts();
}

void PhysicsWorld::FixedStepCallbacks() { impl_->Deliver(); }

// --- Ray casts -----------------------------------------------------------------------------------

namespace {

// Exact ray tests against the primitive shapes, in the shape's own frame: the general convex
// ray cast is off by up to a collision margin, and loses hits against very large boxes (a
// ground plane of kilometres) in single precision. A ray that starts inside a shape does not hit
// it. Returns false when the ray misses; `t` is the fraction of the segment from -> to.
bool RaySphere(const btVector3& o, const btVector3& d, const btVector3& c, btScalar r, btScalar& t, btVector3& n) {
  const btVector3 m = o - c;
  const btScalar b = m.dot(d), cc = m.dot(m) - r * r;
  if (cc <= 0) return false;  // inside
  const btScalar a = d.dot(d);
  const btScalar disc = b * b - a * cc;
  if (b > 0 || disc < 0) return false;
  t = (-b - btSqrt(disc)) / a;
  n = (m + d * t).normalized();
  return t <= 1;
}

bool RayBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar& t, btVector3& n) {
  btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
  int axis = -1;
  btScalar sign = 1;
  for (int i = 0; i < 3; ++i) {
    if (btFabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
    btScalar s = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    if (t0 > enter) {
      enter = t0;
      axis = i;
      sign = s;
    }
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (axis < 0 || enter < 0 || enter > 1) return false;  // inside, or beyond the end
  t = enter;
  n = btVector3(0, 0, 0);
  n[axis] = sign;
  return true;
}

bool RayCapsule(const btVector3& o, const btVector3& d, int up, btScalar r, btScalar halfHeight, btScalar& t, btVector3& n) {
  btVector3 a(0, 0, 0), b(0, 0, 0);
  a[up] = -halfHeight;
  b[up] = halfHeight;
  // Inside: the origin is within r of the segment.
  const btScalar along = btClamped(o[up], -halfHeight, halfHeight);
  btVector3 nearest(0, 0, 0);
  nearest[up] = along;
  if ((o - nearest).length2() <= r * r) return false;
  bool found = false;
  btScalar best = 2;
  btVector3 bestN;
  // The side: the infinite cylinder, kept where it lies between the caps.
  const int i = (up + 1) % 3, j = (up + 2) % 3;
  const btScalar qa = d[i] * d[i] + d[j] * d[j];
  if (qa > 1e-12f) {
    const btScalar qb = o[i] * d[i] + o[j] * d[j], qc = o[i] * o[i] + o[j] * o[j] - r * r;
    const btScalar disc = qb * qb - qa * qc;
    if (disc >= 0) {
      const btScalar tc = (-qb - btSqrt(disc)) / qa;
      const btScalar h = o[up] + d[up] * tc;
      if (tc >= 0 && tc <= 1 && h >= -halfHeight && h <= halfHeight) {
        best = tc;
        bestN = o + d * tc;
        bestN[up] = 0;
        bestN.normalize();
        found = true;
      }
    }
  }
  for (const btVector3& cap : {a, b}) {
    btScalar tc;
    btVector3 nc;
    if (RaySphere(o, d, cap, r, tc, nc) && tc < best) {
      best = tc;
      bestN = nc;
      found = true;
    }
  }
  if (!found) return false;
  t = best;
  n = bestN;
  return true;
}

/// An exact test for the primitive shapes; nullopt for shapes it does not know (meshes).
std::optional<bool> RayShape(const btCollisionShape& shape, const btTransform& frame, const btVector3& from,
                             const btVector3& to, btScalar& t, btVector3& normal) {
  const btVector3 o = frame.invXform(from);
  const btVector3 d = frame.getBasis().transpose() * (to - from);
  btVector3 n;
  bool hit;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      hit = RayBox(o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), t, n);
      break;
    case SPHERE_SHAPE_PROXYTYPE:
      hit = RaySphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape&>(shape).getRadius(), t, n);
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& c = static_cast<const btCapsuleShape&>(shape);
      hit = RayCapsule(o, d, c.getUpAxis(), c.getRadius(), c.getHalfHeight(), t, n);
      break;
    }
    default:
      return std::nullopt;
  }
  if (hit) normal = frame.getBasis() * n;
  return hit;
}

class RayCallback : public btCollisionWorld::RayResultCallback {
 public:
  RayCallback(const btVector3& from, const btVector3& to, unsigned mask, bool triggers, const BodyRecord* ignore)
      : from_(from), to_(to), mask_(mask), triggers_(triggers), ignore_(ignore) {}

  // Called for every object whose bounds the ray crosses. Primitive shapes are tested here,
  // exactly; only meshes go on to the general ray test (which is exact for triangles).
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const Side s = SideOf(object);
    if (s.owner() && s.owner() == ignore_) return false;
    if (s.body) {
      if (!s.body->hasSolid) return false;
      const btTransform& frame = object->getWorldTransform();
      for (std::size_t i = 0; i < s.body->children.size(); ++i) {
        ColliderRecord* rec = s.body->children[i];
        if (!Accepts(*rec)) continue;
        const int child = static_cast<int>(i);
        Consider(*rec, *s.body->compound->getChildShape(child), frame * s.body->compound->getChildTransform(child));
      }
      return false;
    }
    if (!Accepts(*s.collider)) return false;
    if (s.collider->meshTree) {
      RayMesh(*s.collider, *object);
      return false;
    }
    return !Consider(*s.collider, *object->getCollisionShape(), object->getWorldTransform());
  }

  // A mesh, tested as the simulation's ray test tests one (the ray moved into mesh space, every
  // triangle of a leaf the ray meets tried in turn, hits reported in world space), but with the
  // walk of its tree started below the root (collision_tree_rays.cpp).
  void RayMesh(const ColliderRecord& rec, const btCollisionObject& object) const {
    const btTransform& frame = object.getWorldTransform();
    const btTransform toMesh = frame.inverse();
    struct Hits : btTriangleRaycastCallback {
      Hits(const btVector3& from, const btVector3& to, unsigned flags, RayCallback& ray, const btCollisionObject& object,
           const btTransform& frame)
          : btTriangleRaycastCallback(from, to, flags), ray(ray), object(object), frame(frame) {}
      btScalar reportHit(const btVector3& normal, btScalar fraction, int part, int triangle) override {
        btCollisionWorld::LocalShapeInfo shape{part, triangle};
        btCollisionWorld::LocalRayResult result(&object, &shape, frame.getBasis() * normal, fraction);
        return ray.addSingleResult(result, true);
      }
      RayCallback& ray;
      const btCollisionObject& object;
      const btTransform& frame;
    };
    auto& self = const_cast<RayCallback&>(*this);
    Hits hits(toMesh * from_, toMesh * to_, m_flags, self, object, frame);
    hits.m_hitFraction = m_closestHitFraction;
    MeshLeafTriangles leaves(rec, hits);
    rec.meshTree->ReportRayOverlaps(leaves, hits.m_from, hits.m_to);
  }

  // Mesh hits.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hit = SideOf(r.m_collisionObject).collider;
    return r.m_hitFraction;
  }

  mutable btVector3 normal{0, 1, 0};
  mutable ColliderRecord* hit = nullptr;

 private:
  bool Accepts(const ColliderRecord& rec) const {
    if (rec.trigger && !triggers_) return false;
    const int layer = rec.collider->gameObject().layer;
    return layer >= 0 && layer < 32 && (mask_ & (1u << layer)) != 0;
  }
  // True when the shape was tested here (hit or not).
  bool Consider(ColliderRecord& rec, const btCollisionShape& shape, const btTransform& frame) const {
    btScalar t;
    btVector3 n;
    const std::optional<bool> result = RayShape(shape, frame, from_, to_, t, n);
    if (!result) return false;
    // The callback object itself is not const; the ray test only hands it out as const here.
    if (*result && t < m_closestHitFraction) {
      const_cast<RayCallback*>(this)->m_closestHitFraction = t;
      normal = n;
      hit = &rec;
    }
    return true;
  }
  btVector3 from_, to_;
  unsigned mask_;
  bool triggers_;
  const BodyRecord* ignore_;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, unsigned layerMask,
                                                bool hitTriggers) {
  return Raycast(origin, direction, maxDistance, layerMask, hitTriggers, nullptr);
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, unsigned layerMask,
                                                bool hitTriggers, const Rigidbody* ignoreBody) {
  Impl& m = *impl_;
  if (m.structureDirty) m.Reconcile();
  const float len = direction.magnitude();
  if (!(len > 0) || !(maxDistance > 0)) return std::nullopt;
  // An endless ray still needs an end point; past this the floats say little anyway.
  constexpr float kLongestRay = 100000.0f;
  const float reach = std::isfinite(maxDistance) ? std::min(maxDistance, kLongestRay) : kLongestRay;
  const Vector3 dir = direction / len;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
  RayCallback cb(from, to, layerMask, hitTriggers, ignoreBody ? ignoreBody->record_ : nullptr);
  m.dynamics->rayTest(from, to, cb);
  if (!cb.hit) return std::nullopt;
  RaycastHit hit;
  hit.distance = reach * cb.m_closestHitFraction;
  hit.point = origin + dir * hit.distance;
  hit.normal = FromBt(cb.normal.length2() > 0 ? cb.normal.normalized() : btVector3(0, 1, 0));
  hit.collider = cb.hit->collider;
  return hit;
}

Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
GameObject& RaycastHit::gameObject() const { return collider->gameObject(); }
Transform& RaycastHit::transform() const { return collider->transform(); }

}  // namespace moto
