#include "render/caustic_targets.h"

#include <algorithm>
#include <cmath>

#include "math/constants.h"
#include "render/photon_emission.h"
#include "scene/mesh.h"

namespace {

// The windows are widened by these margins, far beyond the rounding of a
// photon's direction (about 1e-6) and of its emitter's frame (about 1e-5).
constexpr double kAzimuthMargin = 0.01;  // radians
constexpr double kR2Margin = 1e-3;
// Directions within 0.01 rad of the emitter normal (r2 below this) have an
// azimuth too rough to test; they are never dropped for it.
constexpr float kR2AnyAzimuth = 1e-4f;

// Parts per emitter side; the most parts, and windows to work out, worth it.
constexpr int32_t kCellChoices[] = {8, 4, 2, 1};
constexpr size_t kMaxParts = 4096;
constexpr size_t kMaxWindows = size_t{1} << 16;
constexpr int32_t kSteps = TCausticTargets::kAimSteps;

// The cosine-sample numbers (r1, r2) whose directions can meet one box from
// the points of one part of an emitter: r2 <= R2Max, and r1 in [R1Lo, R1Hi]
// (Wraps false) or outside (R1Hi, R1Lo) (Wraps true); any r1 for r2 below
// kR2AnyAzimuth.
struct TAimWindow {
  float R2Max = 1.0f;
  float R1Lo = 0.0f;
  float R1Hi = 1.0f;
  bool Wraps = false;
};

struct TDouble3 {
  double X, Y, Z;
};

TDouble3 ToDouble3(TVector v) {
  return {v.X, v.Y, v.Z};
}

double Dot(TDouble3 a, TDouble3 b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

struct TFrame {
  TDouble3 U, N, W;
};

// Boxes around the mirror and glass triangles, one per occupied cell of a
// coarse 4 x 4 x 4 grid over the mesh, widened well beyond rounding; first
// the box of them all.
std::vector<TBBox> SpecularBoxes(const TMesh& mesh) {
  constexpr int kCoarse = 4;
  TVector size = BBoxSize(mesh.Bounds);
  std::vector<TBBox> cells(kCoarse * kCoarse * kCoarse, BBoxEmpty());
  for (const TPolygon& p : mesh.Polygons) {
    uint8_t kind = mesh.Materials[p.Material].Kind;
    if (kind != mkMirror && kind != mkGlass) continue;
    int cell = 0;
    for (int a = 0; a < 3; ++a) {
      float centre =
          (VecComponent(p.Vertices[0].Position, a) + VecComponent(p.Vertices[1].Position, a) +
           VecComponent(p.Vertices[2].Position, a)) /
          3.0f;
      float f = (centre - VecComponent(mesh.Bounds.Min, a)) / VecComponent(size, a) * kCoarse;
      cell = cell * kCoarse + (f >= 1.0f ? std::min(static_cast<int>(f), kCoarse - 1) : 0);
    }
    for (const TVertex& v : p.Vertices) BBoxExtend(cells[cell], v.Position);
  }
  float margin = 1e-4f * VecLength(size) + 1e-6f;
  std::vector<TBBox> boxes(1, BBoxEmpty());
  for (const TBBox& b : cells) {
    if (b.Min.X > b.Max.X) continue;
    boxes.push_back({VecSub(b.Min, VecSet(margin, margin, margin)),
                     VecAdd(b.Max, VecSet(margin, margin, margin))});
    BBoxExtend(boxes[0], boxes.back().Min);
    BBoxExtend(boxes[0], boxes.back().Max);
  }
  if (boxes.size() == 1) boxes.clear();
  return boxes;
}

// The frame photon directions of the emitter are built in (LocalToWorld
// about the sample normal), or false when it is not one frame: corner
// normals that differ, or a normal so near the switch of VecPerpendicular
// that rounding may pick either axis.
bool EmitterFrame(const TPolygon& emitter, TFrame& frame) {
  const TVertex* v = emitter.Vertices;
  auto same = [](TVector a, TVector b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
  if (!same(v[0].Normal, v[1].Normal) || !same(v[0].Normal, v[2].Normal)) return false;
  TVector normal = VecNormalize(v[0].Normal);
  TVector t = VecCross(VecSet(1, 0, 0), normal);
  if (!(std::fabs(VecDot(t, t) - 0.001f) > 1e-4f)) return false;
  TVector perpendicular = VecPerpendicular(normal);
  frame = {ToDouble3(perpendicular), ToDouble3(normal), ToDouble3(VecCross(perpendicular, normal))};
  return std::isfinite(Dot(frame.U, frame.U) + Dot(frame.N, frame.N) + Dot(frame.W, frame.W));
}

// The point of the emitter at point numbers (u1, u2), placed as LightPointOn
// places it: (1 - s) V0 + s (1 - t) V1 + s t V2 with s = sqrt u1, t = u2.
// Bilinear in (s, t), so the points of a rectangle of numbers lie in the
// hull of its four corners' points.
TDouble3 EmitterPoint(const TPolygon& emitter, double u1, double u2) {
  double s = std::sqrt(u1), t = u2;
  double w[3] = {1.0 - s, s * (1.0 - t), s * t};
  TDouble3 p{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    TDouble3 v = ToDouble3(emitter.Vertices[k].Position);
    p = {p.X + w[k] * v.X, p.Y + w[k] * v.Y, p.Z + w[k] * v.Z};
  }
  return p;
}

// An angle in radians as r1, in [0, 1).
float AngleToR1(double angle) {
  double r = angle / (2.0 * kPi);
  return static_cast<float>(r - std::floor(r));
}

// Every direction from the hull of the points into the box lies in the cone
// spanned by the differences corner - point. Its widest angle from the
// normal is that of one of them, and when they all lie on one side of a
// plane through the normal, its azimuths stay within theirs.
TAimWindow AimWindow(const TFrame& frame, const TDouble3 (&points)[4], const TBBox& box,
                     float widen) {
  TAimWindow window;
  double minCos = 1.0;
  bool anyAzimuth = false;
  std::vector<double> azimuths;
  for (int corner = 0; corner < 8; ++corner) {
    TDouble3 c{corner & 1 ? box.Max.X + widen : box.Min.X - widen,
               corner & 2 ? box.Max.Y + widen : box.Min.Y - widen,
               corner & 4 ? box.Max.Z + widen : box.Min.Z - widen};
    for (const TDouble3& p : points) {
      TDouble3 q{c.X - p.X, c.Y - p.Y, c.Z - p.Z};
      double len = std::sqrt(Dot(q, q));
      double x = Dot(q, frame.U), y = Dot(q, frame.N), z = Dot(q, frame.W);
      if (!(len > 0.0)) return window;
      minCos = std::min(minCos, y / len);
      // Near the normal the azimuth of a corner says little.
      if (!(std::hypot(x, z) > 0.01 * len)) anyAzimuth = true;
      azimuths.push_back(std::atan2(x, z));
    }
  }
  if (minCos > 0.0) {
    window.R2Max = static_cast<float>(std::min(1.0, 1.0 - minCos * minCos + kR2Margin));
  }
  if (anyAzimuth) return window;

  // The arc is the circle less its widest gap between neighbouring azimuths,
  // if that gap exceeds half the circle.
  std::sort(azimuths.begin(), azimuths.end());
  size_t last = azimuths.size() - 1;
  double gap = azimuths[0] + 2.0 * kPi - azimuths[last];
  size_t after = 0;  // the azimuth that follows the widest gap
  for (size_t i = 1; i <= last; ++i) {
    if (azimuths[i] - azimuths[i - 1] > gap) {
      gap = azimuths[i] - azimuths[i - 1];
      after = i;
    }
  }
  if (!(gap > kPi + 2.0 * kAzimuthMargin)) return window;
  window.R1Lo = AngleToR1(azimuths[after] - kAzimuthMargin);
  window.R1Hi = AngleToR1(azimuths[after == 0 ? last : after - 1] + kAzimuthMargin);
  window.Wraps = window.R1Lo > window.R1Hi;
  return window;
}

// Bits 0 to k; none for k < 0.
uint64_t BitsUpTo(int32_t k) {
  if (k < 0) return 0;
  return k >= 63 ? ~uint64_t{0} : (uint64_t{2} << k) - 1;
}

// The step of [0, 1) a number r lies in, for r in [0, 1].
int32_t StepOf(float r) {
  return std::min(static_cast<int32_t>(r * kSteps), kSteps - 1);
}

// Marks the squares of a part's map that hold a point of the window.
void MarkWindow(const TAimWindow& window, uint64_t* rows) {
  int32_t lo = StepOf(window.R1Lo), hi = StepOf(window.R1Hi);
  uint64_t arc = window.Wraps ? ~BitsUpTo(lo - 1) | BitsUpTo(hi) : BitsUpTo(hi) & ~BitsUpTo(lo - 1);
  for (int32_t r = 0; r < kSteps && static_cast<float>(r) / kSteps <= window.R2Max; ++r) {
    rows[r] |= static_cast<float>(r) / kSteps < kR2AnyAzimuth ? ~uint64_t{0} : arc;
  }
}

// The part of the numbers u in [0, 1), or -1 outside.
int32_t CellOf(float u, int32_t cells) {
  if (!(u >= 0.0f && u < 1.0f) || cells < 1) return -1;
  return std::min(static_cast<int32_t>(u * static_cast<float>(cells)), cells - 1);
}

// Does the ray meet the box at some t >= 0? inv is 1 / direction, with a
// zero component replaced by 1e30.
bool RayMeetsBox(TVector origin, TVector inv, const TBBox& box) {
  float tNear = 0.0f, tFar = 1e30f;
  for (int a = 0; a < 3; ++a) {
    float o = VecComponent(origin, a), i = VecComponent(inv, a);
    float t1 = (VecComponent(box.Min, a) - o) * i, t2 = (VecComponent(box.Max, a) - o) * i;
    tNear = std::max(tNear, std::min(t1, t2));
    tFar = std::min(tFar, std::max(t1, t2));
  }
  return tNear <= tFar;
}

}  // namespace

TCausticTargets CausticTargets(const TMesh& mesh) {
  TCausticTargets targets;
  targets.Boxes = SpecularBoxes(mesh);
  if (targets.Boxes.empty() || mesh.Polygons.empty()) return targets;
  const size_t emitters = static_cast<size_t>(std::max(mesh.LightCount, 1));
  for (int32_t cells : kCellChoices) {
    size_t parts = emitters * cells * cells;
    if (parts <= kMaxParts && parts * targets.Boxes.size() <= kMaxWindows) {
      targets.Cells = cells;
      break;
    }
  }
  const int32_t cells = targets.Cells;
  if (cells == 0) return targets;

  // The windows' boxes are widened further by far more than the rounding of
  // a photon's starting point on its emitter.
  const TBBox& b = mesh.Bounds;
  float extent = std::max({std::fabs(b.Min.X), std::fabs(b.Min.Y), std::fabs(b.Min.Z),
                           std::fabs(b.Max.X), std::fabs(b.Max.Y), std::fabs(b.Max.Z)});
  float widen = 1e-5f * extent + 1e-6f;
  targets.Aim.assign(emitters * cells * cells * kSteps, 0);
  uint64_t* rows = targets.Aim.data();
  for (size_t j = 0; j < emitters; ++j) {
    const TPolygon& emitter = mesh.Polygons[EmitterPolygon(mesh, static_cast<int32_t>(j))];
    TFrame frame;
    bool flat = EmitterFrame(emitter, frame);
    for (int32_t a = 0; a < cells; ++a) {
      for (int32_t c = 0; c < cells; ++c, rows += kSteps) {
        double u1[2] = {static_cast<double>(a) / cells, static_cast<double>(a + 1) / cells};
        double u2[2] = {static_cast<double>(c) / cells, static_cast<double>(c + 1) / cells};
        TDouble3 points[4] = {
            EmitterPoint(emitter, u1[0], u2[0]), EmitterPoint(emitter, u1[0], u2[1]),
            EmitterPoint(emitter, u1[1], u2[0]), EmitterPoint(emitter, u1[1], u2[1])};
        // Boxes[0] holds the others; their windows say more.
        for (size_t k = 1; k < targets.Boxes.size(); ++k) {
          MarkWindow(flat ? AimWindow(frame, points, targets.Boxes[k], widen) : TAimWindow{}, rows);
        }
      }
    }
  }
  return targets;
}

bool MayAimAtSpecular(const TCausticTargets& targets, int32_t emitter, float u1, float u2, float r1,
                      float r2) {
  if (targets.Boxes.empty()) return false;
  const int32_t cells = targets.Cells;
  int32_t a = CellOf(u1, cells), c = CellOf(u2, cells);
  int32_t column = CellOf(r1, kSteps), row = CellOf(r2, kSteps);
  if (emitter < 0 || a < 0 || c < 0 || column < 0 || row < 0) return true;
  size_t word = ((static_cast<size_t>(emitter) * cells + a) * cells + c) * kSteps + row;
  if (word >= targets.Aim.size()) return true;
  return (targets.Aim[word] >> column) & 1;
}

bool MayMeetSpecular(const TCausticTargets& targets, const TRay& ray) {
  const std::vector<TBBox>& boxes = targets.Boxes;
  auto invert = [](float d) { return std::fabs(d) > 1e-30f ? 1.0f / d : 1e30f; };
  TVector inv{invert(ray.Direction.X), invert(ray.Direction.Y), invert(ray.Direction.Z)};
  if (boxes.empty() || !RayMeetsBox(ray.Origin, inv, boxes[0])) return false;
  // All boxes without a branch: which of them a ray meets is not predictable.
  bool any = false;
  for (size_t b = 1; b < boxes.size(); ++b) any |= RayMeetsBox(ray.Origin, inv, boxes[b]);
  return any;
}
