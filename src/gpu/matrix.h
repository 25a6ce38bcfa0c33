#pragma once
// 4 x 4 matrices for row vectors (p' = p M) in a left-handed space, as the
// shader constants expect: a product is transposed into four consecutive
// constant registers and applied with m4x4.

#include "math/vector.h"

struct TMatrix {
  float m[4][4];  // m[row][column]; m[3][0..2] holds a translation
};

TMatrix MatrixIdentity();
// Looking down +z; y scale 1 / tan(fovY / 2), depth zn -> 0 and zf -> 1.
TMatrix PerspectiveFovLH(float fovY, float aspect, float zn, float zf);
// The view from eye towards at with the given up vector.
TMatrix LookAtLH(TVector eye, TVector at, TVector up);
// Width x height about the axis, depth zn -> 0 and zf -> 1.
TMatrix OrthoLH(float width, float height, float zn, float zf);
TMatrix Translation(float x, float y, float z);
// a then b: p (a b).
TMatrix Multiply(const TMatrix& a, const TMatrix& b);
TMatrix Transpose(const TMatrix& a);
// The row vector (p, 1) times a, all four components.
void TransformPoint(TVector p, const TMatrix& a, float out[4]);
