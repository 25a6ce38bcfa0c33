#include "gpu/cube_face_culling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "gpu/matrix.h"
#include "math/constants.h"

namespace {

// Where the shadow pass puts point p for face f: inside clip space or not.
bool InFaceView(TVector light, int f, TVector p) {
  TMatrix view = LookAtLH(light, VecAdd(light, kCubeFaceLook[f]), kCubeFaceUp[f]);
  TMatrix m =
      Multiply(view, PerspectiveFovLH(static_cast<float>(kPi / 2), 1.0f, kCubeNear, kCubeFar));
  float c[4];
  TransformPoint(p, m, c);
  return c[3] > 0 && std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3] && c[2] >= 0 &&
         c[2] <= c[3];
}

}  // namespace

// Small boxes all around a light point: a face that the projection of the
// shadow pass puts any corner or the centre of a box into sees the box; and
// most boxes are seen by fewer than all six faces, which is the point.
TEST(CubeFaceCulling, EveryBoxAFaceProjectsIsSeenAndMostAreCulledElsewhere) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> place(-30.0f, 30.0f), size(0.0f, 3.0f);
  const TVector light{1.5f, -2.0f, 0.25f};
  int seenByAll = 0;
  const int boxes = 2000;
  for (int i = 0; i < boxes; ++i) {
    TVector lo{light.X + place(rng), light.Y + place(rng), light.Z + place(rng)};
    TBBox box{lo, VecAdd(lo, {size(rng), size(rng), size(rng)})};
    int seen = 0;
    for (int f = 0; f < 6; ++f) {
      bool projected = false;
      for (int k = 0; k < 9; ++k) {
        TVector p = k == 8 ? VecScale(VecAdd(box.Min, box.Max), 0.5f)
                           : TVector{k & 1 ? box.Max.X : box.Min.X, k & 2 ? box.Max.Y : box.Min.Y,
                                     k & 4 ? box.Max.Z : box.Min.Z};
        projected = projected || InFaceView(light, f, p);
      }
      bool sees = CubeFaceSeesBox(box, light, f);
      seen += sees;
      if (projected) {
        EXPECT_TRUE(sees) << "box " << i << " face " << f;
      }
    }
    EXPECT_GE(seen, 1) << "box " << i;
    seenByAll += seen == 6;
  }
  EXPECT_LT(seenByAll, boxes / 100);
}

// Boxes on one side, beyond the far plane, inside the near plane, and around
// the light.
TEST(CubeFaceCulling, BoxesAgainstTheFaces) {
  const TVector light{0, 0, 0};
  struct TCase {
    const char* What;
    TBBox Box;
    bool Seen[6];  // +X, -X, +Y, -Y, +Z, -Z
  };
  const TCase cases[] = {
      {"ahead on +x", {{5, -1, -1}, {6, 1, 1}}, {true, false, false, false, false, false}},
      {"ahead on -y", {{-1, -6, -1}, {1, -5, 1}}, {false, false, false, true, false, false}},
      {"on the +x +z diagonal", {{4, -1, 4}, {5, 1, 5}}, {true, false, false, false, true, false}},
      {"beyond the far plane",
       {{60, -1, -1}, {61, 1, 1}},
       {false, false, false, false, false, false}},
      {"around the light", {{-1, -1, -1}, {1, 1, 1}}, {true, true, true, true, true, true}},
      {"inside the near plane",
       {{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}},
       {false, false, false, false, false, false}},
  };
  for (const TCase& c : cases)
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(CubeFaceSeesBox(c.Box, light, f), c.Seen[f]) << c.What << ", face " << f;
}

// A face is drawn exactly when some direction it covers makes a positive
// cosine with the light's normal: checked on a grid of directions over each
// face, corners included, for axis-aligned, diagonal and random normals.
TEST(CubeFaceCulling, FacesBehindTheLightAreUnlit) {
  std::mt19937 rng(11);
  std::normal_distribution<float> gauss;
  std::vector<TVector> normals = {
      {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, VecNormalize({1, 1, 1}), VecNormalize({0, -1, 1})};
  for (int i = 0; i < 200; ++i)
    normals.push_back(VecNormalize({gauss(rng), gauss(rng), gauss(rng)}));
  for (const TVector& n : normals) {
    int unlit = 0;
    for (int f = 0; f < 6; ++f) {
      const TVector look = kCubeFaceLook[f], up = kCubeFaceUp[f], right = VecCross(up, look);
      float most = -2.0f;
      for (int a = -8; a <= 8; ++a)
        for (int b = -8; b <= 8; ++b) {
          TVector v = VecAdd(look, VecAdd(VecScale(up, a / 8.0f), VecScale(right, b / 8.0f)));
          most = std::max(most, VecDot(VecNormalize(v), n));
        }
      if (std::fabs(most) > 1e-4f) {
        EXPECT_EQ(CubeFaceLit(n, f), most > 0) << n.X << " " << n.Y << " " << n.Z << " face " << f;
      }
      unlit += !CubeFaceLit(n, f);
    }
    EXPECT_LE(unlit, 1);  // a hemisphere reaches into five faces at least
  }
  EXPECT_FALSE(CubeFaceLit({0, -1, 0}, 2));
  EXPECT_TRUE(CubeFaceLit(VecNormalize({1, 1, 1}), 1));
}
