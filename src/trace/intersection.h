#pragma once
// The hit record of a ray query; the eye-ray tracer reuses it per pixel.

#include <cstdint>

#include "math/vector.h"
#include "scene/material.h"

struct TIntersection {
  bool Hit = false;
  TVector Point{};
  TVector Normal{};    // unit shading normal (bump-mapped where the material has a bump image)
  TVector TexCoord{};  // set only for textured or bump-mapped materials
  float T = 1e30f;
  int32_t Polygon = -1;
  TMaterial Material;  // copy; Diffuse times the texel and Sigma recomputed when textured
};

// Result of the ray-box test.
struct TBoxEntry {
  bool Entered = false;
  TVector SlabNear{};
  TVector SlabWidth{};
  float TNear = 0.0f;
};
