/*
 * Loads small generated Radiance pictures into one scene through LoadLightProbe. A grey picture
 * switches image-based lighting on, while a missing or black one reports an error and switches it
 * off. The order matters, as the missing file must find the environment the grey one left.
 */
#include "session/light_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render/scene.h"

namespace fs = std::filesystem;

namespace {

// A Radiance picture of size x size pixels, all of one RGBE value, in
// literal runs.
void WriteProbe(const fs::path& path, int size, char mantissa, char exponent) {
  std::ofstream out(path, std::ios::binary);
  out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " << size << " +X " << size << "\n";
  for (int y = 0; y < size; ++y) {
    // A scanline starts with 2, 2 and the width, high byte first. The size is also the literal run
    // count below, so it must lie between 8 and 128.
    out << char(2) << char(2) << char(0) << char(size);
    for (int c = 0; c < 4; ++c) {
      out << char(size);
      for (int x = 0; x < size; ++x) out << (c < 3 ? mantissa : exponent);
    }
  }
}

class LightProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / "lumivane_light_probe_test";
    fs::create_directories(dir_);
    // Each channel decodes to 128 / 256 * 2^(128 - 128) = 0.5, the maximum expected below.
    WriteProbe(dir_ / "grey.hdr", 16, char(128), char(128));
    WriteProbe(dir_ / "black.hdr", 16, 0, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(LightProbe, LightsTheSceneOrSwitchesImageBasedLightingOff) {
  TScene scene;
  std::string error;
  ASSERT_TRUE(LoadLightProbe(scene, Path("grey.hdr"), error)) << error;
  EXPECT_TRUE(scene.UseIBL);
  EXPECT_EQ(scene.EnvImage.Width, 16);
  EXPECT_FLOAT_EQ(scene.EnvMaxLum, 0.5f);
  EXPECT_GT(scene.EnvMeanLum, 0.0f);

  // A file that cannot be read leaves the environment the scene had.
  EXPECT_FALSE(LoadLightProbe(scene, Path("none.hdr"), error));
  EXPECT_NE(error.find("none.hdr"), std::string::npos) << error;
  EXPECT_FALSE(scene.UseIBL);
  EXPECT_EQ(scene.EnvImage.Width, 16);

  // Set again so that the check below proves the failed load clears it.
  scene.UseIBL = true;
  EXPECT_FALSE(LoadLightProbe(scene, Path("black.hdr"), error));
  EXPECT_NE(error.find("black"), std::string::npos) << error;
  EXPECT_FALSE(scene.UseIBL);
}

}  // namespace
