/*
 * Creates the black display bitmap, gamma-encodes an HDR image into it and paints it.
 */
#include "desktop/dib.h"

#include <QPainter>

QImage CreateDIB(int width, int height) {
  QImage bitmap(width, height, QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  return bitmap;
}

void DrawDIB(const QImage& bitmap, QPainter& canvas) {
  canvas.drawImage(0, 0, bitmap);
}

void ImageToBitmap(const THDRImage& image, QImage& bitmap) {
  // Every setPixel below must fall inside the bitmap, so nothing is written unless the whole image
  // fits.
  if (bitmap.width() < image.Width || bitmap.height() < image.Height) return;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      bitmap.setPixel(x, y, 0xff000000u | RGBToPixel(image.Pixels[x][y], 1.0f, 2.2f));
}
