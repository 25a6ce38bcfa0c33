#include "gpu/cube_face_culling.h"

#include <cmath>

const TVector kCubeFaceLook[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
const TVector kCubeFaceUp[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};

namespace {

// The frustum's sides taken this much wider, and its ends this much farther
// apart, than they are: the view programs shift the image by half a pixel,
// and the linear lookup of the shading pass reads the texels at the edge.
constexpr float kSlack = 0.01f;

float Axis(TVector v, int axis) {
  return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z;
}

}  // namespace

bool CubeFaceSeesBox(const TBBox& box, TVector light, int face) {
  const int axis = face / 2;
  const float sign = face % 2 == 0 ? 1.0f : -1.0f;
  // Depth along the look direction: its largest and smallest over the box.
  const float lo = Axis(box.Min, axis) - Axis(light, axis);
  const float hi = Axis(box.Max, axis) - Axis(light, axis);
  const float farthest = sign > 0 ? hi : -lo;
  const float nearest = sign > 0 ? lo : -hi;
  if (farthest < kCubeNear * (1.0f - kSlack) || nearest > kCubeFar * (1.0f + kSlack)) return false;
  // The four sides |offset| <= depth across each of the two other axes: the
  // box lies beyond one when even its deepest point is outside it.
  const float reach = farthest * (1.0f + kSlack) + kSlack * kCubeNear;
  for (int other = 0; other < 3; ++other) {
    if (other == axis) continue;
    const float min = Axis(box.Min, other) - Axis(light, other);
    const float max = Axis(box.Max, other) - Axis(light, other);
    if (min > reach || -max > reach) return false;
  }
  return true;
}

bool CubeFaceLit(TVector lightNormal, int face) {
  const TVector look = kCubeFaceLook[face], up = kCubeFaceUp[face];
  const TVector right = VecCross(up, look);
  const float most = VecDot(look, lightNormal) + std::fabs(VecDot(up, lightNormal)) +
                     std::fabs(VecDot(right, lightNormal));
  // A hair of slack for rounding: a face on the edge of the light's
  // hemisphere is drawn.
  return most > -1e-6f;
}

void CubeFaceVisibility(const std::vector<std::vector<TBBox>>& bounds, TVector light, int face,
                        std::vector<std::vector<uint8_t>>& visible) {
  visible.resize(bounds.size());
  for (size_t m = 0; m < bounds.size(); ++m) {
    visible[m].resize(bounds[m].size());
    for (size_t b = 0; b < bounds[m].size(); ++b)
      visible[m][b] = CubeFaceSeesBox(bounds[m][b], light, face) ? 1 : 0;
  }
}
