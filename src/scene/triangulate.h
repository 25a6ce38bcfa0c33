#pragma once
// Splits a planar face of three or more corners into triangles in the face's
// own plane: a fan for a convex face, ear clipping for a concave one (or one
// with straight corners).

#include <array>
#include <cstdint>
#include <vector>

#include "math/vector.h"

// Corner indices 0 .. n-1 of one triangle, wound as the face.
using TCornerTriangle = std::array<int32_t, 3>;

// n - 2 triangles for a face of n >= 3 corners, or none (false) when the face
// encloses no area. A face that is not simple (its edges cross) still gets
// n - 2 triangles, some of which may overlap.
bool TriangulateFace(const std::vector<TVector>& corners, std::vector<TCornerTriangle>& triangles);
