#pragma once
// One sample of direct light for every pixel, into WorkA: from a point on the
// area lights through a cube map of distances, or, with image-based
// lighting, from one environment direction through a parallel depth map.
// Both add the pixel's own emission.

#include <cstdint>

#include "gpu/renderer.h"
#include "math/rgb.h"
#include "math/vector.h"

struct TScene;

// An environment direction chosen by brightness, with the radiance it
// carries divided by its relative probability.
struct TEnvSample {
  bool Found = false;
  TVector Direction{};
  TRGB Weight{};  // the shading pass's c1
};

// Draws directions and acceptance numbers from the renderer's Halton
// indices; Found false after kEnvAcceptLimit rejections (render/scene.h):
// no direction lights this tick.
TEnvSample SampleEnvLight(TRenderer& renderer, const TScene& scene);

// The point-light branch without image-based lighting, the environment
// branch with it. An environment without an accepted direction leaves only
// the emission in WorkA.
void RenderDirectLight(TRenderer& renderer, const TScene& scene, float smBias);
