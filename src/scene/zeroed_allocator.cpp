#include "scene/zeroed_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Below this, calloc serves (it zeroes small blocks itself).
constexpr size_t kLargeBlock = size_t{4} << 20;

constexpr size_t kLargePage = size_t{2} << 20;

// The first large-page boundary at or after x: where a large block's
// mapping begins, and its length in whole large pages.
uintptr_t UpToLargePage(uintptr_t x) {
  return (x + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* AllocateZeroed(size_t bytes) {
  if (bytes < kLargeBlock) {
    if (void* p = std::calloc(bytes ? bytes : 1, 1)) return p;
    throw std::bad_alloc();
  }
  // Fresh anonymous pages read as zero. The block begins and ends on a large
  // page: one that began mid-page had its head, up to 2 MB, in small pages,
  // each its own fault (writing the first 1.4 MB of a table took 4.6 ms, the
  // 113 MB after it 7 ms). So one large page more is mapped and the ends cut
  // off. Large pages are advice: without them the block is still right, only
  // slower to fill.
  if (bytes > static_cast<size_t>(PTRDIFF_MAX)) throw std::bad_alloc();  // no rounding overflow
  const size_t length = UpToLargePage(bytes);
  void* p = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t block = UpToLargePage(start);
  if (block > start) munmap(p, block - start);
  const uintptr_t end = start + length + kLargePage;
  if (end > block + length) munmap(reinterpret_cast<void*>(block + length), end - block - length);
  madvise(reinterpret_cast<void*>(block), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(block);
}

void FreeZeroed(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeBlock) {
    std::free(p);
    return;
  }
  munmap(p, UpToLargePage(bytes));
}
