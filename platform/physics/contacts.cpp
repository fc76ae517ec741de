// Turning the step's contacts into enter callbacks: a pair reports once when it begins to touch
// (or, with a trigger, to overlap), and again only after it has come apart.

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/physics/physics_world_impl.h"

namespace moto {

using namespace physics_detail;

namespace {

// Resting bodies hover within a few millimetres of their support; closer than this they touch.
constexpr float kTouchDistance = 0.01f;

// Bodies and colliders draw their ids from one counter, so a key that mixes the two kinds cannot
// confuse a body with a static collider.
std::uint64_t IdOf(const Side& s) { return s.body ? s.body->id : s.collider->id; }

// A body's index picks a child of its compound, and one out of range falls back to the first
// child. A collider with its own object ignores the index. Null means a body without children, and
// callers skip that point.
ColliderRecord* ColliderAt(const Side& s, int index) {
  if (s.collider) return s.collider;
  if (s.body->children.empty()) return nullptr;
  if (index < 0 || index >= static_cast<int>(s.body->children.size())) return s.body->children.front();
  return s.body->children[static_cast<std::size_t>(index)];
}

GameObject& ObjectOf(const Side& s) {
  return s.body ? s.body->rigidbody->gameObject() : s.collider->collider->gameObject();
}

template <class F>
void SendTo(GameObject* object, F&& call) {
  // Checked at each send, because an earlier callback in the same delivery may have destroyed or
  // deactivated the object.
  if (!object || object->destroyed() || !object->activeInHierarchy()) return;
  // Index walk: a callback may add components to the object.
  for (std::size_t i = 0; i < object->components().size(); ++i) call(*object->components()[i]);
}

}  // namespace

void PhysicsWorld::Impl::CollectContacts() {
  // 1. Forget the previous step's "now" lists and events.
  touchingNow.clear();
  overlappingNow.clear();
  collisionCount = 0;
  triggerEvents.clear();
  // 2. Every manifold with points is a trigger overlap or a solid contact.
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold& m = *dispatcher->getManifoldByIndexInternal(i);
    if (m.getNumContacts() == 0) continue;
    const Side sa = SideOf(m.getBody0());
    const Side sb = SideOf(m.getBody1());
    if (sa.trigger() || sb.trigger()) CollectOverlaps(m, sa, sb);
    else CollectTouch(m, sa, sb);
  }
  // 3. This step's pairs become the ones the next step compares against.
  std::sort(touchingNow.begin(), touchingNow.end());
  touchingNow.erase(std::unique(touchingNow.begin(), touchingNow.end()), touchingNow.end());
  std::sort(overlappingNow.begin(), overlappingNow.end());
  touching.swap(touchingNow);
  overlapping.swap(overlappingNow);
}

void PhysicsWorld::Impl::CollectOverlaps(const btPersistentManifold& m, const Side& sa, const Side& sb) {
  // Triggers pair collider by collider, so each of a body's colliders enters on its own.
  for (int k = 0; k < m.getNumContacts(); ++k) {
    const btManifoldPoint& pt = m.getContactPoint(k);
    if (pt.getDistance() > 0) continue;
    ColliderRecord* ta = ColliderAt(sa, pt.m_index0);
    ColliderRecord* tb = ColliderAt(sb, pt.m_index1);
    if (!ta || !tb) continue;
    if (!ta->trigger) std::swap(ta, tb);  // the trigger first
    const PairKey key{ta->id, tb->id};
    if (std::find(overlappingNow.begin(), overlappingNow.end(), key) != overlappingNow.end()) continue;
    overlappingNow.push_back(key);
    if (!std::binary_search(overlapping.begin(), overlapping.end(), key))
      triggerEvents.push_back({ta->collider, tb->collider});
  }
}

void PhysicsWorld::Impl::CollectTouch(const btPersistentManifold& m, const Side& sa, const Side& sb) {
  bool touches = false;
  for (int k = 0; k < m.getNumContacts() && !touches; ++k) touches = m.getContactPoint(k).getDistance() <= kTouchDistance;
  if (!touches) return;
  const std::uint64_t ia = IdOf(sa), ib = IdOf(sb);
  const PairKey key{std::min(ia, ib), std::max(ia, ib)};
  touchingNow.push_back(key);
  if (std::binary_search(touching.begin(), touching.end(), key)) return;  // touched already: no new event
  bool flipped = false;
  CollisionEvent& e = EventFor(key, sa, sb, flipped);
  AddContacts(e, m, sa, sb, flipped);
}

