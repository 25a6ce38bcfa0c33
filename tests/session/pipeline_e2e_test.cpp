// The whole pipeline on a headless OpenGL device (llvmpipe here): the image
// of the diffuse Cornell example against a brute-force path tracer, finite
// values everywhere, and image-based lighting from the example probe.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/scene.h"
#include "scene/image.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/path_tracer.h"
#include "session/program_fixture.h"
#include "session/tick_rules.h"

namespace {

const std::string kExamples = std::string(LUMIVANE_SOURCE_DIR) + "/examples/";
constexpr int32_t kSize = 64;

class Pipeline : public ProgramOnDevice {
 protected:
  Pipeline() : ProgramOnDevice(kSize, kSize) {}

  // refinePasses extra passes of jittered re-casts over the image per tick,
  // so that every pixel stands for its whole square however fast the
  // device answers the polls that otherwise drive the refinement.
  void RenderTicks(const std::string& scene, int32_t ticks, int32_t refinePasses = 0) {
    ASSERT_TRUE(LoadSceneCommand(program_, {scene}));
    ASSERT_TRUE(RunCommand(program_));
    for (int32_t t = 0; t < ticks; ++t) {
      MainLoopTick(program_);
      for (int32_t i = 0; i < refinePasses * kSize * kSize; ++i) RefinePixel(program_);
    }
    EXPECT_TRUE(reports_.empty()) << FirstReport();
  }

  // The shown image before gamma and both running sums.
  void ExpectFiniteTargets() const {
    const TResources& res = renderer_.Resources;
    for (const TSurface* s : {&res.WorkBSurface, &res.AccumSurface[0], &res.AccumSurface[1]}) {
      std::vector<float> v = Region(*s);
      size_t bad = 0;
      for (float f : v) bad += !std::isfinite(f);
      EXPECT_EQ(bad, 0u) << "values that are not finite numbers";
    }
  }
};

// Mean of each 8 x 8 block, per channel, of an image clamped to [0, 1] as
// the display clamps it.
std::vector<double> BlockMeans(const std::vector<double>& rgb) {
  std::vector<double> blocks(8 * 8 * 3, 0.0);
  const int32_t b = kSize / 8;
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x)
      for (int32_t c = 0; c < 3; ++c)
        blocks[((y / b) * 8 + x / b) * 3 + c] +=
            std::clamp(rgb[(static_cast<size_t>(y) * kSize + x) * 3 + c], 0.0, 1.0) / (b * b);
  return blocks;
}

// The grid photon map blurs the indirect light over a few cells, and near
// the edges of the room and of the blocks a gather takes in some of the
// meeting wall's light too; the corners of the room and the shadow edges
// differ most. 96 ticks (384 samples) settle the direct light and the gathering
// directions to a few percent, and a refinement pass per tick spreads every
// pixel over its square as the path tracer's jittered rays do. Blocks must agree within 15 % of the
// reference plus 0.01 for the dark blocks outside the room, where a relative
// error means little.
TEST_F(Pipeline, DiffuseCornellMatchesAPathTracedReference) {
  const std::string scene = kExamples + "cornell-diffuse/cornell-diffuse.mqo";
  RenderTicks(scene, 96, 1);

  // The image before the display gamma: WorkB after the display passes.
  std::vector<float> shown = Region(renderer_.Resources.WorkBSurface);
  std::vector<double> image;
  for (size_t i = 0; i < shown.size(); i += 4)
    for (int c = 0; c < 3; ++c) image.push_back(shown[i + c]);

  TMesh& mesh = program_.Scene.Mesh;
  std::vector<TRGB> traced = PathTraceImage(mesh, program_.Camera, kSize, kSize, 128, 11);
  std::vector<double> reference;
  for (const TRGB& c : traced)
    for (float v : {c.R, c.G, c.B}) reference.push_back(program_.Scale * v);

  std::vector<double> a = BlockMeans(image), b = BlockMeans(reference);
  double worst = 0.0;
  std::string table = "block errors (rendered - reference) / reference, green channel, %:\n";
  for (int32_t by = 0; by < 8; ++by) {
    for (int32_t bx = 0; bx < 8; ++bx) {
      for (int32_t c = 0; c < 3; ++c) {
        size_t i = (by * 8 + bx) * 3 + c;
        double excess = std::fabs(a[i] - b[i]) - (0.15 * b[i] + 0.01);
        worst = std::max(worst, excess);
        EXPECT_LE(excess, 0.0) << "block " << bx << "," << by << " channel " << c << ": " << a[i]
                               << " against " << b[i];
      }
      size_t g = (by * 8 + bx) * 3 + 1;
      char cell[16];
      std::snprintf(cell, sizeof cell, "%+6.1f ", 100.0 * (a[g] - b[g]) / std::max(b[g], 1e-6));
      table += cell;
    }
    table += "\n";
  }
  std::printf("%s", table.c_str());
  ExpectFiniteTargets();
}

