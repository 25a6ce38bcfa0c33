#include "render/photon_emission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "math/constants.h"
#include "math/halton.h"
#include "scene/progress_log.h"
#include "render/scene_fixture.h"

namespace {

const TMaterial kGrey = MakeDiffuse({0.5f, 0.5f, 0.5f});
const TMaterial kBlack = MakeDiffuse({0, 0, 0});
const TMaterial kMirror = MakeMirror({1, 1, 1});
const TMaterial kLight = MakeEmitter({1, 1, 1});

// The unit room with the given wall material (0) and a 0.2 x 0.2 emitter
// (material 1) just below the ceiling, facing down.
TScene LitRoom(TMaterial walls, int floorMaterial = 0) {
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {floorMaterial, 0, 0, 0, 0, 0});
  AddQuad(polygons, {0.4f, 0.99f, 0.4f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1);
  return MakeScene(polygons, {walls, kLight, kMirror});
}

// Total power stored in the grid per emitted photon: sum of Incident[0] / Y_0.
float StoredPower(const TGridPhotonMap& grid) {
  double sum = 0.0;
  for (const TGridCell& cell : grid.Cells) sum += cell.Incident[0].G;
  return static_cast<float>(sum / 0.282095);
}

bool AllFinite(const TGridPhotonMap& grid) {
  for (const TGridCell& cell : grid.Cells) {
    for (const TRGB& c : cell.Incident) {
      if (!std::isfinite(c.R) || !std::isfinite(c.G) || !std::isfinite(c.B)) return false;
    }
  }
  return true;
}

}  // namespace

TEST(PhotonEmission, PrimeTableHoldsTheFirstSeventyPrimes) {
  int32_t found = 0;
  for (int32_t n = 2; found < 70; ++n) {
    bool prime = true;
    for (int32_t d = 2; d * d <= n; ++d) prime = prime && n % d != 0;
    if (prime) {
      EXPECT_EQ(PrimeTable[found++], n);
    }
  }
  EXPECT_EQ(PrimeTable[5], 13);
  EXPECT_EQ(PrimeTable[5 + 3 * 12 + 2], 193);
}

// The search returns j with c[j - 1] <= u < c[j] for every emitter count;
// the entries past the emitters are 0 as in the light table.
TEST(PhotonEmission, FindLightMatchesTheCumulativeTable) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int32_t n = 1; n <= 40; ++n) {
    std::vector<float> c(n + 5, 0.0f);
    float sum = 0.0f;
    std::vector<float> area(n);
    for (float& a : area) sum += (a = 0.1f + unit(rng));
    float run = 0.0f;
    for (int32_t k = 0; k < n; ++k) c[k] = (run += area[k]) / sum;
    c[n - 1] = 1.0f;
    for (int q = 0; q < 200; ++q) {
      float u = q == 0 ? 0.0f : unit(rng) * 0.999f;
      int32_t j = FindLight(c.data(), static_cast<int32_t>(c.size()) - 1, n / 2, n / 4, u);
      int32_t expected = 0;
      while (expected < n - 1 && u >= c[expected]) ++expected;
      ASSERT_EQ(j, expected) << "n " << n << " u " << u;
    }
  }
}

TEST(PhotonEmission, LightPointsFollowTheEmitterAreas) {
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {0, 0, 0, 0, 0, 0});
  // Emitters of areas 0.02 and 0.06 (two triangles each), materials 1 and 2.
  AddQuad(polygons, {0.1f, 0.99f, 0.1f}, {0.2f, 0, 0}, {0, 0, 0.1f}, 1);
  AddQuad(polygons, {0.5f, 0.99f, 0.5f}, {0.3f, 0, 0}, {0, 0, 0.2f}, 2);
  TScene scene = MakeScene(polygons, {kGrey, MakeEmitter({1, 0, 0}), MakeEmitter({0, 0, 1})});
  int32_t second = 0;
  const int32_t samples = 4000;
  for (int32_t i = 0; i < samples; ++i) {
    TLightSample s = SampleLightPoint(scene, i);
    bool onSecond = s.Position.X >= 0.5f;
    second += onSecond;
    EXPECT_NEAR(s.Position.Y, 0.99f, 1e-4f);
    EXPECT_NEAR(s.Normal.Y, -1.0f, 1e-6f);
    EXPECT_EQ(s.Power.B, onSecond ? 0.06f * 256.0f : 0.0f);
  }
  EXPECT_NEAR(second / static_cast<float>(samples), 0.75f, 0.01f);

  // A u at or above the last cumulative entry takes the last emitter:
  // RadicalInverse(15, 2) = 0.9375 lies above a table that ends at 0.9.
  scene.Mesh.LightCdf[scene.Mesh.LightCount - 1] = 0.9f;
  TLightSample last = SampleLightPoint(scene, 15);
  EXPECT_GE(last.Position.X, 0.5f);
}

