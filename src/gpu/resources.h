#pragma once
// The long-lived GPU objects of a rendering: shadow maps and their depth
// buffer, the square targets of gathering and accumulation, the dynamic
// per-pixel textures, the two screen quads, the viewports and the occlusion
// query; and the matrices that several passes share.

#include <cstdint>

#include "gpu/device.h"
#include "gpu/matrix.h"
#include "math/vector.h"

constexpr int32_t ShadowMapSize = 1024;

// The larger of the smallest powers of two >= width and >= height.
int32_t TargetSize(int32_t width, int32_t height);

struct TResources {
  int32_t Width = 0, Height = 0;  // the client area
  int32_t Size = 0;               // TargetSize of it; targets use the top-left Width x Height

  TTexture ShadowCube;  // 1024, A16B16G16R16F; distances around a light point
  TSurface ShadowCubeFace[6];
  TSurface ShadowDepth;                 // D16, 1024 x 1024
  TSurface TargetDepth;                 // D16, Size x Size
  TTexture PeelDepth[2], WorkA, WorkB;  // Size x Size, A16B16G16R16F
  TTexture AccumTex[2];                 // Size x Size, A32B32G32R32F
  TTexture ShadowMap;                   // 1024 x 1024, A16B16G16R16F
  // Per-pixel results of the ray casting, Size x Size, A32B32G32R32F, locked and uploaded.
  TTexture PositionTex, AxisTex, ColorTex, EmissionTex, CausticTex;
  TSurface WorkASurface, WorkBSurface, PeelDepthSurface[2], AccumSurface[2], ShadowMapSurface;

  TSurface BackBuffer, DefaultDepth;  // the device's own
  TViewport ViewportWindow, ViewportTarget, ViewportShadow;
  TVertexBuffer QuadWindow, QuadTarget;  // four TQuadVertex in strip order
  TQuery OcclusionQuery;
};

// The textures, surfaces and depth buffers, in this order: the shadow cube
// and both depth buffers; the render targets; the dynamic textures; the
// level-0 surfaces and the six cube faces.
void CreateRenderTargets(TDevice& device, int32_t width, int32_t height, TResources& r);

// The device's back buffer, depth buffer and viewport, the target and shadow
// viewports, the two screen quads (leaving the quad vertex format current)
// and the occlusion query.
void CreateScreenResources(TDevice& device, TResources& r);

void ReleaseResources(TResources& r);

// Clip space to the texture of a map of edge m: x and y from -1..1 to 0..1
// with y downwards, plus half a texel so that a point looks up the texel it
// was rasterised into.
TMatrix TextureSpaceMatrix(int32_t m);

// World x view x projection of the parallel view along the unit direction d
// with the up vector up: the eye at sceneCentre + sigma 2 sceneSize d looks at
// the centre, and the whole scene lies between the near (sceneSize / 3) and
// far (5 sceneSize) planes of a sceneSize x sceneSize orthographic window.
TMatrix ParallelViewMatrix(TVector d, TVector up, float sigma, TVector sceneCentre,
                           float sceneSize);
