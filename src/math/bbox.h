#pragma once
// Axis-aligned boxes and the exact triangle-box overlap test that decides
// which grid cells list a triangle.

#include "math/vector.h"

struct TBBox {
  TVector Min, Max;
};

// Min = +1e30, Max = -1e30 on every axis.
inline TBBox BBoxEmpty() {
  return {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
}

// A NaN coordinate replaces Min and leaves Max.
inline void BBoxExtend(TBBox& box, TVector p) {
  if (!(p.X >= box.Min.X)) box.Min.X = p.X;
  if (!(p.Y >= box.Min.Y)) box.Min.Y = p.Y;
  if (!(p.Z >= box.Min.Z)) box.Min.Z = p.Z;
  if (p.X > box.Max.X) box.Max.X = p.X;
  if (p.Y > box.Max.Y) box.Max.Y = p.Y;
  if (p.Z > box.Max.Z) box.Max.Z = p.Z;
}

inline TVector BBoxSize(const TBBox& box) {
  return VecSub(box.Max, box.Min);
}

// 0 if X is strictly the longest, else 1 if Y beats Z, else 2.
int BBoxLongestAxis(const TBBox& box);

// Separating-axis test (Akenine-Moeller); contact counts as overlap.
bool TriBoxOverlap(const TBBox& box, TVector p, TVector q, TVector r);

// Does the plane n.x + d = 0, x relative to the box centre, meet the box?
bool PlaneBoxOverlap(const TBBox& box, TVector n, float d);
