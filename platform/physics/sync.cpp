// Keeping the simulation in step with the components: building shapes and bodies as components
// come and go, applying changed settings, and moving poses between transforms and bodies.

#include "platform/engine/mesh.h"
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/physics_world_impl.h"

namespace moto {

using namespace physics_detail;

namespace {

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::string Where(const Collider& c, const char* field) {
  return c.gameObject().path() + ": " + std::string(c.TypeName()) + ": field \"" + field + "\": ";
}

std::unique_ptr<btCollisionShape> BoxShape(const BoxCollider& box, Vector3 s) {
  // Very thin boxes (planes) keep a few millimetres so contacts still find a side.
  Vector3 half = Abs(math::Scale(box.size, s)) * 0.5f;
  half = {std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f)};
  auto shape = std::make_unique<btBoxShape>(ToBt(half));
  shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
  return shape;
}

std::unique_ptr<btCollisionShape> CapsuleShape(const CapsuleCollider& cap, Vector3 s) {
  const int dir = std::clamp(cap.direction, 0, 2);
  const float along = dir == 0 ? s.x : (dir == 1 ? s.y : s.z);
  const float across = dir == 0 ? std::max(s.y, s.z) : (dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
  const float r = std::max(0.001f, cap.radius * across);
  const float cylinder = std::max(0.0f, cap.height * along - 2 * r);
  if (dir == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
  if (dir == 1) return std::make_unique<btCapsuleShape>(r, cylinder);
  return std::make_unique<btCapsuleShapeZ>(r, cylinder);
}

}  // namespace

// The search starts at the object itself and climbs to the root, so the nearest body wins. A
// Rigidbody without a record is passed over, which lets the collider join a body further up. Null
// means the collider stands alone.
BodyRecord* PhysicsWorld::Impl::BodyFor(GameObject& object) const {
  for (Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->record_) return rb->record_;
  return nullptr;
}

btTransform PhysicsWorld::Impl::ColliderFrame(const ColliderRecord& rec) const {
  const Transform& t = rec.collider->transform();
  const Quaternion q = t.rotation();
  const Vector3 offset = math::Scale(rec.collider->center, t.lossyScale());
  return btTransform(ToBt(q), ToBt(t.position() + q * offset));
}

btTransform PhysicsWorld::Impl::BodyFrame(const BodyRecord& b) const {
  const Transform& t = b.rigidbody->transform();
  const Quaternion q = t.rotation();
  // Unlike a collider's centre, the centre of mass is taken in metres without the object's scale.
  // WriteBack undoes this same offset.
  return btTransform(ToBt(q), ToBt(t.position() + q * b.rigidbody->centerOfMass));
}

void PhysicsWorld::Impl::DropColliderObjects(ColliderRecord& rec) {
  if (rec.inWorld) dynamics->removeCollisionObject(rec.object.get());
  rec.inWorld = false;
  if (rec.body) {
    // The body's compound still points at this collider's shape, which may be freed next;
    // BuildBody has to replace the compound before the simulation steps again.
    rec.body->needsShape = true;
    std::erase(rec.body->triggers, &rec);
  }
  rec.object.reset();
}

bool PhysicsWorld::Impl::BuildMeshShape(ColliderRecord& rec, MeshCollider& mesh) {
  Collider& c = *rec.collider;
  // A collider without geometry of its own takes the drawn mesh of its object, so a scene
  // holds its road once for both the eye and the wheels.
  if (mesh.vertices.empty() && mesh.triangles.empty())
    if (auto* filter = c.gameObject().GetComponent<MeshFilter>(); filter && filter->mesh) {
      mesh.vertices = filter->mesh->vertices();
      mesh.triangles = filter->mesh->triangles();
    }
  if (rec.body) {
    world.log().Error(Where(c, "vertices") + "a mesh collider cannot move with a rigid body; it is left out");
    return false;
  }
  if (mesh.triangles.empty() || mesh.triangles.size() % 3 != 0) {
    world.log().Error(Where(c, "triangles") + "needs three vertex indices per triangle (has " +
                      std::to_string(mesh.triangles.size()) + ")");
    return false;
  }
  for (int i : mesh.triangles)
    if (i < 0 || i >= static_cast<int>(mesh.vertices.size())) {
      world.log().Error(Where(c, "triangles") + "index " + std::to_string(i) + " is outside the " +
                        std::to_string(mesh.vertices.size()) + " vertices");
      return false;
    }
  rec.meshVertices.clear();
  rec.meshVertices.reserve(mesh.vertices.size() * 3);
  for (Vector3 v : mesh.vertices) {
    const Vector3 p = math::Scale(v + c.center, c.transform().lossyScale());
    rec.meshVertices.insert(rec.meshVertices.end(), {p.x, p.y, p.z});
  }
  rec.meshIndices = mesh.triangles;
  SplitLongTriangles(rec.meshVertices, rec.meshIndices);
  rec.meshInterface = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(rec.meshIndices.size() / 3), rec.meshIndices.data(), 3 * static_cast<int>(sizeof(int)),
      static_cast<int>(rec.meshVertices.size() / 3), rec.meshVertices.data(), 3 * static_cast<int>(sizeof(float)));
  // The bounds of the vertices the triangles use, as Bullet would find them with six support
  // queries over every triangle (a margin of zero is added the same way, which turns -0 into 0);
  // handing them over spares those six passes over a course-wide mesh at start-up.
  btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
  for (int i : rec.meshIndices)
    for (int k = 0; k < 3; ++k) {
      // Strict comparisons: of equal values (0 and -0) the first one met is kept, as there.
      const btScalar v = rec.meshVertices[3 * i + k];
      if (v < low[k]) low[k] = v;
      if (v > high[k]) high[k] = v;
    }
  const btVector3 margin(0, 0, 0);  // a concave shape's margin when it is made
  if (!rec.meshIndices.empty()) rec.meshInterface->setPremadeAabb(low - margin, high + margin);
  auto shape = std::make_unique<btBvhTriangleMeshShape>(rec.meshInterface.get(), true, false);
  rec.meshTree = trees.TreeFor({rec.meshVertices, rec.meshIndices, *rec.meshInterface, shape->getLocalAabbMin(),
                                shape->getLocalAabbMax()});
  rec.meshTree->IndexLeaves();
  shape->setOptimizedBvh(rec.meshTree.get());
  rec.shape = std::move(shape);
  return true;
}

bool PhysicsWorld::Impl::BuildShape(ColliderRecord& rec) {
  Collider& c = *rec.collider;
  const Vector3 s = Abs(c.transform().lossyScale());
  rec.shape.reset();
  rec.meshTree.reset();
  rec.meshInterface.reset();
  rec.trigger = c.isTrigger;
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    rec.shape = BoxShape(*box, s);
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    rec.shape = std::make_unique<btSphereShape>(std::max(0.001f, sphere->radius * std::max({s.x, s.y, s.z})));
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
    rec.shape = CapsuleShape(*cap, s);
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    return BuildMeshShape(rec, *mesh);
  } else {
    return false;
  }
  return true;
}

