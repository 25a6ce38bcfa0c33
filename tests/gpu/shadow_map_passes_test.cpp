#include "gpu/shadow_map_passes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/photon_emission.h"
#include "renderer_fixture.h"

namespace {

constexpr float kPiSquared = 9.869604401089358f;
const TRGB kFloorColor{0.8f, 0.5f, 0.25f};
const TRGB kPixelEmission{0.125f, 0.0f, 0.25f};

// Expects texel p to be the colour c within a relative tolerance.
void ExpectColor(const float* p, TRGB c, const char* what) {
  const float expected[3] = {c.R, c.G, c.B};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(p[k], expected[k], 0.01f * std::fabs(expected[k]) + 2e-3f) << what << " " << k;
}

// Every pixel sees the floor y = 0 with the floor's colour and a small
// emission of its own.
TPixelRecord FloorPixel(int x, int y) {
  return {FloorPoint(x, y, 0.0f), {0, 1, 0}, kFloorColor, 1.0f, kPixelEmission};
}

}  // namespace

class DirectLightTest : public RendererTest {};

// A small emitter at height 1 over the floor and a blocker at height 0.5
// over x in [0.2, 1.8]: lit pixels follow cos cos / r^2 colour power / pi^2,
// the shadowed one gets only its emission.
TEST_F(DirectLightTest, PointLightMatchesTheAnalyticValueAndShadows) {
  std::vector<TPolygon> polygons;
  AddFloor(polygons, 0.0f, true, 0);
  AddQuad(polygons, {-0.01f, 1.0f, -0.01f}, {0.02f, 0, 0}, {0, 0, 0.02f}, 1);  // faces down
  AddQuad(polygons, {0.2f, 0.5f, -0.8f}, {1.6f, 0, 0}, {0, 0, 1.6f}, 0);       // blocker
  TScene scene = MakeScene(polygons, {MakeDiffuse(kFloorColor), MakeEmitter({50, 50, 50})});
  Load(scene);
  UploadPixels(FloorPixel);
  RenderDirectLight(r_, scene, 0.003f);

  TLightSample light = SampleLightPoint(scene, 0);
  ASSERT_LT(light.Normal.Y, -0.99f);
  TImage image = Read(r_.Resources.WorkASurface);
  struct Case {
    int x, y;
    bool shadowed;
  } cases[] = {{16, 16, false}, {6, 10, false}, {12, 25, false}, {24, 16, true}};
  for (const Case& c : cases) {
    TVector p = FloorPoint(c.x, c.y, 0.0f);
    TVector l = VecSub(p, light.Position);
    float r = VecLength(l);
    l = VecScale(l, 1.0f / r);
    float cosLight = std::max(0.0f, VecDot(l, light.Normal));
    float cosSurface = std::max(0.0f, -l.Y);
    TRGB lit =
        RGBScale(RGBMul(kFloorColor, light.Power), cosLight * cosSurface / (r * r) / kPiSquared);
    ExpectColor(image.At(c.x, c.y), RGBAdd(c.shadowed ? TRGB{0, 0, 0} : lit, kPixelEmission),
                c.shadowed ? "shadowed" : "lit");
  }
}

// A constant environment over a lone floor: the sampled direction lights the
// floor with exponent cos(axis, d) colour 4 L, as the acceptance weight of a
// constant image is 4 L (uniform directions over the sphere; the mean of
// 4 cos over them is the 1 of a diffuse surface under a uniform sky).
TEST_F(DirectLightTest, ConstantEnvironmentLightsAnOpenFloor) {
  std::vector<TPolygon> polygons;
  AddFloor(polygons, 0.0f, true, 0);
  TScene scene = MakeScene(polygons, {MakeDiffuse(kFloorColor)});
  const TRGB l{0.5f, 0.25f, 1.0f};
  SetImageSize(8, 8, scene.EnvImage);
  std::fill_n(scene.EnvImage.Pixels.Data.get(), 8 * 8, l);
  scene.UseIBL = true;
  scene.EnvMaxLum = scene.EnvMeanLum = RGBAverage(l);
  Load(scene);
  UploadPixels(FloorPixel);

  // Index 2 gives a direction above the floor.
  r_.EnvDirIndex = 2;
  TRenderer& r = r_;
  int32_t dirIndex = r.EnvDirIndex, acceptIndex = r.EnvAcceptIndex;
  TEnvSample sample = SampleEnvLight(r, scene);
  ASSERT_TRUE(sample.Found);
  ASSERT_GT(sample.Direction.Y, 0.3f);
  const float weight[3] = {sample.Weight.R, sample.Weight.G, sample.Weight.B};
  ExpectColor(weight, RGBScale(l, 4.0f), "weight");
  r.EnvDirIndex = dirIndex;
  r.EnvAcceptIndex = acceptIndex;

  RenderDirectLight(r_, scene, 0.003f);
  TImage image = Read(r_.Resources.WorkASurface);
  TRGB lit = RGBScale(RGBMul(kFloorColor, l), 4.0f * sample.Direction.Y);
  for (auto [x, y] : {std::pair{3, 3}, std::pair{16, 20}, std::pair{30, 9}})
    ExpectColor(image.At(x, y), RGBAdd(lit, kPixelEmission), "lit");
}

