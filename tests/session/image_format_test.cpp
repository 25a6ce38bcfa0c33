/*
 * Checks how a path or a bare format name selects an image format: case is ignored, and a name
 * that is not supported gives null. Also covers the table of formats itself and the default
 * extension added to a path.
 */
#include "session/image_format.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFormat, TheExtensionChoosesTheFormatWithoutRegardToCase) {
  // The null rows hold the edge cases: a leading dot alone (".exr") starts a name without an
  // extension, a trailing dot gives none, and a dot in a folder name does not count. "a.b.tif"
  // goes by its last dot.
  struct Case {
    const char* path;
    const char* extension;  // nullptr: refused
  } cases[] = {
      {"out/box.bmp", "bmp"}, {"box.PNG", "png"}, {"a.b.tif", "tif"},       {"box.Exr", "exr"},
      {"box.hdr", "hdr"},     {"box.pfm", "pfm"}, {"box.jpg", nullptr},     {"box", nullptr},
      {"box.", nullptr},      {".exr", nullptr},  {"dir.exr/box", nullptr},
  };
  for (const Case& c : cases) {
    const TImageFormat* f = ImageFormatOfPath(c.path);
    if (!c.extension) {
      EXPECT_EQ(f, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_STREQ(f->Extension, c.extension) << c.path;
  }
}

TEST(ImageFormat, ShownFormatsComeFirstWithBmpAndLinearOnesLast) {
  const std::vector<TImageFormat>& formats = ImageFormats();
  ASSERT_EQ(formats.size(), 6u);
  EXPECT_EQ(formats[0].Type, TImageType::Bmp);
  EXPECT_STREQ(formats[0].Filter, "ビットマップ (*.bmp)");
  for (const TImageFormat& f : formats)
    EXPECT_EQ(f.Linear,
              f.Type == TImageType::Exr || f.Type == TImageType::Hdr || f.Type == TImageType::Pfm)
        << f.Extension;
  EXPECT_EQ(ImageFormatList(), ".bmp, .png, .tif, .exr, .hdr or .pfm");
}

TEST(ImageFormat, AFormatIsNamedWithOrWithoutItsDot) {
  ASSERT_NE(ImageFormatNamed("exr"), nullptr);
  // Compares pointers: both spellings must lead to the same format object.
  EXPECT_EQ(ImageFormatNamed(".EXR"), ImageFormatNamed("exr"));
  EXPECT_EQ(ImageFormatNamed(""), nullptr);
  EXPECT_EQ(ImageFormatNamed("."), nullptr);
  EXPECT_EQ(ImageFormatNamed("jpeg"), nullptr);
  EXPECT_EQ(ImageFormatNamed("x.exr"), nullptr);
}

TEST(ImageFormat, ADefaultExtensionIsAddedOnlyToANameWithout) {
  EXPECT_EQ(WithDefaultExtension("/tmp/box", "png"), "/tmp/box.png");
  EXPECT_EQ(WithDefaultExtension("/tmp/box.exr", "png"), "/tmp/box.exr");
  // An unknown extension still counts as one, so nothing is added after .old.
  EXPECT_EQ(WithDefaultExtension("/tmp/box.old", "png"), "/tmp/box.old");
  EXPECT_EQ(WithDefaultExtension("/tmp/v1.2/box", "png"), "/tmp/v1.2/box.png");
}

}  // namespace
