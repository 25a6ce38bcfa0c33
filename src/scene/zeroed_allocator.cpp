#include "scene/zeroed_allocator.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

// Below this, calloc serves (it zeroes small blocks itself).
constexpr size_t kLargeBlock = size_t{4} << 20;

}  // namespace

void* AllocateZeroed(size_t bytes) {
  if (bytes < kLargeBlock) {
    if (void* p = std::calloc(bytes ? bytes : 1, 1)) return p;
    throw std::bad_alloc();
  }
  // Fresh anonymous pages read as zero. Large pages are advice: without them
  // the block is still right, only slower to fill.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void FreeZeroed(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeBlock) {
    std::free(p);
    return;
  }
  munmap(p, bytes);
}
