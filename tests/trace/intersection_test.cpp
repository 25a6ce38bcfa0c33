#include "trace/intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "trace/trace_fixture.h"

namespace {

const TVector kUp = {0, 0, 1};
const TVector kDown = {0, 0, -1};
const TVector kStart = {0.2f, 0.3f, 0};

TMaterial Diffuse() {
  return MakeDiffuse({0.5f, 0.5f, 0.5f});
}

// Diffuse triangles, tilted and with ray queries built as a loaded scene's,
// without the reference grid.
TMesh DiffuseMesh(std::vector<TPolygon> polygons) {
  TMesh mesh = MakeMesh(std::move(polygons));
  mesh.Materials = {Diffuse()};
  mesh.MaterialCount = 1;
  TiltMesh(mesh);
  BuildRayQueries(mesh);
  return mesh;
}

// The engine finds the hit, polygon and t that a walk over all triangles
// finds; hits counts the rays that hit, where names the ray in a failure.
void ExpectBruteForceHit(const TRay& ray, const TMesh& mesh, const std::string& where, int& hits) {
  TReferenceHit expected = BruteForceHit(ray, mesh);
  TIntersection hit;
  IntersectScene(ray, mesh, hit);
  ASSERT_EQ(hit.Hit, expected.Hit) << where;
  if (!expected.Hit) return;
  ++hits;
  ASSERT_EQ(hit.Polygon, expected.Polygon) << where;
  ASSERT_EQ(hit.T, expected.T) << where;
}

// The behaviour tests run on the query engine and on the reference grid.
class SceneQuery : public testing::TestWithParam<TSceneQuery> {
 protected:
  void Query(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
    GetParam().Run(ray, mesh, hit);
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, SceneQuery, testing::ValuesIn(kSceneQueries),
                         [](const testing::TestParamInfo<TSceneQuery>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace

TEST(RayTriangle, SidesEdgesAndDegenerateTriangles) {
  // Faces -z; the point (0.25, 0.5) has BaryU = 0.5 (towards corner 1, +y)
  // and BaryV = 0.25 (towards corner 2, +x).
  TPolygon tri = FlatTriangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  TPolygon point = FlatTriangle({1, 1, 1}, {1, 1, 1}, {1, 1, 1});
  struct Case {
    TPolygon* polygon;
    TVector origin, direction;
    uint8_t kind;
    bool hit;
    float t = 0, u = 0, v = 0;
  };
  const Case cases[] = {
      {&tri, {0.25f, 0.5f, -1}, kUp, mkDiffuse, true, 1, 0.5f, 0.25f},
      {&tri, {0.25f, 0.5f, -2}, kUp, mkMirror, true, 2, 0.5f, 0.25f},
      {&tri, {0.25f, 0.5f, 1}, kDown, mkDiffuse, false},  // back face
      {&tri, {0.25f, 0.5f, 1}, kDown, mkEmitter, false},
      {&tri, {0.25f, 0.5f, 1}, kDown, mkGlass, true, 1, 0.5f, 0.25f},
      {&tri, {0.25f, 0.5f, -1}, kUp, mkGlass, true, 1, 0.5f, 0.25f},
      {&tri, {0.25f, 0.5f, 1}, kUp, mkDiffuse, false},  // behind the origin
      {&tri, {0.25f, 0.5f, -1}, kDown, mkGlass, false},
      {&tri, {0.8f, 0.8f, -1}, kUp, mkDiffuse, false},  // outside u + v <= 1
      {&tri, {-0.1f, 0.5f, -1}, kUp, mkGlass, false},
      {&tri, {0.25f, 0.5f, -1}, {1, 0, 0}, mkGlass, false},  // parallel to the plane
      {&point, {1, 1, 0}, kUp, mkDiffuse, false},
      {&point, {1, 1, 0}, kUp, mkGlass, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "origin z " << k.origin.Z << " kind " << int(k.kind));
    float t = -1;
    TBarycentric bary{-7, -7};
    ASSERT_EQ(RayTriangle(MakeRay(k.origin, k.direction), *k.polygon, k.kind, t, bary), k.hit);
    if (k.hit) {
      EXPECT_FLOAT_EQ(t, k.t);
      EXPECT_FLOAT_EQ(bary.U, k.u);
      EXPECT_FLOAT_EQ(bary.V, k.v);
    }
  }
}

TEST(RayBoxEnter, SlabsAndAxisParallelRays) {
  const TBBox box = {{-1, -1, -1}, {1, 1, 1}};
  TBoxEntry e = RayBoxEnter(MakeRay({-3, 0, 0}, {1, 0, 0}), box);
  ASSERT_TRUE(e.Entered);
  EXPECT_EQ(e.TNear, 2);
  EXPECT_EQ(e.SlabNear.X, 2);
  EXPECT_EQ(e.SlabWidth.X, 2);
  // A zero component makes the slab unbounded while the origin lies between
  // its planes.
  EXPECT_EQ(e.SlabNear.Y, -1e30f);
  EXPECT_EQ(e.SlabWidth.Y, 2e30f);

  e = RayBoxEnter(MakeRay({0.5f, 0, 0}, VecNormalize({1, 2, 3})), box);
  ASSERT_TRUE(e.Entered);
  EXPECT_LT(e.TNear, 0);

  struct Miss {
    TVector origin, direction;
  };
  const Miss misses[] = {
      {{-3, 0, 0}, {-1, 0, 0}},               // box behind the ray
      {{-3, 2, 0}, {1, 0, 0}},                // outside the y slab, parallel to it
      {{-3, 0, 0}, VecNormalize({1, 1, 0})},  // passes beside the box
      {{-3, 0, 0}, {1e-31f, 1, 0}},           // x too small to invert: parallel
  };
  for (const Miss& m : misses)
    EXPECT_FALSE(RayBoxEnter(MakeRay(m.origin, m.direction), box).Entered)
        << m.direction.X << " " << m.direction.Y;
}

TEST_P(SceneQuery, OneSidedTrianglesAndTwoSidedGlass) {
  TMesh mesh = GriddedMesh({Slanted(1, 0, true), Slanted(2, 0), Slanted(4, 0)},
                           {Diffuse(), MakeGlass({0.9f, 0.9f, 0.9f}, 1.5f)});
  TIntersection hit;
  Query(MakeRay(kStart, kUp), mesh, hit);  // polygon 0 shows its back
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 1);
  EXPECT_NEAR(hit.T, SlantedT(2), 1e-5f);

  Query(MakeRay({0.2f, 0.3f, 3}, kDown), mesh, hit);  // polygon 1 shows its back
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 0);

  mesh.Polygons[0].Material = 1;
  BuildRayQueries(mesh);  // the engine keeps the material kinds of its build
  Query(MakeRay(kStart, kUp), mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 0);
  EXPECT_EQ(hit.Material.Kind, mkGlass);
  EXPECT_NEAR(hit.T, SlantedT(1), 1e-5f);
}

TEST_P(SceneQuery, PhotonRaysPassEmitters) {
  TMesh mesh = GriddedMesh({Slanted(1, 1), Slanted(2, 0)}, {Diffuse(), MakeEmitter({1, 1, 1})});
  TIntersection hit;
  Query(MakeRay(kStart, kUp), mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 0);
  EXPECT_EQ(hit.Material.Kind, mkEmitter);

  Query(MakeRay(kStart, kUp, -1, true), mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 1);
  EXPECT_EQ(hit.Material.Kind, mkDiffuse);
}

TEST_P(SceneQuery, IgnoredPolygonAndHitsAtTheOrigin) {
  TMesh mesh = GriddedMesh({Slanted(1, 0), Slanted(2, 0)}, {Diffuse()});
  // (0.2, 0.3, z1) lies on polygon 0 up to rounding.
  const float z1 = SlantedT(1);
  struct Case {
    float z;
    int32_t ignore;
    int32_t polygon;
  };
  const Case cases[] = {
      {std::nextafter(z1, 0.0f), -1, 0},  // just in front: t > 0
      {std::nextafter(z1, 0.0f), 0, 1},
      {z1, 0, 1},
      {-1, 0, 1},  // ignored from anywhere, not only at its own surface
      {-1, 1, 0},
  };
  for (const Case& k : cases) {
    TIntersection hit;
    Query(MakeRay({0.2f, 0.3f, k.z}, kUp, k.ignore), mesh, hit);
    ASSERT_TRUE(hit.Hit) << k.z << " " << k.ignore;
    EXPECT_EQ(hit.Polygon, k.polygon) << k.z << " " << k.ignore;
  }

  // A triangle through the origin itself (t = 0) is not accepted. Its
  // corner 0 lies inside its box along x and y, so the box test passes.
  TPolygon& p = mesh.Polygons[0];
  float t;
  TBarycentric bary;
  TRay ray = MakeRay(p.Vertices[0].Position, kUp);
  ASSERT_TRUE(RayTriangle(ray, p, mkDiffuse, t, bary));
  ASSERT_EQ(t, 0.0f);
  TIntersection hit;
  Query(ray, mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 1);
}

TEST_P(SceneQuery, CoincidentTrianglesReportTheLowerIndex) {
  TMaterial red = MakeDiffuse({1, 0, 0});
  TMesh mesh =
      GriddedMesh({Slanted(3, 0), Slanted(1, 1), Slanted(1, 0), Slanted(1, 1)}, {Diffuse(), red});
  TIntersection hit;
  Query(MakeRay(kStart, kUp), mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 1);
  EXPECT_EQ(hit.Material.Diffuse.R, 1.0f);
  EXPECT_EQ(hit.Material.Diffuse.G, 0.0f);
}

TEST_P(SceneQuery, AxisParallelRays) {
  TMesh mesh = GriddedMesh({Slanted(1, 0), Slanted(2, 0)}, {Diffuse()});
  struct Case {
    TVector origin;
    bool hit;
    float t = 0;
  };
  const Case cases[] = {
      {{0.2f, 0.3f, -5}, true, 5 + SlantedT(1)},  // enters the box from outside
      {{0.2f, 0.3f, 1.5f}, true, SlantedT(2) - 1.5f},
      {{20, 0.3f, -5}, false},    // outside the x planes
      {{0.2f, -9, -5}, false},    // outside the y planes
      {{7.9f, 7.9f, -5}, false},  // inside the box, beside the triangles
  };
  for (const Case& k : cases) {
    TIntersection hit;
    Query(MakeRay(k.origin, kUp), mesh, hit);
    ASSERT_EQ(hit.Hit, k.hit) << k.origin.X << " " << k.origin.Y << " " << k.origin.Z;
    if (k.hit) {
      EXPECT_NEAR(hit.T, k.t, 1e-5f);
    }
  }
}

// The engine's copy of a flat triangle returns its stored unit normal; that
// must be, bit for bit, what interpolating the polygon's corners gives, -0
// components included.
TEST(IntersectScene, QueryNormalIsTheInterpolatedNormalBitForBit) {
  const TVector flat[] = {{-0.0f, 0.0f, -1.0f}, {0.3f, -0.0f, 2.0f}, {1e-20f, 5, -0.0f}};
  const TBarycentric weights[] = {{0.25f, 0.5f}, {0, 0},         {-0.0f, 0},
                                  {0, -0.0f},    {-0.0f, -0.0f}, {1, 0}};
  auto bits = [](TVector v) {
    uint32_t b[3];
    std::memcpy(b, &v, sizeof b);
    return std::vector<uint32_t>(b, b + 3);
  };
  for (const TVector& n : flat)
    for (const TVector& m : {n, VecSet(0.1f, 0.2f, 0.3f)}) {  // flat, then smooth
      TPolygon p = FlatTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
      p.Vertices[0].Normal = p.Vertices[1].Normal = n;
      p.Vertices[2].Normal = m;
      TMesh mesh = GriddedMesh({p}, {Diffuse()});
      for (const TBarycentric& b : weights)
        EXPECT_EQ(bits(QueryNormal(mesh, 0, b)), bits(InterpolateNormal(mesh.Polygons[0], b)))
            << n.X << " " << n.Y << " " << n.Z << " at " << b.U << " " << b.V;
    }
}

TEST_P(SceneQuery, HitRecordInterpolatesTheHitPolygon) {
  TPolygon p = Slanted(1, 0);
  const TVector n[3] = {{0, 0, -1}, VecNormalize({0.6f, 0, -0.8f}), VecNormalize({0, 0.6f, -0.8f})};
  for (int i = 0; i < 3; ++i) p.Vertices[i].Normal = n[i];
  TMesh mesh = GriddedMesh({p, Slanted(1.5f, 1, false)}, {Diffuse(), MakeGlass({1, 1, 1}, 1.5f)});
  TIntersection hit;
  TRay ray = MakeRay({1, 1, 0}, kUp);
  Query(ray, mesh, hit);
  ASSERT_TRUE(hit.Hit);
  EXPECT_EQ(hit.Polygon, 0);
  TVector point = RayPoint(ray, hit.T);
  EXPECT_EQ(hit.Point.Z, point.Z);
  EXPECT_NEAR(hit.Point.Z, 1 + 0.01f + 0.005f, 1e-5f);
  // (1, 1) = corner 0 + 1/4 of corner 1's offset (-4, 8) + 1/4 of corner 2's (8, -4).
  float u = 0.25f, v = 0.25f;
  TVector expected = VecNormalize(
      VecAdd(n[0], VecAdd(VecScale(VecSub(n[1], n[0]), u), VecScale(VecSub(n[2], n[0]), v))));
  EXPECT_NEAR(hit.Normal.X, expected.X, 1e-5f);
  EXPECT_NEAR(hit.Normal.Y, expected.Y, 1e-5f);
  EXPECT_NEAR(hit.Normal.Z, expected.Z, 1e-5f);
}

TEST_P(SceneQuery, EmptyMeshesAreNeverHit) {
  TMesh fresh;  // never gridded
  fresh.Bounds = BBoxEmpty();
  TIntersection hit;
  hit.Hit = true;
  Query(MakeRay({0, 0, 0}, kUp), fresh, hit);
  EXPECT_FALSE(hit.Hit);
  EXPECT_EQ(hit.T, 1e30f);

  TMesh empty = GriddedMesh({}, {});
  Query(MakeRay({0, 0, 0}, kUp), empty, hit);
  EXPECT_FALSE(hit.Hit);
}

// Brute force over every triangle on random soups: same hit, same polygon,
// same t, for rays from inside and outside, axis-parallel ones, photon rays
// and ignored polygons.
TEST_P(SceneQuery, MatchesBruteForceOnRandomSoups) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int soup = 0; soup < 4; ++soup) {
    const int count = soup == 0 ? 3 : 60 * soup * soup;
    const float size = soup == 0 ? 6.0f : 2.5f / soup;
    std::vector<TPolygon> polygons;
    for (int i = 0; i < count; ++i) {
      TVector a = {10 * unit(rng), 10 * unit(rng), 6 * unit(rng)};
      auto corner = [&] {
        return VecAdd(
            a, {size * (unit(rng) - 0.5f), size * (unit(rng) - 0.5f), size * (unit(rng) - 0.5f)});
      };
      polygons.push_back(FlatTriangle(a, corner(), corner(), static_cast<int>(unit(rng) * 3)));
    }
    TMesh mesh =
        GriddedMesh(polygons, {Diffuse(), MakeGlass({1, 1, 1}, 1.5f), MakeEmitter({1, 1, 1})});
    int hits = 0;
    for (int r = 0; r < 3000; ++r) {
      TVector origin = {14 * unit(rng) - 2, 14 * unit(rng) - 2, 10 * unit(rng) - 2};
      // Most rays aim at a point of a random triangle, so that many hit.
      TVector d = {unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f};
      if (r % 4 != 3) {
        const TPolygon& target = mesh.Polygons[static_cast<int>(unit(rng) * count) % count];
        TVector aim = VecAdd(target.Vertices[0].Position,
                             VecAdd(VecScale(target.Edge1, 0.3f), VecScale(target.Edge2, 0.3f)));
        d = VecSub(aim, origin);
      }
      if (r % 5 == 1) d.X = 0;
      if (r % 7 == 2) d.Y = 0;
      if (r % 11 == 3) d = {0, 0, d.Z};
      TRay ray = MakeRay(origin, VecNormalize(d), r % 3 == 0 ? r % count : -1, r % 4 == 0);
      TReferenceHit expected = BruteForceHit(ray, mesh);
      TIntersection hit;
      Query(ray, mesh, hit);
      ASSERT_EQ(hit.Hit, expected.Hit) << "soup " << soup << " ray " << r;
      if (!expected.Hit) continue;
      ++hits;
      ASSERT_EQ(hit.Polygon, expected.Polygon) << "soup " << soup << " ray " << r;
      ASSERT_EQ(hit.T, expected.T) << "soup " << soup << " ray " << r;
    }
    EXPECT_GT(hits, 600) << "soup " << soup;  // the comparison saw real hits
  }
}

