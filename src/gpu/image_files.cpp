#include "gpu/image_files.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "math/rgb.h"

TTexture CreateTextureFromFile(TDevice& device, const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return {};
  // ARGB32 is B, G, R, A in memory: the A8R8G8B8 layout.
  image = image.convertToFormat(QImage::Format_ARGB32);
  TTexture t = CreateTexture(device, image.width(), image.height(), 0, fmtA8R8G8B8);
  TLockedRect rect = LockRect(t, true);
  for (int y = 0; y < t.Height; ++y)
    std::memcpy(static_cast<uint8_t*>(rect.Bits) + static_cast<size_t>(y) * rect.Pitch,
                image.constScanLine(y), static_cast<size_t>(t.Width) * 4);
  UnlockRect(t);
  t.Staging = {};  // never locked again
  return t;
}

bool SaveSurfaceToFile(const std::string& path, const TSurface& surface) {
  std::vector<float> rgba = ReadSurface(surface);
  if (rgba.empty()) return false;
  QImage image(surface.Width, surface.Height, QImage::Format_RGB32);
  auto byte = [](float v) { return static_cast<int>(UnitToByte(v)); };
  for (int y = 0; y < surface.Height; ++y)
    for (int x = 0; x < surface.Width; ++x) {
      const float* p = &rgba[(static_cast<size_t>(y) * surface.Width + x) * 4];
      image.setPixel(x, y, qRgb(byte(p[0]), byte(p[1]), byte(p[2])));
    }
  return image.save(QString::fromStdString(path), "BMP");
}
