/*
 * Direction helpers for refraction, environment lookup, spherical harmonics and sampling.
 * CosineDirection draws around a local Y axis, and LocalToWorld turns that axis onto the normal
 * with a frame from VecPerpendicular.
 */
#include "math/vector.h"

#include <algorithm>

#include "math/constants.h"
#include "math/halton.h"

// For unit i and n with i against n, the part along the surface is kept and the result has length
// eta, not 1. A negative radicand, possible only for eta below 1, is total reflection and gives
// NaN.
TVector VecRefract(TVector i, TVector n, float eta) {
  float c = -VecDot(i, n);
  float k = std::sqrt(eta * eta - 1.0f + c * c) - c;
  return VecSub(i, VecScale(n, k));
}

TVector AngularMapCoord(TVector d, int width, int height) {
  const float k = 1.0f / (2.0f * kPiCut);
  // A unit direction may leave [-1, 1] by rounding; arccos is undefined there.
  float z = std::clamp(d.Z, -1.0f, 1.0f);
  // The distance from the image centre grows with the angle to +Z: at width 101, +Z lands at x =
  // 50 and +X at about 75. The 1e-30 avoids dividing by zero along Z.
  float r = std::acos(z) * k / std::sqrt(d.X * d.X + d.Y * d.Y + 1e-30f);
  float x = (d.X * r + 0.5f) * static_cast<float>(width - 1);
  float y = (-d.Y * r + 0.5f) * static_cast<float>(height - 1);
  return {x, y, 0.0f};
}

// Real spherical harmonics of a unit direction for bands l = 0 to 4, indexed l * (l + 1) + m;
// index 6 is l = 2, m = 0.
float SHBasis(TVector d, int index) {
  const float x = d.X, y = d.Y, z = d.Z;
  switch (index) {
    case 0:
      return 0.282095f;
    case 1:
      return 0.488603f * y;
    case 2:
      return 0.488603f * z;
    case 3:
      return 0.488603f * x;
    case 4:
      return 1.092548f * x * y;
    case 5:
      return 1.092548f * y * z;
    case 6:
      return 0.315392f * (3.0f * z * z - 1.0f);
    case 7:
      return 1.092548f * z * x;
    case 8:
      return 0.546274f * (x * x - y * y);
    case 9:
      return 0.590044f * (3.0f * x * x * y - y * y * y);
    case 10:
      return 2.89061f * x * y * z;
    case 11:
      return 0.457046f * y * (5.0f * z * z - 1.0f);
    case 12:
      return 0.373176f * (5.0f * z * z * z - 3.0f * z);
    case 13:
      return 0.457046f * x * (5.0f * z * z - 1.0f);
    case 14:
      return 1.44531f * z * (x * x - y * y);
    case 15:
      return 0.590044f * (x * x * x - 3.0f * x * y * y);
    case 16:
      return 2.50334f * (x * x * x * y - x * y * y * y);
    case 17:
      return 1.77013f * z * (3.0f * x * x * y - y * y * y);
    case 18:
      return 0.946175f * x * y * (7.0f * z * z - 1.0f);
    case 19:
      return 0.669047f * (7.0f * y * z * z * z - 3.0f * y * z);
    case 20:
      return 0.105786f * (35.0f * z * z * z * z - 30.0f * z * z + 3.0f);
    case 21:
      return 0.669047f * (7.0f * x * z * z * z - 3.0f * x * z);
    case 22:
      return 0.473087f * (x * x - y * y) * (7.0f * z * z - 1.0f);
    case 23:
      return 1.77013f * z * (x * x * x - 3.0f * x * y * y);
    case 24:
      return 0.625836f * (x * x * x * x - 6.0f * x * x * y * y + y * y * y * y);
    default:
      return 0.0f;
  }
}

TVector VecPerpendicular(TVector n) {
  TVector t = VecCross(VecSet(1, 0, 0), n);
  // With n almost along X the first product nearly vanishes, so Y takes its place.
  if (VecDot(t, t) < 0.001f) t = VecCross(VecSet(0, 1, 0), n);
  return VecNormalize(t);
}

TVector LocalToWorld(TVector d, TVector n) {
  TVector u = VecPerpendicular(n);
  TVector w = VecCross(u, n);
  return VecAdd(VecAdd(VecScale(u, d.X), VecScale(n, d.Y)), VecScale(w, d.Z));
}

TVector CosineDirection(TVector n, uint32_t& seed) {
  const float twoPi = 2.0f * kPiF;
  TVector local;
  do {
    float r1 = RandomUniform(seed);
    float r2 = RandomUniform(seed);
    float phi = twoPi * r1;
    float s = std::sqrt(r2);
    // Taking the root of r2 makes the density follow the cosine to n: r2 = 0.25 gives radius 0.5
    // and height 0.866.
    local = VecSet(std::sin(phi) * s, std::sqrt(1.0f - r2), std::cos(phi) * s);
  } while (!(VecDot(local, local) > 0.0f));
  return LocalToWorld(local, n);
}
