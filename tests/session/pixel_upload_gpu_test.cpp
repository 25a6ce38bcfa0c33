/*
 * Checks on a device that per-pixel program data reaches float textures unshifted and with the
 * right fourth component. The test fills five 4 x 4 textures with a marker, gives six pixels
 * recognisable values, sends them through the two upload calls and reads the texels back. The
 * fixture owns the EGL context and the device, which have to outlive the textures released at the
 * end of the test.
 */
#include "session/pixel_upload.h"

#include <gtest/gtest.h>

#include <memory>

#include "session/program_state.h"
#include "gpu/device.h"
#include "gpu/egl_context.h"

namespace {

class PixelUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = CreateEglContext();  // throws, failing the test, without a device
    device_ = CreateDevice(3, 2);
  }
  void TearDown() override {
    // TearDown also runs when SetUp threw, so the device may still be null. It is released while
    // its context exists.
    if (device_) ReleaseDevice(*device_);
    DestroyEglContext(context_);
  }
  TEglContext context_;
  std::unique_ptr<TDevice> device_;
};

// A 3 x 2 image in 4 x 4 textures: every pixel lands on its own texel and
// the texels outside the region are left alone.
TEST_F(PixelUpload, EachPixelLandsOnItsTexelWithItsFourthComponent) {
  TProgram p;
  InitProgram(p, 3, 2);
  size_t n = 6;
  p.PixelPosition.resize(n);
  p.PixelAxis.resize(n);
  p.PixelColor.resize(n);
  p.PixelExponent.resize(n);
  p.PixelEmission.resize(n);
  p.PixelCaustic.resize(n);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      size_t i = PixelIndex(p, x, y);
      // The six values 0, 1, 2, 10, 11 and 12 all differ, so swapped axes or a shifted row show up
      // as a wrong number.
      float v = 10.0f * y + x;
      p.PixelPosition[i] = {v, -v, 0.5f};
      p.PixelAxis[i] = {0, 1, v};
      p.PixelColor[i] = {v, 0.25f, 0.5f};
      p.PixelExponent[i] = 40.0f + v;
      p.PixelEmission[i] = {0, v, 0};
      p.PixelCaustic[i] = {v, v, v};
    }
  TTexture tex[5];
  for (TTexture& t : tex) {
    t = CreateTexture(*device_, 4, 4, 1, fmtA32B32G32R32F);
    TLockedRect r = LockRect(t, true);
    // No pixel produces -7, so reading it back later proves that the texel was not written.
    for (int32_t k = 0; k < 4 * 4 * 4; ++k) static_cast<float*>(r.Bits)[k] = -7.0f;
    UnlockRect(t);
  }
  UploadPixelTextures(p, tex[0], tex[1], tex[2], tex[3]);
  UploadCausticTexture(p, tex[4], 2.0f);

  std::vector<float> texels[5];
  for (int k = 0; k < 5; ++k) texels[k] = ReadSurface(GetSurfaceLevel(tex[k]));
  auto at = [&](int k, int x, int y, int c) { return texels[k][(y * 4 + x) * 4 + c]; };
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      float v = 10.0f * y + x;
      EXPECT_EQ(at(0, x, y, 0), v);
      EXPECT_EQ(at(0, x, y, 1), -v);
      EXPECT_EQ(at(0, x, y, 3), 1.0f);
      EXPECT_EQ(at(1, x, y, 2), v);
      EXPECT_EQ(at(1, x, y, 3), 0.0f);
      EXPECT_EQ(at(2, x, y, 0), v);
      EXPECT_EQ(at(2, x, y, 3), 40.0f + v);
      EXPECT_EQ(at(3, x, y, 1), v);
      EXPECT_EQ(at(3, x, y, 3), 1.0f);
      // The factor 2.0f given to the caustic upload scales the colour: pixel (2, 1) has v = 12 and
      // must read 24.
      EXPECT_EQ(at(4, x, y, 2), 2.0f * v);
      EXPECT_EQ(at(4, x, y, 3), 1.0f);
    }
  EXPECT_EQ(at(0, 3, 0, 0), -7.0f);  // right of the region
  EXPECT_EQ(at(0, 0, 2, 0), -7.0f);  // below it
  for (TTexture& t : tex) ReleaseTexture(t);
}

}  // namespace
