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

std::vector<uint8_t> ReadSurfaceBytes(const TSurface& surface) {
  std::vector<float> rgba = ReadSurface(surface);
  std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
  for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3)
    for (int c = 0; c < 3; ++c) rgb[j + c] = static_cast<uint8_t>(UnitToByte(rgba[i + c]));
  return rgb;
}

bool SaveSurfaceToFile(const std::string& path, const TSurface& surface) {
  std::vector<uint8_t> rgb = ReadSurfaceBytes(surface);
  if (rgb.empty()) return false;
  QImage image(surface.Width, surface.Height, QImage::Format_RGB32);
  for (int y = 0; y < surface.Height; ++y)
    for (int x = 0; x < surface.Width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * surface.Width + x) * 3];
      image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    }
  return image.save(QString::fromStdString(path), "BMP");
}