// In a closed grey room every photon is stored at each bounce and survives
// Russian roulette with the albedo, so the stored power per emitted photon is
// P (1 + a + ... + a^12).
TEST(PhotonEmission, GlobalPassStoresTheReflectedSeriesAndRepeatsBitwise) {
  TScene scene = LitRoom(kGrey);
  TProgressLog log;
  std::vector<std::string>& captions = log.Texts;
  InitGridPhotonMap(20000, 50, scene.Mesh, scene.GridPhotonMap);
  PhotonRayCount = 0;
  std::string report;
  ASSERT_TRUE(EmitGlobalPhotons(scene, 1, report)) << report;
  EXPECT_EQ(scene.GridPhotonMap.StoredPhotons, 20000);
  EXPECT_EQ(captions.back(), "Emitting Global Photon...100%");

  float light = 0.04f * 256.0f;
  EXPECT_NEAR(StoredPower(scene.GridPhotonMap), light * (1 - std::pow(0.5f, 13)) / 0.5f,
              0.02f * light * 2);

  TGridPhotonMap first = scene.GridPhotonMap;
  int32_t rays = PhotonRayCount;
  EXPECT_GT(rays, 20000);
  PhotonRayCount = 0;
  ASSERT_TRUE(EmitGlobalPhotons(scene, 1, report));
  EXPECT_EQ(PhotonRayCount, rays);
  ASSERT_EQ(first.Cells.size(), scene.GridPhotonMap.Cells.size());
  EXPECT_EQ(0, std::memcmp(first.Cells.data(), scene.GridPhotonMap.Cells.data(),
                           first.Cells.size() * sizeof(TGridCell)));
}

// Photon 0 has r0 = 0 at every depth; on a black surface it must still end
// instead of carrying 0 / 0 onward.
TEST(PhotonEmission, BlackSurfacesEndPathsWithoutNaN) {
  TScene scene = LitRoom(kBlack);
  InitGridPhotonMap(2000, 50, scene.Mesh, scene.GridPhotonMap);
  std::string report;
  ASSERT_TRUE(EmitGlobalPhotons(scene, 2, report));
  EXPECT_TRUE(AllFinite(scene.GridPhotonMap));
  EXPECT_NEAR(StoredPower(scene.GridPhotonMap), 0.04f * 256.0f, 0.02f * 0.04f * 256.0f);
}

TEST(PhotonEmission, PathsEndAfterDepthTwelve) {
  // Two perfect mirrors facing each other: the photon bounces until the
  // interaction at depth 12 is done, then ends unstored.
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-1, 0, -1}, {0, 0, 3}, {3, 0, 0}, 0);
  AddQuad(polygons, {-1, 1, -1}, {3, 0, 0}, {0, 0, 3}, 0);
  TScene scene = MakeScene(polygons, {kMirror});
  InitGridPhotonMap(100, 10, scene.Mesh, scene.GridPhotonMap);
  TRGB power{1, 1, 1};
  TGlobalPath path;
  TraceGlobalPhoton(scene, power, MakeRay({0.5f, 0.5f, 0.5f}, {0, 1, 0}), 7, 0, path);
  EXPECT_EQ(path.Rays, 13);
  EXPECT_EQ(path.StoreCount, 0);
  EXPECT_EQ(power.G, 1.0f);
}

