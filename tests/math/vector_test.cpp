#include "math/vector.h"

#include <gtest/gtest.h>

TEST(Vector, NormalizeKeepsZeroAndScalesToUnit) {
  TVector z = VecNormalize(VecSet(0, 0, 0));
  EXPECT_EQ(z.X, 0.0f);
  EXPECT_EQ(z.Y, 0.0f);
  EXPECT_EQ(z.Z, 0.0f);
  TVector n = VecNormalize(VecSet(3, 0, 4));
  EXPECT_FLOAT_EQ(n.X, 0.6f);
  EXPECT_FLOAT_EQ(n.Z, 0.8f);
}