void PhysicsWorld::Impl::BuildOwnObject(ColliderRecord& rec) {
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(rec.shape.get());
  obj->setUserIndex(kColliderObject);
  obj->setUserPointer(&rec);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  // Asleep for good, as the simulation keeps its own static bodies: never simulated, its bounds
  // are left alone by the step.
  if (!rec.body) obj->setActivationState(ISLAND_SLEEPING);
  obj->setFriction(rec.collider->friction);
  obj->setRestitution(rec.collider->bounciness);
  // A mesh's vertices already carry the centre offset; other shapes sit at it.
  const bool isMesh = dynamic_cast<MeshCollider*>(rec.collider) != nullptr;
  btTransform frame = isMesh ? PoseOf(rec.collider->transform()) : ColliderFrame(rec);
  if (rec.body) {
    rec.localToBody = BodyFrame(*rec.body).inverse() * frame;
    if (rec.body->body) frame = rec.body->body->getCenterOfMassTransform() * rec.localToBody;
    rec.body->triggers.push_back(&rec);
  }
  obj->setWorldTransform(frame);
  obj->setInterpolationWorldTransform(frame);
  rec.lastPosition = rec.collider->transform().position();
  rec.lastRotation = rec.collider->transform().rotation();
  rec.object = std::move(obj);
  dynamics->addCollisionObject(rec.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  rec.inWorld = true;
}

void PhysicsWorld::Impl::Reconcile() {
  structureDirty = false;
  // 1. Every body gets its simulation object, so colliders below can find it.
  for (auto& b : bodies)
    if (!b->body) {
      b->compound = std::make_unique<btCompoundShape>();
      b->placeholder = std::make_unique<btSphereShape>(0.5f);
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->placeholder.get(), btVector3(1, 1, 1));
      b->body = std::make_unique<btRigidBody>(info);
      b->body->setUserIndex(kBodyObject);
      b->body->setUserPointer(b.get());
      b->body->setFlags(0);  // no gyroscopic term: it fights frozen axes and costs determinism nothing to leave out
      b->body->setSleepingThresholds(0.05f, 0.05f);
      b->needsShape = true;
    }
  // 2. Colliders join the nearest body above them, or stand alone.
  for (auto& rec : colliders) {
    BodyRecord* want = BodyFor(rec->collider->gameObject());
    if (want == rec->body && !rec->needsBuild) continue;
    DropColliderObjects(*rec);
    rec->body = want;
    rec->needsBuild = false;
    rec->usable = BuildShape(*rec);
    if (!rec->usable) continue;
    // Triggers on a body are built with the body too, which fixes their place relative to it.
    if (want) want->needsShape = true;
    else BuildOwnObject(*rec);
  }
  // 3. Bodies whose colliders changed rebuild their compound.
  for (auto& b : bodies)
    if (b->needsShape) BuildBody(*b);
  // 4. Wheels find their bodies.
  for (auto& b : bodies) b->wheels.clear();
  for (WheelCollider* w : wheels) {
    BodyRecord* b = BodyFor(w->gameObject());
    w->body_.reset(b ? b->rigidbody : nullptr);
    if (b) b->wheels.push_back({w, &w->state_});
  }
}

