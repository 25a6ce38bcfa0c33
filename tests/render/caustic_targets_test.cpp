#include "render/caustic_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/constants.h"
#include "math/halton.h"
#include "render/photon_emission.h"
#include "render/scene_fixture.h"

namespace {

const TMaterial kGrey = MakeDiffuse({0.5f, 0.5f, 0.5f});
const TMaterial kLight = MakeEmitter({1, 1, 1});
const TMaterial kMirror = MakeMirror({1, 1, 1});
const TMaterial kGlass = MakeGlass({1, 1, 1}, 1.5f);

// A light photon's ray from its five numbers, as the caustic pass builds it.
TRay PhotonRay(const TMesh& mesh, int32_t emitter, float u1, float u2, float r1, float r2) {
  TLightSample light = LightPointOn(mesh, emitter, u1, u2);
  float phi = 2.0f * kPiF * r1, s = std::sqrt(r2);
  TVector local = VecSet(std::sin(phi) * s, std::sqrt(1.0f - r2), std::cos(phi) * s);
  return MakeRay(light.Position, LocalToWorld(local, light.Normal), -1, true);
}

TVector RandomVector(std::mt19937& rng, float lo, float hi) {
  std::uniform_real_distribution<float> d(lo, hi);
  return {d(rng), d(rng), d(rng)};
}

// Emitters of every kind the windows treat apart, and mirror and glass
// pieces scattered around, through and behind them.
TScene ScatteredScene(std::mt19937& rng) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-3, -3, -3}, {0, 0, 6}, {6, 0, 0}, 0);  // a floor far below
  for (int k = 0; k < 2; ++k) {
    AddQuad(polygons, RandomVector(rng, -1, 1), RandomVector(rng, -0.6f, 0.6f),
            RandomVector(rng, -0.6f, 0.6f), 1);
  }
  // Normals just either side of the band where VecPerpendicular switches axes.
  for (float sin2 : {0.00085f, 0.00115f}) {
    float s = std::sqrt(sin2), c = std::sqrt(1.0f - sin2);
    AddQuad(polygons, RandomVector(rng, -1, 1), {0, 0, 0.5f}, {0.5f * s, -0.5f * c, 0}, 1);
  }
  // A curved emitter: its corner normals differ.
  TPolygon curved = FlatTriangle({0.2f, 0.5f, 0}, {0.7f, 0.5f, 0.1f}, {0.4f, 0.5f, 0.6f}, 1);
  curved.Vertices[1].Normal = VecNormalize({0.3f, -1, 0});
  polygons.push_back(curved);
  for (int k = 0; k < 4; ++k) {
    TVector a = RandomVector(rng, -1.5f, 1.5f);
    polygons.push_back(FlatTriangle(a, VecAdd(a, RandomVector(rng, -0.5f, 0.5f)),
                                    VecAdd(a, RandomVector(rng, -0.5f, 0.5f)), 2 + k % 2));
  }
  return MakeScene(polygons, {kGrey, kLight, kMirror, kGlass});
}

}  // namespace

// The first test drops a photon on its numbers alone; it must never drop one
// whose ray meets a target box, near the normal, across r1 = 0 or at the
// extremes of the numbers included.
TEST(CausticTargets, AimNeverDropsAPhotonThatMeetsATarget) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float extremes[] = {0.0f, 1e-6f, 1e-4f, 0.5f, 0.99999994f};
  int64_t meeting = 0, dropped = 0, photons = 0;
  for (int s = 0; s < 12; ++s) {
    TScene scene = ScatteredScene(rng);
    const TMesh& mesh = scene.Mesh;
    TCausticTargets targets = CausticTargets(mesh);
    ASSERT_GT(targets.Cells, 0);
    for (int k = 0; k < 20000; ++k, ++photons) {
      float u = unit(rng), u1 = unit(rng), u2 = unit(rng), r1 = unit(rng), r2 = unit(rng);
      if (k % 10 == 0) r2 = extremes[k / 10 % 5];
      if (k % 7 == 0) r1 = extremes[k / 7 % 5];
      int32_t emitter = EmitterIndex(mesh, u);
      bool aims = MayAimAtSpecular(targets, emitter, u1, u2, r1, r2);
      dropped += !aims;
      if (!MayMeetSpecular(targets, PhotonRay(mesh, emitter, u1, u2, r1, r2))) continue;
      ++meeting;
      ASSERT_TRUE(aims) << "scene " << s << " emitter " << emitter << " u " << u1 << " " << u2
                        << " r " << r1 << " " << r2;
    }
  }
  // Both outcomes were seen often enough for the check to mean something.
  EXPECT_GT(meeting, photons / 20);
  EXPECT_GT(dropped, photons / 5);
}

// Under a light facing down, a small mirror in one corner is aimed at by few
// photons, and with no mirror or glass at all nothing is.
TEST(CausticTargets, FewPhotonsAimAtASmallMirrorAndNoneAtNothing) {
  std::vector<TPolygon> polygons;
  AddRoom(polygons, {0, 0, 0, 0, 0, 0});
  AddQuad(polygons, {0.4f, 0.99f, 0.4f}, {0.2f, 0, 0}, {0, 0, 0.2f}, 1);
  TScene plain = MakeScene(polygons, {kGrey, kLight, kMirror});
  AddQuad(polygons, {0.05f, 0.01f, 0.05f}, {0.1f, 0, 0}, {0, 0, -0.1f}, 2);
  TScene mirrored = MakeScene(polygons, {kGrey, kLight, kMirror});

  TCausticTargets none = CausticTargets(plain.Mesh);
  TCausticTargets corner = CausticTargets(mirrored.Mesh);
  EXPECT_TRUE(none.Boxes.empty());
  uint32_t seed = 5;
  int32_t aiming = 0;
  const int32_t photons = 10000;
  for (int32_t k = 0; k < photons; ++k) {
    float u = RandomUniform(seed), u1 = RandomUniform(seed), u2 = RandomUniform(seed);
    float r1 = RandomUniform(seed), r2 = RandomUniform(seed);
    int32_t emitter = EmitterIndex(mirrored.Mesh, u);
    EXPECT_FALSE(MayAimAtSpecular(none, emitter, u1, u2, r1, r2));
    aiming += MayAimAtSpecular(corner, emitter, u1, u2, r1, r2);
  }
  EXPECT_GT(aiming, 0);
  EXPECT_LT(aiming, photons / 10);
}
