#include "gpu/image_files.h"

#include <QImage>
#include <filesystem>

#include "gpu_fixture.h"

namespace {

class ImageFilesTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // One folder per test: ctest runs the tests in parallel processes.
    dir_ = std::filesystem::temp_directory_path() /
           ("lumivane_image_files_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    GpuTest::TearDown();
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace

TEST_F(ImageFilesTest, SavesTheBackBufferAsBmpWithRowZeroAtTheTop) {
  TSurface back = GetRenderTarget(Device());
  SetRenderTarget(Device(), back);
  Clear(Device(), clearTarget | clearZBuffer, 0xFF0000FF, 1.0f);
  SetPixelShader(Device(), Pixel("ps_2_0\n"
                                 "mov oC0, c0\n"));
  SetPixelConstant(0, 1, 0, 0, 1);
  DrawQuad(0, 0, 64, 16);
  std::string path = Path("back_buffer.bmp");
  ASSERT_TRUE(SaveSurfaceToFile(path, back));
  QImage image(QString::fromStdString(path));
  ASSERT_EQ(image.width(), 64);
  ASSERT_EQ(image.height(), 64);
  EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(10, 15) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(10, 16) & 0xFFFFFF, 0x0000FFu);
}

// Nothing to write is not a success: a depth buffer, or a folder that is not there.
TEST_F(ImageFilesTest, SavingFailsForADepthSurfaceOrAnUnwritablePath) {
  EXPECT_FALSE(SaveSurfaceToFile(Path("depth.bmp"), GetDepthStencilSurface(Device())));
  EXPECT_FALSE(SaveSurfaceToFile(Path("missing/image.bmp"), GetRenderTarget(Device())));
  EXPECT_FALSE(std::filesystem::exists(Path("depth.bmp")));
}

// A decoded image as a texture: its size, a full mip chain, each channel
// rounded to a byte and clamped as the shown image is, opaque; an empty
// image gives an empty texture.
TEST_F(ImageFilesTest, TextureFromADecodedImage) {
  THDRImage image;
  SetImageSize(16, 8, image);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      image.Pixels[x][y] = x < 8 ? TRGB{1.5f, 0.0f, 100 / 255.0f} : TRGB{-0.2f, 0.5f, 1.0f};
  TTexture t = CreateTextureFromImage(Device(), image);
  ASSERT_NE(t.Name, TTextureId::None);
  EXPECT_EQ(t.Format, fmtA8R8G8B8);
  EXPECT_TRUE(t.Width == 16 && t.Height == 8 && t.Levels == 5);
  std::vector<float> rgba = ReadSurface(GetSurfaceLevel(t));
  const float* left = Texel(rgba, 16, 2, 4);
  const float* right = Texel(rgba, 16, 13, 4);
  EXPECT_EQ(left[0], 1.0f);
  EXPECT_EQ(left[1], 0.0f);
  EXPECT_NEAR(left[2], 100 / 255.0f, 1e-6f);
  EXPECT_EQ(left[3], 1.0f);
  EXPECT_EQ(right[0], 0.0f);
  EXPECT_NEAR(right[1], 128 / 255.0f, 1e-6f);
  EXPECT_EQ(right[2], 1.0f);
  ReleaseTexture(t);

  TTexture none = CreateTextureFromImage(Device(), THDRImage{});
  EXPECT_EQ(none.Name, TTextureId::None);
  EXPECT_EQ(none.Width, 0);
}
