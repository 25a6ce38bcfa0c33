// The grid photon map's irradiance, from emission through the precalculation
// to the lookup, against cases whose answer is known: a small lamp over a
// floor seen at several angles, and a closed grey room, whose surfaces
// together receive the lamp's power once per bounce.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math/constants.h"
#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "render/scene_fixture.h"
#include "scene/image.h"

namespace {

// Emission and precalculation as the render command runs them.
void PhotonStages(TScene& scene, int32_t photons, int32_t gather) {
  InitGridPhotonMap(photons, gather, scene.Mesh, scene.GridPhotonMap);
  std::string report;
  ASSERT_TRUE(EmitGlobalPhotons(scene, 2, report)) << report;
  PrecalculateRadiance(scene, 2);
}

// The lookup doubles the irradiance.
float Irradiance(const TScene& scene, TVector p, TVector n) {
  return GridIrradiance(scene.GridPhotonMap, p, n).G / 2.0f;
}

// A 0.02 x 0.02 lamp facing down at height h over a black 8 x 8 floor: a
// floor point at angle theta from the lamp's axis receives
// P / pi * cos^2(theta) / r^2 with r = h / cos(theta). The photons there all
// arrive at that angle, the case a photon map tuned for diffuse light gets
// wrong: counted by the cosine of their arrival, they made the floor under
// a lamp a quarter too bright and light at 60 degrees an eighth too dark.
// Each angle averages a ring of points; the gather blurs the peak by under
// 1 %.
TEST(PhotonIrradiance, LampOverAFloorAtSeveralAngles) {
  const float h = 2.0f;
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-4, 0, -4}, {0, 0, 8}, {8, 0, 0}, 0);
  AddQuad(polygons, {-0.01f, h, -0.01f}, {0.02f, 0, 0}, {0, 0, 0.02f}, 1);
  TScene scene = MakeScene(polygons, {MakeDiffuse({0, 0, 0}), MakeEmitter({1, 1, 1})});
  PhotonStages(scene, 400000, 50);
  const float power = scene.Mesh.LightPower[1].G;

  for (float degrees : {3.0f, 35.0f, 60.0f}) {
    const float theta = degrees * kPiF / 180.0f, c = std::cos(theta);
    const float rho = h * std::tan(theta), r = h / c;
    const float expected = power / kPiF * c * c / (r * r);
    const int32_t points = 24;
    double sum = 0.0;
    for (int32_t k = 0; k < points; ++k) {
      float phi = 2.0f * kPiF * (k + 0.5f) / points;
      sum += Irradiance(scene, {rho * std::cos(phi), 0, rho * std::sin(phi)}, {0, 1, 0});
    }
    EXPECT_NEAR(sum / points, expected, 0.04f * expected) << degrees << " degrees";
  }
}

// A black floor under a uniform sky of radiance L, lit through the light
// probe's photons: the irradiance is pi L. The photons of one sky direction
// fall on the floor in proportion to the cosine of their arrival already;
// weighted by that cosine once more, as they once were, the floor received
// two thirds of it. A speck above the floor makes the grid's cells cubes,
// as in a room; without it the scene is flat, one cell thick, and a gather
// area that took that cell for an edge of the floor made it 2.25 times as
// bright; with the speck two cells up, 0.88 times.
TEST(PhotonIrradiance, UniformSkyOverAFloor) {
  for (float speck : {1.0f, 0.0f, 0.03f}) {
    std::vector<TPolygon> polygons;
    AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
    if (speck > 0.0f)
      polygons.push_back(FlatTriangle({0, speck, 0}, {0.001f, speck, 0}, {0, speck, 0.001f}));
    TScene scene = MakeScene(polygons, {MakeDiffuse({0, 0, 0})});
    const TRGB sky{0.5f, 2.0f, 1.0f};
    SetImageSize(64, 64, scene.EnvImage);
    for (int32_t x = 0; x < 64; ++x)
      for (int32_t y = 0; y < 64; ++y) scene.EnvImage.Pixels[x][y] = sky;
    std::string error;
    ASSERT_TRUE(SetupEnvironment(scene, error)) << error;
    scene.UseIBL = true;
    PhotonStages(scene, 200000, 50);

    // Points a few cells in from the floor's edges, where the gather blocks
    // lie wholly on the floor.
    double sum = 0.0;
    int32_t points = 0;
    for (float x = 0.1f; x < 0.9f; x += 0.05f)
      for (float z = 0.1f; z < 0.9f; z += 0.05f, ++points)
        sum += Irradiance(scene, {x, 0, z}, {0, 1, 0});
    const float expected = kPiF * sky.G;
    EXPECT_NEAR(sum / points, expected, 0.03f * expected) << "speck at height " << speck;
  }
}

// A closed unit room of albedo a lit by a lamp under its ceiling: every
// photon lands on a wall, and after each landing goes on with probability a,
// so the walls together receive P (1 + a + ... + a^12) (photon paths end at
// depth 12), and the mean irradiance over the six faces is that over their
// area of 6. Near the edges a gather block takes in the photons of the
// meeting wall too, at half weight, which lifts the mean by about 3 % here
// (4.5 % allowed);
// counted by the cosine of their arrival, the lamp's photons lifted it by
// 6 %, and a wrong area, a lost pi or light counted twice would move it by
// far more.
TEST(PhotonIrradiance, ClosedGreyRoomReceivesEachBounceOnce) {
  const float a = 0.5f;
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {0, 0, 0, 0, 0, 0});
  AddQuad(polygons, {0.4f, 0.99f, 0.4f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1);
  TScene scene = MakeScene(polygons, {MakeDiffuse({a, a, a}), MakeEmitter({1, 1, 1})});
  PhotonStages(scene, 400000, 200);
  const float power = scene.Mesh.LightPower[1].G;
  const float expected = power * (1.0f - std::pow(a, 13.0f)) / (1.0f - a) / 6.0f;

  // The faces of the unit room: a corner, two edges and the inward normal.
  struct Face {
    TVector origin, u, v, normal;
  } faces[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  const int32_t n = 80;  // one point per cell
  double sum = 0.0;
  for (const Face& f : faces)
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        TVector p =
            VecAdd(f.origin, VecAdd(VecScale(f.u, (i + 0.5f) / n), VecScale(f.v, (j + 0.5f) / n)));
        sum += Irradiance(scene, p, f.normal);
      }
  const double mean = sum / (6.0 * n * n);
  EXPECT_GT(mean, 0.99 * expected);
  EXPECT_LT(mean, 1.045 * expected);
}

}  // namespace
