// Texture and bump lookups at the hit point of a scene query.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "trace/intersection.h"
#include "trace/trace_fixture.h"

namespace {

THDRImage Image(int w, int h, TRGB (*pixel)(int x, int y)) {
  THDRImage image;
  SetImageSize(w, h, image);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) image.Pixels[x][y] = pixel(x, y);
  return image;
}

TRGB Texel(int x, int y) {
  return {0.1f + 0.2f * x, 0.1f + 0.2f * y, 0.5f};
}

// One polygon whose corners all carry the texture coordinate uv, so that
// every hit on it reads exactly uv.
TIntersection HitTextured(TMaterial material, TVector uv, std::vector<THDRImage> textures,
                          bool photon = false) {
  TMesh mesh = GriddedMesh({Slanted(1, 0, false, uv)}, {material});
  mesh.Textures = std::move(textures);
  mesh.TextureCount = static_cast<int32_t>(mesh.Textures.size());
  TIntersection hit;
  IntersectScene(MakeRay({0.2f, 0.3f, 0}, {0, 0, 1}, -1, photon), mesh, hit);
  return hit;
}

float Absorption(float c) {
  return std::log(1.0f / (c + 1e-20f));
}

// Heights (red channel) of the bump image: distinct slopes everywhere, so
// that each difference rule gives its own value. Green and blue are noise.
const float kHx[4] = {0, 0.1f, 0.3f, 0.7f};
const float kHy[4] = {0, 0.02f, 0.05f, 0.11f};
TRGB Height(int x, int y) {
  return {kHx[x] + kHy[y], 5.0f * x, 7.0f * y};
}
TRGB HeightAlongY(int, int y) {
  return Height(0, y);
}
TRGB HeightAlongX(int x, int) {
  return Height(x, 0);
}
TRGB Flat(int, int) {
  return {0.5f, 0.5f, 0.5f};
}

// The shading normal of a hit on a bump-mapped polygon with normal (0, 0, -1),
// tangent +x and binormal +y, at texture coordinate uv.
TIntersection HitBumped(THDRImage bump, TVector uv, bool photon = false) {
  TPolygon p = Slanted(1, 0, false, uv);
  for (TVertex& v : p.Vertices) {
    v.Normal = {0, 0, -1};
    v.Tangent = {1, 0, 0};
    v.Binormal = {0, 1, 0};
  }
  TMaterial m = MakeDiffuse({1, 1, 1});
  m.BumpIndex = 0;
  TMesh mesh = GriddedMesh({p}, {m});
  mesh.BumpTextures = {std::move(bump)};
  mesh.BumpTextureCount = 1;
  TIntersection hit;
  IntersectScene(MakeRay({0.2f, 0.3f, 0}, {0, 0, 1}, -1, photon), mesh, hit);
  return hit;
}

// T gx + N gy + B gz with g ~ (3 dx, 1, 3 dy) is (3 dx, 3 dy, -1) normalised.
void ExpectSlopes(const TIntersection& hit, float dx, float dy) {
  ASSERT_TRUE(hit.Hit);
  TVector n = VecNormalize({3 * dx, 3 * dy, -1});
  EXPECT_NEAR(hit.Normal.X, n.X, 1e-5f);
  EXPECT_NEAR(hit.Normal.Y, n.Y, 1e-5f);
  EXPECT_NEAR(hit.Normal.Z, n.Z, 1e-5f);
}

TVector Centre(int px, int py, int w, int h) {
  return {(px + 0.5f) / w, (py + 0.5f) / h, 0};
}

}  // namespace

TEST(Texture, WrapsWithoutFilteringAndRecomputesSigma) {
  struct Case {
    int w, h;
    TVector uv;
    int px, py;
  };
  const Case cases[] = {
      {4, 4, {1.25f, 0.5f, 0}, 1, 2},  {4, 4, {-0.25f, 0.5f, 0}, 3, 2},
      {4, 4, {0, 0, 0}, 0, 0},         {4, 4, {0.99f, 0.01f, 0}, 3, 0},
      {4, 4, {-0.1f, -0.9f, 0}, 0, 1},  // truncation toward zero, then the wrap
      {4, 4, {-1, 2.75f, 0}, 0, 3},    {4, 2, {0.5f, 0.75f, 0}, 2, 1},
      {4, 2, {1.25f, -0.5f, 0}, 1, 1}, {3, 5, {-2.5f, 7.1f, 0}, 2, 0},
  };
  const TMaterial base = MakeDiffuse({0.5f, 1, 0.8f});
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " uv " << k.uv.X << ", " << k.uv.Y);
    TMaterial m = base;
    m.TexIndex = 0;
    TIntersection hit = HitTextured(m, k.uv, {Image(k.w, k.h, Texel)});
    ASSERT_TRUE(hit.Hit);
    EXPECT_EQ(hit.TexCoord.X, k.uv.X);
    EXPECT_EQ(hit.TexCoord.Y, k.uv.Y);
    TRGB t = Texel(k.px, k.py);
    TRGB d = {base.Diffuse.R * t.R, base.Diffuse.G * t.G, base.Diffuse.B * t.B};
    EXPECT_EQ(hit.Material.Diffuse.R, d.R);
    EXPECT_EQ(hit.Material.Diffuse.G, d.G);
    EXPECT_EQ(hit.Material.Diffuse.B, d.B);
    EXPECT_FLOAT_EQ(hit.Material.Sigma.R, Absorption(d.R));
    EXPECT_FLOAT_EQ(hit.Material.Sigma.G, Absorption(d.G));
    EXPECT_FLOAT_EQ(hit.Material.Sigma.B, Absorption(d.B));
  }
}

