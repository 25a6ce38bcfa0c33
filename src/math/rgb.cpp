/*
 * Converts linear colour to gamma-corrected bytes packed in one integer.
 */
#include "math/rgb.h"

#include <cmath>

uint32_t UnitToByte(double v) {
  double unit = v > 1.0 ? 1.0 : (v >= 0.0 ? v : 0.0);
  // Adding 0.5 before truncation rounds: 0.5 gives 127.5, then 128.
  return static_cast<uint32_t>(unit * 255.0 + 0.5);
}

static uint32_t GammaByte(float v, float e) {
  return UnitToByte(std::pow(static_cast<double>(v), e));
}

uint32_t RGBToPixel(TRGB c, float scale, float gamma) {
  TRGB t = RGBClamp(RGBScale(c, scale));
  float e = 1.0f / gamma;
  return GammaByte(t.B, e) + 256u * GammaByte(t.G, e) + 65536u * GammaByte(t.R, e);
}
