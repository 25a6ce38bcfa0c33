#include "gpu/back_face_culling.h"

#include <algorithm>
#include <cmath>

#include "math/constants.h"

namespace {

// A triangle this close to edge-on (radians) is always drawn.
constexpr float kMargin = 0.01f;

TVector WindingNormal(const TD3DVertex* c) {
  return VecCross(VecSub(c[1].Position, c[0].Position), VecSub(c[2].Position, c[0].Position));
}

TNormalCone Cone(const TD3DVertex* corners, int32_t triangles) {
  TNormalCone cone;
  TVector sum{0, 0, 0};
  for (int32_t t = 0; t < triangles; ++t) {
    TVector n = WindingNormal(corners + 3 * t);
    float length = VecLength(n);
    if (!(length > 1e-30f)) return cone;
    sum = VecAdd(sum, VecScale(n, 1.0f / length));
  }
  float length = VecLength(sum);
  if (!(length > 1e-6f)) return cone;
  cone.Axis = VecScale(sum, 1.0f / length);
  float widest = 0.0f;
  for (int32_t t = 0; t < triangles; ++t) {
    TVector n = VecNormalize(WindingNormal(corners + 3 * t));
    widest = std::max(widest, std::acos(std::clamp(VecDot(n, cone.Axis), -1.0f, 1.0f)));
  }
  cone.Angle = widest;
  return cone;
}

}  // namespace

std::vector<TNormalCone> BufferNormalCones(const TD3DVertex* corners,
                                           const std::vector<int32_t>& counts) {
  std::vector<TNormalCone> cones;
  for (size_t b = 0; b < counts.size(); ++b)
    cones.push_back(counts[b] > 0 ? Cone(corners + 3 * 64 * b, counts[b]) : TNormalCone{});
  return cones;
}

void FacingBuffers(const std::vector<std::vector<TNormalCone>>& cones, const TMatrix& m,
                   std::vector<std::vector<uint8_t>>& drawn) {
  // Without perspective a triangle's signed area in clip space (x right, y
  // up, as on screen) is its winding normal dotted with the cross product
  // of the matrix's x and y columns; counter-clockwise means positive.
  const TVector x{m.m[0][0], m.m[1][0], m.m[2][0]}, y{m.m[0][1], m.m[1][1], m.m[2][1]};
  const TVector culled = VecNormalize(VecCross(x, y));
  const float right = kPiF / 2.0f;
  drawn.resize(cones.size());
  for (size_t k = 0; k < cones.size(); ++k) {
    drawn[k].resize(cones[k].size());
    for (size_t b = 0; b < cones[k].size(); ++b) {
      const TNormalCone& c = cones[k][b];
      // Every normal within Angle of the axis makes less than a right angle
      // with `culled` when the axis does by Angle and the margin.
      float apart = std::acos(std::clamp(VecDot(c.Axis, culled), -1.0f, 1.0f));
      drawn[k][b] = c.Angle < right && apart + c.Angle + kMargin < right ? 0 : 1;
    }
  }
}
