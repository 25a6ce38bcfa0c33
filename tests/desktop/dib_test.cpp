/*
 * Checks that an image is copied with gamma 2.2 into the top left corner of a bitmap, and that the
 * bitmap can be painted onto a canvas.
 */
#include "desktop/dib.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "scene/image.h"

TEST(Dib, BitmapGetsGammaInTheTopLeftCorner) {
  THDRImage image;
  SetImageSize(2, 1, image);
  image.Pixels[0][0] = {1.0f, 0.5f, 0.0f};
  image.Pixels[1][0] = {2.0f, 0.0f, 0.25f};

  QImage small = CreateDIB(1, 1);
  // The 2 x 1 image does not fit into this bitmap, which stays black.
  ImageToBitmap(image, small);
  EXPECT_EQ(small.pixel(0, 0), qRgb(0, 0, 0));

  QImage large = CreateDIB(3, 2);
  EXPECT_EQ(large.format(), QImage::Format_RGB32);
  ImageToBitmap(image, large);
  // 0.5 gives 186 and 0.25 gives 136; 2.0 is held at 255.
  int half = int(std::pow(0.5f, 1 / 2.2f) * 255 + 0.5f);
  int quarter = int(std::pow(0.25f, 1 / 2.2f) * 255 + 0.5f);
  EXPECT_EQ(large.pixel(0, 0), qRgb(255, half, 0));
  EXPECT_EQ(large.pixel(1, 0), qRgb(255, 0, quarter));
  EXPECT_EQ(large.pixel(2, 0), qRgb(0, 0, 0));
  EXPECT_EQ(large.pixel(0, 1), qRgb(0, 0, 0));

  QImage canvas(4, 4, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    DrawDIB(large, painter);
  }
  EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, half, 0));
  EXPECT_EQ(canvas.pixel(3, 3), qRgb(255, 255, 255));
}
