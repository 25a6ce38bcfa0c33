#include "math/halton.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// 2^64 / b rounded up: the high half of its product with any 32-bit n is
// n / b, exactly, for every b >= 2 (Lemire, Kaser and Kurz, 2019).
constexpr uint64_t Reciprocal(uint32_t b) {
  return UINT64_MAX / b + 1;
}

// The reciprocals of the bases the photons and pixels draw from, made once.
constexpr int32_t kTabledBases = 512;
constexpr auto kReciprocals = [] {
  std::array<uint64_t, kTabledBases> r{};
  for (uint32_t b = 2; b < kTabledBases; ++b) r[b] = Reciprocal(b);
  return r;
}();

}  // namespace

float RadicalInverse(int32_t i, int32_t b) {
  // Base 1 would never reduce i and base 0 would divide by zero.
  if (b < 2) return 0.0f;
  float inv = 1.0f / static_cast<float>(b);
  float f = inv;
  float sum = 0.0f;
  // Each digit's division is a multiplication: a photon takes some eighty
  // digits, and with divisions the photon emission took 4-6 % longer.
  const uint64_t m = b < kTabledBases ? kReciprocals[b] : Reciprocal(b);
  const uint32_t base = static_cast<uint32_t>(b);
  for (uint32_t n = i > 0 ? static_cast<uint32_t>(i) : 0; n > 0;) {
    const uint32_t q = static_cast<uint32_t>((static_cast<unsigned __int128>(m) * n) >> 64);
    sum += static_cast<float>(n - q * base) * f;
    n = q;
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