// Long slivers met at their edges and the edges shared by a fan: RayTriangle
// and Embree's own test round differently there, and a sliver that only
// RayTriangle hits must still be found, with the lower index winning where
// both triangles of an edge are hit at the same t.
TEST(IntersectScene, EdgesOfSliversAndFansMatchBruteForce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<TPolygon> polygons;
  for (int i = 0; i < 300; ++i) {
    TVector c{8 * unit(rng) - 4, 8 * unit(rng) - 4, 8 * unit(rng) - 4};
    TVector d = VecNormalize({unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f});
    TVector w = VecScale(VecNormalize(VecCross(d, {0.3f, 1, 0.2f})), 0.02f);
    polygons.push_back(
        FlatTriangle(VecAdd(c, VecScale(d, -3)), VecAdd(c, w), VecAdd(c, VecScale(d, 3))));
  }
  for (int k = 0; k < 12; ++k) {  // a fan around (0, 0, 6), facing -z
    auto rim = [](int j) {
      float a = 0.5235988f * static_cast<float>(j);
      return VecSet(2 * std::cos(a), 2 * std::sin(a), 6.0f);
    };
    polygons.push_back(FlatTriangle({0, 0, 6}, rim(k + 1), rim(k)));
  }
  TMesh mesh = DiffuseMesh(polygons);

  int hits = 0;
  for (int r = 0; r < 20000; ++r) {
    // Aim at a point of an edge, nudged by a few ulps either way.
    const TPolygon& target =
        mesh.Polygons[static_cast<int>(unit(rng) * mesh.PolygonCount) % mesh.PolygonCount];
    const float along = unit(rng), nudge = (unit(rng) - 0.5f) * 1e-6f;
    const TVector edge = r % 2 ? target.Edge1 : target.Edge2;
    const TVector other = r % 2 ? target.Edge2 : target.Edge1;
    TVector aim =
        VecAdd(target.Vertices[0].Position, VecAdd(VecScale(edge, along), VecScale(other, nudge)));
    TVector origin{6 * unit(rng) - 3, 6 * unit(rng) - 3, -14};
    TRay ray = MakeRay(origin, VecNormalize(VecSub(aim, origin)));
    ASSERT_NO_FATAL_FAILURE(ExpectBruteForceHit(ray, mesh, "ray " + std::to_string(r), hits));
  }
  EXPECT_GT(hits, 5000);
}

