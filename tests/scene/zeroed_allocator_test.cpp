#include "scene/zeroed_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

struct TRecord {
  float Values[7]{};
  int32_t Count = 0;
};

// Small blocks (calloc) and large ones (pages of their own) read as the
// value-initialised record, are written and copied like any vector, and a
// second sizing after release is zero again. A large block, of any size,
// begins on a large page, so that none of it is left to small pages.
TEST(ZeroedAllocator, ElementsStartZeroAtEverySize) {
  for (size_t n : {size_t{1}, size_t{1000}, size_t{300000}, size_t{196609}}) {
    SCOPED_TRACE(n);
    for (int round = 0; round < 2; ++round) {
      TZeroedVector<TRecord> v;
      v.resize(n);
      ASSERT_EQ(v.size(), n);
      if (n * sizeof(TRecord) >= (size_t{4} << 20)) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % (size_t{2} << 20), 0u);
      }
      const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
      EXPECT_TRUE(
          std::all_of(bytes, bytes + n * sizeof(TRecord), [](unsigned char b) { return b == 0; }));
      v[n - 1].Count = 5;
      v[0].Values[3] = 2.0f;
      TZeroedVector<TRecord> copy = v;
      EXPECT_EQ(copy[n - 1].Count, 5);
      EXPECT_EQ(copy[0].Values[3], 2.0f);
      TZeroedVector<int32_t> filled;
      filled.assign(n, -2);
      EXPECT_EQ(std::count(filled.begin(), filled.end(), -2), static_cast<int64_t>(n));
    }
  }
}

// A size whose mapping would not fit in the address space is refused, not
// rounded past the end of it to a small block.
TEST(ZeroedAllocator, ImpossibleSizesAreRefused) {
  for (size_t bytes :
       {SIZE_MAX, SIZE_MAX - (size_t{1} << 20), static_cast<size_t>(PTRDIFF_MAX) + 1})
    EXPECT_THROW(AllocateZeroed(bytes), std::bad_alloc) << bytes;
}

}  // namespace
