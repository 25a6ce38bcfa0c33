/*
 * Checks the camera's basis, its eye rays and the refusal of unusable view points. SetupCamera
 * turns a position, a look-at point, a window size and a vertical field of view into unit vectors
 * and a screen distance, and GetEyeRay combines these into a ray for a pixel. The tests compare
 * rays with hand-made directions, project them back onto the image plane, and give special care to
 * views straight up or down, where the usual up vector is parallel to the view.
 */
#include "trace/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math/constants.h"

namespace {

const TVector kDefaultPos = {0.0f, 0.0f, -13.0f};
const TVector kOrigin = {0.0f, 0.0f, 0.0f};

void ExpectNear(TVector a, TVector b, float tol = 1e-6f) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

// Right and Forward unit and orthogonal, Up = Forward x Right.
void ExpectBasis(const TCamera& c) {
  EXPECT_NEAR(VecLength(c.Forward), 1.0f, 1e-6f);
  EXPECT_NEAR(VecLength(c.Right), 1.0f, 1e-6f);
  EXPECT_NEAR(VecLength(c.Up), 1.0f, 1e-6f);
  EXPECT_NEAR(VecDot(c.Right, c.Forward), 0.0f, 1e-6f);
  ExpectNear(c.Up, VecCross(c.Forward, c.Right));
}

}  // namespace

TEST(Camera, DefaultsOnA512Window) {
  TCamera c = SetupCamera(kDefaultPos, kOrigin, 512, 512, 40.0f);
  EXPECT_EQ(c.HalfWidth, 256);
  EXPECT_EQ(c.HalfHeight, 256);
  EXPECT_EQ(c.Fov, 40.0f);
  EXPECT_NEAR(c.ScreenDistance, 703.35f, 0.01f);
  // Exact equality holds only if the distance is computed in double and rounded to float once, at
  // the end.
  EXPECT_EQ(c.ScreenDistance, static_cast<float>(512.0 / (2.0 * std::tan(20.0 * kPi / 180.0))));
  ExpectNear(c.Forward, {0, 0, 1});
  ExpectNear(c.Right, {1, 0, 0});
  ExpectNear(c.Up, {0, 1, 0});

  TRay centre = GetEyeRay(c, 256, 256);
  ExpectNear(centre.Origin, kDefaultPos, 0.0f);
  ExpectNear(centre.Direction, {0, 0, 1});
  EXPECT_EQ(centre.IgnorePolygon, -1);
  EXPECT_EQ(centre.Sigma.R + centre.Sigma.G + centre.Sigma.B, 0.0f);

  // x grows to the right, y downward; no half-pixel offset.
  TRay left = GetEyeRay(c, 0, 256);
  ExpectNear(left.Direction, VecNormalize({-256.0f, 0.0f, c.ScreenDistance}));
  TRay top = GetEyeRay(c, 256, 0);
  ExpectNear(top.Direction, VecNormalize({0.0f, 256.0f, c.ScreenDistance}));
}

TEST(Camera, HalfSizesTruncate) {
  TCamera c = SetupCamera(kDefaultPos, kOrigin, 641, 481, 40.0f);
  EXPECT_EQ(c.HalfWidth, 320);
  EXPECT_EQ(c.HalfHeight, 240);
  // The full height of 481 counts here, not twice the truncated half. Using 480 would give about
  // 659.4 instead of 660.8, far outside the tolerance.
  EXPECT_NEAR(c.ScreenDistance, 481.0 / (2.0 * std::tan(20.0 * kPi / 180.0)), 1e-3);
}

// Every eye ray projects back onto its image-plane point, whatever the view.
TEST(Camera, EyeRaysProjectOntoTheirPixel) {
  // The third view is almost straight down, so its Up.Y is only about 0.001 but must still be
  // positive.
  const TVector positions[] = {{1, 2, 3}, {-4, 0.5f, 7}, {0, 10, 0.01f}};
  const TVector lookAts[] = {{0, 0, 0}, {3, -1, 2}, {0, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    TCamera c = SetupCamera(positions[k], lookAts[k], 300, 200, 55.0f);
    ExpectBasis(c);
    EXPECT_GT(c.Up.Y, 0.0f);  // the image stays upright
    for (float x : {0.0f, 37.5f, 150.0f, 299.0f}) {
      for (float y : {0.0f, 100.0f, 180.25f}) {
        TVector d = GetEyeRay(c, x, y).Direction;
        EXPECT_NEAR(VecLength(d), 1.0f, 1e-5f);
        float f = VecDot(d, c.Forward);
        // Dividing by the forward part and scaling by ScreenDistance puts the ray on the image
        // plane. There x = 299 lies 149 right of the centre at 150, and y = 0 lies 100 above it.
        EXPECT_NEAR(VecDot(d, c.Right) / f * c.ScreenDistance, x - 150.0f, 1e-2f);
        EXPECT_NEAR(VecDot(d, c.Up) / f * c.ScreenDistance, 100.0f - y, 1e-2f);
      }
    }
  }
}

// A camera looking straight down or up gets the basis of a camera that faces
// +z and is tilted almost as far: no degenerate rays, no jump in the image.
TEST(Camera, VerticalViewsGetAProperBasis) {
  struct Case {
    TVector position, nearlyVertical;
  };
  // Looking 1e-3 aside from a height of 10 tilts the view by about 1e-4 radians, so the two bases
  // must agree within the 1e-3 allowed below.
  const Case cases[] = {{{0, 10, 0}, {0, 0, 1e-3f}}, {{0, -10, 0}, {0, 0, 1e-3f}}};
  for (const Case& k : cases) {
    TCamera c = SetupCamera(k.position, kOrigin, 512, 512, 40.0f);
    ExpectBasis(c);
    TCamera tilted = SetupCamera(k.position, k.nearlyVertical, 512, 512, 40.0f);
    ExpectNear(c.Right, tilted.Right, 1e-3f);
    ExpectNear(c.Up, tilted.Up, 1e-3f);
    TRay corner = GetEyeRay(c, 0, 0);
    EXPECT_NEAR(VecLength(corner.Direction), 1.0f, 1e-5f);
  }
  TCamera down = SetupCamera({0, 10, 0}, kOrigin, 512, 512, 40.0f);
  ExpectNear(down.Right, {1, 0, 0});
  ExpectNear(down.Up, {0, 0, 1});
  ExpectNear(CameraUpVector({0, 1, 0}), {0, 0, -1}, 0.0f);
  // This is the reference direction for building the basis, not the camera's final Up, which would
  // lean back to stay perpendicular to this view.
  ExpectNear(CameraUpVector(VecNormalize({1, 1, 0})), {0, 1, 0}, 0.0f);
}

TEST(Camera, CheckRefusesCoincidentOrNonFinitePoints) {
  std::string error;
  EXPECT_TRUE(CheckCamera(kDefaultPos, kOrigin, error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(CheckCamera({0, 10, 0}, kOrigin, error));  // vertical views are fine

  EXPECT_FALSE(CheckCamera({1, 2, 3}, {1, 2, 3}, error));
  EXPECT_EQ(error, "the camera position and the look-at point are the same");
  // The message must be cleared before each further case, or the check that an error was given
  // would pass on the old text.
  error.clear();
  // The points differ, but 1e-30 squared underflows to zero in float, so the distance cannot be
  // used to normalize the direction.
  EXPECT_FALSE(CheckCamera({1e-30f, 0, 0}, kOrigin, error));  // too close to give a direction
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(CheckCamera({NAN, 0, 0}, kOrigin, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(CheckCamera(kDefaultPos, {0, INFINITY, 0}, error));
  EXPECT_FALSE(error.empty());
}