// A photon meeting a glass pane from inside at a grazing angle is reflected
// whole, with no random number, and lands on the black floor below.
TEST(PhotonEmission, TotalInternalReflectionKeepsThePowerExactly) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-1, 0, -1}, {0, 0, 10}, {10, 0, 0}, 0);     // floor, facing up
  AddQuad(polygons, {-1, 0.5f, -1}, {0, 0, 10}, {10, 0, 0}, 1);  // glass, facing up
  TScene scene = MakeScene(polygons, {kBlack, MakeGlass({1, 1, 1}, 1.5f)});
  TRay ray = MakeRay({0.1f, 0.3f, 0.5f}, VecNormalize({1, 0.1f, 0}));

  TRGB power{0.3f, 0.6f, 0.9f};
  TGlobalPath global;
  TraceGlobalPhoton(scene, power, ray, 1, 0, global);
  EXPECT_EQ(global.StoreCount, 1);
  EXPECT_EQ(power.G, 0.6f);

  uint32_t seed = 99;
  power = {0.3f, 0.6f, 0.9f};
  TCausticPath caustic;
  TraceCausticPhoton(scene, power, ray, false, 0, seed, caustic);
  EXPECT_EQ(seed, 99u);
  EXPECT_TRUE(caustic.Counted);
  ASSERT_TRUE(caustic.Written);
  const TPhoton& stored = caustic.Photon;
  EXPECT_EQ(stored.Power.B, 0.9f);
  EXPECT_NEAR(stored.Position.Y, 0.0f, 1e-5f);
  EXPECT_GT(stored.Direction.Y, 0.0f);
}

// A mirror floor under the light: caustic photons are those that bounced off
// it and reached a diffuse wall or the ceiling; direct hits are discarded.
TEST(PhotonEmission, CausticPassStoresOnlyAfterASpecularBounce) {
  TScene scene = LitRoom(kGrey, 2);
  scene.UseCaustics = true;
  InitGridPhotonMap(1000, 50, scene.Mesh, scene.GridPhotonMap);
  scene.CausticPhotonMap = InitPhotonMap(3000, 40);
  TProgressLog log;
  std::vector<std::string>& captions = log.Texts;
  std::string report;
  ASSERT_TRUE(EmitPhotons(scene, 2, report)) << report;
  EXPECT_EQ(captions.back(), "Emitting Caustics Photon...100%");

  const TPhotonMap& map = scene.CausticPhotonMap;
  EXPECT_EQ(map.StoredPhotons, 3000);
  float power = -1.0f;
  for (const TPhoton& p : map.Photons) {
    if (p.Power.G == 0.0f) continue;  // a slot reached from behind stays zero
    EXPECT_LT(p.Direction.Y, 0.0f);   // arrived travelling upwards, off the mirror
    EXPECT_LT(p.Normal.Y, 0.5f);      // a wall or the ceiling, never the mirror floor
    EXPECT_GT(VecDot(p.Direction, p.Normal), 0.0f);
    // A perfect mirror keeps the power: every photon carries P / emitted.
    if (power < 0.0f) power = p.Power.G;
    EXPECT_EQ(p.Power.G, power);
  }
  ASSERT_GT(power, 0.0f);
  float emitted = 0.04f * 256.0f / power;
  EXPECT_GT(emitted, 3000.0f);
  EXPECT_FLOAT_EQ(map.MaxDist2, power * 40 / 0.01f / (kPiF * kPiF));
  EXPECT_EQ(map.KdTree.Nodes[1], -1);
}

