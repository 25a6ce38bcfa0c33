#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/constants.h"
#include "math/halton.h"

namespace {

void ExpectVecEq(TVector got, TVector want) {
  EXPECT_FLOAT_EQ(got.X, want.X);
  EXPECT_FLOAT_EQ(got.Y, want.Y);
  EXPECT_FLOAT_EQ(got.Z, want.Z);
}

void ExpectVecNear(TVector got, TVector want, float tol) {
  EXPECT_NEAR(got.X, want.X, tol);
  EXPECT_NEAR(got.Y, want.Y, tol);
  EXPECT_NEAR(got.Z, want.Z, tol);
}

TEST(Vector, ArithmeticAndProducts) {
  TVector a = VecSet(1, 2, 3), b = VecSet(-4, 5, 0.5f);
  ExpectVecEq(VecAdd(a, b), VecSet(-3, 7, 3.5f));
  ExpectVecEq(VecSub(a, b), VecSet(5, -3, 2.5f));
  ExpectVecEq(VecScale(a, -2), VecSet(-2, -4, -6));
  ExpectVecEq(VecNegate(a), VecSet(-1, -2, -3));
  EXPECT_FLOAT_EQ(VecDot(a, b), 7.5f);
  EXPECT_FLOAT_EQ(VecLengthSq(a), 14.0f);
  EXPECT_FLOAT_EQ(VecLength(VecSet(2, 3, 6)), 7.0f);
  // Right-handed: X x Y = Z, and the cross product is perpendicular to both.
  ExpectVecEq(VecCross(VecSet(1, 0, 0), VecSet(0, 1, 0)), VecSet(0, 0, 1));
  TVector c = VecCross(a, b);
  ExpectVecEq(c, VecSet(-14, -12.5f, 13));
  EXPECT_FLOAT_EQ(VecDot(c, a), 0.0f);
  EXPECT_FLOAT_EQ(VecDot(c, b), 0.0f);
}

TEST(Vector, NormalizeKeepsZeroAndScalesToUnit) {
  TVector z = VecNormalize(VecSet(0, 0, 0));
  EXPECT_EQ(z.X, 0.0f);
  EXPECT_EQ(z.Y, 0.0f);
  EXPECT_EQ(z.Z, 0.0f);
  ExpectVecEq(VecNormalize(VecSet(3, 0, 4)), VecSet(0.6f, 0, 0.8f));
  ExpectVecEq(VecNormalize(VecSet(0, -1e-3f, 0)), VecSet(0, -1, 0));
  ExpectVecEq(VecNormalize(VecSet(0, 0, 1e15f)), VecSet(0, 0, 1));
}

TEST(Vector, Reflect) {
  ExpectVecEq(VecReflect(VecSet(1, -1, 0), VecSet(0, 1, 0)), VecSet(1, 1, 0));
  // Grazing and head-on incidence.
  ExpectVecEq(VecReflect(VecSet(1, 0, 0), VecSet(0, 1, 0)), VecSet(1, 0, 0));
  ExpectVecEq(VecReflect(VecSet(0, 0, -1), VecSet(0, 0, 1)), VecSet(0, 0, 1));
}

TEST(Vector, Refract) {
  TVector n = VecSet(0, 1, 0);
  // eta = 1: no bending at all.
  for (TVector i : {VecSet(0, -1, 0), VecSet(0.6f, -0.8f, 0), VecSet(0, -0.8f, -0.6f)})
    ExpectVecEq(VecRefract(i, n, 1.0f), i);
  ExpectVecEq(VecRefract(VecSet(0, -1, 0), n, 1.5f), VecSet(0, -1.5f, 0));
  // Oblique: the tangential part is kept, the result has length eta (Snell's
  // law once normalised: sin_out = sin_in / eta).
  TVector i = VecSet(0.6f, -0.8f, 0);
  TVector t = VecRefract(i, n, 1.5f);
  EXPECT_FLOAT_EQ(t.X, 0.6f);
  EXPECT_FLOAT_EQ(VecLength(t), 1.5f);
  EXPECT_LT(t.Y, 0.0f);
}

TEST(Vector, Component) {
  TVector v = VecSet(4, 5, 6);
  struct Case {
    int axis;
    float want;
  } cases[] = {{0, 4}, {1, 5}, {2, 6}, {3, 0}, {-1, 0}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(VecComponent(v, c.axis), c.want) << "axis " << c.axis;
}

TEST(AngularMap, CentreAxesAndRim) {
  struct Size {
    int w, h;
  } sizes[] = {{256, 256}, {512, 128}, {1, 1}};
  for (Size s : sizes) {
    float cx = (s.w - 1) / 2.0f, cy = (s.h - 1) / 2.0f;
    ExpectVecEq(AngularMapCoord(VecSet(0, 0, 1), s.w, s.h), VecSet(cx, cy, 0));
    // Straight behind: arccos = pi is multiplied by zero components.
    ExpectVecEq(AngularMapCoord(VecSet(0, 0, -1), s.w, s.h), VecSet(cx, cy, 0));
  }
  // Perpendicular to Z: the circle of radius (w - 1) / 4; +X right, +Y up.
  const int w = 257, h = 257;
  ExpectVecNear(AngularMapCoord(VecSet(1, 0, 0), w, h), VecSet(192, 128, 0), 1e-3f);
  ExpectVecNear(AngularMapCoord(VecSet(-1, 0, 0), w, h), VecSet(64, 128, 0), 1e-3f);
  ExpectVecNear(AngularMapCoord(VecSet(0, 1, 0), w, h), VecSet(128, 64, 0), 1e-3f);
  ExpectVecNear(AngularMapCoord(VecSet(0, -1, 0), w, h), VecSet(128, 192, 0), 1e-3f);
  // Nearly behind: towards the border circle of radius (w - 1) / 2.
  TVector d = VecNormalize(VecSet(0, 1e-3f, -1));
  TVector p = AngularMapCoord(d, w, h);
  EXPECT_NEAR(p.X, 128, 1e-3f);
  EXPECT_NEAR(p.Y, 0, 0.1f);
}

TEST(AngularMap, ZSlightlyOutsideUnitRangeIsClamped) {
  const float above = std::nextafter(1.0f, 2.0f);
  TVector c = AngularMapCoord(VecSet(0, 0, above), 256, 256);
  ExpectVecEq(c, VecSet(127.5f, 127.5f, 0));
  TVector behind = AngularMapCoord(VecSet(1e-4f, 0, -above), 256, 256);
  EXPECT_FALSE(std::isnan(behind.X));
  EXPECT_FALSE(std::isnan(behind.Y));
  EXPECT_NEAR(behind.X, 255, 0.01f);  // on the rim, to the right
  EXPECT_FLOAT_EQ(behind.Y, 127.5f);
}

TEST(SH, TableValuesAndOutOfRangeIndices) {
  TVector up = VecSet(0, 0, 1);
  EXPECT_EQ(SHBasis(up, 0), 0.282095f);
  EXPECT_EQ(SHBasis(VecSet(1, 0, 0), 0), 0.282095f);
  EXPECT_FLOAT_EQ(SHBasis(up, 2), 0.488603f);
  EXPECT_FLOAT_EQ(SHBasis(up, 6), 0.630784f);
  EXPECT_FLOAT_EQ(SHBasis(up, 12), 0.746352f);
  EXPECT_FLOAT_EQ(SHBasis(up, 20), 0.846288f);
  for (int index : {25, -1, 1000}) EXPECT_EQ(SHBasis(up, index), 0.0f) << index;
}

// Points spread evenly over the unit sphere (Fibonacci lattice).
std::vector<TVector> SpherePoints(int n) {
  std::vector<TVector> points;
  const double golden = kPi * (3.0 - std::sqrt(5.0));
  for (int k = 0; k < n; ++k) {
    double z = 1.0 - (2.0 * k + 1.0) / n;
    double r = std::sqrt(1.0 - z * z);
    points.push_back(VecSet(static_cast<float>(r * std::cos(golden * k)),
                            static_cast<float>(r * std::sin(golden * k)), static_cast<float>(z)));
  }
  return points;
}

// The 25 functions form an orthonormal basis over the sphere; a wrong constant
// or term shows up as a diagonal away from 1 or an off-diagonal away from 0.
TEST(SH, BasisIsOrthonormal) {
  const int n = 40000;
  std::vector<TVector> points = SpherePoints(n);
  double gram[25][25] = {};
  for (TVector d : points) {
    float y[25];
    for (int i = 0; i < 25; ++i) y[i] = SHBasis(d, i);
    for (int i = 0; i < 25; ++i)
      for (int j = 0; j <= i; ++j) gram[i][j] += static_cast<double>(y[i]) * y[j];
  }
  const double weight = 4.0 * kPi / n;
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j <= i; ++j)
      EXPECT_NEAR(gram[i][j] * weight, i == j ? 1.0 : 0.0, 2e-4) << i << "," << j;
}

// Band l has parity (-1)^l; index l(l+1)+m must sit in the band of l.
TEST(SH, ParityFollowsBand) {
  TVector d = VecNormalize(VecSet(0.3f, -0.5f, 0.7f));
  for (int l = 0; l <= 4; ++l)
    for (int m = -l; m <= l; ++m) {
      int index = l * (l + 1) + m;
      float sign = l % 2 ? -1.0f : 1.0f;
      EXPECT_NEAR(SHBasis(VecNegate(d), index), sign * SHBasis(d, index), 1e-6f) << index;
    }
}

TEST(Sampling, Perpendicular) {
  ExpectVecEq(VecPerpendicular(VecSet(1, 0, 0)), VecSet(0, 0, -1));
  ExpectVecEq(VecPerpendicular(VecSet(0, 1, 0)), VecSet(0, 0, 1));
  // Close to X the first cross product is too short and the Y axis is used.
  for (TVector n : {VecSet(0, 0, 1), VecSet(-1, 0, 0), VecNormalize(VecSet(1, 0.01f, 0)),
                    VecNormalize(VecSet(1, 2, 3)), VecNormalize(VecSet(-0.2f, 0.1f, -0.97f))}) {
    TVector p = VecPerpendicular(n);
    EXPECT_NEAR(VecLength(p), 1.0f, 1e-6f);
    EXPECT_NEAR(VecDot(p, n), 0.0f, 1e-6f);
  }
}

TEST(Sampling, LocalToWorldKeepsNormalAsSecondAxis) {
  uint32_t seed = 7;
  for (int k = 0; k < 200; ++k) {
    TVector n = VecNormalize(
        VecSet(RandomUniform(seed) - 0.5f, RandomUniform(seed) - 0.5f, RandomUniform(seed) - 0.5f));
    TVector y = LocalToWorld(VecSet(0, 1, 0), n);
    EXPECT_EQ(y.X, n.X);
    EXPECT_EQ(y.Y, n.Y);
    EXPECT_EQ(y.Z, n.Z);
    // The other two axes complete an orthonormal frame.
    TVector u = LocalToWorld(VecSet(1, 0, 0), n), w = LocalToWorld(VecSet(0, 0, 1), n);
    EXPECT_NEAR(VecDot(u, n), 0, 1e-6f);
    EXPECT_NEAR(VecDot(w, n), 0, 1e-6f);
    EXPECT_NEAR(VecDot(u, w), 0, 1e-6f);
    EXPECT_NEAR(VecLength(w), 1, 1e-6f);
  }
}

TEST(Sampling, CosineDirectionIsCosineDistributedAboutNormal) {
  for (TVector n :
       {VecSet(0, 1, 0), VecSet(1, 0, 0), VecSet(0, 0, -1), VecNormalize(VecSet(1, -2, 0.5f))}) {
    uint32_t seed = 12345;
    const int samples = 50000;
    double cosSum = 0;
    TVector mean = VecSet(0, 0, 0);
    for (int k = 0; k < samples; ++k) {
      TVector d = CosineDirection(n, seed);
      ASSERT_NEAR(VecLength(d), 1.0f, 1e-5f);
      float c = VecDot(d, n);
      ASSERT_GE(c, -1e-6f);
      cosSum += c;
      mean = VecAdd(mean, VecScale(d, 1.0f / samples));
    }
    // E[cos] = 2/3 for a cosine density; the azimuth is uniform, so the mean
    // direction is (2/3) n.
    EXPECT_NEAR(cosSum / samples, 2.0 / 3.0, 0.005);
    ExpectVecNear(mean, VecScale(n, 2.0f / 3.0f), 0.01f);
  }
}

TEST(Sampling, CosineDirectionRepeatsAfterReseeding) {
  TVector n = VecNormalize(VecSet(0.2f, 0.9f, -0.1f));
  uint32_t seed = 99;
  TVector a = CosineDirection(n, seed), b = CosineDirection(n, seed);
  seed = 99;
  TVector a2 = CosineDirection(n, seed);
  EXPECT_EQ(a.X, a2.X);
  EXPECT_EQ(a.Y, a2.Y);
  EXPECT_EQ(a.Z, a2.Z);
  EXPECT_NE(a.X, b.X);
  // Two draws per direction.
  seed = 99;
  RandomUniform(seed);
  RandomUniform(seed);
  TVector b2 = CosineDirection(n, seed);
  EXPECT_EQ(b.X, b2.X);
  EXPECT_EQ(b.Z, b2.Z);
}

}  // namespace
