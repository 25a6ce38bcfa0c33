#include "gpu/final_gathering.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gpu/pass_common.h"
#include "gpu/radiance_mesh.h"
#include "math/constants.h"
#include "scene/image.h"
#include "trace/intersection.h"
#include "renderer_fixture.h"

namespace {

const TRGB kSourceColor{0.5f, 0.75f, 1.0f};
const TRGB kReceiverColor{1.0f, 0.5f, 0.25f};

// The first gathering index from 1 on whose direction passes the test.
template <typename Test>
int32_t FirstIndexWhere(Test test) {
  for (int32_t i = 1;;) {
    int32_t index = i;
    if (test(HaltonBallDirection(i))) return index;
  }
}

}  // namespace

class FinalGatheringTest : public RendererTest {
 protected:
  // A receiving floor at y = 0 facing up under a source floor at y = 1
  // facing down, both with a radiance mesh of one radiance everywhere.
  void LoadTwoFloors() {
    std::vector<TPolygon> polygons;
    AddFloor(polygons, 0.0f, true, 0);
    AddFloor(polygons, 1.0f, false, 1);
    scene_ = UniformlyLitScene(polygons, {MakeDiffuse(kReceiverColor), MakeDiffuse(kSourceColor)});
    Load(scene_);
    std::string error;
    ASSERT_TRUE(CreateRadianceMesh(scene_, 2, *r_.Device, r_.D3DMesh, error)) << error;
    TIntersection hit;
    hit.Hit = true;
    hit.Normal = {0, 1, 0};
    TRGB e = GridIrradiance(scene_.GridPhotonMap, hit.Point, hit.Normal);
    vertexRadiance_ = RGBScale(e, static_cast<float>(2 / kPi));
  }

  TScene scene_;
  TRGB vertexRadiance_{};
};

// Whatever the targets held, a direction starts with black radiance, no
// layer in either peeling depth (beyond every depth, infinity in half floats)
// and nothing gathered.
TEST_F(FinalGatheringTest, InitialFillsLeaveNoRadianceAndNoLayer) {
  TResources& res = r_.Resources;
  for (const TSurface* s :
       {&res.WorkASurface, &res.WorkBSurface, &res.PeelDepthSurface[0], &res.PeelDepthSurface[1]})
    ColorFill(*r_.Device, *s, 0xFF336699);
  InitialFills(r_);
  const TImage radiance = Read(res.WorkASurface), gathered = Read(res.WorkBSurface);
  const TImage depths[2] = {Read(res.PeelDepthSurface[0]), Read(res.PeelDepthSurface[1])};
  for (auto [x, y] : {std::pair{0, 0}, std::pair{17, 9}, std::pair{31, 31}}) {
    const float* a = radiance.At(x, y);
    EXPECT_EQ(std::vector<float>(a, a + 4), (std::vector<float>{0, 0, 0, 1}));
    const float* b = gathered.At(x, y);
    EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{0, 0, 0, 0}));
    for (const TImage& depth : depths) {
      const float* p = depth.At(x, y);
      for (int c = 0; c < 4; ++c) EXPECT_GE(p[c], 65504.0f) << x << " " << y << " " << c;
    }
  }
}

// Looking up along a steep direction, receiver pixels gather the source
// layer's radiance x colour x cos, pixels on the source itself gather
// nothing (their layer faces away from them), and pixels whose ray missed
// gather nothing either.
TEST_F(FinalGatheringTest, ReceiverGathersTheLayerAbove) {
  LoadTwoFloors();
  UploadPixels([](int x, int y) -> TPixelRecord {
    if (y >= 28) return {FloorPoint(x, y, 0.0f), {0, 0, 0}, {0, 0, 0}, 1.0f, {}};  // missed
    if (x < 16) return {FloorPoint(x, y, 0.0f), {0, 1, 0}, kReceiverColor, 1.0f, {}};
    return {FloorPoint(x, y, 1.0f), {0, -1, 0}, kSourceColor, 1.0f, {}};
  });
  r_.GatherDirIndex = FirstIndexWhere([](TVector d) { return d.Y > 0.9f; });
  int32_t index = r_.GatherDirIndex;
  TVector d = HaltonBallDirection(index);

  int calls = 0;
  int32_t layers = GatherDirection(r_, scene_, 0.0001f, [&] { ++calls; });
  EXPECT_GE(layers, 2);
  EXPECT_EQ(r_.GatherDirIndex, index);

  TImage image = Read(r_.Resources.WorkBSurface);
  TRGB layer = RGBScale(RGBMul(vertexRadiance_, kSourceColor), 1.0f / 3.0f);
  TRGB expected = RGBScale(RGBMul(layer, kReceiverColor), d.Y);
  for (auto [x, y] : {std::pair{8, 8}, std::pair{12, 20}, std::pair{5, 14}}) {
    const float* p = image.At(x, y);
    EXPECT_NEAR(p[0], expected.R, 0.01f * expected.R) << x << " " << y;
    EXPECT_NEAR(p[1], expected.G, 0.01f * expected.G) << x << " " << y;
    EXPECT_NEAR(p[2], expected.B, 0.01f * expected.B) << x << " " << y;
  }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 16; x < kWidth; ++x)
      ASSERT_EQ(image.At(x, y)[0], 0.0f) << "source pixel " << x << " " << y;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(image.At(x, 30)[1], 0.0f) << "missed pixel " << x;
}

