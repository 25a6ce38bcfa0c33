/*
 * Checks the storage of a THDRImage, the loading of 8-bit BMP and JPEG files, and the Radiance
 * reader. The Radiance tests assemble a file as bytes, and LoadHdrBytes passes them through a
 * temporary file and hands back status, error text and image together. SmallHdr is the valid
 * picture that the refusal test copies and damages at offsets counted from the end of kHeader, so
 * a change to either one moves those offsets.
 */
#include "scene/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One name per process and test: ctest runs the tests side by side.
std::string TempPath(const std::string& name) {
  // current_test_info() is null when no test is running, so this helper may only be called from
  // inside a test body.
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return (std::filesystem::temp_directory_path() /
          ("lumivane_image_test_" + std::to_string(getpid()) + "_" + test + "_" + name))
      .string();
}

std::string WriteBytes(const std::string& name, const Bytes& bytes) {
  std::string path = TempPath(name);
  // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
  // before a loader opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// One new-style scanline of RGBE pixels, every component as literal runs.
void AppendScanline(Bytes& out, const std::vector<std::array<uint8_t, 4>>& row) {
  size_t w = row.size();
  // The marker 2, 2 is followed by the width, high byte first: a row of 3 gives 2, 2, 0, 3.
  out.insert(out.end(), {2, 2, uint8_t(w >> 8), uint8_t(w & 255)});
  // The components are stored one after another, the whole row of R, then G, B and the exponents,
  // not pixel by pixel.
  for (int c = 0; c < 4; ++c)
    for (size_t x = 0; x < w; x += 128) {
      // A literal run holds at most 128 bytes, because larger counts mean a repeat. A row of 129
      // would be split into runs of 128 and 1.
      size_t n = std::min<size_t>(128, w - x);
      out.push_back(uint8_t(n));
      for (size_t i = 0; i < n; ++i) out.push_back(row[x + i][c]);
    }
}

// The blank line that ends the header is included, so the length of this string is the offset of
// the resolution line.
const char* const kHeader = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n";

// A 3 x 2 picture: row 0 holds the two pixels of the edge cases.
Bytes SmallHdr() {
  Bytes out;
  Append(out, std::string(kHeader) + "-Y 2 +X 3\n");
  // A component is its mantissa times 2^(exponent - 136): 128 with exponent 136 stays 128, and
  // with exponent 129 it becomes 128 / 128 = 1.
  AppendScanline(out, {{128, 64, 32, 136}, {128, 64, 32, 129}, {0, 0, 0, 0}});
  AppendScanline(out, {{1, 2, 3, 140}, {4, 5, 6, 140}, {7, 8, 9, 140}});
  return out;
}

struct HdrResult {
  bool ok;
  std::string error;
  THDRImage image;
};

HdrResult LoadHdrBytes(const Bytes& bytes) {
  HdrResult r;
  std::string path = WriteBytes("picture.hdr", bytes);
  // Error and image are kept on failure too, so that the refusal test can check both the message
  // and that no pixels stay behind.
  r.ok = LoadHdrImage(path, r.image, r.error);
  std::filesystem::remove(path);
  return r;
}

}  // namespace

TEST(Image, SetClearAndFree) {
  THDRImage image;
  SetImageSize(4, 3, image);
  ASSERT_EQ(image.Pixels.Columns, 4);
  ASSERT_EQ(image.Pixels.Rows, 3);
  image.Pixels[3][2] = {1, 2, 3};
  // Column 3 of 3 rows, row 2: 3 * 3 + 2 = 11.
  EXPECT_EQ(image.Pixels.Data[11].B, 3.0f);  // one array, column after column
  // A copy shares the pixels; a new size gives an image its own.
  THDRImage copy = image;
  EXPECT_EQ(copy.Pixels[3][2].G, 2.0f);
  // The size is the same as before, yet the copy must let go of the shared array: resetting that
  // array in place would wipe the 2 that image still holds.
  SetImageSize(4, 3, copy);
  EXPECT_EQ(image.Pixels[3][2].G, 2.0f);
  ClearImage(image);
  EXPECT_EQ(image.Pixels[3][2].G, 0.0f);
  FreeImage(image);
  EXPECT_FALSE(image.Pixels.Data);
  EXPECT_EQ(image.Width + image.Height, 0);
}