TEST(Texture, EmptyOrMissingImageLeavesTheMaterial) {
  TMaterial glass = MakeGlass({0.5f, 0.6f, 0.7f}, 1.5f);
  glass.TexIndex = 0;
  THDRImage zeroWidth;
  zeroWidth.Height = 4;
  struct Case {
    std::vector<THDRImage> textures;
  };
  THDRImage noPixels;  // a size without its pixel table
  noPixels.Width = noPixels.Height = 4;
  // Width 0; index beyond the table; nothing to read.
  const Case cases[] = {{{zeroWidth}}, {{}}, {{noPixels}}};
  for (const Case& k : cases) {
    TIntersection hit = HitTextured(glass, {0.3f, 0.6f, 0}, k.textures);
    ASSERT_TRUE(hit.Hit);
    EXPECT_FLOAT_EQ(hit.TexCoord.X, 0.3f);
    EXPECT_EQ(hit.Material.Diffuse.G, glass.Diffuse.G);
    EXPECT_EQ(hit.Material.Sigma.R, glass.Sigma.R);
    EXPECT_EQ(hit.Material.Sigma.B, glass.Sigma.B);
  }
}

TEST(Bump, CentralAndOneSidedDifferencesOfTheRedChannel) {
  const float dx[4] = {0.1f, 0.3f, 0.6f, 0.4f};  // h(1)-h(0), h(2)-h(0), h(3)-h(1), h(3)-h(2)
  const float dy[4] = {0.02f, 0.05f, 0.09f, 0.06f};
  for (int px = 0; px < 4; ++px)
    for (int py = 0; py < 4; ++py) {
      SCOPED_TRACE(testing::Message() << "pixel " << px << ", " << py);
      ExpectSlopes(HitBumped(Image(4, 4, Height), Centre(px, py, 4, 4)), dx[px], dy[py]);
    }
  // Wrapped coordinates use the same rules.
  ExpectSlopes(HitBumped(Image(4, 4, Height), {-0.1f, 1.6f, 0}), dx[0], dy[2]);
}

// An image one pixel across has no slope along that axis; nothing is read
// outside it.
TEST(Bump, NarrowImagesHaveNoSlopeAcrossTheirSinglePixel) {
  ExpectSlopes(HitBumped(Image(1, 4, HeightAlongY), Centre(0, 2, 1, 4)), 0, 0.09f);
  ExpectSlopes(HitBumped(Image(1, 4, HeightAlongY), Centre(0, 3, 1, 4)), 0, 0.06f);
  ExpectSlopes(HitBumped(Image(4, 1, HeightAlongX), Centre(3, 0, 4, 1)), 0.4f, 0);
  ExpectSlopes(HitBumped(Image(1, 1, Height), Centre(0, 0, 1, 1)), 0, 0);
  ExpectSlopes(HitBumped(Image(2, 2, Height), Centre(1, 1, 2, 2)), 0.1f, 0.02f);
}

TEST(Bump, FlatEmptyOrPhotonLeavesTheInterpolatedNormal) {
  ExpectSlopes(HitBumped(Image(4, 4, Flat), Centre(1, 2, 4, 4)), 0, 0);
  ExpectSlopes(HitBumped(Image(0, 4, Flat), Centre(1, 2, 4, 4)), 0, 0);
  ExpectSlopes(HitBumped(Image(4, 4, Height), Centre(1, 2, 4, 4), true), 0, 0);
  // The texture coordinate is set even when the image is empty.
  EXPECT_FLOAT_EQ(HitBumped(Image(0, 4, Flat), {0.7f, 0.1f, 0}).TexCoord.X, 0.7f);
}
