#pragma once
// An allocator for large arrays of plain records that start all zero, such as
// the photon grid (about 100 MB for a room): value-initialising an element
// writes nothing, the memory comes zeroed from the system. A large block is
// asked for in 2 MB pages, so that writing it costs one page fault per 2 MB
// and not one per 4 KB (in a virtual machine a fault costs microseconds), and
// pages that are never written take no memory.
//
// Only for vectors sized once from empty: a vector that shrank and grows
// again within its capacity would keep the old values in its "new" elements.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Zeroed memory of `bytes` bytes; large blocks in large pages where the
// system has them.
void* AllocateZeroed(size_t bytes);
void FreeZeroed(void* p, size_t bytes);

template <typename T>
struct TZeroedAllocator {
  // All-zero bytes must be the value-initialised record, and such a record
  // may begin its life in zeroed memory without a constructor call.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  // Small blocks come from calloc, which aligns for no more than this.
  static_assert(alignof(T) <= alignof(std::max_align_t));

  using value_type = T;

  TZeroedAllocator() = default;
  template <typename U>
  TZeroedAllocator(const TZeroedAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateZeroed(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { FreeZeroed(p, n * sizeof(T)); }

  // The zero bytes are the element.
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }

  template <typename U>
  bool operator==(const TZeroedAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using TZeroedVector = std::vector<T, TZeroedAllocator<T>>;
