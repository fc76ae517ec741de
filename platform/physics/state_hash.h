#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/math.h"

namespace moto {

class World;

/// FNV-1a over exact bytes: any difference in any bit changes the hash.
class StateHasher {
 public:
  void Add(const void* bytes, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  void Add(float f) { Add(&f, sizeof f); }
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

/// A hash of the exact bits of every rigid body's position, rotation, velocity and angular velocity
/// and of every wheel's spin, in creation order. Two runs that agree bit for bit give equal hashes.
std::uint64_t PhysicsStateHash(World& world);

}  // namespace moto
