#pragma once
// The simple preview: the scene straight into the back buffer through a
// perspective camera, in flat material colours, or, once the photon stages
// have run, the radiance mesh with its per-vertex light and gamma 0.5.

#include "gpu/renderer.h"
#include "math/vector.h"

// Near and far planes of the preview; the rendering's eye rays have none.
constexpr float kPreviewNear = 1.0f;
constexpr float kPreviewFar = 100.0f;

// The camera's view x projection for a client area of width x height.
TMatrix PreviewMatrix(TVector cameraPos, TVector cameraLookAt, float cameraFov, int32_t width,
                      int32_t height);

void DrawPreview(TRenderer& renderer, TVector cameraPos, TVector cameraLookAt, float cameraFov,
                 bool photonsReady);
