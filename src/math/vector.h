#pragma once
// Three single-precision floats for points, directions, normals and texture
// coordinates (u, v, 0), with the operations every subsystem shares.
// Every component and scalar result is rounded to single precision.

#include <cmath>
#include <cstdint>

struct TVector {
  float X, Y, Z;
};

inline TVector VecSet(float x, float y, float z) {
  return {x, y, z};
}
inline TVector VecAdd(TVector a, TVector b) {
  return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
inline TVector VecSub(TVector a, TVector b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
inline TVector VecScale(TVector v, float s) {
  return {v.X * s, v.Y * s, v.Z * s};
}
inline TVector VecNegate(TVector v) {
  return {-v.X, -v.Y, -v.Z};
}
inline float VecDot(TVector a, TVector b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
inline TVector VecCross(TVector a, TVector b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline float VecLengthSq(TVector v) {
  return v.X * v.X + v.Y * v.Y + v.Z * v.Z;
}
inline float VecLength(TVector v) {
  return std::sqrt(VecLengthSq(v));
}

// The 1e-30 guard is added to the length, so the zero vector stays zero.
inline TVector VecNormalize(TVector v) {
  return VecScale(v, 1.0f / (VecLength(v) + 1e-30f));
}

// I - 2 (I.N) N
inline TVector VecReflect(TVector i, TVector n) {
  return VecSub(i, VecScale(n, 2.0f * VecDot(i, n)));
}

// Refraction of the unit direction i at the unit normal n facing the incoming
// ray; eta = far index / near index. Not normalised (length eta). Callers test
// eta^2 - 1 + c^2 > 0 first.
TVector VecRefract(TVector i, TVector n, float eta);

// axis 0, 1, 2 -> X, Y, Z; anything else -> 0.
inline float VecComponent(TVector v, int axis) {
  switch (axis) {
    case 0:
      return v.X;
    case 1:
      return v.Y;
    case 2:
      return v.Z;
    default:
      return 0.0f;
  }
}

// Continuous pixel position (x, y, 0) of the unit direction d in an
// angular-map (light probe) image of width x height pixels; +Z at the centre.
TVector AngularMapCoord(TVector d, int width, int height);

// Real spherical harmonics of bands 0..4 at the unit direction d, ordered by
// l(l+1)+m; 0 for an index outside 0..24.
float SHBasis(TVector d, int index);

// A unit vector perpendicular to n.
TVector VecPerpendicular(TVector n);

// Local direction d in the frame (u, n, u x n) whose second axis is n.
TVector LocalToWorld(TVector d, TVector n);

// A random unit direction about the unit normal n with density ~ cos(theta),
// drawn from the caller's generator seed.
TVector CosineDirection(TVector n, uint32_t& seed);
