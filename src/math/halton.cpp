#include "math/halton.h"

#include <cmath>

uint32_t RandomSeed = 1;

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

float RandomUniform() {
  RandomSeed = RandomSeed * 134775813u + 1u;
  float u = static_cast<float>(RandomSeed * 2.3283064365386963e-10);
  // Seeds just below 2^32 round up to 1.0 in single precision; keep the
  // promised half-open range.
  return u < 1.0f ? u : 0.99999994f;
}
