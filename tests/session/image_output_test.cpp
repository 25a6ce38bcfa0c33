/*
 * Writes small images with WriteLinearImage and WriteShownImage and reads them back to check
 * pixels, stored sample type and metadata. Linear floats are compared within the precision of each
 * format, while 8-bit images must return every byte. Info() supplies one set of settings, which
 * the metadata test looks for again in the attributes and the description. Each test works in a
 * temporary folder of its own, and a failed write must return false and leave a reason in the
 * error string.
 */
#include "session/image_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "session/read_image.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWidth = 5, kHeight = 3;

// Every pixel different, so that a flipped or shifted image shows; values far
// above 1 and far below it, as a linear image has them.
std::vector<float> LinearPixels() {
  // The power of two runs from -4 (y = 0, c = 0) to 4 (y = 2, c = 2), so the values go from 0.0625
  // up to 1.46 * 16 = 23.36.
  std::vector<float> rgb;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        rgb.push_back(std::ldexp(1.0f + 0.1f * x + 0.03f * c, 3 * y - 4 + c));
  return rgb;
}

// No two numbers in here are equal, so a field stored under the wrong name shows in the metadata
// test.
TImageInfo Info() {
  TImageInfo info;
  info.Scene = "box.mqo";
  info.Probe = "sky.hdr";
  info.Samples = 400;
  info.Seconds = 31.5;
  info.GEmit = 200000;
  info.GGather = 200;
  info.CEmit = 300000;
  info.CGather = 300;
  info.SMBias = 0.003f;
  info.FGBias = 0.0001f;
  info.Scale = 1.5f;
  return info;
}

class ImageOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so different tests running in parallel processes do
    // not delete each other's files. Whatever an interrupted run left behind is removed first.
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_image_output_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The writer is told the format: the name's extension must not matter, as
  // the safe write hands it a temporary name.
  std::string Path(const char* name) const { return (dir_ / name).string() + ".part"; }
  fs::path dir_;
};

TEST_F(ImageOutput, LinearImagesComeBackWithinTheirFormatsPrecision) {
  // A half float stores 10 mantissa bits, so rounding stays within 1/1024 of the value. RGBE has
  // 8-bit mantissas, and the largest channel's lies between 128 and 255, so one step is at most
  // 1/128 of that channel. The 32-bit float rows allow no error at all.
  struct Case {
    TImageType type;
    bool fullFloat;
    const char* format;
    OIIO::TypeDesc stored;
    float relative;  // allowed error relative to the pixel's largest channel
  } cases[] = {
      {TImageType::Pfm, false, "pnm", OIIO::TypeDesc::FLOAT, 0.0f},
      {TImageType::Exr, true, "openexr", OIIO::TypeDesc::FLOAT, 0.0f},
      {TImageType::Exr, false, "openexr", OIIO::TypeDesc::HALF, 1.0f / 1024},
      {TImageType::Hdr, false, "hdr", OIIO::TypeDesc::FLOAT, 1.0f / 128},
  };
  std::vector<float> rgb = LinearPixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + std::string(c.fullFloat ? " float" : ""));
    std::string path = Path("linear");
    std::string error;
    ASSERT_TRUE(WriteLinearImage(path, c.type, kWidth, kHeight, rgb, Info(), c.fullFloat, error))
        << error;
    TReadImage r = ReadImage(path);
    // The path ends in .part, so the format reported by the reader reflects the contents, not the
    // extension.
    EXPECT_EQ(r.Format, c.format);
    EXPECT_EQ(r.Spec.format, c.stored);
    ASSERT_EQ(r.Spec.width, kWidth);
    ASSERT_EQ(r.Spec.height, kHeight);
    ASSERT_EQ(r.Spec.nchannels, 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
      float largest = std::max({rgb[i], rgb[i + 1], rgb[i + 2]});
      for (size_t k = i; k < i + 3; ++k) {
        // RGBE shares one exponent per pixel: small channels lose their bits.
        float scale = c.type == TImageType::Hdr ? largest : rgb[k];
        if (c.relative == 0.0f)
          EXPECT_EQ(r.Pixels[k], rgb[k]) << "value " << k;
        else
          EXPECT_NEAR(r.Pixels[k], rgb[k], c.relative * scale) << "value " << k;
      }
    }
  }
}

TEST_F(ImageOutput, ShownImagesKeepEveryByte) {
  std::vector<uint8_t> rgb;
  // The products reach 44 * 17 = 748 and wrap modulo 256. As 17 is odd, the 45 bytes all differ,
  // and they include both 0 and 255 (i = 15).
  for (int32_t i = 0; i < kWidth * kHeight * 3; ++i) rgb.push_back(static_cast<uint8_t>(i * 17));
  for (TImageType type : {TImageType::Png, TImageType::Tiff}) {
    std::string path = Path("shown");
    std::string error;
    ASSERT_TRUE(WriteShownImage(path, type, kWidth, kHeight, rgb, Info(), error)) << error;
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
    ASSERT_TRUE(in) << OIIO::geterror();
    EXPECT_EQ(in->spec().format, OIIO::TypeDesc::UINT8);
    std::vector<uint8_t> back(rgb.size());
    // The arguments are subimage 0, mip level 0 and channels 0 up to but not including 3. Reading
    // as UINT8, the stored type, keeps a conversion from hiding a changed byte.
    ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, back.data()));
    EXPECT_EQ(back, rgb) << in->format_name();
  }
}

