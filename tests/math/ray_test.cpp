/*
 * Checks points along a ray, its transmittance over a distance and the ordering of interval ends
 * against values worked out by hand.
 */
#include "math/ray.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/interval.h"

namespace {

// The direction has unit length, since 0.36 + 0.64 = 1, so the parameter t measures distance.
TRay MakeRay(TRGB sigma) {
  return {VecSet(1, 2, 3), VecSet(0, 0.6f, -0.8f), -1, false, sigma};
}

TEST(Ray, Point) {
  TRay ray = MakeRay(RGBSet(0, 0, 0));
  // Y = 2 + 5 * 0.6 = 5 and Z = 3 - 5 * 0.8 = -1.
  TVector p = RayPoint(ray, 5);
  EXPECT_FLOAT_EQ(p.X, 1);
  EXPECT_FLOAT_EQ(p.Y, 5);
  EXPECT_FLOAT_EQ(p.Z, -1);
  TVector o = RayPoint(ray, 0);
  EXPECT_EQ(o.Y, 2.0f);
}

TEST(Ray, TransmittanceInAirIsOne) {
  TRay ray = MakeRay(RGBSet(0, 0, 0));
  // A zero coefficient keeps the optical depth at 0 even for huge t, so the result must be exactly
  // 1.
  for (float t : {0.0f, 1.0f, 1e6f, 1e30f}) {
    TRGB tr = RayTransmittance(ray, t);
    EXPECT_EQ(tr.R, 1.0f) << t;
    EXPECT_EQ(tr.G, 1.0f) << t;
    EXPECT_EQ(tr.B, 1.0f) << t;
  }
}

TEST(Ray, TransmittanceDecaysPerChannel) {
  TRGB tr = RayTransmittance(MakeRay(RGBSet(1, 2, 1000)), 1);
  EXPECT_FLOAT_EQ(tr.R, std::exp(-1.0f));
  EXPECT_FLOAT_EQ(tr.G, std::exp(-2.0f));
  // A depth of 1000 leaves a value far below the smallest positive float, hence the exact 0.
  EXPECT_EQ(tr.B, 0.0f);
  tr = RayTransmittance(MakeRay(RGBSet(0.5f, 0.5f, 0.5f)), 3);
  EXPECT_FLOAT_EQ(tr.R, std::exp(-1.5f));
  // An infinite optical depth is clamped to 700 and gives 0, not NaN.
  tr = RayTransmittance(MakeRay(RGBSet(1e30f, 1e30f, 1e30f)), 1e30f);
  EXPECT_EQ(tr.R, 0.0f);
}

TEST(Interval, MakeOrdersEnds) {
  struct Case {
    float a, b, near, far;
  } cases[] = {
      {3, 1, 1, 3}, {1, 3, 1, 3}, {2, 2, 2, 2}, {-1, -5, -5, -1}, {-0.0f, 0.0f, -0.0f, 0.0f}};
  for (const Case& c : cases) {
    TInterval i = IntervalMake(c.a, c.b);
    EXPECT_EQ(i.Near, c.near) << c.a << " " << c.b;
    EXPECT_EQ(i.Far, c.far) << c.a << " " << c.b;
  }
}

}  // namespace
