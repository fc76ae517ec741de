#pragma once

#include <cstdint>

namespace moto::bench {

/// Heap allocations made by this process so far (operator new of every form). Linked only into
/// benchmark programs, which replace the global allocation functions to count.
std::uint64_t AllocationCount();

}  // namespace moto::bench