// The pass skips photons that cannot reach a mirror or glass first; what it
// stores must be exactly what tracing every photon stores.
TEST(PhotonEmission, CausticPassMatchesTracingEveryPhoton) {
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {0, 0, 0, 0, 0, 0});
  AddQuad(polygons, {0.4f, 0.99f, 0.4f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1);
  // A small mirror leaning in one corner and a glass slab in another.
  AddQuad(polygons, {0.1f, 0.05f, 0.1f}, {0.2f, 0.1f, 0}, {0, 0.05f, 0.2f}, 2);
  AddQuad(polygons, {0.6f, 0.2f, 0.7f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 3);
  AddQuad(polygons, {0.6f, 0.1f, 0.7f}, {0, 0, 0.2f}, {0.2f, 0, 0}, 3);
  TScene scene = MakeScene(polygons, {kGrey, kLight, kMirror, MakeGlass({0.9f, 1, 1}, 1.5f)});
  const int32_t slots = 400;
  scene.CausticPhotonMap = InitPhotonMap(slots, 20);
  std::string report;
  ASSERT_TRUE(EmitCausticPhotons(scene, 2, report)) << report;

  TPhotonMap reference = InitPhotonMap(slots, 20);
  int64_t emitted = 0;
  while (reference.StoredPhotons < slots) {
    uint32_t seed = CausticPhotonSeed(emitted++);
    float u = RandomUniform(seed), u1 = RandomUniform(seed), u2 = RandomUniform(seed);
    TLightSample light = LightPointOn(scene.Mesh, EmitterIndex(scene.Mesh, u), u1, u2);
    TVector dir = CosineDirection(light.Normal, seed);
    TRGB power = light.Power;
    TCausticPath path;
    TraceCausticPhoton(scene, power, MakeRay(light.Position, dir), false, 0, seed, path);
    if (!path.Counted) continue;
    if (path.Written) reference.Photons[reference.StoredPhotons] = path.Photon;
    ++reference.StoredPhotons;
  }
  for (int32_t i = 0; i < slots; ++i) {
    const TPhoton &a = scene.CausticPhotonMap.Photons[i], &b = reference.Photons[i];
    EXPECT_EQ(a.Position.X, b.Position.X);
    EXPECT_EQ(a.Position.Z, b.Position.Z);
    EXPECT_EQ(a.Direction.Y, b.Direction.Y);
    EXPECT_EQ(a.Power.G, b.Power.G * (1.0f / static_cast<float>(emitted)));
  }
}

// Uniform sky over a black floor: photons enter over the disc of radius R
// across the bounding sphere, each with power 4 pi^2 R^2 EnvMeanLum, and
// those of one direction fall on the floor in proportion to the cosine of
// their arrival, so the stored power per emitted photon is
// 4 pi^2 R^2 M * A / (pi R^2) * E[max(0, cos) over the sphere] = pi A M for a
// floor of area A: its irradiance pi M times its area.
TEST(PhotonEmission, EnvironmentPhotonsLandInProportionToTheirCosine) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
  // An emitter that would light the floor if emitters shone under IBL.
  AddQuad(polygons, {0, 0.5f, 0}, {1, 0, 0}, {0, 0, 1}, 1);
  TScene scene = MakeScene(polygons, {kBlack, MakeEmitter({50, 50, 50})});
  SetImageSize(64, 64, scene.EnvImage);
  for (int32_t x = 0; x < 64; ++x)
    for (int32_t y = 0; y < 64; ++y) scene.EnvImage.Pixels[x][y] = {2, 2, 2};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error));
  scene.UseIBL = true;

  const int32_t maxPhotons = 3000;
  InitGridPhotonMap(maxPhotons, 50, scene.Mesh, scene.GridPhotonMap);
  PhotonRayCount = 0;
  std::string report;
  ASSERT_TRUE(EmitGlobalPhotons(scene, 2, report)) << report;
  // Whole batches of MaxPhotons div 256 + 1 photons, one ray query each.
  EXPECT_EQ(PhotonRayCount % (maxPhotons / 256 + 1), 0);
  EXPECT_EQ(scene.GridPhotonMap.StoredPhotons, maxPhotons);
  float expected = kPiF * 1.0f * scene.EnvMeanLum;
  EXPECT_NEAR(StoredPower(scene.GridPhotonMap), expected, 0.03f * expected);
}

