#include "platform/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace moto::physics_detail {
namespace {

// Bullet's allocator hook is one for the whole process, so the free lists are too; every World
// shares them, from whatever thread it runs on, behind one lock. Blocks of up to 64 KiB come in
// powers of two from 16 bytes and are never given back; larger ones go straight to malloc.
constexpr std::size_t kHeader = 16;  // keeps the block 16-byte aligned after the size class
constexpr int kClasses = 13;         // 16 B ... 64 KiB
constexpr int kLarge = kClasses;

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
};

Pools& pools() {
  static Pools p;  // lives as long as the process, like the hook
  return p;
}

int ClassOf(std::size_t size) {
  std::size_t block = 16;
  for (int c = 0; c < kClasses; ++c, block <<= 1)
    if (size <= block) return c;
  return kLarge;
}

void* Allocate(std::size_t size) {
  const int c = ClassOf(size);
  if (c != kLarge) {
    Pools& p = pools();
    std::lock_guard<std::mutex> hold(p.lock);
    if (FreeBlock* b = p.free[c]) {
      p.free[c] = b->next;
      return b;
    }
  }
  const std::size_t bytes = c == kLarge ? size : (std::size_t(16) << c);
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
  if (!raw) return nullptr;
  *reinterpret_cast<int*>(raw) = c;
  return raw + kHeader;
}

void Free(void* ptr) {
  if (!ptr) return;
  unsigned char* raw = static_cast<unsigned char*>(ptr) - kHeader;
  const int c = *reinterpret_cast<int*>(raw);
  if (c == kLarge) {
    std::free(raw);
    return;
  }
  Pools& p = pools();
  std::lock_guard<std::mutex> hold(p.lock);
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = p.free[c];
  p.free[c] = b;
}

}  // namespace

void RecycleBulletMemory() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustom(&Allocate, &Free); });
}

}  // namespace moto::physics_detail
