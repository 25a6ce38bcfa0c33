#include "math/halton.h"

#include <cmath>

float RadicalInverse(int32_t i, int32_t b) {
  // Base 1 would never reduce i and base 0 would divide by zero.
  if (b < 2) return 0.0f;
  float inv = 1.0f / static_cast<float>(b);
  float f = inv;
  float sum = 0.0f;
  while (i > 0) {
    sum += static_cast<float>(i % b) * f;
    i /= b;
    f *= inv;
  }
  return sum;
}

float RandomUniform(uint32_t& seed) {
  seed = seed * 134775813u + 1u;
  float u = static_cast<float>(seed * 2.3283064365386963e-10);
  // Seeds just below 2^32 round up to 1.0 in single precision; keep the
  // promised half-open range.
  return u < 1.0f ? u : 0.99999994f;
}

uint32_t SeedOf(uint32_t pass, uint32_t index) {
  // The finaliser of a 64-bit mixing hash: every input bit reaches every
  // output bit.
  uint64_t z = (uint64_t{pass} << 32 | index) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<uint32_t>(z >> 32);
}