TEST(PhotonEmission, PassesThatCanNeverFillTheirMapEndWithAReport) {
  // Caustics without any mirror or glass: the budget of 200 x 100 photons
  // runs out long before the stall rule's million.
  TScene room = LitRoom(kGrey);
  room.UseCaustics = true;
  InitGridPhotonMap(100, 10, room.Mesh, room.GridPhotonMap);
  room.CausticPhotonMap = InitPhotonMap(100, 10);
  std::string report;
  EXPECT_FALSE(EmitPhotons(room, 2, report));
  EXPECT_NE(report.find("Caustic photons: 0 of 100 stored after 20000 emitted"), std::string::npos)
      << report;
  EXPECT_EQ(room.CausticPhotonMap.StoredPhotons, 0);

  // An emitter facing away from the only other triangle, with a budget (100
  // x 20000) beyond the stall rule's million.
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
  AddQuad(polygons, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, 1);
  TScene away = MakeScene(polygons, {kGrey, kLight});
  InitGridPhotonMap(20000, 10, away.Mesh, away.GridPhotonMap);
  EXPECT_FALSE(EmitGlobalPhotons(away, 2, report));
  EXPECT_NE(report.find("No global photon could be stored"), std::string::npos) << report;

  // Nothing to emit onto, and IBL without a usable image: refused at once.
  TScene empty;
  InitGridPhotonMap(100, 10, empty.Mesh, empty.GridPhotonMap);
  EXPECT_FALSE(EmitGlobalPhotons(empty, 2, report));
  EXPECT_NE(report.find("no polygons"), std::string::npos);
  room.UseIBL = true;
  EXPECT_FALSE(EmitGlobalPhotons(room, 2, report));
  EXPECT_NE(report.find("environment image"), std::string::npos);
}

// An emitter facing a black 1 x 1 receiver 10 away: about 1 photon in 314
// lands. The pass ends when its budget of 100 photons per wanted photon is
// spent, keeps what it stored, normalised by the photons emitted so that the
// light stays right, and says so; its caption reaches 100 % with the budget.
TEST(PhotonEmission, APassThatCannotFillItsMapEndsWithinItsBudget) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-0.5f, 10, -0.5f}, {1, 0, 0}, {0, 0, 1}, 0);       // facing down
  AddQuad(polygons, {-0.1f, 0, -0.1f}, {0, 0, 0.2f}, {0.2f, 0, 0}, 1);  // facing up
  TScene scene = MakeScene(polygons, {kBlack, kLight});
  TGridPhotonMap first;
  for (int32_t threads : {1, 2}) {
    TProgressLog log;
    InitGridPhotonMap(1000, 50, scene.Mesh, scene.GridPhotonMap);
    std::string report;
    EXPECT_FALSE(EmitGlobalPhotons(scene, threads, report));
    const TGridPhotonMap& grid = scene.GridPhotonMap;
    EXPECT_GT(grid.StoredPhotons, 250);
    EXPECT_LT(grid.StoredPhotons, 400);
    EXPECT_NE(report.find("Global photons: " + std::to_string(grid.StoredPhotons) +
                          " of 1000 stored after 100000 emitted"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("most light leaves or misses the scene"), std::string::npos);
    EXPECT_EQ(log.Texts.back(), "Emitting Global Photon...100%");
    EXPECT_NE(std::find(log.Texts.begin(), log.Texts.end(), "Emitting Global Photon...50%"),
              log.Texts.end());

    // The view factor of the receiver: 1 / (pi 10^2) of the light's power.
    float light = 0.04f * 256.0f, expected = light * 0.003177f;
    EXPECT_NEAR(StoredPower(grid), expected, 0.1f * expected);
    if (threads == 1) {
      first = grid;
      continue;
    }
    EXPECT_EQ(0, std::memcmp(first.Cells.data(), grid.Cells.data(),
                             grid.Cells.size() * sizeof(TGridCell)));
  }
}

