/*
 * Checks on a device that RefinePixel, called poll by poll, leaves the four per-pixel textures
 * alone until a pass over the whole image is done, and then fills them from the program's pixel
 * arrays. The textures first get a marker value, so an early upload would show, and after the last
 * poll each pixel's texels are compared with the arrays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/commands.h"
#include "session/pixel_cast.h"
#include "session/program_fixture.h"

namespace {

// More pixels than the refinement re-casts per poll.
constexpr int32_t kWidth = 24, kHeight = 8;
constexpr float kUnwritten = -7.0f;

class CommandsOnDevice : public ProgramOnDevice {
 protected:
  CommandsOnDevice() : ProgramOnDevice(kWidth, kHeight) {}
};

// The refined pixels reach the four per-pixel textures only when a pass over
// the whole image is complete, and then all of them at once.
TEST_F(CommandsOnDevice, RefinementUploadsThePixelTexturesAfterEachFullPass) {
  ASSERT_TRUE(LoadSceneCommand(
      program_, {LUMIVANE_SOURCE_DIR "/examples/cornell-diffuse/cornell-diffuse.mqo"}));
  program_.Camera =
      SetupCamera(program_.CameraPos, program_.CameraLookAt, kWidth, kHeight, program_.CameraFov);
  CastPixels(program_, 2);
  ResetRefinement(program_);
  TResources& res = renderer_.Resources;
  TTexture* textures[4] = {&res.PositionTex, &res.AxisTex, &res.ColorTex, &res.EmissionTex};
  for (TTexture* t : textures) {
    TLockedRect rect = LockRect(*t, true);
    // Pitch is in bytes, so Pitch / 4 is the number of floats in a row, any padding included.
    std::fill_n(static_cast<float*>(rect.Bits), rect.Pitch / 4 * t->Height, kUnwritten);
    UnlockRect(*t);
  }
  auto texel = [&](int k, int32_t x, int32_t y) {
    std::vector<float> rgba = ReadSurface(GetSurfaceLevel(*textures[k]));
    std::vector<float> v(4);
    std::copy_n(&rgba[(static_cast<size_t>(y) * textures[k]->Width + x) * 4], 4, v.begin());
    return v;
  };

  const int32_t perPoll = RefineSplit(StageThreads(program_)).PixelsPerPoll;
  // Rounded up, so that a partly filled last poll counts: the image has 192 pixels, and 100 per
  // poll would give (192 + 99) / 100 = 2 polls.
  const int32_t polls = (kWidth * kHeight + perPoll - 1) / perPoll;
  ASSERT_GT(polls, 1);
  // Stops one poll short of the full pass.
  for (int32_t i = 0; i + 1 < polls; ++i) RefinePixel(program_);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(texel(k, 0, 0)[0], kUnwritten) << "texture " << k << " before the pass ends";

  RefinePixel(program_);
  EXPECT_EQ(program_.RefinePass, 1);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      size_t i = PixelIndex(program_, x, y);
      const TVector& p = program_.PixelPosition[i];
      const TVector& a = program_.PixelAxis[i];
      const TRGB& c = program_.PixelColor[i];
      const TRGB& e = program_.PixelEmission[i];
      EXPECT_EQ(texel(0, x, y), (std::vector<float>{p.X, p.Y, p.Z, 1.0f}));
      EXPECT_EQ(texel(1, x, y), (std::vector<float>{a.X, a.Y, a.Z, 0.0f}));
      // The fourth channel carries the exponent here, while it is a constant in the other three
      // textures.
      EXPECT_EQ(texel(2, x, y), (std::vector<float>{c.R, c.G, c.B, program_.PixelExponent[i]}));
      EXPECT_EQ(texel(3, x, y), (std::vector<float>{e.R, e.G, e.B, 1.0f}));
    }
}

}  // namespace
