#include "render/radiance_vertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "math/constants.h"
#include "scene/progress_log.h"
#include "render/scene.h"
#include "render/scene_fixture.h"

namespace {

// One grid cell over [-10, 10]^3 whose band-0 radiance is (1, 2, 3): every
// vertex then gets the same irradiance whatever its normal.
void SetUniformGrid(TScene& scene) {
  TGridPhotonMap& grid = scene.GridPhotonMap;
  grid.NX = grid.NY = grid.NZ = 1;
  grid.Bounds = {{-10, -10, -10}, {10, 10, 10}};
  grid.Cells.assign(1, TGridCell{});
  grid.Cells[0].Radiance[0] = {1, 2, 3};
}

TScene SceneOf(std::vector<TPolygon> polygons, std::vector<TMaterial> materials) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  scene.Mesh = MakeMesh(std::move(polygons));
  scene.Mesh.Materials = std::move(materials);
  scene.Mesh.MaterialCount = static_cast<int32_t>(scene.Mesh.Materials.size());
  SetUniformGrid(scene);
  return scene;
}

TPolygon TriangleOfSize(float s, int material) {
  return FlatTriangle({0, 0, 0}, {s, 0, 0}, {0, s, 0.25f * s}, material);
}

}  // namespace

TEST(SubdivisionMeasure, ProductOfTheTwoLargestExtentsWithTheTieOrder) {
  struct Case {
    TVector extents;
    float measure;
  } cases[] = {
      {{1, 2, 3}, 6},  // x smallest: y z
      {{3, 2, 1}, 6},  // y >= z: x y
      {{2, 2, 1}, 4},  // x ties y: not smallest, y >= z: x y
      {{1, 1, 2}, 2},  // x ties y, y < z: x z
      {{2, 1, 1}, 2},  // y ties z: x y
      {{0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // A triangle whose box has exactly these extents.
    TVector a{0, 0, 0}, b{c.extents.X, 0, c.extents.Z}, d{0, c.extents.Y, 0};
    EXPECT_EQ(SubdivisionMeasure(a, b, d), c.measure)
        << c.extents.X << " " << c.extents.Y << " " << c.extents.Z;
  }
}

TEST(RadianceMesh, ASingleDiffuseTriangleIsSplitEightTimes) {
  TScene scene = SceneOf({TriangleOfSize(2, 0)}, {MakeDiffuse({0.5f, 0.5f, 0.5f})});
  TRadianceVertices built;
  std::string error;
  ASSERT_TRUE(BuildRadianceVertices(scene, 2, built, error)) << error;
  EXPECT_EQ(built.TriangleCounts, std::vector<int32_t>{65536});
  EXPECT_EQ(built.Vertices.size(), 3u * 65536);

  // Every vertex carries the grid's irradiance / pi * 2; the normals of split
  // vertices are unnormalised sums, which the lookup normalises.
  TRGB e = GridIrradiance(scene.GridPhotonMap, {0, 0, 0}, {0, 0, 1});
  for (size_t i : {size_t{0}, built.Vertices.size() / 2, built.Vertices.size() - 1}) {
    const TD3DVertex& v = built.Vertices[i];
    EXPECT_NEAR(v.Radiance.R, e.R / kPi * 2, 1e-5);
    EXPECT_NEAR(v.Radiance.B, e.B / kPi * 2, 1e-5);
  }
  // The corners of the first small triangle are the big one's corner 0 and
  // the 1/256 points towards corners 1 and 2, with halved texture coordinates
  // in between.
  EXPECT_FLOAT_EQ(built.Vertices[0].Position.X, 0.0f);
  float x = built.Vertices[1].Position.X + built.Vertices[2].Position.X;
  EXPECT_FLOAT_EQ(x, 2.0f / 256);
}

TEST(RadianceMesh, DegenerateTrianglesAreNeverSplit) {
  struct Case {
    const char* name;
    TVector a, b, c;
  } cases[] = {
      {"on a line along x", {0, 0, 0}, {1, 0, 0}, {5, 0, 0}},
      {"one point", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
      {"not a number", {0, 0, 0}, {NAN, 0, 0}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    int64_t count = 0;
    CountSubdivided(c.a, c.b, c.c, 0, 0.0f, count);
    EXPECT_EQ(count, 1) << c.name;
  }
}

// A diffuse triangle among a mirror, a glass and an emitter triangle, listed
// out of material order: the counting and emitting passes agree, only the
// diffuse one is split, and the others keep zero radiance.
TEST(RadianceMesh, OnlyDiffuseLikeKindsAreSplitAndTheTwoPassesAgree) {
  std::vector<TPolygon> polygons = {TriangleOfSize(1, 3), TriangleOfSize(1, 1),
                                    TriangleOfSize(1, 0), TriangleOfSize(1, 2)};
  std::vector<TMaterial> materials = {MakeDiffuse({1, 1, 1}), MakeMirror({1, 1, 1}),
                                      MakeGlass({1, 1, 1}, 1.5f), MakeEmitter({1, 1, 1})};
  TScene scene = SceneOf(polygons, materials);
  float threshold = SubdivisionThreshold(scene.Mesh);
  EXPECT_FLOAT_EQ(threshold, 4 *
                                 SubdivisionMeasure(polygons[0].Vertices[0].Position,
                                                    polygons[0].Vertices[1].Position,
                                                    polygons[0].Vertices[2].Position) /
                                 20000);
  int64_t counted = 0;
  const TVertex* v = polygons[2].Vertices;
  CountSubdivided(v[0].Position, v[1].Position, v[2].Position, 0, threshold, counted);

  TRadianceVertices built;
  std::string error;
  ASSERT_TRUE(BuildRadianceVertices(scene, 2, built, error)) << error;
  EXPECT_EQ(built.TriangleCounts, (std::vector<int32_t>{static_cast<int32_t>(counted), 1, 1, 1}));
  ASSERT_EQ(built.Vertices.size(), 3u * (counted + 3));
  EXPECT_GT(built.Vertices[0].Radiance.G, 0.0f);
  for (size_t i = 3 * counted; i < built.Vertices.size(); ++i) {
    const TD3DVertex& vertex = built.Vertices[i];
    EXPECT_EQ(vertex.Radiance.R + vertex.Radiance.G + vertex.Radiance.B, 0.0f);
    EXPECT_EQ(VecLength(vertex.Normal), VecLength(polygons[0].Vertices[0].Normal));
  }
}

// The counting pass decides a polygon's first split from its measure alone:
// with measures from a quarter to twice the mean, many just above the
// threshold, each polygon is counted as CountSubdivided counts it, and the
// emitting pass fills exactly the slots counted.
TEST(RadianceMesh, CountsFollowEachPolygonsMeasure) {
  std::vector<TPolygon> polygons;
  for (int i = 0; i < 20000; ++i) polygons.push_back(TriangleOfSize(0.5f + 0.001f * (i % 1000), 0));
  TScene scene = SceneOf(polygons, {MakeDiffuse({0.5f, 0.5f, 0.5f})});
  const float threshold = SubdivisionThreshold(scene.Mesh);
  int64_t expected = 0;
  for (const TPolygon& p : polygons)
    CountSubdivided(p.Vertices[0].Position, p.Vertices[1].Position, p.Vertices[2].Position, 0,
                    threshold, expected);
  ASSERT_GT(expected, 20000 + 5000);  // a quarter of them at least are split
  TRadianceVertices built;
  std::string error;
  ASSERT_TRUE(BuildRadianceVertices(scene, 2, built, error)) << error;
  EXPECT_EQ(built.TriangleCounts, std::vector<int32_t>{static_cast<int32_t>(expected)});
  ASSERT_EQ(built.Vertices.size(), 3u * expected);
  for (size_t i = 0; i < built.Vertices.size(); ++i)
    ASSERT_GT(VecLength(built.Vertices[i].Normal), 0.0f) << "vertex " << i << " left unwritten";
}

// Every polygon writes its own part of the array: the same vertices, bit for
// bit, on any number of threads.
TEST(RadianceMesh, VerticesAreTheSameForAnyThreadCount) {
  std::vector<TPolygon> polygons;
  for (int i = 0; i < 40; ++i) {
    TPolygon p = TriangleOfSize(0.05f * (i % 7 + 1), i % 3);
    for (TVertex& v : p.Vertices) v.Position = VecAdd(v.Position, {0.3f * i, 0, 0});
    polygons.push_back(p);
  }
  TScene scene = SceneOf(polygons, {MakeDiffuse({0.5f, 0.5f, 0.5f}), MakeMirror({1, 1, 1}),
                                    MakeGlossy({0.5f, 0.5f, 0.5f}, 20)});
  TRadianceVertices first;
  std::string error;
  ASSERT_TRUE(BuildRadianceVertices(scene, 1, first, error)) << error;
  ASSERT_GT(first.Vertices.size(), 3000u);
  for (int32_t threads : {2, 4}) {
    TRadianceVertices built;
    ASSERT_TRUE(BuildRadianceVertices(scene, threads, built, error)) << error;
    EXPECT_EQ(built.TriangleCounts, first.TriangleCounts);
    ASSERT_EQ(built.Vertices.size(), first.Vertices.size());
    EXPECT_EQ(0, std::memcmp(built.Vertices.data(), first.Vertices.data(),
                             first.Vertices.size() * sizeof(TD3DVertex)))
        << threads << " threads";
  }
}

TEST(RadianceMesh, CaptionShowsTheRoundedShareOfPolygonsDone) {
  struct Case {
    int polygons;
    const char* last;
  } cases[] = {{100, "Creating Radiance Mesh...99%"}, {200, "Creating Radiance Mesh...100%"}};
  for (const Case& c : cases) {
    std::vector<TPolygon> polygons;
    for (int i = 0; i < c.polygons; ++i) polygons.push_back(TriangleOfSize(0.01f * (i + 1), 0));
    TScene scene = SceneOf(polygons, {MakeMirror({1, 1, 1})});
    TProgressLog log;
    TRadianceVertices built;
    std::string error;
    ASSERT_TRUE(BuildRadianceVertices(scene, 2, built, error));
    ASSERT_FALSE(log.Texts.empty());
    EXPECT_EQ(log.Texts.front(), "Creating Radiance Mesh...0%");
    EXPECT_EQ(log.Texts.back(), c.last);
  }
  TScene empty = SceneOf({}, {});
  TProgressLog log;
  TRadianceVertices built;
  std::string error;
  EXPECT_TRUE(BuildRadianceVertices(empty, 2, built, error));
  EXPECT_TRUE(built.Vertices.empty());
  EXPECT_TRUE(log.Texts.empty());
}
