#include "render/raytrace.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/scene_fixture.h"

namespace {

const TRGB kWallColour{0.8f, 0.4f, 0.2f};
const TVector kEyeOrigin{0.2f, 0.3f, 0.0f};
const TVector kForward{0, 0, 1};

// Slanted triangles across the eye ray along +z from (0.2, 0.3, 0): the
// first of each entry faces the eye (-z), flipped ones face +z.
struct TLayer {
  float Z;
  int Material;
  bool Flipped;
};

// Material 0 is an unused diffuse material, so that polygon and material
// indices differ in every scene.
TScene Layers(std::vector<TLayer> layers, std::vector<TMaterial> materials) {
  std::vector<TPolygon> polygons;
  for (const TLayer& l : layers) polygons.push_back(Slanted(l.Z, l.Material, l.Flipped));
  materials.insert(materials.begin(), MakeDiffuse({1, 1, 1}));
  return MakeScene(polygons, materials);
}

TIntersection Trace(TScene& scene, float selector, TVector direction = kForward) {
  TIntersection out;
  TraceEyeRay(MakeRay(kEyeOrigin, direction), scene, 0, selector, out);
  return out;
}

void ExpectRGB(TRGB actual, TRGB expected, float tolerance) {
  EXPECT_NEAR(actual.R, expected.R, tolerance);
  EXPECT_NEAR(actual.G, expected.G, tolerance);
  EXPECT_NEAR(actual.B, expected.B, tolerance);
}

const TMaterial kGlass = MakeGlass({1, 1, 1}, 1.5f);  // clear: F = 0.04 head-on

}  // namespace

TEST(Raytrace, MissGivesTheBackgroundAndNoMaterial) {
  TScene scene = Layers({{2, 1, false}}, {MakeDiffuse(kWallColour)});
  scene.Background = {0.1f, 0.2f, 0.3f};
  TIntersection out = Trace(scene, 1.0f, {0, 0, -1});
  EXPECT_FALSE(out.Hit);
  EXPECT_EQ(out.Polygon, -1);
  EXPECT_EQ(out.Material.Kind, mkEmitter);
  ExpectRGB(out.Material.Emission, scene.Background, 0.0f);
  ExpectRGB(out.Material.Diffuse, {0, 0, 0}, 0.0f);
}

// A probe whose pixel [x][y] is (x, y, 0): bilinear interpolation gives back
// the continuous image coordinate, for every size including one-pixel axes,
// which must not be read outside.
TEST(Raytrace, MissWithImageLightingInterpolatesTheProbe) {
  TScene scene = Layers({{2, 1, false}}, {MakeDiffuse(kWallColour)});
  scene.UseIBL = true;
  const TVector directions[] = {{0, 0, -1}, {0.3f, 0.4f, -0.5f}, {-1, 0.2f, -0.1f},
                                {0, -1, 0}, {0.6f, -0.8f, 0.0f}, {0.01f, 0.0f, -1.0f}};
  const int32_t sizes[][2] = {{16, 16}, {5, 9}, {2, 2}, {1, 7}, {7, 1}, {1, 1}};
  for (const auto& size : sizes) {
    THDRImage& env = scene.EnvImage;
    SetImageSize(size[0], size[1], env);
    for (int32_t x = 0; x < env.Width; ++x)
      for (int32_t y = 0; y < env.Height; ++y) env.Pixels[x][y] = {float(x), float(y), 0};
    for (TVector d : directions) {
      d = VecNormalize(d);
      TIntersection out = Trace(scene, 1.0f, d);
      TVector c = AngularMapCoord(d, env.Width, env.Height);
      EXPECT_NEAR(out.Material.Emission.R, c.X, 1e-4f) << size[0] << "x" << size[1];
      EXPECT_NEAR(out.Material.Emission.G, c.Y, 1e-4f) << size[0] << "x" << size[1];
    }
  }
}

TEST(Raytrace, DiffuseWallEndsThePath) {
  TScene scene = Layers({{2, 1, false}}, {MakeDiffuse(kWallColour)});
  TIntersection out = Trace(scene, 1.0f);
  EXPECT_TRUE(out.Hit);
  EXPECT_EQ(out.Material.Kind, mkDiffuse);
  EXPECT_EQ(out.Polygon, 1);  // the material index, not the triangle's
  ExpectRGB(out.Material.Diffuse, kWallColour, 1e-6f);
  ExpectRGB(out.Material.Emission, {0, 0, 0}, 0.0f);
  EXPECT_NEAR(out.Point.Z, SlantedT(2), 1e-4f);
  EXPECT_NEAR(out.Normal.Z, -1.0f, 1e-3f);
}