void PhysicsWorld::Impl::BuildBody(BodyRecord& b) {
  b.needsShape = false;
  // Start velocities are handed over only while the record's mass is still negative, before
  // ApplySettings copies the component's. On a later rebuild the body keeps the velocities it has.
  const bool firstBuild = !b.inWorld && b.mass < 0;
  // Leaving the world drops the pairs and contacts that Bullet cached against the old shape.
  if (b.inWorld) dynamics->removeRigidBody(b.body.get());
  b.inWorld = false;
  for (ColliderRecord* t : b.triggers)
    if (t->inWorld) {
      dynamics->removeCollisionObject(t->object.get());
      t->inWorld = false;
      t->object.reset();
    }
  b.triggers.clear();
  b.children.clear();

  // The body's frame is its centre of mass with its object's rotation.
  b.centerOfMass = b.rigidbody->centerOfMass;
  const btTransform frame = BodyFrame(b);
  const btTransform toBody = frame.inverse();
  auto compound = std::make_unique<btCompoundShape>();
  ColliderRecord* first = nullptr;
  for (auto& rec : colliders) {
    if (rec->body != &b || !rec->usable) continue;
    if (rec->trigger) {
      BuildOwnObject(*rec);
      continue;
    }
    // With the centre of mass at (0, -0.5, 0), a box centred on the object's origin sits at (0,
    // 0.5, 0) in the body's frame. Pushed in the same order, children[i] matches child i of the
    // compound, which ShiftCenterOfMass relies on.
    rec->localToBody = toBody * ColliderFrame(*rec);
    compound->addChildShape(rec->localToBody, rec->shape.get());
    b.children.push_back(rec.get());
    if (!first) first = rec.get();
  }
  b.hasSolid = !b.children.empty();
  // Without solid colliders the placeholder sphere supplies the inertia: for 1 kg, 0.4 * 1 * 0.5²
  // is 0.1 about each axis. The body gets its new shape before the next assignment frees the old
  // compound.
  b.body->setCollisionShape(b.hasSolid ? static_cast<btCollisionShape*>(compound.get()) : b.placeholder.get());
  b.compound = std::move(compound);
  if (first) {
    b.body->setFriction(first->collider->friction);
    b.body->setRestitution(first->collider->bounciness);
  }
  b.body->setCenterOfMassTransform(frame);
  b.body->setInterpolationWorldTransform(frame);
  b.lastPosition = b.rigidbody->transform().position();
  b.lastRotation = b.rigidbody->transform().rotation();
  if (firstBuild) {
    b.body->setLinearVelocity(ToBt(b.rigidbody->pendingVelocity_));
    b.body->setAngularVelocity(ToBt(b.rigidbody->pendingAngularVelocity_));
  }
  // Mass and flags must be set from the new shape before the body is added, since Bullet sorts it
  // by them at that moment.
  ApplySettings(b, true);
  dynamics->addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  b.inWorld = true;
  PlaceFollowers(b);
}

