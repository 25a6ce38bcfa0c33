#include "gpu/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "math/constants.h"

namespace {

void ExpectTransform(const TMatrix& m, TVector p, std::array<float, 4> expected) {
  float out[4];
  TransformPoint(p, m, out);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(out[i], expected[i], 1e-6f)
        << "component " << i << " of (" << p.X << ", " << p.Y << ", " << p.Z << ")";
}

}  // namespace

TEST(Matrix, PerspectiveMapsNearToDepthZeroAndFarToOne) {
  // fov 90 degrees, aspect 2: x scale 0.5, y scale 1, q = 3 / (3 - 1).
  TMatrix m = PerspectiveFovLH(float(kPi) / 2, 2.0f, 1.0f, 3.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(m.m[2][2], 1.5f);
  EXPECT_FLOAT_EQ(m.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], -1.5f);
  EXPECT_FLOAT_EQ(m.m[3][3], 0.0f);
  ExpectTransform(m, {0, 0, 1}, {0, 0, 0, 1});
  ExpectTransform(m, {2, 3, 3}, {1, 3, 3, 3});
}

TEST(Matrix, LookAtIsLeftHandedWithRowVectors) {
  // Looking down +z from z = -5: the origin lies 5 ahead.
  ExpectTransform(LookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}), {0, 0, 0}, {0, 0, 5, 1});
  // Looking down +x with +y up: +z is to the left, +x ahead.
  TMatrix m = LookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ExpectTransform(m, {0, 0, 1}, {-1, 0, 0, 1});
  ExpectTransform(m, {2, 1, 0}, {0, 1, 2, 1});
  // Looking down +y with -z up (the +Y cube face).
  ExpectTransform(LookAtLH({1, 1, 1}, {1, 2, 1}, {0, 0, -1}), {2, 1, 0}, {1, 1, 0, 1});
}

TEST(Matrix, OrthoTranslationMultiplyAndTranspose) {
  TMatrix ortho = OrthoLH(4, 2, 1, 5);
  ExpectTransform(ortho, {2, 1, 1}, {1, 1, 0, 1});
  ExpectTransform(ortho, {-2, 0, 5}, {-1, 0, 1, 1});
  // Translation first, then the projection.
  TMatrix m = Multiply(Translation(1, 0, 2), ortho);
  ExpectTransform(m, {1, 1, -1}, {1, 1, 0, 1});
  TMatrix t = Transpose(m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], m.m[j][i]);
}