// Surfaces that face the sun (up and to the right of the default view) are
// brighter, for the light they reflect, than those that face away from it.
TEST_F(Pipeline, ImageBasedLightingLightsTheSunsSide) {
  std::string error;
  ASSERT_TRUE(LoadHdrImage(kExamples + "light-probe/sky.hdr", program_.Scene.EnvImage, error))
      << error;
  ASSERT_TRUE(SetupEnvironment(program_.Scene, error)) << error;
  program_.Scene.UseIBL = true;
  RenderTicks(kExamples + "light-probe/light-probe.mqo", 16);
  EXPECT_EQ(ShownSamples(renderer_.AccumCounter, true), 32);

  std::vector<float> shown = Region(renderer_.Resources.WorkBSurface);
  double toward = 0, away = 0;
  int32_t towardCount = 0, awayCount = 0;
  for (size_t i = 0; i < program_.PixelAxis.size(); ++i) {
    float reflectance = RGBAverage(program_.PixelColor[i]);
    if (reflectance < 0.05f) continue;
    double light = (shown[4 * i] + shown[4 * i + 1] + shown[4 * i + 2]) / 3.0 / reflectance;
    if (program_.PixelAxis[i].X > 0.5f) {
      toward += light;
      ++towardCount;
    } else if (program_.PixelAxis[i].X < -0.5f) {
      away += light;
      ++awayCount;
    }
  }
  ASSERT_GT(towardCount, 20);
  ASSERT_GT(awayCount, 20);
  toward /= towardCount;
  away /= awayCount;
  std::printf("facing the sun %.3f, facing away %.3f\n", toward, away);
  // The sun is 55 degrees to the right of the view: +x faces see it at a
  // cosine of 0.47, -x faces not at all, and the sky lights both alike.
  EXPECT_GT(toward, 1.25 * away);
  ExpectFiniteTargets();
}

// An open floor under a uniform sky of radiance L receives pi L from the
// upper hemisphere and reflects rho L; nothing above it sends indirect light.
// The sky itself shows L. After 128 light directions the floor's cosines
// average to within 2 % of their integral; directions that graze the floor
// lose a few percent more to the depth map's texels (8 % allowed).
TEST_F(Pipeline, UniformSkyLightsAnOpenFloorWithItsRadiance) {
  const std::string path = ::testing::TempDir() + "open-floor.mqo";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "Metasequoia Document\nFormat Text Ver 1.0\n\nMaterial 1 {\n"
      "\t\"floor\" col(0.500 0.500 0.500 1.000) dif(1.000) amb(0.600) emi(0.000) spc(0.000) "
      "power(5.00)\n}\nObject \"floor\" {\n\tfacet 59.5\n\tvertex 4 {\n"
      "\t\t-500.0 -200.0 500.0\n\t\t500.0 -200.0 -500.0\n\t\t500.0 -200.0 500.0\n"
      "\t\t-500.0 -200.0 -500.0\n\t}\n\tface 2 {\n\t\t3 V(0 1 2) M(0)\n"
      "\t\t3 V(0 3 1) M(0)\n\t}\n}\nEof\n",
      f);
  std::fclose(f);

  const TRGB sky{0.2f, 0.3f, 0.4f};
  SetImageSize(32, 32, program_.Scene.EnvImage);
  const THDRImage& env = program_.Scene.EnvImage;
  std::fill_n(env.Pixels.Data.get(), static_cast<size_t>(env.Width) * env.Height, sky);
  std::string error;
  ASSERT_TRUE(SetupEnvironment(program_.Scene, error)) << error;
  program_.Scene.UseIBL = true;
  RenderTicks(path, 128);

  std::vector<float> shown = Region(renderer_.Resources.WorkBSurface);
  int32_t floorPixels = 0, skyPixels = 0;
  for (size_t i = 0; i < program_.PixelAxis.size(); ++i) {
    const float* p = &shown[4 * i];
    if (program_.PixelAxis[i].Y > 0.99f) {
      TRGB expected = RGBMul(program_.PixelColor[i], sky);
      // Near the floor's edges the jittered re-casts flip between floor and sky.
      int32_t x = static_cast<int32_t>(i) % kSize, y = static_cast<int32_t>(i) / kSize;
      bool edge = false;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          int32_t nx = x + dx, ny = y + dy;
          edge = edge || nx < 0 || ny < 0 || nx >= kSize || ny >= kSize ||
                 program_.PixelAxis[PixelIndex(program_, nx, ny)].Y < 0.99f;
        }
      if (edge) continue;
      ++floorPixels;
      EXPECT_NEAR(p[0], expected.R, 0.08f * expected.R) << "floor pixel " << i;
      EXPECT_NEAR(p[2], expected.B, 0.08f * expected.B) << "floor pixel " << i;
    } else if (i < kSize * kSize / 2) {  // the upper half, well above the horizon
      ++skyPixels;
      EXPECT_NEAR(p[1], sky.G, 1e-3f) << "sky pixel " << i;
    }
  }
  EXPECT_GT(floorPixels, kSize * kSize / 10);
  EXPECT_GT(skyPixels, kSize * kSize / 4);
  ExpectFiniteTargets();
}

}  // namespace
