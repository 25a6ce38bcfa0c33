/*
 * Turns absorption over a path length into the fraction of light left per channel.
 */
#include "math/ray.h"

#include <algorithm>
#include <cmath>

static float Transmit(float v) {
  return static_cast<float>(1.0 / std::exp(std::min(v, 700.0f)));
}

TRGB RayTransmittance(const TRay& ray, float t) {
  TRGB v = RGBScale(ray.Sigma, t);
  return {Transmit(v.R), Transmit(v.G), Transmit(v.B)};
}
