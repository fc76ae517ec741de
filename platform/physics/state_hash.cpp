/*
 * Reduces the motion of a world's bodies and wheels to one number, so that two runs can be
 * compared cheaply.
 */
#include "platform/physics/state_hash.h"

#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto {

std::uint64_t PhysicsStateHash(World& world) {
  StateHasher h;
  // Order affects the result, so equal states listed differently would generally hash differently.
  for (Component* c : world.components()) {
    if (auto* rb = dynamic_cast<Rigidbody*>(c)) {
      h.Add(rb->position());
      h.Add(rb->rotation());
      h.Add(rb->velocity());
      h.Add(rb->angularVelocity());
    } else if (auto* wc = dynamic_cast<WheelCollider*>(c)) {
      h.Add(wc->angularVelocity());
      h.Add(wc->suspensionExtension());
    }
  }
  return h.value();
}

}  // namespace moto
