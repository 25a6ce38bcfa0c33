#pragma once
// Indirect light gathered along one sampled direction by peeling the scene's
// depth layers in a parallel view, the running sum of all samples, and the
// display of that sum.

#include <cstdint>
#include <functional>
#include <vector>

#include "gpu/matrix.h"
#include "gpu/renderer.h"
#include "math/vector.h"

struct TScene;

// Peeling stops once a new layer covers fewer than this many pixels less
// than the layer before it: 12600 for layer targets of 512 x 512 and more,
// the same share of the target below that, so that small images still peel
// past their first layer.
uint32_t LayerPixelStep(int32_t targetSize);

// One direction into WorkB; refinePixel runs once per poll while the GPU
// has not answered how many pixels a layer covers. Returns the number of
// layers peeled.
int32_t GatherDirection(TRenderer& renderer, const TScene& scene, float fgBias,
                        const std::function<void()>& refinePixel);

// The steps of GatherDirection, each on its own for measuring them. d is the
// direction, m its parallel view and t the texture-space matrix of the
// peeling targets.
// No radiance and no layer yet: WorkA black, both peeling depths "none",
// WorkB and the target depth cleared.
void InitialFills(TRenderer& renderer);
// Pixels in front of the current layer take its radiance into WorkB.
void GatherPass(TRenderer& renderer, TVector d, const TMatrix& m, const TMatrix& t, float fgBias);
// Per material, the 64-triangle buffers that the parallel view m draws: a
// buffer whose triangles all face away is left out. A direction's layers
// share them. The scene mesh's are left empty (nothing left out) when the
// layers are peeled in one pass, which does not draw it.
struct TPeelFacing {
  std::vector<std::vector<uint8_t>> Scene, Radiance;
};
TPeelFacing PeelFacing(const TD3DMesh& mesh, const TMatrix& m);
// The radiance mesh's next layer into WorkA.
void LayerRadiancePass(TRenderer& renderer, const TScene& scene, const TMatrix& m, const TMatrix& t,
                       float fgBias, const TPeelFacing& facing);
// The radiance mesh's next layer into WorkA and its depth into PeelDepth[0],
// in one pass counted by the occlusion query.
void LayerPass(TRenderer& renderer, const TScene& scene, const TMatrix& m, const TMatrix& t,
               float fgBias, const TPeelFacing& facing);
// The scene mesh's next layer depth into PeelDepth[0], counted by the
// occlusion query.
void DepthPass(TRenderer& renderer, const TMatrix& m, const TMatrix& t, float fgBias,
               const TPeelFacing& facing);

// Adds source (WorkA or WorkB) onto the running sum in the other
// accumulation buffer and counts the pass.
void AccumulateSample(TRenderer& renderer, const TTexture& source);

// What the display multiplies the running sum by: scale x 2 / AccumCounter,
// that is scale / ticks; 0 before any sample, black rather than 0 / 0.
float DisplayFactor(int32_t accumCounter, float scale);

// The sum times scale x 2 / AccumCounter, plus the caustic image, with
// gamma 0.5 into the back buffer.
void ShowImage(TRenderer& renderer, float scale);
