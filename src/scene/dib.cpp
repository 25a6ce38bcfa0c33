/*
 * Makes bitmaps filled with black, since QImage leaves new pixels uninitialised, and paints them
 * at the origin.
 */
#include "scene/dib.h"

#include <QPainter>

QImage CreateDIB(int width, int height) {
  QImage bitmap(width, height, QImage::Format_RGB32);
  bitmap.fill(Qt::black);
  return bitmap;
}

void DrawDIB(const QImage& bitmap, QPainter& canvas) {
  canvas.drawImage(0, 0, bitmap);
}
