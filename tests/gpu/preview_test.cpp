#include "gpu/preview.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gpu/radiance_mesh.h"
#include "math/constants.h"
#include "trace/intersection.h"
#include "renderer_fixture.h"

namespace {

const TRGB kFloorColor{0.2f, 0.4f, 0.6f};
const TVector kEye{0, 3, -6}, kAt{0, 0, 0};

// The pixel the preview camera projects p into.
std::pair<int, int> PixelOf(TVector p) {
  float clip[4];
  TransformPoint(p, PreviewMatrix(kEye, kAt, 40.0f, kWidth, kHeight), clip);
  float x = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
  float y = (1 - clip[1] / clip[3]) * 0.5f * kHeight;
  return {static_cast<int>(x), static_cast<int>(y)};
}

void ExpectPixel(const float* p, TRGB c, const char* what) {
  EXPECT_NEAR(p[0], c.R, 2.0f / 255) << what;
  EXPECT_NEAR(p[1], c.G, 2.0f / 255) << what;
  EXPECT_NEAR(p[2], c.B, 2.0f / 255) << what;
}

}  // namespace

class PreviewTest : public RendererTest {
 protected:
  // The floor and, standing on it, a small emitter facing the camera.
  void LoadFloorAndLamp() {
    std::vector<TPolygon> polygons;
    AddFloor(polygons, 0.0f, true, 0);
    AddQuad(polygons, {-0.5f, 0.5f, 1.0f}, {0, 1, 0}, {1, 0, 0}, 1);
    scene_ =
        UniformlyLitScene(polygons, {MakeDiffuse(kFloorColor), MakeEmitter({0.1f, 0.1f, 0.1f})});
    Load(scene_);
  }

  TScene scene_;
};

// Before the photon stages: flat colours, and the emitter white.
TEST_F(PreviewTest, FlatColoursAndAWhiteEmitter) {
  LoadFloorAndLamp();
  DrawPreview(r_, kEye, kAt, 40.0f, false);
  TImage image = Read(r_.Resources.BackBuffer);
  auto [fx, fy] = PixelOf({1.2f, 0, -1.2f});
  ExpectPixel(image.At(fx, fy), kFloorColor, "floor");
  auto [lx, ly] = PixelOf({0, 1.0f, 1.0f});
  ExpectPixel(image.At(lx, ly), {1, 1, 1}, "emitter");
  ExpectPixel(image.At(kWidth / 2, 0), {0, 0, 0}, "sky");
}

// Once the radiance mesh exists: colour / pi x vertex radiance, to the power
// 0.5. A camera looking straight down uses the ray camera's up vector.
TEST_F(PreviewTest, RadianceMeshWithGammaOnceThePhotonsAreReady) {
  LoadFloorAndLamp();
  std::string error;
  ASSERT_TRUE(CreateRadianceMesh(scene_, 2, *r_.Device, r_.D3DMesh, error)) << error;
  DrawPreview(r_, kEye, kAt, 40.0f, true);
  TImage image = Read(r_.Resources.BackBuffer);
  TIntersection hit;
  hit.Hit = true;
  hit.Normal = {0, 1, 0};
  TRGB radiance = RGBScale(GridIrradiance(scene_.GridPhotonMap, hit.Point, hit.Normal),
                           static_cast<float>(2 / kPi));
  TRGB lit = RGBMul(RGBScale(kFloorColor, static_cast<float>(1 / kPi)), radiance);
  ASSERT_LT(lit.R, 1.0f);  // at least one channel below the clamp
  TRGB shown{std::sqrt(std::min(lit.R, 1.0f)), std::sqrt(std::min(lit.G, 1.0f)),
             std::sqrt(std::min(lit.B, 1.0f))};
  auto [fx, fy] = PixelOf({1.2f, 0, -1.2f});
  ExpectPixel(image.At(fx, fy), shown, "floor");
  auto [lx, ly] = PixelOf({0, 1.0f, 1.0f});
  ExpectPixel(image.At(lx, ly), {1, 1, 1}, "emitter");

  DrawPreview(r_, {0, 8, 0}, {0, 0, 0}, 40.0f, true);
  image = Read(r_.Resources.BackBuffer);
  ExpectPixel(image.At(kWidth / 2, kHeight / 2 + 3), shown, "floor from above");
}
