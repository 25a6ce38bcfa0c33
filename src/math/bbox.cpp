/*
 * Decides whether a triangle touches a box by looking for an axis that separates them.
 * TriBoxOverlap moves the triangle so that the box centre is the origin, then tries nine edge
 * axes, the three box axes and finally the triangle's plane, leaving at the first separation.
 */
#include "math/bbox.h"

#include <algorithm>
#include <cmath>

int BBoxLongestAxis(const TBBox& box) {
  TVector s = BBoxSize(box);
  if (s.X > s.Y && s.X > s.Z) return 0;
  if (s.Y > s.Z) return 1;
  return 2;
}

namespace {

// One projection test: separated when the interval [min(p, q), max(p, q)]
// lies entirely outside [-r, r].
bool Separated(float p, float q, float r) {
  return std::min(p, q) > r || std::max(p, q) < -r;
}

// The axis is the cross product of X and edge f. Both ends of f project to the same value, so two
// vertices are enough. The sign does not matter, as the box interval is symmetric.
bool AxisX(TVector f, TVector fa, TVector u, TVector w, TVector h) {
  return Separated(f.Z * u.Y - f.Y * u.Z, f.Z * w.Y - f.Y * w.Z, fa.Z * h.Y + fa.Y * h.Z);
}

bool AxisY(TVector f, TVector fa, TVector u, TVector w, TVector h) {
  return Separated(-f.Z * u.X + f.X * u.Z, -f.Z * w.X + f.X * w.Z, fa.Z * h.X + fa.X * h.Z);
}

bool AxisZ(TVector f, TVector fa, TVector u, TVector w, TVector h) {
  return Separated(f.Y * u.X - f.X * u.Y, f.Y * w.X - f.X * w.Y, fa.Y * h.X + fa.X * h.Y);
}

TVector Abs(TVector v) {
  return {std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)};
}

bool OutsideSlab(float a, float b, float c, float h) {
  return std::min({a, b, c}) > h || std::max({a, b, c}) < -h;
}

}  // namespace

bool TriBoxOverlap(const TBBox& box, TVector p, TVector q, TVector r) {
  TVector c = VecScale(VecAdd(box.Min, box.Max), 0.5f);
  TVector h = VecScale(VecSub(box.Max, box.Min), 0.5f);
  TVector a = VecSub(p, c), b = VecSub(q, c), e = VecSub(r, c);
  TVector f0 = VecSub(b, a), f1 = VecSub(e, b), f2 = VecSub(a, e);

  TVector fa = Abs(f0);
  // a and b project alike on the axes of f0, so either may stand beside e.
  if (AxisX(f0, fa, a, e, h) || AxisY(f0, fa, a, e, h) || AxisZ(f0, fa, b, e, h)) return false;
  fa = Abs(f1);
  if (AxisX(f1, fa, a, e, h) || AxisY(f1, fa, a, e, h) || AxisZ(f1, fa, a, b, h)) return false;
  fa = Abs(f2);
  if (AxisX(f2, fa, a, b, h) || AxisY(f2, fa, a, b, h) || AxisZ(f2, fa, b, e, h)) return false;

  if (OutsideSlab(a.X, b.X, e.X, h.X) || OutsideSlab(a.Y, b.Y, e.Y, h.Y) ||
      OutsideSlab(a.Z, b.Z, e.Z, h.Z))
    return false;

  TVector n = VecCross(f0, f1);
  // Relative to the box centre, as PlaneBoxOverlap expects, because a is already shifted.
  float d = -VecDot(n, a);
  return PlaneBoxOverlap(box, n, d);
}

bool PlaneBoxOverlap(const TBBox& box, TVector n, float d) {
  TVector h = VecScale(VecSub(box.Max, box.Min), 0.5f);
  TVector vmin, vmax;
  auto pick = [](float nc, float hc, float& lo, float& hi) {
    if (nc > 0.0f) {
      lo = -hc;
      hi = hc;
    } else {
      lo = hc;
      hi = -hc;
    }
  };
  pick(n.X, h.X, vmin.X, vmax.X);
  pick(n.Y, h.Y, vmin.Y, vmax.Y);
  pick(n.Z, h.Z, vmin.Z, vmax.Z);
  // vmin is the corner farthest against n; if even that lies in front, the whole box does.
  if (VecDot(n, vmin) + d > 0.0f) return false;
  return VecDot(n, vmax) + d >= 0.0f;
}
