/*
 * Reduces the physics state of a world to one number by feeding floats, one after another, into a
 * running hash. Each value builds on those before it, so the order of components and of the fields
 * within them is part of the result. Components other than bodies and wheels are passed over.
 */
#include "platform/physics/state_hash.h"

#include <cstring>

#include "platform/engine/world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace moto {

namespace {

// FNV-1a over the exact bytes: any difference in any bit changes the hash.
class Hasher {
 public:
  void Add(float f) {
    unsigned char bytes[sizeof f];
    // Working on bytes tells 0.0 from -0.0, which compare as equal.
    std::memcpy(bytes, &f, sizeof f);
    for (unsigned char b : bytes) h_ = (h_ ^ b) * 1099511628211ull;
  }
  void Add(Vector3 v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(Quaternion q) {
    Add(q.x);
    Add(q.y);
    Add(q.z);
    Add(q.w);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

}  // namespace

std::uint64_t PhysicsStateHash(World& world) {
  Hasher h;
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
