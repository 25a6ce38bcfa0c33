/*
 * Fills four-float textures from the program's per-pixel arrays. Both public functions go through
 * one template that does the locking, the row walk and the unlocking, and hand it a lambda that
 * turns a pixel index into one texel. The arrays must already hold Width * Height elements, as no
 * size is checked here.
 */
#include "session/pixel_upload.h"

#include <cstdint>

#include "session/program_state.h"
#include "gpu/device.h"

namespace {

// Locks level 0 with discard and writes texel(i) for every pixel i of the
// client region; rows start at y * pitch.
template <class TTexel>
void Upload(const TProgram& p, TTexture& texture, TTexel texel) {
  TLockedRect rect = LockRect(texture, true);
  auto* bits = static_cast<uint8_t*>(rect.Bits);
  for (int32_t y = 0; y < p.Height; ++y) {
    // Pitch counts bytes, so the row offset is added to a byte pointer before the cast; inside the
    // row, pixel x starts at float 4 * x.
    auto* row = reinterpret_cast<float*>(bits + static_cast<size_t>(y) * rect.Pitch);
    for (int32_t x = 0; x < p.Width; ++x) texel(PixelIndex(p, x, y), row + 4 * x);
  }
  UnlockRect(texture);
}

void Put(float* t, float a, float b, float c, float w) {
  t[0] = a;
  t[1] = b;
  t[2] = c;
  t[3] = w;
}

}  // namespace

void UploadPixelTextures(const TProgram& p, TTexture& position, TTexture& axis, TTexture& color,
                         TTexture& emission) {
  Upload(p, position, [&](size_t i, float* t) {
    const TVector& v = p.PixelPosition[i];
    Put(t, v.X, v.Y, v.Z, 1.0f);
  });
  Upload(p, axis, [&](size_t i, float* t) {
    const TVector& v = p.PixelAxis[i];
    Put(t, v.X, v.Y, v.Z, 0.0f);
  });
  Upload(p, color, [&](size_t i, float* t) {
    const TRGB& c = p.PixelColor[i];
    Put(t, c.R, c.G, c.B, p.PixelExponent[i]);
  });
  Upload(p, emission, [&](size_t i, float* t) {
    const TRGB& c = p.PixelEmission[i];
    Put(t, c.R, c.G, c.B, 1.0f);
  });
}

void UploadCausticTexture(const TProgram& p, TTexture& caustic, float factor) {
  Upload(p, caustic, [&](size_t i, float* t) {
    const TRGB& c = p.PixelCaustic[i];
    Put(t, c.R * factor, c.G * factor, c.B * factor, 1.0f);
  });
}
