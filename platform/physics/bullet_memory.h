#pragma once

namespace moto::physics_detail {

/// Routes Bullet's allocations through free lists that keep what Bullet frees for its next
/// allocation of that size. Bullet makes and drops pair caches, collision algorithms and
/// solver rows as bodies meet and part; with the free lists a running race reaches a point
/// where it asks the C allocator for nothing. Safe to call any number of times.
void RecycleBulletMemory();

}  // namespace moto::physics_detail