// Peeled in one pass over the radiance mesh or in a depth pass over the
// scene mesh and a radiance pass, a direction gathers the same light from
// as many layers, wherever the source lies above the receiver and wherever
// it does not; the source is textured, so that both kinds of radiance
// shader take part.
TEST_F(FinalGatheringTest, OnePassLayersGatherWhatTwoPassesGather) {
  std::vector<TPolygon> polygons;
  AddFloor(polygons, 0.0f, true, 0);
  AddFloor(polygons, 1.0f, false, 1);
  TMaterial source = MakeDiffuse(kSourceColor);
  source.TexIndex = 0;
  scene_ = UniformlyLitScene(polygons, {MakeDiffuse(kReceiverColor), source});
  THDRImage tint;
  SetImageSize(2, 2, tint);
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) tint.Pixels[x][y] = {0.5f + 0.25f * x, 1.0f, 0.25f + 0.5f * y};
  scene_.Mesh.TextureNames = {"tint.bmp"};
  scene_.Mesh.Textures = {tint};
  Load(scene_);
  std::string error;
  ASSERT_TRUE(CreateRadianceMesh(scene_, 2, *r_.Device, r_.D3DMesh, error)) << error;
  UploadPixels([](int x, int y) -> TPixelRecord {
    if (x < 16) return {FloorPoint(x, y, 0.0f), {0, 1, 0}, kReceiverColor, 1.0f, {}};
    return {FloorPoint(x, y, 1.0f), {0, -1, 0}, kSourceColor, 1.0f, {}};
  });
  const int32_t up = FirstIndexWhere([](TVector d) { return d.Y > 0.9f; });
  const int32_t slanted = FirstIndexWhere([](TVector d) { return d.Y > 0.3f && d.Y < 0.6f; });
  for (int32_t index : {up, slanted}) {
    TImage gathered[2];
    int32_t layers[2];
    for (bool onePass : {false, true}) {
      // The same direction and the same up vector both times.
      r_.GatherDirIndex = index;
      r_.GatherUpIndex = 1;
      r_.D3DMesh.OnePassLayers = onePass;
      layers[onePass] = GatherDirection(r_, scene_, 0.0001f, nullptr);
      gathered[onePass] = Read(r_.Resources.WorkBSurface);
    }
    EXPECT_EQ(layers[1], layers[0]) << index;
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const float a = gathered[0].At(x, y)[c], b = gathered[1].At(x, y)[c];
          ASSERT_NEAR(b, a, 1e-3f * a) << index << " " << x << " " << y << " " << c;
          lit += a > 0.0f;
        }
    EXPECT_GT(lit, 3 * kHeight) << index;  // not a comparison of black images
  }
}

// The point p as the scene's tilt moves it.
TVector Tilted(TVector p) {
  TMesh mesh = MakeMesh({MakeTriangle(p, p, p)});
  TiltMesh(mesh);
  return mesh.Polygons[0].Vertices[0].Position;
}

// Two 2 x 2 squares across the gathered direction d, one unit apart: a
// source facing the parallel view's eye and, behind it, a receiver facing
// along d. Pixels on the receiver gather the source's layer at full cosine;
// pixels on the source, given an axis along d, lie exactly on the nearest
// layer, and the bias keeps them from gathering their own surface.
TEST_F(FinalGatheringTest, BiasKeepsAPixelOnALayerFromGatheringItself) {
  int32_t index = 1;
  TVector d = HaltonBallDirection(index);
  TVector e1 = VecNormalize(VecPerpendicular(d)), e2 = VecCross(d, e1);
  TVector receiver = VecScale(VecAdd(e1, e2), -1.0f);
  TVector source = VecAdd(receiver, d);
  std::vector<TPolygon> polygons;
  AddQuad(polygons, receiver, VecScale(e1, 2), VecScale(e2, 2), 0);
  AddQuad(polygons, source, VecScale(e2, 2), VecScale(e1, 2), 1);
  scene_ = UniformlyLitScene(polygons, {MakeDiffuse(kReceiverColor), MakeDiffuse(kSourceColor)});
  Load(scene_);
  std::string error;
  ASSERT_TRUE(CreateRadianceMesh(scene_, 2, *r_.Device, r_.D3DMesh, error)) << error;
  // Pixels cover the middle of the squares: the receiver on the left half,
  // the source on the right.
  UploadPixels([&](int x, int y) -> TPixelRecord {
    float s = 0.4f + 1.2f * (x % 16) / 16.0f, t = 0.4f + 1.2f * y / kHeight;
    TVector corner = x < 16 ? receiver : source;
    TVector p = Tilted(VecAdd(corner, VecAdd(VecScale(e1, s), VecScale(e2, t))));
    return {p, d, x < 16 ? kReceiverColor : kSourceColor, 1.0f, {}};
  });
  GatherDirection(r_, scene_, 0.0001f, nullptr);

  TIntersection hit;
  hit.Hit = true;
  hit.Normal = d;
  TRGB radiance = RGBScale(GridIrradiance(scene_.GridPhotonMap, hit.Point, hit.Normal),
                           static_cast<float>(2 / kPi));
  TRGB expected = RGBScale(RGBMul(RGBMul(radiance, kSourceColor), kReceiverColor), 1.0f / 3.0f);
  TImage image = Read(r_.Resources.WorkBSurface);
  int gathered = 0, own = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float g = image.At(x, y)[1];
      if (x < 16) gathered += std::fabs(g - expected.G) < 0.01f * expected.G;
      if (x >= 16) own += g != 0.0f;
    }
  EXPECT_EQ(gathered, 16 * kHeight);
  EXPECT_EQ(own, 0);
}

