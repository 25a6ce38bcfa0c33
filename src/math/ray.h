#pragma once
// A ray with the polygon it must not hit, the photon flag and the absorption
// coefficient of the medium it travels in.

#include <cstdint>

#include "math/rgb.h"
#include "math/vector.h"

struct TRay {
  TVector Origin;
  TVector Direction;
  int32_t IgnorePolygon;  // -1: none
  bool PhotonRay;         // photon rays pass emitters and see no bump maps
  TRGB Sigma;             // (0, 0, 0) in air
};

inline TVector RayPoint(const TRay& ray, float t) {
  return VecAdd(ray.Origin, VecScale(ray.Direction, t));
}

// Per channel 1 / exp(min(Sigma * t, 700)); the clamp keeps exp finite.
TRGB RayTransmittance(const TRay& ray, float t);
