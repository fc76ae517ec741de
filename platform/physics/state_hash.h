#pragma once

#include <cstdint>

namespace moto {

class World;

/// A hash of the exact bits of every rigid body's position, rotation, velocity and angular velocity
/// and of every wheel's spin, in creation order. Two runs that agree bit for bit give equal hashes.
std::uint64_t PhysicsStateHash(World& world);

}  // namespace moto
