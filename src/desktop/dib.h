#pragma once
// 32-bit bitmaps for display: a QImage in Format_RGB32, drawn with QPainter.

#include <QImage>

#include "scene/image.h"

class QPainter;

// A black width x height bitmap of 32 bits per pixel.
QImage CreateDIB(int width, int height);

// Draws the bitmap with its top-left corner at (0, 0) of the canvas.
void DrawDIB(const QImage& bitmap, QPainter& canvas);

// Writes the image with gamma 2.2 into the top-left corner of the bitmap;
// does nothing if the bitmap is narrower or lower than the image.
void ImageToBitmap(const THDRImage& image, QImage& bitmap);
