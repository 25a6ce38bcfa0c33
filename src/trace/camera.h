#pragma once
// The ray camera: a left-handed basis built from the eye position, the
// look-at point and the vertical field of view, and the eye ray through any
// point of the image plane. No OpenGL here; the preview builds its view
// matrix from the same settings and the same up-vector rule.

#include <cstdint>
#include <string>

#include "math/ray.h"
#include "math/vector.h"

struct TCamera {
  TVector Position;
  TVector LookAt;
  int32_t HalfWidth;
  int32_t HalfHeight;
  float Fov;             // vertical, degrees
  float ScreenDistance;  // image-plane distance in pixels
  TVector Right;
  TVector Up;
  TVector Forward;
};

// False with a message when the settings cannot give a camera: the look-at
// point equal to (or indistinguishable from) the position, or a coordinate
// that is not a finite number.
bool CheckCamera(TVector position, TVector lookAt, std::string& error);

// The world up vector for the unit viewing direction: (0, 1, 0), except for a
// vertical view, where that would leave no right vector. Looking down the top
// of the image points to +z, looking up to -z, as for a camera that faces +z
// and is tilted down or up.
TVector CameraUpVector(TVector forward);

TCamera SetupCamera(TVector position, TVector lookAt, int32_t width, int32_t height, float fov);

// The ray through the image point (x, y) in pixels from the top left corner;
// the point (HalfWidth, HalfHeight) lies straight ahead.
TRay GetEyeRay(const TCamera& camera, float x, float y);
