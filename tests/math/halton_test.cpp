#include "math/halton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

TEST(RadicalInverse, Values) {
  struct Case {
    int32_t i, b;
    float want;
  } cases[] = {{1, 2, 0.5f},  {2, 2, 0.25f}, {3, 2, 0.75f}, {6, 2, 0.375f}, {1, 3, 1.0f / 3.0f},
               {0, 2, 0},     {0, 7, 0},     {-5, 2, 0},    {1, 5, 0.2f},   {4, 5, 0.8f},
               {5, 5, 0.04f}, {3, 1, 0},     {3, 0, 0},     {3, -2, 0}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(RadicalInverse(c.i, c.b), c.want) << c.i << " base " << c.b;
  EXPECT_FLOAT_EQ(RadicalInverse(5, 3), 7.0f / 9.0f);
}

// Every step is rounded to single: RadicalInverse(3, 3) is the single product
// (1/3)(1/3), one unit in the last place above 1/9 rounded once.
TEST(RadicalInverse, RoundsEveryStepToSingle) {
  const float inv = 1.0f / 3.0f;
  const float f2 = inv * inv, f3 = f2 * inv;
  EXPECT_EQ(RadicalInverse(3, 3), f2);
  EXPECT_NE(RadicalInverse(3, 3), static_cast<float>(1.0 / 9.0));
  float s = 2.0f * inv;
  s = s + f2;
  EXPECT_EQ(RadicalInverse(5, 3), s);
  float t = inv;
  t = t + 0.0f * f2;
  t = t + f3;
  EXPECT_EQ(RadicalInverse(10, 3), t);  // 10 = 101 in base 3
}

// In base 2 every value is exact: the mirrored binary digits of i.
TEST(RadicalInverse, BaseTwoMirrorsBits) {
  for (int32_t i = 0; i < 1 << 14; ++i) {
    uint32_t mirrored = 0;
    for (int bit = 0; bit < 14; ++bit)
      if (i & (1 << bit)) mirrored |= 1u << (13 - bit);
    ASSERT_EQ(RadicalInverse(i, 2), mirrored / 16384.0f) << i;
  }
}

// The digits come from a multiplication by the base's reciprocal: the same
// numbers as the divisions give, to the bit, for the bases with a table of
// reciprocals and those above, at small indices and up to the largest.
TEST(RadicalInverse, MatchesDividingDigitByDigit) {
  auto divided = [](int32_t i, int32_t b) {
    float inv = 1.0f / static_cast<float>(b), f = inv, sum = 0.0f;
    for (; i > 0; i /= b, f *= inv) sum += static_cast<float>(i % b) * f;
    return sum;
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> index(0, INT32_MAX);
  for (int32_t b : {2, 3, 5, 7, 13, 256, 349, 511, 512, 513, 65537, 2147483647}) {
    for (int32_t i = 0; i < 5000; ++i)
      ASSERT_EQ(RadicalInverse(i, b), divided(i, b)) << i << " " << b;
    for (int64_t i :
         {int64_t{INT32_MAX}, int64_t{INT32_MAX} - 1, int64_t{b} - 1, int64_t{b}, int64_t{b} + 1})
      if (i <= INT32_MAX) {
        ASSERT_EQ(RadicalInverse(static_cast<int32_t>(i), b), divided(static_cast<int32_t>(i), b))
            << i << " " << b;
      }
    for (int k = 0; k < 20000; ++k) {
      const int32_t i = index(rng);
      ASSERT_EQ(RadicalInverse(i, b), divided(i, b)) << i << " " << b;
    }
  }
}

TEST(RandomUniform, FollowsTheCongruence) {
  uint32_t seed = 0;
  EXPECT_EQ(RandomUniform(seed), 1.0f / 4294967296.0f);
  EXPECT_EQ(seed, 1u);
  EXPECT_EQ(RandomUniform(seed), static_cast<float>(134775814.0 / 4294967296.0));
  EXPECT_EQ(seed, 134775814u);
  seed = 0x80000000u;
  RandomUniform(seed);
  EXPECT_EQ(seed, 0x80000000u * 134775813u + 1u);  // wraps modulo 2^32
}

TEST(RandomUniform, ReseedingRepeatsTheSequence) {
  uint32_t seed = 4711;
  float first[16];
  for (float& v : first) v = RandomUniform(seed);
  seed = 4711;
  for (float v : first) EXPECT_EQ(RandomUniform(seed), v);
}

// The seed that precedes s: the multiplier is odd, so it has an inverse
// modulo 2^32 (Newton's iteration doubles the correct bits each step).
uint32_t Predecessor(uint32_t s) {
  const uint32_t a = 134775813u;
  uint32_t inv = a;
  for (int k = 0; k < 5; ++k) inv *= 2u - a * inv;
  return (s - 1u) * inv;
}

TEST(RandomUniform, StaysBelowOneForTheHighestSeeds) {
  // Seeds from 2^32 - 128 up would round to 1.0 in single precision.
  for (uint32_t next : {0xFFFFFFFFu, 0xFFFFFFC0u, 0xFFFFFF80u, 0xFFFFFF7Fu}) {
    uint32_t seed = Predecessor(next);
    float u = RandomUniform(seed);
    ASSERT_EQ(seed, next);
    EXPECT_LT(u, 1.0f) << std::hex << next;
    EXPECT_GT(u, 0.9999999f) << std::hex << next;
  }
}

TEST(RandomUniform, UniformOverTheUnitInterval) {
  uint32_t seed = 1;
  const int n = 100000;
  int buckets[10] = {};
  for (int k = 0; k < n; ++k) {
    float u = RandomUniform(seed);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    ++buckets[static_cast<int>(u * 10)];
  }
  for (int count : buckets) EXPECT_NEAR(count, n / 10, 500);
}

TEST(SeedOf, NeighbouringItemsStartFarApart) {
  // Consecutive indices and the same index of two passes give seeds whose
  // first numbers are unrelated; plain consecutive seeds would give numbers
  // 0.031 apart.
  double gaps = 0;
  const int n = 4096;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t a = SeedOf(1, i), b = SeedOf(1, i + 1), c = SeedOf(2, i);
    ASSERT_NE(a, b);
    ASSERT_NE(a, c);
    ASSERT_EQ(a, SeedOf(1, i));
    gaps += std::fabs(RandomUniform(a) - RandomUniform(b));
  }
  EXPECT_NEAR(gaps / n, 1.0 / 3.0, 0.02);  // the mean gap of independent uniforms
}

}  // namespace
