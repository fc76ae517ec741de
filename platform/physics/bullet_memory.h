#pragma once

#include <cstddef>

namespace moto::physics_detail {

/// Routes Bullet's allocations through free lists that keep what Bullet frees for its next
/// allocation of that size. Bullet makes and drops pair caches, collision algorithms and
/// solver rows as bodies meet and part; with the free lists a running race reaches a point
/// where it asks the C allocator for nothing. Safe to call any number of times.
void RecycleBulletMemory();

/// Free lists alone still reach for the heap whenever a race is busier than ever before: the
/// solver's rows double when a step meets more contacts, each new pair of compound bodies that
/// meet makes a pair cache. This tops the free lists up, in one piece, to what a World of
/// `bodies` rigid bodies takes at its busiest, so that the World asks for it before its first
/// step (and when more bodies join) rather than in the middle of a race.
void StockBulletMemory(std::size_t bodies);

}  // namespace moto::physics_detail
