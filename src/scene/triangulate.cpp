#include "scene/triangulate.h"

#include <cmath>

namespace {

struct TPoint2 {
  double X, Y;
};

// Twice the signed area of the triangle a, b, c.
double Cross(TPoint2 a, TPoint2 b, TPoint2 c) {
  return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

// The face's normal by Newell's method, which also suits faces that are not
// exactly planar; its length is twice the area.
void FaceNormal(const std::vector<TVector>& c, double n[3]) {
  n[0] = n[1] = n[2] = 0.0;
  for (size_t i = 0; i < c.size(); ++i) {
    const TVector& a = c[i];
    const TVector& b = c[(i + 1) % c.size()];
    n[0] += (double(a.Y) - b.Y) * (double(a.Z) + b.Z);
    n[1] += (double(a.Z) - b.Z) * (double(a.X) + b.X);
    n[2] += (double(a.X) - b.X) * (double(a.Y) + b.Y);
  }
}

// The corners projected onto the coordinate plane most parallel to the face,
// keeping (Y, Z), (Z, X) or (X, Y) so that a face along +X, +Y or +Z winds
// counter-clockwise; one along the negative axis is mirrored to do the same.
std::vector<TPoint2> Project(const std::vector<TVector>& c, const double n[3]) {
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
  int u = (axis + 1) % 3, v = (axis + 2) % 3;
  double flip = n[axis] < 0.0 ? -1.0 : 1.0;
  std::vector<TPoint2> p(c.size());
  for (size_t i = 0; i < c.size(); ++i)
    p[i] = {VecComponent(c[i], u), flip * VecComponent(c[i], v)};
  return p;
}

bool InTriangle(TPoint2 p, TPoint2 a, TPoint2 b, TPoint2 c) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

bool SamePoint(TPoint2 a, TPoint2 b) {
  return a.X == b.X && a.Y == b.Y;
}

// An ear: a strictly convex corner whose triangle holds no other remaining
// corner.
bool IsEar(const std::vector<TPoint2>& p, const std::vector<int32_t>& ring, size_t k) {
  size_t n = ring.size();
  int32_t a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
  if (Cross(p[a], p[b], p[c]) <= 0.0) return false;
  for (int32_t q : ring) {
    if (q == a || q == b || q == c) continue;
    const TPoint2& r = p[q];
    bool at_corner = SamePoint(r, p[a]) || SamePoint(r, p[b]) || SamePoint(r, p[c]);
    if (!at_corner && InTriangle(r, p[a], p[b], p[c])) return false;
  }
  return true;
}

// Each clip searches the ring for an ear: about quadratic in the corner
// count for real faces (a concave face of 20000 corners takes a second).
void ClipEars(const std::vector<TPoint2>& p, std::vector<TCornerTriangle>& triangles) {
  std::vector<int32_t> ring(p.size());
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<int32_t>(i);
  size_t k = 0;
  while (ring.size() > 3) {
    size_t n = ring.size();
    size_t tried = 0;
    while (tried < n && !IsEar(p, ring, k)) {
      k = (k + 1) % n;
      ++tried;
    }
    // No ear (the edges cross, or rounding): clip the current corner anyway,
    // so that every pass removes one.
    triangles.push_back({ring[(k + n - 1) % n], ring[k], ring[(k + 1) % n]});
    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
    if (k == ring.size()) k = 0;
  }
  triangles.push_back({ring[0], ring[1], ring[2]});
}

// Strictly: a fan across a straight corner would make a triangle without
// area, which ear clipping avoids.
bool IsStrictlyConvex(const std::vector<TPoint2>& p) {
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i)
    if (Cross(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) <= 0.0) return false;
  return true;
}

}  // namespace

bool TriangulateFace(const std::vector<TVector>& corners, std::vector<TCornerTriangle>& triangles) {
  triangles.clear();
  size_t n = corners.size();
  if (n < 3) return false;
  double normal[3];
  FaceNormal(corners, normal);
  double perimeter = 0.0;
  for (size_t i = 0; i < n; ++i) {
    TVector e = VecSub(corners[(i + 1) % n], corners[i]);
    perimeter += std::sqrt(double(e.X) * e.X + double(e.Y) * e.Y + double(e.Z) * e.Z);
  }
  double twice_area =
      std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  // Zero up to rounding: collinear or repeated corners.
  if (!(twice_area > 1e-12 * perimeter * perimeter)) return false;
  std::vector<TPoint2> p = Project(corners, normal);
  if (n == 3 || IsStrictlyConvex(p)) {
    for (size_t i = 1; i + 1 < n; ++i)
      triangles.push_back({0, static_cast<int32_t>(i), static_cast<int32_t>(i + 1)});
    return true;
  }
  ClipEars(p, triangles);
  return true;
}