TEST(Image, EightBitTexturesReadWithoutGamma) {
  QImage source(2, 2, QImage::Format_RGB32);
  source.fill(QColor(10, 20, 30));
  // A single odd pixel off the diagonal shows up swapped axes: it must come back at [1][0], while
  // [0][1] keeps the fill colour.
  source.setPixel(1, 0, qRgb(255, 128, 0));
  std::string bmp = TempPath("texture.bmp");
  std::string jpg = TempPath("texture.jpg");
  ASSERT_TRUE(source.save(QString::fromStdString(bmp), "BMP"));
  QImage flat(8, 8, QImage::Format_RGB32);
  flat.fill(QColor(200, 100, 50));
  // JPEG is lossy, so a single flat colour at quality 100 is used and the checks below allow 3
  // steps of 255.
  ASSERT_TRUE(flat.save(QString::fromStdString(jpg), "JPG", 100));

  THDRImage image;
  std::string error;
  ASSERT_TRUE(LoadBmpImage(bmp, image, error)) << error;
  ASSERT_EQ(image.Width, 2);
  ASSERT_EQ(image.Height, 2);
  EXPECT_FLOAT_EQ(image.Pixels[1][0].R, 1.0f);
  // Plain division by 255 gives about 0.502; a gamma curve would move this middle value far more
  // than the ends 0 and 1.
  EXPECT_FLOAT_EQ(image.Pixels[1][0].G, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(image.Pixels[1][0].B, 0.0f);
  EXPECT_FLOAT_EQ(image.Pixels[0][1].B, 30.0f / 255.0f);

  ASSERT_TRUE(LoadJpegImage(jpg, image, error)) << error;
  EXPECT_EQ(image.Width, 8);
  EXPECT_NEAR(image.Pixels[5][6].R, 200.0f / 255.0f, 3.0f / 255.0f);
  EXPECT_NEAR(image.Pixels[5][6].B, 50.0f / 255.0f, 3.0f / 255.0f);

  // The decoder is chosen by the caller: a JPEG is no bitmap.
  EXPECT_FALSE(LoadBmpImage(jpg, image, error));
  EXPECT_EQ(error, jpg + ": cannot read the BMP image");
  // The image still held the 8 x 8 JPEG from the load before, so a failed load must also drop the
  // earlier picture.
  EXPECT_EQ(image.Width, 0);
  EXPECT_FALSE(image.Pixels.Data);
  std::filesystem::remove(bmp);
  std::filesystem::remove(jpg);
}

TEST(Image, RadiancePixelsAndRuns) {
  HdrResult r = LoadHdrBytes(SmallHdr());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.image.Width, 3);
  ASSERT_EQ(r.image.Height, 2);
  EXPECT_FLOAT_EQ(r.image.Pixels[0][0].R, 128.0f);
  EXPECT_FLOAT_EQ(r.image.Pixels[0][0].B, 32.0f);
  EXPECT_FLOAT_EQ(r.image.Pixels[1][0].R, 1.0f);
  EXPECT_FLOAT_EQ(r.image.Pixels[1][0].G, 0.5f);
  EXPECT_FLOAT_EQ(r.image.Pixels[1][0].B, 0.25f);
  EXPECT_EQ(r.image.Pixels[2][0].R, 0.0f);  // exponent 0, mantissa 0
  // Exponent 140 scales by 2^4, so the mantissa 9 reads as 144.
  EXPECT_FLOAT_EQ(r.image.Pixels[2][1].B, 9.0f * 16.0f);

  // 128 is a literal run of 128 bytes, 129 repeats the next byte once; the
  // resolution line gives height then width.
  Bytes big;
  // The header differs from kHeader on purpose: another key comes first, "Format" is in mixed case
  // and there is no exposure line.
  Append(big, "#?RADIANCE\nSOFTWARE=test\nFormat=32-bit_rle_rgbe\n\n-Y 2 +X 129\n");
  for (int y = 0; y < 2; ++y) {
    big.insert(big.end(), {2, 2, 0, 129});
    for (int c = 0; c < 4; ++c) {
      big.push_back(128);
      // Exponent 136 makes the scale 1, so column i reads back as the value i.
      for (int i = 0; i < 128; ++i) big.push_back(uint8_t(c == 3 ? 136 : i));
      // The repeat fills column 128 alone: mantissa 7 with exponent 137 gives 7 * 2 = 14.
      big.insert(big.end(), {129, uint8_t(c == 3 ? 137 : 7)});
    }
  }
  r = LoadHdrBytes(big);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.Width, 129);
  EXPECT_EQ(r.image.Height, 2);
  EXPECT_FLOAT_EQ(r.image.Pixels[100][1].G, 100.0f);
  EXPECT_FLOAT_EQ(r.image.Pixels[128][1].R, 14.0f);

  Bytes wide;
  // The file starts at the resolution line, which the reader must accept without any header before
  // it.
  Append(wide, "-Y 512 +X 768\n");
  for (int y = 0; y < 512; ++y) {
    wide.insert(wide.end(), {2, 2, 3, 0});
    // Repeats of up to 127 cover the row: six runs of 127 make 762 and a last run of 6 makes 768.
    // This is about as short as valid data gets, so a size check that is too strict would refuse
    // it.
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < 768; x += 127)
        wide.insert(wide.end(), {uint8_t(128 + std::min(127, 768 - x)), 1});
  }
  r = LoadHdrBytes(wide);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.image.Width, 768);
  EXPECT_EQ(r.image.Height, 512);
}

