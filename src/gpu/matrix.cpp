/*
 * Builds view and projection matrices and combines them for row vectors, so translations sit in
 * the last row and a product applies its left factor first. Transpose exists for the constant
 * registers, which take the matrix the other way round.
 */
#include "gpu/matrix.h"

#include <cmath>

TMatrix MatrixIdentity() {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

TMatrix PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  float y = 1.0f / std::tan(fovY / 2.0f);
  // With zn 1 and zf 100, q is 100/99: z = 1 gives q - q = 0, and z = 100 gives 99q = 100, which
  // the divide by w = 100 makes 1.
  float q = zf / (zf - zn);
  return {{{y / aspect, 0, 0, 0}, {0, y, 0, 0}, {0, 0, q, 1}, {0, 0, -zn * q, 0}}};
}

TMatrix LookAtLH(TVector eye, TVector at, TVector up) {
  TVector z = VecNormalize(VecSub(at, eye));
  // An up vector parallel to the view direction makes this cross product zero and leaves no right
  // axis, so callers must avoid it.
  TVector x = VecNormalize(VecCross(up, z));
  TVector y = VecCross(z, x);
  return {{{x.X, y.X, z.X, 0},
           {x.Y, y.Y, z.Y, 0},
           {x.Z, y.Z, z.Z, 0},
           {-VecDot(x, eye), -VecDot(y, eye), -VecDot(z, eye), 1}}};
}

TMatrix OrthoLH(float width, float height, float zn, float zf) {
  return {{{2.0f / width, 0, 0, 0},
           {0, 2.0f / height, 0, 0},
           {0, 0, 1.0f / (zf - zn), 0},
           {0, 0, zn / (zn - zf), 1}}};
}

TMatrix Translation(float x, float y, float z) {
  TMatrix t = MatrixIdentity();
  t.m[3][0] = x;
  t.m[3][1] = y;
  t.m[3][2] = z;
  return t;
}

TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
  TMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

TMatrix Transpose(const TMatrix& a) {
  TMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  return r;
}

void TransformPoint(TVector p, const TMatrix& a, float out[4]) {
  for (int j = 0; j < 4; ++j)
    out[j] = p.X * a.m[0][j] + p.Y * a.m[1][j] + p.Z * a.m[2][j] + a.m[3][j];
}
