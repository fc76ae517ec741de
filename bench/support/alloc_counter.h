#pragma once

#include <cstdint>

namespace moto::bench {

/// Heap allocations made by this process so far, counted at the C allocator (malloc, calloc,
/// realloc and the aligned forms), so every library's allocations count, operator new's too.
/// Linked only into benchmark programs, which replace the C allocation functions to count.
std::uint64_t AllocationCount();

}  // namespace moto::bench
