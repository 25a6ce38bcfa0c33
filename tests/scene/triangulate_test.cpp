#include "scene/triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/constants.h"

namespace {

struct TPoint {
  double X, Y;
};

double Cross(TPoint a, TPoint b, TPoint c) {
  return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

// Even-odd test of a point against a simple polygon.
bool InPolygon(TPoint p, const std::vector<TPoint>& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].Y > p.Y) != (poly[j].Y > p.Y) &&
        p.X < (poly[j].X - poly[i].X) * (p.Y - poly[i].Y) / (poly[j].Y - poly[i].Y) + poly[i].X)
      in = !in;
  return in;
}

bool InTriangle(TPoint p, TPoint a, TPoint b, TPoint c) {
  double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Lays a planar polygon given in 2-D into 3-D: in the plane z = 0, x = 0 or
// y = 0 (facing either way), or a tilted plane.
TVector Place(TPoint p, int plane) {
  float x = static_cast<float>(p.X), y = static_cast<float>(p.Y);
  switch (plane) {
    case 0:
      return {x, y, 0};
    case 1:
      return {y, x, 0};  // wound the other way
    case 2:
      return {0, x, y};
    case 3:
      return {y, 0, x};
    default:
      return {x, y, 0.5f * x + 0.25f * y};
  }
}

struct Shape {
  const char* name;
  std::vector<TPoint> corners;
};

}  // namespace

// Every sample point inside the face lies in exactly one triangle, every
// point outside in none, and every triangle winds as the face.
TEST(Triangulate, TrianglesCoverExactlyTheFace) {
  const Shape shapes[] = {
      {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"pentagon with a straight corner", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}},
      {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"L from its inner corner", {{1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}}},
      {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"comb",
       {{0, 0},
        {5, 0},
        {5, 3},
        {4.5, 3},
        {4, 1},
        {3.5, 3},
        {3, 1},
        {2.5, 3},
        {2, 1},
        {1.5, 3},
        {1, 1},
        {0.5, 3},
        {0, 3}}},
      {"arrow", {{0, 0}, {2, 1}, {4, 0}, {2, 4}}},
  };
  for (const Shape& shape : shapes)
    for (int plane = 0; plane < 5; ++plane) {
      std::string what = std::string(shape.name) + ", plane " + std::to_string(plane);
      std::vector<TVector> corners;
      for (TPoint p : shape.corners) corners.push_back(Place(p, plane));
      std::vector<TCornerTriangle> triangles;
      ASSERT_TRUE(TriangulateFace(corners, triangles)) << what;
      ASSERT_EQ(triangles.size(), shape.corners.size() - 2) << what;
      double face_area = 0;
      for (size_t i = 0; i < shape.corners.size(); ++i)
        face_area += Cross({0, 0}, shape.corners[i], shape.corners[(i + 1) % shape.corners.size()]);
      for (const TCornerTriangle& t : triangles) {
        const TPoint a = shape.corners[t[0]], b = shape.corners[t[1]], c = shape.corners[t[2]];
        EXPECT_GT(Cross(a, b, c) * face_area, 0.0) << what;
      }
      // Offsets that keep the samples off every edge and diagonal.
      for (double y = 0.0531; y < 4; y += 0.1)
        for (double x = 0.0377; x < 5; x += 0.1) {
          TPoint p{x, y};
          int covered = 0;
          for (const TCornerTriangle& t : triangles)
            covered += InTriangle(p, shape.corners[t[0]], shape.corners[t[1]], shape.corners[t[2]]);
          ASSERT_EQ(covered, InPolygon(p, shape.corners) ? 1 : 0)
              << what << " at " << x << ", " << y;
        }
    }
}

TEST(Triangulate, FacesWithoutAreaGiveNoTriangles) {
  std::vector<TCornerTriangle> triangles;
  const std::vector<std::vector<TVector>> flat = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}},
  };
  for (const std::vector<TVector>& corners : flat) {
    EXPECT_FALSE(TriangulateFace(corners, triangles)) << corners.size();
    EXPECT_TRUE(triangles.empty());
  }
  // A bow tie encloses no net area either way round; a thin sliver does.
  EXPECT_FALSE(TriangulateFace({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, triangles));
  EXPECT_TRUE(TriangulateFace({{0, 0, 0}, {1000, 0, 0}, {1000, 0.001f, 0}}, triangles));
}

// A face whose edges cross still gives n - 2 triangles, and large concave
// faces finish.
TEST(Triangulate, EveryFaceGetsItsTriangles) {
  std::vector<TCornerTriangle> triangles;
  std::vector<TVector> star;
  for (int i = 0; i < 5; ++i) {
    double a = 2 * kPi * (2 * i) / 5;
    star.push_back({float(std::cos(a)), float(std::sin(a)), 0});
  }
  ASSERT_TRUE(TriangulateFace(star, triangles));
  EXPECT_EQ(triangles.size(), 3u);

  std::vector<TVector> comb;
  const int teeth = 2000;
  for (int i = 0; i <= teeth; ++i) comb.push_back({float(i), i % 2 ? 1.0f : 10.0f, 0});
  comb.push_back({float(teeth), 0, 0});
  comb.push_back({0, 0, 0});
  ASSERT_TRUE(TriangulateFace(comb, triangles));
  EXPECT_EQ(triangles.size(), comb.size() - 2);
}
