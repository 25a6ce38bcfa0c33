#pragma once
// One corner of a triangle.

#include "math/vector.h"

struct TVertex {
  TVector Position{};
  TVector Normal{};   // unit smoothed normal
  TVector Tangent{};  // unit smoothed tangents, bump materials only
  TVector Binormal{};
  TVector TexCoord{};  // (u, v, 0) as read
};
