// Save Image on a device: the linear formats carry the numbers the display
// starts from, the 8-bit ones the picture it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gpu/final_gathering.h"
#include "session/commands.h"
#include "session/program_fixture.h"
#include "session/read_image.h"

namespace fs = std::filesystem;

namespace {

// Smaller than its 8 x 8 targets, so that a wrong row stride shows.
constexpr int32_t kWidth = 6, kHeight = 5;

// Exact in binary, above 1 and below it: sum x 0.5 + caustic stays exact.
float SumValue(int32_t x, int32_t y, int c) {
  // Within a row of eight texels the first term goes from 0.25 to 2.0, and each row adds 2.0, so
  // no two pixels share the same value in a given channel.
  return 0.25f * static_cast<float>(x + 1) + 2.0f * static_cast<float>(y) + 0.125f * c;
}
float CausticValue(int32_t x, int32_t y, int c) {
  // Only pixel (1, 2) has caustics, so a shifted caustic image, or one scaled along with the sums,
  // shows up there.
  return x == 1 && y == 2 ? 0.5f + 0.25f * c : 0.0f;
}
// The factor 0.5 applies to the sums alone; caustics are added unscaled. Pixel (1, 2), channel 0,
// gives 4.5 * 0.5 + 0.5 = 2.75.
float Expected(int32_t x, int32_t y, int c) {
  return SumValue(x, y, c) * 0.5f + CausticValue(x, y, c);
}

// Fills the whole texture, beyond the 6 x 5 image too, with 1 in the fourth channel. Rows start
// Pitch bytes apart, which can be more than the 16 bytes per texel add up to, so each row's
// address is computed in bytes.
void Fill(TTexture& texture, float (*value)(int32_t, int32_t, int)) {
  TLockedRect rect = LockRect(texture, true);
  for (int32_t y = 0; y < texture.Height; ++y) {
    float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch);
    for (int32_t x = 0; x < texture.Width; ++x)
      for (int c = 0; c < 4; ++c) row[x * 4 + c] = c < 3 ? value(x, y, c) : 1.0f;
  }
  UnlockRect(texture);
}

// Far above every expected value, so a single pixel read from the wrong buffer fails the
// comparison.
float Garbage(int32_t, int32_t, int) {
  return 1000.0f;
}

// Binary mode leaves line ends as they are. A file that cannot be opened reads as an empty string,
// which also differs from "old".
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts known sums into the renderer's textures in place of a real rendering, so the pixels of a
// saved image can be worked out by hand with Expected.
class SaveImageOnDevice : public ProgramOnDevice {
 protected:
  SaveImageOnDevice() : ProgramOnDevice(kWidth, kHeight) {}
  void SetUp() override {
    ProgramOnDevice::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so without this check the
    // code below would go on with a device that may not be set up.
    if (HasFatalFailure()) return;
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_save_image_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);