// An environment whose directions are all rejected (its brightest pixel far
// above any it holds) gives up after the bounded number of tries and leaves
// only the emission; one with no brightness at all gives up at once.
TEST_F(DirectLightTest, EnvironmentWithoutAcceptedDirectionLeavesTheEmission) {
  std::vector<TPolygon> polygons;
  AddFloor(polygons, 0.0f, true, 0);
  TScene scene = MakeScene(polygons, {MakeDiffuse(kFloorColor)});
  SetImageSize(4, 4, scene.EnvImage);
  std::fill_n(scene.EnvImage.Pixels.Data.get(), 4 * 4, TRGB{1, 1, 1});
  scene.UseIBL = true;
  scene.EnvMeanLum = 1.0f;
  scene.EnvMaxLum = 1e30f;
  Load(scene);
  UploadPixels(FloorPixel);

  RenderDirectLight(r_, scene, 0.003f);
  EXPECT_EQ(r_.EnvAcceptIndex, 1 + kEnvAcceptLimit);
  ExpectColor(Read(r_.Resources.WorkASurface).At(10, 10), kPixelEmission, "rejected");

  scene.EnvMaxLum = 0.0f;
  int32_t before = r_.EnvDirIndex;
  EXPECT_FALSE(SampleEnvLight(r_, scene).Found);
  EXPECT_EQ(r_.EnvDirIndex, before);
}

// A light facing down lights nothing through the cube's +Y face, so that
// face is not drawn: whatever it holds from before, the floor below and a
// ceiling above the light shade the same, the ceiling with its emission only.
TEST_F(DirectLightTest, FaceBehindTheLightIsNotDrawnAndChangesNothing) {
  std::vector<TPolygon> polygons;
  AddFloor(polygons, 0.0f, true, 0);
  AddFloor(polygons, 2.0f, false, 0);
  AddQuad(polygons, {-0.01f, 1.0f, -0.01f}, {0.02f, 0, 0}, {0, 0, 0.02f}, 1);  // faces down
  TScene scene = MakeScene(polygons, {MakeDiffuse(kFloorColor), MakeEmitter({50, 50, 50})});
  Load(scene);
  UploadPixels([](int x, int y) -> TPixelRecord {
    if (x < 16) return FloorPixel(x, y);
    return {FloorPoint(x, y, 2.0f), {0, -1, 0}, kFloorColor, 1.0f, kPixelEmission};
  });
  const TSurface& up = r_.Resources.ShadowCubeFace[2];
  std::vector<float> images[2];
  const float before[2] = {0.0f, 100.0f};  // nothing near, everything near
  for (int k = 0; k < 2; ++k) {
    FillSurface(*r_.Device, up, before[k], before[k], before[k], before[k]);
    RenderDirectLight(r_, scene, 0.003f);
    EXPECT_EQ(Read(up).At(500, 500)[0], before[k]) << "the +Y face was drawn";
    images[k] = Read(r_.Resources.WorkASurface).Rgba;
  }
  EXPECT_NE(Read(r_.Resources.ShadowCubeFace[3]).At(512, 512)[0], 100.0f);
  EXPECT_EQ(images[0], images[1]);
  TImage image = Read(r_.Resources.WorkASurface);
  EXPECT_GT(image.At(8, 16)[0], kPixelEmission.R + 1e-3f);  // lit
  ExpectColor(image.At(24, 16), kPixelEmission, "ceiling");
}