// A lone floor facing the eye of the parallel view: the first layer is the
// floor, the second is empty, and a third is peeled only when the floor
// covered at least the layer step: 12600 pixels of a 512 x 512 target, the
// same share of a smaller one.
TEST_F(FinalGatheringTest, PeelingStopsWhenALayerShrinksByLessThanTheStep) {
  EXPECT_EQ(LayerPixelStep(512), 12600u);
  EXPECT_EQ(LayerPixelStep(1024), 12600u);
  EXPECT_EQ(LayerPixelStep(256), 3150u);
  EXPECT_EQ(LayerPixelStep(32), 49u);
  auto steep = [](TVector d) { return d.Y < -0.9f; };
  auto grazing = [](TVector d) { return d.Y < 0.0f && d.Y > -0.02f; };
  struct Case {
    int32_t size;
    bool steep;
    int32_t layers;
  } cases[] = {{32, true, 3}, {256, true, 3}, {512, true, 3}, {512, false, 2}};
  for (const Case& c : cases) {
    Recreate(c.size, c.size);
    std::vector<TPolygon> polygons;
    AddFloor(polygons, 0.0f, true, 0);
    TScene scene = UniformlyLitScene(polygons, {MakeDiffuse({1, 1, 1})});
    Load(scene);
    r_.GatherDirIndex = c.steep ? FirstIndexWhere(steep) : FirstIndexWhere(grazing);
    EXPECT_EQ(GatherDirection(r_, scene, 0.0001f, nullptr), c.layers) << c.size << " " << c.steep;
  }
}

TEST_F(FinalGatheringTest, AccumulationAlternatesBuffersAndShowImageScalesAndAppliesGamma) {
  TResources& res = r_.Resources;
  ColorFill(*r_.Device, res.AccumSurface[0], 0);
  ColorFill(*r_.Device, res.AccumSurface[1], 0);
  // Before any sample the image is black, not 0 / 0.
  ShowImage(r_, 1.0f);
  EXPECT_EQ(Read(res.BackBuffer).At(3, 3)[0], 0.0f);

  ColorFill(*r_.Device, res.WorkASurface, 0xFF333333);  // 0.2
  ColorFill(*r_.Device, res.WorkBSurface, 0xFF666666);  // 0.4

  AccumulateSample(r_, res.WorkA);
  AccumulateSample(r_, res.WorkB);
  EXPECT_EQ(r_.AccumCounter, 2);
  EXPECT_NEAR(Read(res.AccumSurface[0]).At(5, 5)[0], 0.2f, 1e-3);
  EXPECT_NEAR(Read(res.AccumSurface[1]).At(5, 5)[0], 0.6f, 1e-3);

  // One tick with image-based lighting: the shown sum is the second-to-last
  // one (0.2) x Scale x 2 / 2, plus the caustics, to the power 0.5.
  TLockedRect rect = LockRect(res.CausticTex, true);
  for (int y = 0; y < res.Size; ++y)
    for (int x = 0; x < res.Size; ++x) {
      float texel[4] = {0.05f, 0.0f, 2.0f, 1.0f};
      std::memcpy(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch + x * 16, texel, 16);
    }
  UnlockRect(res.CausticTex);
  ShowImage(r_, 1.5f);
  const float* p = Read(res.BackBuffer).At(7, 9);
  EXPECT_NEAR(p[0], std::sqrt(0.2f * 1.5f + 0.05f), 2.0f / 255);
  EXPECT_NEAR(p[1], std::sqrt(0.2f * 1.5f), 2.0f / 255);
  EXPECT_EQ(p[2], 1.0f);  // clamped
}