// Wide triangles are widened much less than slivers for Embree. A floor made
// of a fan of eight, met at its shared edges from near and far, down to one
// degree above it: every ray must find what a walk over all triangles finds.
TEST(IntersectScene, EdgesOfWideTrianglesAtGrazingAnglesMatchBruteForce) {
  auto rim = [](int j) {
    float a = 0.7853982f * static_cast<float>(j);
    return VecSet(5 * std::cos(a), 5 * std::sin(a), 0.0f);
  };
  std::vector<TPolygon> polygons;
  for (int k = 0; k < 8; ++k) polygons.push_back(FlatTriangle({0, 0, 0}, rim(k), rim(k + 1)));
  TMesh mesh = DiffuseMesh(polygons);

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (float degrees : {1.0f, 3.0f, 10.0f, 45.0f}) {
    const float elevation = degrees * 0.01745329f;
    int hits = 0;
    for (int r = 0; r < 3000; ++r) {
      // A point of a spoke, nudged to either side by a few ulps up to a
      // hundredth of the triangle: near the edge RayTriangle must judge, a
      // little farther Embree's word may stand.
      const TPolygon& target = mesh.Polygons[r % 8];
      const float along = unit(rng);
      const float nudge =
          std::copysign(std::pow(10.0f, -8.0f + 6.0f * unit(rng)), unit(rng) - 0.5f);
      TVector aim = VecAdd(target.Vertices[0].Position,
                           VecAdd(VecScale(target.Edge1, along), VecScale(target.Edge2, nudge)));
      const float azimuth = 6.2831853f * unit(rng), distance = 1 + 140 * unit(rng);
      TVector away{std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                   std::sin(elevation)};
      TVector origin = VecAdd(aim, VecScale(away, distance));
      TRay ray = MakeRay(origin, VecNormalize(VecSub(aim, origin)));
      ASSERT_NO_FATAL_FAILURE(ExpectBruteForceHit(
          ray, mesh, std::to_string(degrees) + " degrees, ray " + std::to_string(r), hits));
    }
    // Some rays pass between two triangles, for RayTriangle as for the walk.
    EXPECT_GT(hits, 2700) << degrees << " degrees";
  }
}

