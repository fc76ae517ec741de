/*
 * Connects a body component to its Bullet counterpart, which PhysicsWorld builds and keeps in the
 * record behind record_. Velocity, force and sleep calls look that body up through Sim; until it
 * is in the simulation, velocities wait in the pending fields and forces are dropped. Pose calls
 * go through the transform instead, and Synchronize carries the change to Bullet before the next
 * step. Constraint flags are also converted to and from JSON here.
 */
#include "platform/physics/rigidbody.h"

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine/game_object.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace moto {

using namespace physics_detail;

namespace {

// A record can exist before BuildBody has added its body to the simulation, so a non-null record
// alone is not enough. Kinematic bodies are returned too; callers test for those themselves.
btRigidBody* Sim(const BodyRecord* r) { return r && r->inWorld ? r->body.get() : nullptr; }

// The six single-axis flags must stay first, because Dump reads only those entries; the combined
// names serve Load.
constexpr std::array<std::pair<RigidbodyConstraints, const char*>, 9> kConstraintNames{{
    {RigidbodyConstraints::FreezePositionX, "FreezePositionX"},
    {RigidbodyConstraints::FreezePositionY, "FreezePositionY"},
    {RigidbodyConstraints::FreezePositionZ, "FreezePositionZ"},
    {RigidbodyConstraints::FreezeRotationX, "FreezeRotationX"},
    {RigidbodyConstraints::FreezeRotationY, "FreezeRotationY"},
    {RigidbodyConstraints::FreezeRotationZ, "FreezeRotationZ"},
    {RigidbodyConstraints::FreezePosition, "FreezePosition"},
    {RigidbodyConstraints::FreezeRotation, "FreezeRotation"},
    {RigidbodyConstraints::FreezeAll, "FreezeAll"},
}};

// Torque that gives a body an angular acceleration, through its inertia (0 about frozen axes).
btVector3 TorqueFor(const btRigidBody& b, const btVector3& angularAcceleration) {
  // Bullet keeps the inverse inertia along the body's local axes, so the acceleration is turned
  // into them and the torque back out. With an inverse inertia of 0.5, an acceleration of 3 needs
  // a torque of 6.
  const btMatrix3x3& basis = b.getCenterOfMassTransform().getBasis();
  const btVector3 local = basis.transpose() * angularAcceleration;
  const btVector3& inv = b.getInvInertiaDiagLocal();
  const btVector3 t(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                    inv.z() > 0 ? local.z() / inv.z() : 0);
  return basis * t;
}

}  // namespace

Rigidbody::~Rigidbody() {
  if (record_)
    if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

void Rigidbody::Fields(FieldVisitor& v) {
  // A mass of 0 or less set later from code is caught in ApplySettings, which logs an error and
  // simulates with 1.
  v("mass", mass);
  // A body of no mass (or less) is no body: the bike rode on at 1,600 km/h.
  v.Check("mass", [this] { return NotAboveZero(mass); });
  v("drag", drag);
  v("angularDrag", angularDrag);
  v("useGravity", useGravity);
  v("isKinematic", isKinematic);
  v("centerOfMass", centerOfMass);
  v("maxAngularVelocity", maxAngularVelocity);
  v("constraints", constraints);
  v("canSleep", canSleep);
  v("continuousCollision", continuousCollision);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Add(*this);
}

void Rigidbody::OnDisable() {
  if (PhysicsWorld* p = PhysicsWorld::Find(world())) p->Remove(*this);
}

Vector3 Rigidbody::velocity() const {
  if (btRigidBody* b = Sim(record_)) return FromBt(b->getLinearVelocity());
  return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
  if (btRigidBody* b = Sim(record_)) {
    if (isKinematic) return;
    // The factor is 0 on frozen world axes and 1 on the others: with Y frozen, (3, 2, 1) becomes
    // (3, 0, 1).
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
    // A sleeping body is not moved by the step, so without waking it the new velocity would have
    // no effect.
    b->activate(true);
  } else {
    pendingVelocity_ = v;
  }
}

Vector3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = Sim(record_)) return FromBt(b->getAngularVelocity());
  return pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (btRigidBody* b = Sim(record_)) {
    if (isKinematic) return;
    // Frozen axes stay frozen whoever sets the spin.
    btVector3 bw = ToBt(w);
    // The columns of the basis are the body's local axes in world space, in the same order as the
    // flags below.
    const btMatrix3x3& basis = b->getCenterOfMassTransform().getBasis();
    const RigidbodyConstraints axes[3] = {RigidbodyConstraints::FreezeRotationX, RigidbodyConstraints::FreezeRotationY,
                                          RigidbodyConstraints::FreezeRotationZ};
    // Subtracts the part of the spin along each frozen axis: for an unrotated body with X frozen,
    // (1, 2, 3) becomes (0, 2, 3). The record holds the constraints last applied, so a newly
    // changed field counts only after the next Synchronize.
    for (int i = 0; i < 3; ++i)
      if (Has(record_->constraints, axes[i])) bw -= basis.getColumn(i) * bw.dot(basis.getColumn(i));
    b->setAngularVelocity(bw);
    b->activate(true);
  } else {
    pendingAngularVelocity_ = w;
  }
}

