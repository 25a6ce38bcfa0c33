#pragma once
// Indirect light gathered along one sampled direction by peeling the scene's
// depth layers in a parallel view, the running sum of all samples, and the
// display of that sum.

#include <cstdint>
#include <functional>

#include "gpu/renderer.h"

struct TScene;

// Peeling stops once a new layer covers fewer than this many pixels less
// than the layer before it.
constexpr uint32_t kLayerPixelStep = 12600;

// One direction into WorkB; refinePixel runs once per poll while the GPU
// has not answered how many pixels a layer covers. Returns the number of
// layers peeled.
int32_t GatherDirection(TRenderer& renderer, const TScene& scene, float fgBias,
                        const std::function<void()>& refinePixel);

// Adds source (WorkA or WorkB) onto the running sum in the other
// accumulation buffer and counts the pass.
void AccumulateSample(TRenderer& renderer, const TTexture& source);

// The sum times scale x 2 / AccumCounter, plus the caustic image, with
// gamma 0.5 into the back buffer.
void ShowImage(TRenderer& renderer, float scale);