// Two triangles passing through each other, met near the line where they
// cross: there both are hit within rounding of the same t, well inside both,
// and which is nearer, or which index wins a tie, only RayTriangle's t on
// both can tell.
TEST(IntersectScene, CrossingTrianglesMetNearTheirCrossingMatchBruteForce) {
  std::vector<TPolygon> polygons = {
      FlatTriangle({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}),    // z = 0, facing +z
      FlatTriangle({-5, -5, -1}, {5, -5, -1}, {0, 5, 1}),  // through it along y = 0
  };
  TMesh mesh = DiffuseMesh(polygons);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int hits = 0;
  for (int r = 0; r < 20000; ++r) {
    // A point of the crossing line, moved off it by a few ulps up to a
    // hundredth of the triangles, seen from near and from far: the window
    // of t that rounding cannot order grows with the distance.
    const float off = std::copysign(std::pow(10.0f, -8.0f + 6.0f * unit(rng)), unit(rng) - 0.5f);
    const TVector aim{4 * unit(rng) - 2, off, 0};
    const TVector away = VecNormalize({unit(rng) - 0.5f, unit(rng) - 0.5f, 0.2f + unit(rng)});
    const TVector origin = VecAdd(aim, VecScale(away, std::pow(10.0f, 3.0f * unit(rng))));
    TRay ray = MakeRay(origin, VecNormalize(VecSub(aim, origin)));
    ASSERT_NO_FATAL_FAILURE(ExpectBruteForceHit(ray, mesh, "ray " + std::to_string(r), hits));
  }
  EXPECT_GT(hits, 19000);
}