CollisionEvent& PhysicsWorld::Impl::EventFor(const PairKey& key, const Side& sa, const Side& sb, bool& flipped) {
  // A pair of bodies may have one manifold per pair of child shapes; they share one event, kept
  // from the receiving side of its first manifold.
  for (std::size_t k = 0; k < collisionCount; ++k)
    if (collisionEvents[k].key == key) {
      flipped = collisionEvents[k].objectA != &ObjectOf(sa);
      return collisionEvents[k];
    }
  flipped = false;
  if (collisionCount == collisionEvents.size()) collisionEvents.emplace_back().contacts.reserve(8);
  CollisionEvent& e = collisionEvents[collisionCount++];
  e.key = key;
  e.contacts.clear();
  e.bodyA = sa.body ? sa.body->rigidbody : nullptr;
  e.bodyB = sb.body ? sb.body->rigidbody : nullptr;
  e.objectA = &ObjectOf(sa);
  e.objectB = &ObjectOf(sb);
  e.velocityA = sa.body ? FromBt(sa.body->preStepVelocity) : Vector3();
  e.velocityB = sb.body ? FromBt(sb.body->preStepVelocity) : Vector3();
  return e;
}

void PhysicsWorld::Impl::AddContacts(CollisionEvent& e, const btPersistentManifold& m, const Side& sa, const Side& sb,
                                     bool flipped) {
  for (int k = 0; k < m.getNumContacts(); ++k) {
    const btManifoldPoint& pt = m.getContactPoint(k);
    if (pt.getDistance() > kTouchDistance) continue;
    ColliderRecord* ca = ColliderAt(sa, pt.m_index0);
    ColliderRecord* cb = ColliderAt(sb, pt.m_index1);
    if (!ca || !cb) continue;
    RawContact c;
    c.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
    c.normalOnB = FromBt(pt.m_normalWorldOnB);
    c.colliderA = ca->collider;
    c.colliderB = cb->collider;
    c.separation = pt.getDistance();
    if (flipped) {  // seen from the event's side
      std::swap(c.colliderA, c.colliderB);
      c.normalOnB = -c.normalOnB;
    }
    e.contacts.push_back(c);
  }
}

void PhysicsWorld::Impl::Deliver() {
  // Triggers first, then collisions, each in the order the step found them.
  for (const TriggerEvent& e : triggerEvents) {
    Collider* trigger = e.trigger;
    Collider* other = e.other;
    GameObject* triggerBody = trigger->attachedRigidbody() ? &trigger->attachedRigidbody()->gameObject() : nullptr;
    GameObject* otherBody = other->attachedRigidbody() ? &other->attachedRigidbody()->gameObject() : nullptr;
    SendTo(&trigger->gameObject(), [&](Component& c) { c.OnTriggerEnter(*other); });
    // The body's object hears too, unless the collider sits on it and it was just told. A null
    // body passes this test and is dropped in SendTo.
    if (triggerBody != &trigger->gameObject()) SendTo(triggerBody, [&](Component& c) { c.OnTriggerEnter(*other); });
    SendTo(&other->gameObject(), [&](Component& c) { c.OnTriggerEnter(*trigger); });
    if (otherBody != &other->gameObject()) SendTo(otherBody, [&](Component& c) { c.OnTriggerEnter(*trigger); });
  }
  triggerEvents.clear();

  for (std::size_t i = 0; i < collisionCount; ++i) {
    const CollisionEvent& e = collisionEvents[i];
    // Points without a collider were skipped, so an event can be empty, and front() below needs at
    // least one contact.
    if (e.contacts.empty()) continue;
    for (int side = 0; side < 2; ++side) {
      const bool a = side == 0;
      // Refilled for each side of each event, so its contents last only until the next fill.
      Collision& c = scratch;
      c.contacts.clear();
      // The stored normal points from B towards A; negating it for B makes each receiver see a
      // normal pointing towards itself.
      for (const RawContact& rc : e.contacts)
        c.contacts.push_back({rc.point, a ? rc.normalOnB : -rc.normalOnB, a ? rc.colliderA : rc.colliderB,
                              a ? rc.colliderB : rc.colliderA, rc.separation});
      c.collider = c.contacts.front().otherCollider;
      c.rigidbody = a ? e.bodyB : e.bodyA;
      c.gameObject = a ? e.objectB : e.objectA;
      // The other side's velocity minus the receiver's: if A moves at 5 along x into a resting B,
      // A gets -5 and B gets 5.
      c.relativeVelocity = a ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
      SendTo(a ? e.objectA : e.objectB, [&](Component& comp) { comp.OnCollisionEnter(c); });
    }
  }
  collisionCount = 0;
}

}  // namespace moto