// A 129 x 2 probe lit only at a rim pixel, which about one direction in 10^5
// reaches: most direction searches give up after kEnvAcceptLimit tries. Their
// batches emit nothing, their tries count as work, and both passes end within
// their budgets with whatever they could store.
TEST(PhotonEmission, AProbeLitOnlyOnItsRimEndsWithinTheBudget) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
  AddQuad(polygons, {0, 0.5f, 0}, {1, 0, 0}, {0, 0, 1}, 1);  // a mirror facing the floor
  TScene scene = MakeScene(polygons, {kGrey, kMirror});
  SetImageSize(129, 2, scene.EnvImage);
  for (int32_t x = 0; x < 129; ++x)
    for (int32_t y = 0; y < 2; ++y) scene.EnvImage.Pixels[x][y] = {1e-6f, 1e-6f, 1e-6f};
  scene.EnvImage.Pixels[0][1] = {1e6f, 1e6f, 1e6f};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error)) << error;
  EXPECT_EQ(scene.EnvMaxLum, 1e6f);
  scene.UseIBL = scene.UseCaustics = true;

  TEnvSampler sampler;
  int32_t tries = 0, gaveUp = 0;
  for (int i = 0; i < 10; ++i) gaveUp += !SampleEnvDirection(scene, sampler, tries).has_value();
  EXPECT_GT(gaveUp, 0);

  InitGridPhotonMap(2000, 50, scene.Mesh, scene.GridPhotonMap);
  scene.CausticPhotonMap = InitPhotonMap(1000, 20);
  std::string report;
  bool filled = EmitPhotons(scene, 2, report);
  EXPECT_TRUE(filled || report.find("of 2000 stored") != std::string::npos ||
              report.find("of 1000 stored") != std::string::npos)
      << report;
  EXPECT_TRUE(AllFinite(scene.GridPhotonMap));
}

// Photons are traced on any number of threads and stored in photon order:
// both maps, and the count of ray queries, come out bit for bit the same, from
// the emitters and from the environment.
TEST(PhotonEmission, EveryPassIsTheSameForAnyThreadCount) {
  TScene lit = LitRoom(kGrey, 2);
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
  AddQuad(polygons, {0, 0.5f, 0}, {1, 0, 0}, {0, 0, 1}, 1);  // a mirror facing the floor
  TScene sky = MakeScene(polygons, {kGrey, kMirror});
  SetImageSize(16, 16, sky.EnvImage);
  for (int32_t x = 0; x < 16; ++x)
    for (int32_t y = 0; y < 16; ++y) sky.EnvImage.Pixels[x][y] = {1, 2, 3};
  sky.EnvImage.Pixels[3][5] = {40, 40, 40};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(sky, error)) << error;
  sky.UseIBL = true;

  for (TScene* scene : {&lit, &sky}) {
    scene->UseCaustics = true;
    TScene first;
    int32_t firstRays = 0;
    for (int32_t threads : {1, 2, 4}) {
      InitGridPhotonMap(3000, 50, scene->Mesh, scene->GridPhotonMap);
      scene->CausticPhotonMap = InitPhotonMap(500, 20);
      PhotonRayCount = 0;
      std::string report;
      ASSERT_TRUE(EmitPhotons(*scene, threads, report)) << report;
      if (threads == 1) {
        first = *scene;
        firstRays = PhotonRayCount;
        continue;
      }
      SCOPED_TRACE(testing::Message()
                   << (scene == &lit ? "emitters" : "sky") << ", " << threads << " threads");
      EXPECT_EQ(PhotonRayCount, firstRays);
      const TGridPhotonMap& grid = scene->GridPhotonMap;
      EXPECT_EQ(0, std::memcmp(first.GridPhotonMap.Cells.data(), grid.Cells.data(),
                               grid.Cells.size() * sizeof(TGridCell)));
      const TPhotonMap& map = scene->CausticPhotonMap;
      EXPECT_EQ(0, std::memcmp(first.CausticPhotonMap.Photons.data(), map.Photons.data(),
                               map.Photons.size() * sizeof(TPhoton)));
      EXPECT_EQ(first.CausticPhotonMap.KdTree.Nodes, map.KdTree.Nodes);
      EXPECT_EQ(first.CausticPhotonMap.MaxDist2, map.MaxDist2);
    }
  }
}
