/*
 * Moves pixels between host images and the device, a decoded float image into a byte texture one
 * way and a colour surface into RGB bytes or a .bmp file the other. Every float channel becomes a
 * byte through UnitToByte. Saving builds on the byte read-back and takes an empty result as
 * failure.
 */
#include "gpu/image_files.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "math/rgb.h"

TTexture CreateTextureFromImage(TDevice& device, const THDRImage& image) {
  if (image.Width <= 0 || image.Height <= 0) return {};
  TTexture t = CreateTexture(device, image.Width, image.Height, 0, fmtA8R8G8B8);
  TLockedRect rect = LockRect(t, true);
  // Rows are stepped by the lock's Pitch, which may exceed Width x 4, while the source image is
  // indexed column first, [x][y].
  for (int y = 0; y < t.Height; ++y) {
    // B, G, R, A in memory: the A8R8G8B8 layout.
    uint8_t* row = static_cast<uint8_t*>(rect.Bits) + static_cast<size_t>(y) * rect.Pitch;
    for (int x = 0; x < t.Width; ++x) {
      const TRGB& c = image.Pixels[x][y];
      uint8_t* p = row + static_cast<size_t>(x) * 4;
      p[0] = static_cast<uint8_t>(UnitToByte(c.B));
      p[1] = static_cast<uint8_t>(UnitToByte(c.G));
      p[2] = static_cast<uint8_t>(UnitToByte(c.R));
      p[3] = 255;
    }
  }
  UnlockRect(t);
  t.Staging = {};  // never locked again
  return t;
}

std::vector<uint8_t> ReadSurfaceBytes(const TSurface& surface) {
  std::vector<float> rgba = ReadSurface(surface);
  // Four floats become three bytes, alpha dropped: 8 floats for two pixels give 6 bytes, and no
  // floats give none.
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
