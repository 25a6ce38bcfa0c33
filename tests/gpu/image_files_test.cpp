#include "gpu/image_files.h"

#include <QImage>
#include <filesystem>
#include <fstream>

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

  void WriteBytes(const char* name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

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

// A JPEG texture: its size, a full mip chain, and its colours within the
// codec's loss.
TEST_F(ImageFilesTest, TextureFromAJpegFile) {
  QImage image(16, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  ASSERT_TRUE(image.save(QString::fromStdString(Path("halves.jpg")), "JPG", 100));
  TTexture t = CreateTextureFromFile(Device(), Path("halves.jpg"));
  ASSERT_NE(t.Name, TTextureId::None);
  EXPECT_EQ(t.Format, fmtA8R8G8B8);
  EXPECT_TRUE(t.Width == 16 && t.Height == 8 && t.Levels == 5);
  std::vector<float> rgba = ReadSurface(GetSurfaceLevel(t));
  const float* left = Texel(rgba, 16, 2, 4);
  const float* right = Texel(rgba, 16, 13, 4);
  EXPECT_GT(left[0], 0.9f);
  EXPECT_LT(left[2], 0.1f);
  EXPECT_LT(right[0], 0.1f);
  EXPECT_GT(right[2], 0.9f);
  EXPECT_EQ(left[3], 1.0f);
  ReleaseTexture(t);
}

// What cannot be decoded gives an empty texture, never a crash.
TEST_F(ImageFilesTest, UnreadableFilesGiveAnEmptyTexture) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  ASSERT_TRUE(image.save(QString::fromStdString(Path("whole.bmp")), "BMP"));
  std::ifstream whole(Path("whole.bmp"), std::ios::binary);
  std::string bmp((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  WriteBytes("truncated.bmp", bmp.substr(0, 40));
  WriteBytes("garbage.jpg", "not an image at all");
  WriteBytes("empty.bmp", "");
  std::filesystem::create_directories(dir_ / "folder.bmp");
  for (const char* name :
       {"missing.bmp", "truncated.bmp", "garbage.jpg", "empty.bmp", "folder.bmp"}) {
    TTexture t = CreateTextureFromFile(Device(), Path(name));
    EXPECT_EQ(t.Name, TTextureId::None) << name;
    EXPECT_EQ(t.Width, 0) << name;
  }
}
