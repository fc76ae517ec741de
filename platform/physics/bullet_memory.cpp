#include "platform/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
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
  std::size_t freeCount[kClasses] = {};
};

Pools& pools() {
  static Pools p;  // lives as long as the process, like the hook
  return p;
}

std::size_t BlockBytes(int sizeClass) { return std::size_t(16) << sizeClass; }

void* Tag(unsigned char* raw, int sizeClass) {
  *reinterpret_cast<int*>(raw) = sizeClass;
  return raw + kHeader;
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
      --p.freeCount[c];
      return b;
    }
  }
  const std::size_t bytes = c == kLarge ? size : BlockBytes(c);
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
  if (!raw) return nullptr;
  return Tag(raw, c);
}

void Push(Pools& p, void* ptr, int c) {
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = p.free[c];
  p.free[c] = b;
  ++p.freeCount[c];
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
  Push(p, ptr, c);
}

// How many free blocks of a class a World of `bodies` bodies wants before it steps: each pair of
// compound bodies that meet makes a pair cache of small blocks, while the solver's rows and the
// island lists are a few arrays that double now and then.
std::size_t StockFor(int sizeClass, std::size_t bodies) {
  if (sizeClass <= 6) return std::max<std::size_t>(32, 16 * bodies);  // up to 1 KiB
  if (sizeClass <= 10) return 4 + bodies / 4;                         // up to 16 KiB
  return 2;
}

}  // namespace

void StockBulletMemory(std::size_t bodies) {
  Pools& p = pools();
  std::lock_guard<std::mutex> hold(p.lock);
  std::size_t missing[kClasses] = {}, total = 0;
  for (int c = 0; c < kClasses; ++c) {
    const std::size_t want = StockFor(c, bodies);
    missing[c] = want > p.freeCount[c] ? want - p.freeCount[c] : 0;
    total += missing[c] * (kHeader + BlockBytes(c));
  }
  if (total == 0) return;
  // One piece, never given back, like every pooled block.
  auto* slab = static_cast<unsigned char*>(std::malloc(total));
  if (!slab) return;  // the free lists then fill from the heap as the steps need blocks
  for (int c = 0; c < kClasses; ++c)
    for (std::size_t i = 0; i < missing[c]; ++i, slab += kHeader + BlockBytes(c)) Push(p, Tag(slab, c), c);
}

void RecycleBulletMemory() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustom(&Allocate, &Free); });
}

}  // namespace moto::physics_detail
