/*
 * Derives a camera basis once and then makes eye rays from it. SetupCamera does not test its
 * input, so points that may coincide or be non-finite have to go through CheckCamera first.
 * Offsets along Right, Up and Forward are all in pixels, so no aspect ratio is needed.
 */
#include "trace/camera.h"

#include <cmath>

#include "math/constants.h"

namespace {

bool Finite(TVector v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

}  // namespace

bool CheckCamera(TVector position, TVector lookAt, std::string& error) {
  if (!Finite(position) || !Finite(lookAt)) {
    error = "the camera position and the look-at point must be finite numbers";
    return false;
  }
  // A distance whose square underflows cannot be normalised to a direction.
  if (!(VecLengthSq(VecSub(lookAt, position)) > 0.0f)) {
    error = "the camera position and the look-at point are the same";
    return false;
  }
  return true;
}

TVector CameraUpVector(TVector forward) {
  // Within about 1e-6 rad of vertical the cross product with (0, 1, 0) is
  // too short to give a trustworthy right vector.
  if (forward.X * forward.X + forward.Z * forward.Z > 1e-12f) return {0.0f, 1.0f, 0.0f};
  return {0.0f, 0.0f, forward.Y > 0.0f ? -1.0f : 1.0f};
}

TCamera SetupCamera(TVector position, TVector lookAt, int32_t width, int32_t height, float fov) {
  TCamera c;
  c.Position = position;
  c.LookAt = lookAt;
  c.HalfWidth = width / 2;
  c.HalfHeight = height / 2;
  c.Fov = fov;
  double halfAngle = static_cast<double>(fov) / 2.0 * kPi / 180.0;
  // The distance at which height pixels fill the angle: 512 pixels at 90 degrees give 512 / (1 *
  // 2) = 256.
  c.ScreenDistance = static_cast<float>(height / (std::tan(halfAngle) * 2.0));
  c.Forward = VecNormalize(VecSub(lookAt, position));
  c.Right = VecNormalize(VecCross(CameraUpVector(c.Forward), c.Forward));
  // Forward and Right are perpendicular unit vectors, so this needs no normalising.
  c.Up = VecCross(c.Forward, c.Right);
  return c;
}

TRay GetEyeRay(const TCamera& camera, float x, float y) {
  TVector a = VecScale(camera.Right, x - static_cast<float>(camera.HalfWidth));
  // Image y grows downward, hence the reversed difference: with HalfHeight 256, y = 0 gives +256.
  TVector b = VecScale(camera.Up, static_cast<float>(camera.HalfHeight) - y);
  TVector c = VecScale(camera.Forward, camera.ScreenDistance);
  TRay ray{};
  ray.Origin = camera.Position;
  ray.Direction = VecNormalize(VecAdd(VecAdd(a, b), c));
  // Matches no polygon index, so an eye ray ignores none.
  ray.IgnorePolygon = -1;
  ray.Sigma = {0.0f, 0.0f, 0.0f};
  return ray;
}