// Every format with room for it names the program, the scene and the
// settings; .exr keeps the numbers as numbers, .png as text.
TEST_F(ImageOutput, MetadataNamesTheProgramTheSceneAndTheSettings) {
  std::string error;
  std::string png = Path("meta.png"), tif = Path("meta.tif"), exr = Path("meta.exr");
  std::vector<uint8_t> bytes(kWidth * kHeight * 3, 128);
  ASSERT_TRUE(WriteShownImage(png, TImageType::Png, kWidth, kHeight, bytes, Info(), error));
  ASSERT_TRUE(WriteShownImage(tif, TImageType::Tiff, kWidth, kHeight, bytes, Info(), error));
  ASSERT_TRUE(WriteLinearImage(exr, TImageType::Exr, kWidth, kHeight, LinearPixels(), Info(), false,
                               error));
  std::string description = ImageDescription(Info(), kWidth, kHeight);
  EXPECT_EQ(description,
            ProgramVersion() +
                ": box.mqo, 5 x 3, 400 samples in 31.5 s; photons 200000 global (200 per "
                "estimate), 300000 caustic (300 per estimate); biases 0.003 shadow map, 0.0001 "
                "final gathering; scale 1.5; light probe sky.hdr");
  // Searching backwards from position 0 can only match at the start, so this is a starts-with
  // test.
  EXPECT_EQ(ProgramVersion().rfind("Lumivane ", 0), 0u);
  for (const std::string& path : {png, tif, exr}) {
    SCOPED_TRACE(path);
    TReadImage r = ReadImage(path);
    EXPECT_EQ(r.Spec.get_string_attribute("Software"), ProgramVersion());
    EXPECT_EQ(r.Spec.get_string_attribute("DocumentName"), "box.mqo");
    EXPECT_EQ(r.Spec.get_string_attribute("ImageDescription"), description);
  }
  OIIO::ImageSpec p = ReadImage(png).Spec;
  EXPECT_EQ(p.get_string_attribute("Lumivane:Samples"), "400");
  EXPECT_EQ(p.get_string_attribute("Lumivane:FGBias"), "0.0001");
  EXPECT_EQ(p.get_string_attribute("Lumivane:Probe"), "sky.hdr");
  OIIO::ImageSpec e = ReadImage(exr).Spec;
  EXPECT_EQ(e.get_int_attribute("Lumivane:Samples"), 400);
  EXPECT_EQ(e.get_int_attribute("Lumivane:GEmit"), 200000);
  EXPECT_EQ(e.get_int_attribute("Lumivane:CGather"), 300);
  EXPECT_EQ(e.get_float_attribute("Lumivane:Scale"), 1.5f);
  // Compared without a tolerance: the attribute has to hold the float itself, not a value rounded
  // on its way through text.
  EXPECT_EQ(e.get_float_attribute("Lumivane:SMBias"), 0.003f);
  EXPECT_EQ(e.get_float_attribute("Lumivane:Seconds"), 31.5f);
  EXPECT_EQ(e.get_string_attribute("Lumivane:Scene"), "box.mqo");

  // No probe, no probe named.
  TImageInfo bare = Info();
  bare.Probe.clear();
  ASSERT_TRUE(
      WriteLinearImage(exr, TImageType::Exr, kWidth, kHeight, LinearPixels(), bare, false, error));
  // The second write replaced the earlier file of the same name. The attribute must be absent, not
  // present and empty.
  EXPECT_EQ(ReadImage(exr).Spec.find_attribute("Lumivane:Probe"), nullptr);
  EXPECT_EQ(ImageDescription(bare, 5, 3).find("probe"), std::string::npos);
}

TEST_F(ImageOutput, WhatCannotBeWrittenIsAnErrorWithAReason) {
  std::string error;
  // The parent folder is never created, so neither format can open its output file.
  std::string missing = (dir_ / "missing" / "image.part").string();
  EXPECT_FALSE(WriteLinearImage(missing, TImageType::Pfm, kWidth, kHeight, LinearPixels(), Info(),
                                false, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // Cleared so that the text of the previous failure cannot satisfy the next check.
  error.clear();
  EXPECT_FALSE(WriteLinearImage(missing, TImageType::Exr, kWidth, kHeight, LinearPixels(), Info(),
                                false, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // Three floats where 5 * 3 * 3 = 45 are needed: the writer must refuse instead of reading past
  // the end, and the message names the size it was given.
  std::vector<float> short_image(3);
  EXPECT_FALSE(WriteLinearImage(Path("short"), TImageType::Pfm, kWidth, kHeight, short_image,
                                Info(), false, error));
  EXPECT_NE(error.find("5 x 3"), std::string::npos) << error;
}

}  // namespace