// A pane (front at z = 1, back at z = 1.1) before a diffuse wall at z = 2.
TEST(Raytrace, ClearGlassPaneWeighsBothInterfaces) {
  TScene scene =
      Layers({{1, 2, false}, {1.1f, 2, true}, {2, 1, false}}, {MakeDiffuse(kWallColour), kGlass});
  scene.Background = {1, 2, 3};
  TIntersection through = Trace(scene, 1.0f);
  EXPECT_TRUE(through.Hit);
  EXPECT_EQ(through.Material.Kind, mkGlass);
  EXPECT_EQ(through.Polygon, 2);
  ExpectRGB(through.Material.Diffuse, RGBScale(kWallColour, 0.96f * 0.96f), 1e-4f);
  EXPECT_NEAR(through.Point.Z, 2.0f, 0.01f);

  // Selector 0: the first interface reflects, back out of the scene.
  TIntersection reflected = Trace(scene, 0.0f);
  EXPECT_FALSE(reflected.Hit);
  EXPECT_EQ(reflected.Material.Kind, mkGlass);
  ExpectRGB(reflected.Material.Emission, RGBScale(scene.Background, 0.04f), 1e-4f);
  ExpectRGB(reflected.Material.Diffuse, {0, 0, 0}, 0.0f);
}

// A coated wall at z = 2, and behind the eye a diffuse wall facing it.
TEST(Raytrace, CoatedSurfaceTakesTheBranchTheSelectorChooses) {
  const TRGB back{0.3f, 0.6f, 0.9f};
  TMaterial coat = MakeCoated(kWallColour, {1, 1, 1}, 1.5f);
  float f = coat.Specular.G;
  for (uint8_t kind : {mkCoated, mkGlossyCoated}) {
    TMaterial m = kind == mkCoated ? coat : MakeGlossyCoated(kWallColour, {1, 1, 1}, 30, 1.5f);
    TScene scene = Layers({{2, 1, false}, {-1, 2, true}}, {m, MakeDiffuse(back)});
    TIntersection diffuse = Trace(scene, 1.0f);
    EXPECT_EQ(diffuse.Material.Kind, mkCoated);
    EXPECT_EQ(diffuse.Polygon, 1);
    ExpectRGB(diffuse.Material.Diffuse, RGBScale(kWallColour, 1 - f), 1e-4f);
    EXPECT_NEAR(diffuse.Point.Z, 2.0f, 0.01f);

    TIntersection specular = Trace(scene, 0.0f);
    if (kind == mkCoated) {
      // The end point is what the reflection sees; the coat still decides the kind.
      EXPECT_EQ(specular.Material.Kind, mkCoated);
      EXPECT_NEAR(specular.Point.Z, -1.0f, 0.05f);
      ExpectRGB(specular.Material.Diffuse, RGBScale(back, f), 1e-4f);
    } else {
      // The coat of a glossy-coated surface is its own glossy lobe.
      EXPECT_EQ(specular.Material.Kind, mkGlossy);
      EXPECT_EQ(specular.Material.Exponent, 30.0f);
      EXPECT_NEAR(specular.Point.Z, 2.0f, 0.01f);
      ExpectRGB(specular.Material.Diffuse, RGBScale(kWallColour, f * 3.141592f), 1e-4f);
    }
    EXPECT_EQ(specular.Polygon, 1);
  }
}

// Glossy metal seen directly, and through a mirror: the record keeps the
// glossy surface's exponent, not the mirror's unset one.
TEST(Raytrace, GlossyMetalKeepsItsExponentBehindAMirror) {
  TScene direct = Layers({{2, 1, false}}, {MakeGlossy(kWallColour, 20)});
  TIntersection seen = Trace(direct, 1.0f);
  EXPECT_EQ(seen.Material.Kind, mkGlossy);
  EXPECT_EQ(seen.Material.Exponent, 20.0f);
  ExpectRGB(seen.Material.Diffuse, RGBScale(kWallColour, 1.570796f), 1e-5f);

  TScene mirrored = Layers({{2, 1, false}, {-1, 2, true}},
                           {MakeMirror({0.9f, 0.9f, 0.9f}), MakeGlossy(kWallColour, 20)});
  TIntersection viaMirror = Trace(mirrored, 1.0f);
  EXPECT_EQ(viaMirror.Material.Kind, mkGlossy);
  EXPECT_EQ(viaMirror.Material.Exponent, 20.0f);
  EXPECT_EQ(viaMirror.Polygon, 1);
  ExpectRGB(viaMirror.Material.Diffuse, RGBScale(kWallColour, 0.9f * 1.570796f), 1e-4f);
}

TEST(Raytrace, EmitterSeenDirectlyGivesEightPiTimesItsEmission) {
  TScene scene = Layers({{2, 1, false}}, {MakeEmitter({1, 1, 1})});
  TIntersection out = Trace(scene, 1.0f);
  EXPECT_TRUE(out.Hit);
  EXPECT_EQ(out.Material.Kind, mkEmitter);
  ExpectRGB(out.Material.Emission, {25.132742f, 25.132742f, 25.132742f}, 1e-4f);
}

TEST(Raytrace, FacingMirrorsStopAtTheDepthLimit) {
  TScene scene = Layers({{2, 1, false}, {-1, 1, true}}, {MakeMirror({1, 1, 1})});
  scene.Background = {5, 5, 5};
  TIntersection out = Trace(scene, 1.0f);
  EXPECT_FALSE(out.Hit);
  EXPECT_EQ(out.Material.Kind, mkEmitter);
  EXPECT_EQ(out.Polygon, 1);
  ExpectRGB(out.Material.Diffuse, {0, 0, 0}, 0.0f);
  ExpectRGB(out.Material.Emission, {0, 0, 0}, 0.0f);
}