    // Three ticks' worth of sums in the buffer the display reads (counter 6:
    // buffer 0, factor 1.5 x 2 / 6 = 0.5), the tick's last sample in the
    // other one, which the display does not read yet.
    TResources& res = renderer_.Resources;
    Fill(res.AccumTex[0], SumValue);
    Fill(res.AccumTex[1], Garbage);
    Fill(res.CausticTex, CausticValue);
    renderer_.AccumCounter = 6;
    program_.Scale = 1.5f;
    program_.Files = {"/scenes/box.mqo"};
    // Set by hand, as no run takes place: outside a rendering the linear formats are refused.
    program_.ViewMode = vmRendering;
    // Has to follow the fills, the counter and the scale, because the 8-bit formats save the
    // picture that is shown here.
    ShowImage(renderer_, program_.Scale);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ProgramOnDevice::TearDown();
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(SaveImageOnDevice, LinearFormatsHoldTheScaledAverageWithTheCausticsUnclamped) {
  struct Case {
    const char* name;
    bool fullFloat;
    OIIO::TypeDesc stored;
    float relative;  // of the pixel's largest channel
  } cases[] = {
      {"image.pfm", false, OIIO::TypeDesc::FLOAT, 0.0f},
      {"half.exr", false, OIIO::TypeDesc::HALF, 1.0f / 1024},
      {"float.EXR", true, OIIO::TypeDesc::FLOAT, 0.0f},
      {"image.hdr", false, OIIO::TypeDesc::FLOAT, 1.0f / 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, so that the full floats of one case do not carry over to the next.
    program_.FloatExr = c.fullFloat;
    ASSERT_TRUE(SaveImageCommand(program_, Path(c.name)));
    TReadImage r = ReadImage(Path(c.name));
    ASSERT_EQ(r.Spec.width, kWidth);
    ASSERT_EQ(r.Spec.height, kHeight);
    EXPECT_EQ(r.Spec.format, c.stored);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // The image read back is packed: 6 pixels of 3 floats per row, whatever the width of the
        // textures.
        const float* p = &r.Pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
        // Both terms grow with the channel, so channel 2 is the largest of the pixel.
        float largest = Expected(x, y, 2);
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_NEAR(p[ch], Expected(x, y, ch), c.relative * largest)
              << "pixel " << x << ", " << y << " channel " << ch;
      }
  }
  EXPECT_TRUE(reports_.empty());
  // Worked out, 0.25 * 6 + 2 * 4 = 9.5, and half of that is 4.75.
  EXPECT_EQ(Expected(5, 4, 0), 4.75f);  // far above what a picture can show
}

TEST_F(SaveImageOnDevice, EightBitFormatsAreTheShownPictureByteForByte) {
  for (const char* name : {"shown.bmp", "shown.png", "shown.TIF"})
    ASSERT_TRUE(SaveImageCommand(program_, Path(name))) << name;
  TReadImage bmp = ReadImage(Path("shown.bmp"));
  // The size is checked first, because empty pixel lists would compare equal to each other below.
  ASSERT_EQ(bmp.Pixels.size(), static_cast<size_t>(kWidth) * kHeight * 3);
  EXPECT_EQ(ReadImage(Path("shown.png")).Pixels, bmp.Pixels);
  EXPECT_EQ(ReadImage(Path("shown.TIF")).Pixels, bmp.Pixels);
  // The picture is the linear image under the display's gamma and clamp.
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        // The square root is a gamma of 2. Pixel (0, 0), channel 0, holds 0.125 and shows as about
        // 0.354, while pixel (5, 4) at 4.75 is clamped to 1. The tolerance is one and a half 8-bit
        // steps.
        float shown = std::min(1.0f, std::sqrt(Expected(x, y, c)));
        EXPECT_NEAR(bmp.Pixels[(static_cast<size_t>(y) * kWidth + x) * 3 + c], shown, 1.5f / 255)
            << "pixel " << x << ", " << y;
      }
}

TEST_F(SaveImageOnDevice, ImagesNameTheSceneTheSamplesAndTheSettings) {
  // Differs from the default of 200000, so the metadata must come from the program's current
  // settings.
  program_.GEmit = 123000;
  ASSERT_TRUE(SaveImageCommand(program_, Path("meta.exr")));
  ASSERT_TRUE(SaveImageCommand(program_, Path("meta.png")));
  OIIO::ImageSpec exr = ReadImage(Path("meta.exr")).Spec;
  EXPECT_EQ(exr.get_string_attribute("DocumentName"), "box.mqo");
  EXPECT_EQ(exr.get_int_attribute("Lumivane:Samples"), 12);  // 3 ticks of 4
  EXPECT_EQ(exr.get_int_attribute("Lumivane:GEmit"), 123000);
  EXPECT_EQ(exr.get_float_attribute("Lumivane:Scale"), 1.5f);
  EXPECT_EQ(exr.find_attribute("Lumivane:Probe"), nullptr);
  OIIO::ImageSpec png = ReadImage(Path("meta.png")).Spec;
  EXPECT_NE(png.get_string_attribute("ImageDescription").find("box.mqo, 6 x 5, 12 samples"),
            std::string::npos)
      << png.get_string_attribute("ImageDescription");
}

TEST_F(SaveImageOnDevice, RefusalsAreReportedAndLeaveTheOldFile) {
  // Both files get known text, so a refused save that had already opened its target for writing
  // would show.
  std::ofstream(Path("old.jpg")) << "old";
  std::ofstream(Path("old.exr")) << "old";
  EXPECT_FALSE(SaveImageCommand(program_, Path("old.jpg")));
  // Nothing is being rendered: the preview has no linear values to save.
  program_.ViewMode = vmSimple;
  EXPECT_FALSE(SaveImageCommand(program_, Path("old.exr")));
  // The same mode still allows an 8-bit format, since that needs only the shown picture.
  EXPECT_TRUE(SaveImageCommand(program_, Path("preview.png")));
  EXPECT_EQ(Contents(Path("old.jpg")), "old");
  EXPECT_EQ(Contents(Path("old.exr")), "old");
  // One report for each refusal, in the order of the calls; the successful save adds none.
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].Severity, TSeverity::Error);
  EXPECT_EQ(reports_[0].Text, Path("old.jpg") +
                                  ": not an image format the program writes; the name must end in "
                                  ".bmp, .png, .tif, .exr, .hdr or .pfm");
  EXPECT_NE(reports_[1].Text.find("linear values of a rendering"), std::string::npos);
  // The three entries are old.jpg, old.exr and preview.png. The empty braces make a default
  // directory_iterator, which is the end iterator.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);  // no temporary files left
}

}  // namespace
