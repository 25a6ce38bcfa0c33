#include "gpu/pass_common.h"

#include <gtest/gtest.h>

#include <cmath>

// Directions are unit vectors of candidates inside the ball; a rejected
// candidate still uses up its index. Index 1 gives (0, -1/3, -3/5); index 5
// gives (1/4, 5/9, -23/25), outside the ball, so index 6 is taken.
TEST(PassCommon, HaltonBallDirectionSkipsCandidatesOutsideTheBall) {
  int32_t index = 1;
  TVector d = HaltonBallDirection(index);
  EXPECT_EQ(index, 2);
  EXPECT_NEAR(VecLength(d), 1.0f, 1e-6f);
  EXPECT_NEAR(d.Y / d.Z, (1.0f / 3) / (3.0f / 5), 1e-5f);
  int32_t later = 5;
  HaltonBallDirection(later);
  EXPECT_EQ(later, 7);
}

// The first up candidate, (0, -1/3) normalised, is parallel to a view along
// -y, so the next one is drawn; along x it is taken as it is.
TEST(PassCommon, UpVectorParallelToTheDirectionIsDrawnAgain) {
  int32_t index = 1;
  TVector u = HaltonUpVector({0, -1, 0}, index);
  EXPECT_EQ(index, 3);
  EXPECT_GT(VecLength(VecCross(u, {0, -1, 0})), 0.5f);
  EXPECT_NEAR(VecLength(u), 1.0f, 1e-6f);
  EXPECT_EQ(u.Z, 0.0f);
  index = 1;
  u = HaltonUpVector({1, 0, 0}, index);
  EXPECT_EQ(index, 2);
  EXPECT_NEAR(u.Y, -1.0f, 1e-6f);
}