TEST(Image, RadianceFilesOutsideTheSubsetAreRefused) {
  const Bytes good = SmallHdr();
  const std::string head = std::string(kHeader);
  auto with_resolution = [&](const std::string& line) {
    Bytes b;
    Append(b, head + line + "\n");
    // The offset is that of the original line in good, whatever the length of the replacement, so
    // the scanlines are carried over intact.
    size_t data = head.size() + std::string("-Y 2 +X 3\n").size();
    b.insert(b.end(), good.begin() + data, good.end());
    return b;
  };
  Bytes flat;
  Append(flat, head + "-Y 1 +X 2\n");
  // Plain four-byte pixels: the row starts with 10, 20 where the marker 2, 2 is required.
  flat.insert(flat.end(), {10, 20, 30, 128, 40, 50, 60, 128});
  Bytes old_rle;
  Append(old_rle, head + "-Y 1 +X 9\n");
  // In the old form a pixel 1, 1, 1, n repeats the one before it n times, here 1 + 8 = 9 pixels
  // for a width of 9.
  old_rle.insert(old_rle.end(), {10, 20, 30, 128, 1, 1, 1, 8});
  Bytes past_row = good;
  // Past the header come 10 bytes of resolution line and 4 of scanline marker, then the count of
  // the first run.
  past_row[head.size() + 10 + 4] = 128 + 4;  // a run of 4 in a row of 3
  Bytes literal_past_row = good;
  literal_past_row[head.size() + 10 + 4] = 5;
  Bytes wrong_width = good;
  // This is the low byte of the width in the scanline marker, which now says 4 in a picture 3
  // wide.
  wrong_width[head.size() + 10 + 3] = 4;
  Bytes huge;
  Append(huge, "-Y 100000 +X 30000\n");
  // 117 * 256 + 48 = 30000, so the marker agrees with the width and only the size is left to
  // object to.
  huge.insert(huge.end(), {2, 2, 117, 48});
  Bytes too_wide;  // a light probe wider than 16384
  Append(too_wide, "-Y 1 +X 16385\n");
  too_wide.insert(too_wide.end(), {2, 2, 64, 1});
  Bytes long_and_short;
  Append(long_and_short, "-Y 4000 +X 4000\n");
  // The marker is right for 4000 (15 * 256 + 160), but a single run of 127 is all the data for 16
  // million pixels.
  long_and_short.insert(long_and_short.end(), {2, 2, 15, 160, 255, 0});

  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // Each reason is only a fragment of the message; the loop also asks for the wording that these
  // refusals share.
  const Case cases[] = {
      {"truncated data", Bytes(good.begin(), good.end() - 5), "truncated file"},
      {"truncated header", Bytes(good.begin(), good.begin() + 20), "truncated header"},
      {"flat scanlines", flat, "not in the new run-length form"},
      {"old run-length", old_rle, "not in the new run-length form"},
      {"bottom-to-top", with_resolution("+Y 2 +X 3"), "unsupported orientation"},
      {"right-to-left", with_resolution("-Y 2 -X 3"), "unsupported orientation"},
      {"columns first", with_resolution("-X 3 +Y 2"), "unsupported orientation"},
      {"bad height", with_resolution("-Y x2 +X 3"), "bad resolution line"},
      {"zero width", with_resolution("-Y 2 +X 0"), "bad resolution line"},
      {"no resolution", Bytes(good.begin(), good.begin() + long(head.size())), "truncated"},
      {"run past the row", past_row, "run past the end of row 0"},
      {"literal past the row", literal_past_row, "run past the end of row 0"},
      {"scanline width", wrong_width, "row 0 is not a new-style run-length scanline"},
      {"huge", huge, "too large"},
      {"wider than 16384", too_wide, "16385 x 1 pixels is too large (at most 16384 on a side"},
      {"too short for its size", long_and_short, "too short for 4000 x 4000"},
      {"empty", Bytes(), "truncated header"},
  };
  for (const Case& c : cases) {
    HdrResult r = LoadHdrBytes(c.bytes);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find("not a supported Radiance picture"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
    // In the truncated case row 0 is still complete, yet not even that part may be left in the
    // image.
    EXPECT_FALSE(r.image.Pixels.Data) << c.name;
  }
  Bytes before_resolution;
  Append(before_resolution, "#?RADIANCE\n");
  // Bytes that look like the start of a scanline come straight after the first header line, so the
  // reader must notice that no size was given.
  before_resolution.insert(before_resolution.end(), {2, 2, 0, 1});
  HdrResult r = LoadHdrBytes(before_resolution);
  EXPECT_NE(r.error.find("no resolution line"), std::string::npos) << r.error;
}
