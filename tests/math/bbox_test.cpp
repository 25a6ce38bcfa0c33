#include "math/bbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "math/halton.h"

namespace {

const TBBox kUnit = {{0, 0, 0}, {1, 1, 1}};

TEST(BBox, EmptyAndExtend) {
  TBBox box = BBoxEmpty();
  EXPECT_EQ(box.Min.X, 1e30f);
  EXPECT_EQ(box.Max.Z, -1e30f);
  BBoxExtend(box, VecSet(1, -2, 3));
  EXPECT_EQ(box.Min.X, 1.0f);
  EXPECT_EQ(box.Min.Y, -2.0f);
  EXPECT_EQ(box.Min.Z, 3.0f);
  EXPECT_EQ(box.Max.X, 1.0f);
  EXPECT_EQ(box.Max.Y, -2.0f);
  EXPECT_EQ(box.Max.Z, 3.0f);
  BBoxExtend(box, VecSet(-1, 5, 3));
  BBoxExtend(box, VecSet(0, 0, 0));
  EXPECT_EQ(box.Min.X, -1.0f);
  EXPECT_EQ(box.Max.X, 1.0f);
  EXPECT_EQ(box.Min.Y, -2.0f);
  EXPECT_EQ(box.Max.Y, 5.0f);
  EXPECT_EQ(box.Min.Z, 0.0f);
  EXPECT_EQ(box.Max.Z, 3.0f);
  TVector size = BBoxSize(box);
  EXPECT_EQ(size.X, 2.0f);
  EXPECT_EQ(size.Y, 7.0f);
  EXPECT_EQ(size.Z, 3.0f);
}

TEST(BBox, ExtendWithNaNReplacesMinOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TBBox box = kUnit;
  BBoxExtend(box, VecSet(nan, 0.5f, 2));
  EXPECT_TRUE(std::isnan(box.Min.X));
  EXPECT_EQ(box.Max.X, 1.0f);
  EXPECT_EQ(box.Min.Y, 0.0f);
  EXPECT_EQ(box.Max.Z, 2.0f);
}

TEST(BBox, LongestAxisTiesGoToLaterAxis) {
  struct Case {
    TVector size;
    int want;
  } cases[] = {{{1, 1, 1}, 2}, {{2, 2, 1}, 1}, {{3, 2, 1}, 0}, {{3, 1, 2}, 0}, {{1, 3, 2}, 1},
               {{1, 2, 2}, 2}, {{2, 1, 2}, 2}, {{1, 1, 3}, 2}, {{0, 0, 0}, 2}};
  for (const Case& c : cases) {
    TBBox box = {{-1, 0, 5}, VecAdd(VecSet(-1, 0, 5), c.size)};
    EXPECT_EQ(BBoxLongestAxis(box), c.want) << c.size.X << " " << c.size.Y << " " << c.size.Z;
  }
}

TEST(BBox, PlaneBoxOverlap) {
  // The plane is given relative to the box centre (0.5, 0.5, 0.5).
  struct Case {
    TVector n;
    float d;
    bool want;
  } cases[] = {
      {{1, 0, 0}, 0, true},        {{1, 0, 0}, 0.5f, true},    {{1, 0, 0}, -0.5f, true},
      {{1, 0, 0}, 0.5001f, false}, {{-1, 0, 0}, -0.6f, false}, {{0, 0, -2}, 0.9f, true},
      {{1, 1, 1}, 1.5f, true},     {{1, 1, 1}, 1.6f, false},   {{1, -1, 1}, -1.5f, true},
      {{1, -1, 1}, -1.6f, false},  {{0, 0, 0}, 0, true},       {{0, 0, 0}, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaneBoxOverlap(kUnit, c.n, c.d), c.want)
        << c.n.X << " " << c.n.Y << " " << c.n.Z << " d " << c.d;
}

struct TriCase {
  const char* what;
  TVector p, q, r;
  bool want;
};

// The three corners with their coordinates permuted (x, y, z) -> (y, z, x).
TriCase Rotate(const TriCase& c) {
  auto rot = [](TVector v) { return VecSet(v.Z, v.X, v.Y); };
  return {c.what, rot(c.p), rot(c.q), rot(c.r), c.want};
}

TEST(TriBox, HandMadeCases) {
  std::vector<TriCase> cases = {
      {"in the face x = 1", {1, 0.2f, 0.2f}, {1, 0.8f, 0.2f}, {1, 0.5f, 0.8f}, true},
      {"just beyond the face",
       {1.001f, 0.2f, 0.2f},
       {1.001f, 0.8f, 0.2f},
       {1.001f, 0.5f, 0.8f},
       false},
      {"large, cutting through, no corner inside",
       {-10, -10, 21.5f},
       {21.5f, -10, -10},
       {-10, 21.5f, -10},
       true},
      {"large, beside the box", {-10, -10, 23.5f}, {23.5f, -10, -10}, {-10, 23.5f, -10}, false},
      {"inside", {0.2f, 0.2f, 0.2f}, {0.8f, 0.3f, 0.4f}, {0.4f, 0.7f, 0.6f}, true},
      {"one corner inside", {0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, {3, 3, 3}, true},
      {"edge crossing a face, corners outside",
       {-1, 0.5f, 0.5f},
       {2, 0.5f, 0.5f},
       {0.5f, 5, 5},
       true},
      {"touching a box corner", {1, 1, 1}, {2, 1, 1}, {2, 2, 1}, true},
      {"degenerate point inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {"degenerate point outside",
       {1.5f, 0.5f, 0.5f},
       {1.5f, 0.5f, 0.5f},
       {1.5f, 0.5f, 0.5f},
       false},
  };
  for (int axes = 0; axes < 3; ++axes) {
    for (const TriCase& c : cases) {
      EXPECT_EQ(TriBoxOverlap(kUnit, c.p, c.q, c.r), c.want) << c.what << ", rotation " << axes;
      // The corner order must not matter.
      EXPECT_EQ(TriBoxOverlap(kUnit, c.q, c.r, c.p), c.want) << c.what << ", rotation " << axes;
      EXPECT_EQ(TriBoxOverlap(kUnit, c.r, c.q, c.p), c.want) << c.what << ", rotation " << axes;
    }
    for (TriCase& c : cases) c = Rotate(c);
  }
}

// A triangle in the plane z = 0.5 beside the box edge x = y = 1: its bounding
// box overlaps the unit box and its plane cuts it, so only the axis
// edge x Z can separate it. Rotating the corners puts that edge into each of
// f0, f1, f2, and permuting coordinates uses the X, Y and Z edge tests.
TEST(TriBox, SeparatedOnlyByEdgeCrossAxis) {
  for (float offset : {2.1f, 1.9f}) {
    const bool want = offset < 2.0f;
    // The hypotenuse from (s, o - s) to (o - s, s) lies on x + y = offset.
    const float s = 1.6f;
    TriCase c = {"edge axis", {s, offset - s, 0.5f}, {offset - s, s, 0.5f}, {s, s, 0.5f}, want};
    for (int axes = 0; axes < 3; ++axes) {
      EXPECT_EQ(TriBoxOverlap(kUnit, c.p, c.q, c.r), want) << offset << " " << axes;
      EXPECT_EQ(TriBoxOverlap(kUnit, c.q, c.r, c.p), want) << offset << " " << axes;
      EXPECT_EQ(TriBoxOverlap(kUnit, c.r, c.p, c.q), want) << offset << " " << axes;
      c = Rotate(c);
    }
  }
}

// Independent reference: clip the triangle by the six faces of the box in
// double precision; it overlaps when something is left.
using Poly = std::vector<std::array<double, 3>>;

bool ClippedNonEmpty(const TBBox& box, TVector p, TVector q, TVector r) {
  Poly poly = {{p.X, p.Y, p.Z}, {q.X, q.Y, q.Z}, {r.X, r.Y, r.Z}};
  const double lo[3] = {box.Min.X, box.Min.Y, box.Min.Z};
  const double hi[3] = {box.Max.X, box.Max.Y, box.Max.Z};
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      // Signed distance inside the half-space, >= 0 means kept.
      auto dist = [&](const std::array<double, 3>& v) {
        return side == 0 ? v[axis] - lo[axis] : hi[axis] - v[axis];
      };
      Poly out;
      for (size_t k = 0; k < poly.size(); ++k) {
        const auto& a = poly[k];
        const auto& b = poly[(k + 1) % poly.size()];
        double da = dist(a), db = dist(b);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) {
          double t = da / (da - db);
          out.push_back(
              {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
        }
      }
      poly = out;
      if (poly.empty()) return false;
    }
  return true;
}

TBBox Grown(const TBBox& box, float by) {
  return {VecSub(box.Min, VecSet(by, by, by)), VecAdd(box.Max, VecSet(by, by, by))};
}

TEST(TriBox, AgreesWithClippingOnRandomTriangles) {
  uint32_t seed = 2024;
  const TBBox box = {{-0.5f, 0.25f, 1}, {0.5f, 0.75f, 3}};
  auto point = [&seed] {
    return VecSet(3 * RandomUniform(seed) - 1.5f, 2 * RandomUniform(seed) - 0.5f,
                  4 * RandomUniform(seed));
  };
  int overlaps = 0, compared = 0;
  for (int k = 0; k < 20000; ++k) {
    TVector p = point(), q = point(), r = point();
    // Skip the rare triangles within rounding distance of touching the box.
    bool inner = ClippedNonEmpty(Grown(box, -1e-4f), p, q, r);
    bool outer = ClippedNonEmpty(Grown(box, 1e-4f), p, q, r);
    if (inner != outer) continue;
    ++compared;
    overlaps += inner;
    ASSERT_EQ(TriBoxOverlap(box, p, q, r), inner)
        << k << ": " << p.X << " " << p.Y << " " << p.Z << " / " << q.X << " " << q.Y << " " << q.Z
        << " / " << r.X << " " << r.Y << " " << r.Z;
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(compared, 19000);
  EXPECT_GT(overlaps, 2000);
  EXPECT_LT(overlaps, compared - 2000);
}

}  // namespace