// Eye -> mirror (z = 2) -> pane front (z = -1), reflected at depth 1 ->
// mirror -> pane again at depth 3, where glass no longer reflects: through
// the pane onto the wall at z = -3.
TEST(Raytrace, GlassReflectsOnlyNearTheEye) {
  TScene scene = Layers({{2, 1, false}, {-1, 2, true}, {-1.1f, 2, false}, {-3, 3, true}},
                        {MakeMirror({1, 1, 1}), kGlass, MakeDiffuse(kWallColour)});
  TIntersection out = Trace(scene, 0.0f);
  EXPECT_TRUE(out.Hit);
  EXPECT_EQ(out.Material.Kind, mkGlass);
  EXPECT_EQ(out.Polygon, 1);
  EXPECT_NEAR(out.Point.Z, -3.0f, 0.1f);
  ExpectRGB(out.Material.Diffuse, RGBScale(kWallColour, 0.04f * 0.96f * 0.96f), 1e-4f);
}

// A glass sheet facing up at y = 0.5 met from below at 63 degrees from its
// normal: totally reflected with no Fresnel weight, onto a floor at y = 0.
// The reflected ray travels inside the glass, so its absorption applies.
TEST(Raytrace, TotalInternalReflectionHasNoFresnelWeight) {
  std::vector<TPolygon> polygons;
  AddQuad(polygons, {-2, 0, -2}, {0, 0, 6}, {6, 0, 0}, 1);
  AddQuad(polygons, {-2, 0.5f, -2}, {0, 0, 6}, {6, 0, 0}, 2);
  const TRGB floor{0.5f, 0.5f, 0.5f};
  for (TRGB tint : {TRGB{1, 1, 1}, TRGB{0.5f, 0.25f, 1}}) {
    TScene scene =
        MakeScene(polygons, {MakeDiffuse({1, 1, 1}), MakeDiffuse(floor), MakeGlass(tint, 1.5f)});
    TIntersection out;
    TraceEyeRay(MakeRay({0, 0.25f, 0.5f}, VecNormalize({1, 0.5f, 0})), scene, 0, 1.0f, out);
    EXPECT_EQ(out.Material.Kind, mkGlass);
    EXPECT_NEAR(out.Point.X, 1.5f, 1e-3f);
    float t = std::sqrt(1.25f);  // from the sheet down to the floor
    TRGB expected{floor.R * std::pow(tint.R, t), floor.G * std::pow(tint.G, t),
                  floor.B * std::pow(tint.B, t)};
    ExpectRGB(out.Material.Diffuse, expected, 1e-4f);
  }
}

TEST(Raytrace, CausticRaysReadTheMapAtDiffuseSurfacesOnly) {
  // One photon on the wall, just where the eye ray meets it.
  TScene scene = Layers({{2, 1, false}}, {MakeDiffuse(kWallColour)});
  scene.Background = {0.5f, 0.5f, 0.5f};
  TPhotonMap& map = scene.CausticPhotonMap;
  map = InitPhotonMap(1, 1);
  map.Photons[0] = {{0.2f, 0.3f, SlantedT(2)}, {0, 0, -1}, {0, 0, -1}, {1, 1, 1}};
  map.MaxDist2 = 0.01f;
  BalancePhotonMap(map);
  TRay ray = MakeRay(kEyeOrigin, kForward);
  TNNPhoton nn = NearestSearch(map);
  TRGB wall = TraceCausticRay(ray, scene, 0, nn);
  EXPECT_GT(wall.R, 0.0f);
  EXPECT_NEAR(wall.G / wall.R, 0.5f, 1e-4f);  // the wall's colour

  TRGB miss = TraceCausticRay(MakeRay(kEyeOrigin, {0, 0, -1}), scene, 0, nn);
  ExpectRGB(miss, scene.Background, 0.0f);

  // Emitters and glossy surfaces give black.
  for (TMaterial m : {MakeEmitter({1, 1, 1}), MakeGlossy(kWallColour, 10),
                      MakeGlossyCoated(kWallColour, {1, 1, 1}, 10, 1.5f)}) {
    TScene other = Layers({{2, 1, false}}, {m});
    other.Background = {1, 1, 1};
    ExpectRGB(TraceCausticRay(ray, other, 0, nn), {0, 0, 0}, 0.0f);
  }

  // Into a clear pane before an empty diffuse wall: both rays are traced,
  // the reflection leaves the scene and brings F times the background.
  TScene pane =
      Layers({{1, 2, false}, {1.1f, 2, true}, {2, 1, false}}, {MakeDiffuse(kWallColour), kGlass});
  pane.Background = {1, 1, 1};
  pane.CausticPhotonMap = InitPhotonMap(1, 1);
  ExpectRGB(TraceCausticRay(ray, pane, 0, nn), {0.04f, 0.04f, 0.04f}, 1e-4f);
}