Vector3 Rigidbody::localVelocity() const { return transform().InverseTransformDirection(velocity()); }
Vector3 Rigidbody::localAngularVelocity() const { return transform().InverseTransformDirection(angularVelocity()); }

Vector3 Rigidbody::worldCenterOfMass() const {
  // Bullet's body origin is the centre of mass, as BodyFrame places it there.
  if (btRigidBody* b = Sim(record_)) return FromBt(b->getCenterOfMassPosition());
  return transform().position() + transform().rotation() * centerOfMass;
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  // The velocity is that of the centre of mass, so the arm starts there and not at the object's
  // origin.
  return velocity() + math::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vector3 Rigidbody::position() const { return transform().position(); }
Quaternion Rigidbody::rotation() const { return transform().rotation(); }
// Only the transform changes here; worldCenterOfMass keeps giving the old place until Synchronize
// notices the difference.
void Rigidbody::SetPosition(Vector3 p) { transform().SetPosition(p); }
void Rigidbody::SetRotation(Quaternion q) { transform().SetRotation(q); }

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  btRigidBody* b = Sim(record_);
  if (!b || isKinematic) return;
  const btVector3 f = ToBt(force);
  // Mass as the simulation has it, which may lag behind the field. An inverse mass of 0.25 gives
  // 4, so an acceleration of 2 becomes a force of 8.
  const btScalar m = b->getInvMass() > 0 ? 1 / b->getInvMass() : 0;
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(f); break;
    case ForceMode::Acceleration: b->applyCentralForce(f * m); break;
    case ForceMode::Impulse: b->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: b->applyCentralImpulse(f * m); break;
  }
  b->activate(true);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode) {
  btRigidBody* b = Sim(record_);
  if (!b || isKinematic) return;
  const btVector3 rel = ToBt(worldPoint) - b->getCenterOfMassPosition();
  const btScalar m = b->getInvMass() > 0 ? 1 / b->getInvMass() : 0;
  // Only the mass is cancelled out; the turning effect of an off-centre push still depends on the
  // inertia.
  const btVector3 f = ToBt(force) * ((mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) ? m : 1);
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) b->applyForce(f, rel);
  else b->applyImpulse(f, rel);
  b->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  btRigidBody* b = Sim(record_);
  if (!b || isKinematic) return;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(t); break;
    case ForceMode::Acceleration: b->applyTorque(TorqueFor(*b, t)); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b->applyTorqueImpulse(TorqueFor(*b, t)); break;
  }
  b->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) {
  AddTorque(transform().TransformDirection(torque), mode);
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Sim(record_);
  // A body outside the simulation counts as awake.
  return b && !b->isActive();
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = Sim(record_)) b->activate(true);
}

void FieldCodec<RigidbodyConstraints>::Load(RigidbodyConstraints& f, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_number_unsigned() || j.is_number_integer()) {
    const auto n = j.get<long long>();
    // The known flags are bits 1 to 6, together 126: 2 passes, while 1 and 128 do not. The test
    // comes before the narrowing to 32 bits, which could hide high bits.
    if (n < 0 || (static_cast<unsigned long long>(n) & ~static_cast<unsigned long long>(RigidbodyConstraints::FreezeAll)))
      ctx.Fail("constraint flags " + std::to_string(n) + " name no known axis");
    f = static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(n));
    return;
  }
  if (!j.is_array()) ctx.Fail("expected a list of constraint names such as [\"FreezeRotationZ\"]");
  RigidbodyConstraints out = RigidbodyConstraints::None;
  for (const auto& item : j) {
    const std::string name = item.is_string() ? item.get<std::string>() : item.dump();
    bool known = false;
    for (const auto& [flag, n] : kConstraintNames)
      if (name == n) {
        // Flags are merged, so repeated or overlapping names do no harm, and an empty list gives
        // None.
        out = out | flag;
        known = true;
      }
    if (!known && name != "None")
      ctx.Fail("unknown constraint \"" + name + "\" (FreezePositionX/Y/Z, FreezeRotationX/Y/Z, FreezePosition, "
               "FreezeRotation, FreezeAll, None)");
  }
  f = out;
}

nlohmann::json FieldCodec<RigidbodyConstraints>::Dump(const RigidbodyConstraints& f) {
  nlohmann::json out = nlohmann::json::array();
  // Combined flags are written as their single axes: FreezeRotation comes out as three names,
  // which Load merges again.
  for (std::size_t i = 0; i < 6; ++i)
    if (Has(f, kConstraintNames[i].first)) out.push_back(kConstraintNames[i].second);
  return out;
}

}  // namespace moto