void PhysicsWorld::Impl::ApplyMassProps(BodyRecord& b) {
  btRigidBody& body = *b.body;
  if (b.isKinematic) {
    // Zero mass makes Bullet flag the body static, so the flags are corrected after this call.
    body.setMassProps(0, btVector3(0, 0, 0));
    // A kinematic body is moved, not simulated; it is neither static nor ever asleep.
    body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                           ~btCollisionObject::CF_STATIC_OBJECT);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    const float mass = b.mass > 0 ? b.mass : 1.0f;
    btVector3 inertia(0, 0, 0);
    body.getCollisionShape()->calculateLocalInertia(mass, inertia);
    // A frozen local axis has no inverse inertia: no torque or contact turns the body about it.
    if (Has(b.constraints, RigidbodyConstraints::FreezeRotationX)) inertia.setX(0);
    if (Has(b.constraints, RigidbodyConstraints::FreezeRotationY)) inertia.setY(0);
    if (Has(b.constraints, RigidbodyConstraints::FreezeRotationZ)) inertia.setZ(0);
    body.setMassProps(mass, inertia);
    body.setLinearFactor(btVector3(Has(b.constraints, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                   Has(b.constraints, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                   Has(b.constraints, RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    // Plain setActivationState would not leave DISABLE_DEACTIVATION, so a body that may sleep
    // again needs the forced form. The activate call after it restarts the idle timer and keeps
    // DISABLE_DEACTIVATION in place.
    body.forceActivationState(b.canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    body.activate(true);
  }
  body.updateInertiaTensor();
}

void PhysicsWorld::Impl::ShiftCenterOfMass(BodyRecord& b, Vector3 newCom) {
  // The object stays where it is; the body's frame moves to the new centre and every child
  // shape moves the other way within it.
  btRigidBody& body = *b.body;
  // Moving the centre from (0, 0, 0) to (0, -0.5, 0) lowers the frame of an unrotated body by 0.5,
  // so a child at (0, 0.2, 0) goes to (0, 0.7, 0) and stays put in the world. With a spin of (0,
  // 0, 2) the velocity gains (1, 0, 0).
  const btVector3 delta = ToBt(newCom - b.centerOfMass);  // in the body's (= object's) axes
  btTransform frame = body.getCenterOfMassTransform();
  const btVector3 worldDelta = frame.getBasis() * delta;
  for (int i = 0; i < b.compound->getNumChildShapes(); ++i) {
    btTransform t = b.compound->getChildTransform(i);
    t.setOrigin(t.getOrigin() - delta);
    b.compound->updateChildTransform(i, t, false);
    b.children[static_cast<std::size_t>(i)]->localToBody = t;
  }
  b.compound->recalculateLocalAabb();
  for (ColliderRecord* t : b.triggers) t->localToBody.setOrigin(t->localToBody.getOrigin() - delta);
  // The new centre's velocity includes the spin about the old one.
  body.setLinearVelocity(body.getLinearVelocity() + body.getAngularVelocity().cross(worldDelta));
  frame.setOrigin(frame.getOrigin() + worldDelta);
  body.setCenterOfMassTransform(frame);
  body.setInterpolationWorldTransform(frame);
  b.centerOfMass = newCom;
  if (b.inWorld) dynamics->updateSingleAabb(&body);
}

void PhysicsWorld::Impl::ApplySettings(BodyRecord& b, bool force) {
  const Rigidbody& r = *b.rigidbody;
  btRigidBody& body = *b.body;
  if (!force && r.centerOfMass != b.centerOfMass) {
    ShiftCenterOfMass(b, r.centerOfMass);
    force = true;  // the inertia is taken about the new centre
  }
  const bool kinematicChanged = r.isKinematic != b.isKinematic;
  if (force || kinematicChanged || r.mass != b.mass || r.constraints != b.constraints || r.canSleep != b.canSleep) {
    // The comparison with the record logs a bad mass when it is set, not at each step. The record
    // keeps the value as given, and ApplyMassProps puts 1 in its place.
    if (r.mass <= 0 && r.mass != b.mass)
      world.log().Error(r.gameObject().path() + ": Rigidbody: field \"mass\": must be above 0 (using 1)");
    b.mass = r.mass;
    b.constraints = r.constraints;
    b.canSleep = r.canSleep;
    b.isKinematic = r.isKinematic;
    // The simulation sorts bodies into static, kinematic and dynamic when they are added.
    const bool readd = kinematicChanged && b.inWorld;
    if (readd) dynamics->removeRigidBody(&body);
    ApplyMassProps(b);
    if (readd) dynamics->addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Adding a body can make Bullet set its gravity anew, so the gravity block below has to run
    // again after it.
    force = true;
  }
  if (force || r.drag != b.drag || r.angularDrag != b.angularDrag) {
    // A drag of 0.5 gives d = 1 - exp(-0.5), about 0.393; after 2 s the speed is 0.607², about
    // 0.368 of what it was, which is exp(-1).
    b.drag = r.drag;
    b.angularDrag = r.angularDrag;
    // Damping d per second of the simulation decays speed as (1 - d)^t; exp(-drag t) asks for this d.
    body.setDamping(1 - std::exp(-std::max(0.0f, r.drag)), 1 - std::exp(-std::max(0.0f, r.angularDrag)));
  }
  if (force || r.useGravity != b.useGravity) {
    b.useGravity = r.useGravity;
    // The flag keeps addRigidBody from giving the body the world's gravity; the zero vector alone
    // would be overwritten.
    body.setFlags(r.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(r.useGravity ? dynamics->getGravity() : btVector3(0, 0, 0));
  }
  b.maxAngularVelocity = r.maxAngularVelocity;
}

void PhysicsWorld::Impl::PlaceFollowers(BodyRecord& b) {
  for (ColliderRecord* t : b.triggers) {
    const btTransform frame = b.body->getCenterOfMassTransform() * t->localToBody;
    t->object->setWorldTransform(frame);
    if (t->inWorld) dynamics->updateSingleAabb(t->object.get());
  }
}

void PhysicsWorld::Impl::Synchronize() {
  if (structureDirty) Reconcile();
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    // Settings come first: a new centre of mass shifts the body from its simulated pose, and the
    // teleport below then builds its frame with the centre the record already holds.
    ApplySettings(b, false);
    const Transform& t = b.rigidbody->transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    // A transform that differs from what the last step wrote was moved by code: a teleport.
    if (p != b.lastPosition || q != b.lastRotation) {
      const btTransform frame = BodyFrame(b);
      b.body->setCenterOfMassTransform(frame);
      b.body->setInterpolationWorldTransform(frame);
      if (b.isKinematic) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
      }
      // A sleeping body put down in mid-air would otherwise hang there.
      b.body->activate(true);
      dynamics->updateSingleAabb(b.body.get());
      b.lastPosition = p;
      b.lastRotation = q;
      PlaceFollowers(b);
    }
    b.preStepVelocity = b.body->getLinearVelocity();
  }
  // Static colliders moved by code follow their transforms.
  for (auto& rp : colliders) {
    ColliderRecord& rec = *rp;
    if (!rec.inWorld || rec.body) continue;
    const Transform& t = rec.collider->transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    if (p == rec.lastPosition && q == rec.lastRotation) continue;
    const bool isMesh = dynamic_cast<MeshCollider*>(rec.collider) != nullptr;
    rec.object->setWorldTransform(isMesh ? PoseOf(t) : ColliderFrame(rec));
    dynamics->updateSingleAabb(rec.object.get());
    rec.lastPosition = p;
    rec.lastRotation = q;
  }
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld || b.isKinematic) continue;
    // A sleeping body has not moved, so its transform is left as it is.
    if (b.body->isActive()) {
      const btTransform& frame = b.body->getCenterOfMassTransform();
      const Quaternion q = FromBt(frame.getRotation());
      Transform& t = b.rigidbody->transform();
      t.SetRotation(q);
      // The inverse of BodyFrame: with no rotation, a centre of mass at (0, 1, 0) and an offset of
      // (0, -0.5, 0) put the object at (0, 1.5, 0).
      t.SetPosition(FromBt(frame.getOrigin()) - q * b.centerOfMass);
      // The values are read back because the transform may round what it was given; Synchronize
      // compares exactly and would take any difference for a teleport.
      b.lastPosition = t.position();
      b.lastRotation = t.rotation();
    }
    PlaceFollowers(b);
  }
}

}  // namespace moto