// The tilt moves the corners but keeps the stored edges, so a floor can lie
// exactly in the bottom face of the mesh box: the floor triangle whose
// corner 0 is the lowest tilted corner is tested, by RayTriangle, in the
// plane of that face. The grid drops the hits that rounding puts past its
// last cell exit, and light leaks through the floor; the engine must find
// every one.
TEST(IntersectScene, AFloorInAFaceOfTheMeshBoxStopsEveryRay) {
  std::vector<TPolygon> polygons;
  const TVector lowest{-5, 0, 5}, a{5, 0, 5}, b{5, 0, -5}, c{-5, 0, -5};
  polygons.push_back(FlatTriangle(lowest, a, b));  // facing up, corner 0 lowest
  polygons.push_back(FlatTriangle(lowest, b, c));
  polygons.push_back(FlatTriangle({-5, 2, 5}, {5, 2, -5}, {5, 2, 5}));  // a ceiling
  TMesh mesh = DiffuseMesh(polygons);
  BuildVoxelGrid(mesh);
  ASSERT_EQ(mesh.Polygons[0].Vertices[0].Position.Y, mesh.Bounds.Min.Y);

  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int floorHits = 0, gridMisses = 0;
  for (int r = 0; r < 4000; ++r) {
    TVector origin{9.6f * unit(rng) - 4.8f, 0.2f + 1.5f * unit(rng), 9.6f * unit(rng) - 4.8f};
    TVector d = VecNormalize({0.6f * unit(rng) - 0.3f, -1, 0.6f * unit(rng) - 0.3f});
    TRay ray = MakeRay(origin, d, -1, r % 2 == 0);
    TReferenceHit expected = BruteForceHit(ray, mesh);
    if (!expected.Hit) continue;
    ++floorHits;
    TIntersection hit;
    IntersectScene(ray, mesh, hit);
    ASSERT_TRUE(hit.Hit) << "ray " << r;
    EXPECT_EQ(hit.Polygon, expected.Polygon) << "ray " << r;
    EXPECT_EQ(hit.T, expected.T) << "ray " << r;
    IntersectSceneGrid(ray, mesh, hit);
    gridMisses += !hit.Hit;
  }
  EXPECT_GT(floorHits, 3500);
  // The fixture does reproduce the leak of the grid walk.
  EXPECT_GT(gridMisses, 100);
}
