#include "math/rgb.h"

#include <cmath>

static uint32_t GammaByte(float v, float e) {
  return static_cast<uint32_t>(std::trunc(std::pow(static_cast<double>(v), e) * 255.0 + 0.5));
}

uint32_t RGBToPixel(TRGB c, float scale, float gamma) {
  TRGB t = RGBClamp(RGBScale(c, scale));
  float e = 1.0f / gamma;
  return GammaByte(t.B, e) + 256u * GammaByte(t.G, e) + 65536u * GammaByte(t.R, e);
}
