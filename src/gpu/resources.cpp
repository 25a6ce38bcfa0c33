/*
 * Allocates the GPU objects that the passes draw with, frees them again, and builds two matrices
 * for row vectors. CreateRenderTargets has to run first, because it stores Width, Height and Size
 * in the record and CreateScreenResources derives its viewports and quads from them.
 * ReleaseResources frees what these two created and leaves an empty record behind.
 */
#include "gpu/resources.h"

#include <algorithm>
#include <cstring>

namespace {

TTexture FloatTarget(TDevice& device, int32_t size, TFormat format) {
  return CreateTexture(device, size, size, 1, format);
}

// A pre-transformed quad of width x height pixels whose texture coordinates
// run to (u, v), filled in strip order.
TVertexBuffer CreateQuad(TDevice& device, float width, float height, float u, float v) {
  const TQuadVertex vertices[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0},
                                   {width, 0, 0, 1, 0xFFFFFFFF, u, 0, 0, 0},
                                   {0, height, 0, 1, 0xFFFFFFFF, 0, v, 0, 0},
                                   {width, height, 0, 1, 0xFFFFFFFF, u, v, 0, 0}};
  TVertexBuffer quad = CreateVertexBuffer(device, sizeof vertices);
  std::memcpy(Lock(quad, 0, sizeof vertices), vertices, sizeof vertices);
  Unlock(quad);
  return quad;
}

}  // namespace

// 800 x 600 gives 1024 and 1024, hence 1024; 1280 x 720 gives 2048 and 1024, hence 2048. A side of
// 0 or 1 leaves its power at 1.
int32_t TargetSize(int32_t width, int32_t height) {
  int32_t w = 1, h = 1;
  while (w < width) w *= 2;
  while (h < height) h *= 2;
  return std::max(w, h);
}

void CreateRenderTargets(TDevice& device, int32_t width, int32_t height, TResources& r) {
  r.Width = width;
  r.Height = height;
  r.Size = TargetSize(width, height);
  const int32_t s = r.Size;
  // The distance cube, the peeling depths and the environment's depth map
  // hold one value in all four channels: one half float a texel, looked up
  // in every channel.
  r.ShadowCube = CreateCubeTexture(device, ShadowMapSize, 1, fmtR16FReplicated);
  r.ShadowDepth = CreateDepthStencilSurface(device, ShadowMapSize, ShadowMapSize);
  r.TargetDepth = CreateDepthStencilSurface(device, s, s);

  r.PeelDepth[0] = FloatTarget(device, s, fmtR16FReplicated);
  r.PeelDepth[1] = FloatTarget(device, s, fmtR16FReplicated);
  r.WorkA = FloatTarget(device, s, fmtA16B16G16R16F);
  r.WorkB = FloatTarget(device, s, fmtA16B16G16R16F);
  // The sums use 32-bit floats where the work targets use half floats. There are two so that one
  // can be read while the other is drawn to.
  r.AccumTex[0] = FloatTarget(device, s, fmtA32B32G32R32F);
  r.AccumTex[1] = FloatTarget(device, s, fmtA32B32G32R32F);
  r.ShadowMap = FloatTarget(device, ShadowMapSize, fmtR16FReplicated);

  for (TTexture* t : {&r.PositionTex, &r.AxisTex, &r.ColorTex, &r.EmissionTex, &r.CausticTex})
    *t = FloatTarget(device, s, fmtA32B32G32R32F);

  // These surfaces are views of the textures above, so ReleaseResources frees the textures alone
  // and drops these handles when it resets the record.
  r.WorkASurface = GetSurfaceLevel(r.WorkA);
  r.WorkBSurface = GetSurfaceLevel(r.WorkB);
  r.PeelDepthSurface[0] = GetSurfaceLevel(r.PeelDepth[0]);
  r.PeelDepthSurface[1] = GetSurfaceLevel(r.PeelDepth[1]);
  r.AccumSurface[0] = GetSurfaceLevel(r.AccumTex[0]);
  r.AccumSurface[1] = GetSurfaceLevel(r.AccumTex[1]);
  r.ShadowMapSurface = GetSurfaceLevel(r.ShadowMap);
  for (int f = 0; f < 6; ++f) r.ShadowCubeFace[f] = GetCubeMapSurface(r.ShadowCube, f);
}

void CreateScreenResources(TDevice& device, TResources& r) {
  r.BackBuffer = GetRenderTarget(device);
  r.DefaultDepth = GetDepthStencilSurface(device);
  r.ViewportWindow = GetViewport(device);
  r.ViewportTarget = {0, 0, r.Size, r.Size, 0.0f, 1.0f};
  r.ViewportShadow = {0, 0, ShadowMapSize, ShadowMapSize, 0.0f, 1.0f};
  // The cast keeps the division from truncating to 0. An 800 x 600 area in a 1024 target gives u =
  // 0.78125 and v = 0.5859375, so the window quad shows just the used corner, one texel to a
  // pixel.
  float u = float(r.Width) / r.Size, v = float(r.Height) / r.Size;
  SetFVF(device, kQuadFVF);
  r.QuadWindow = CreateQuad(device, float(r.Width), float(r.Height), u, v);
  r.QuadTarget = CreateQuad(device, float(r.Size), float(r.Size), u, v);
  r.OcclusionQuery = CreateQuery(device);
}

void ReleaseResources(TResources& r) {
  ReleaseQuery(r.OcclusionQuery);
  for (TTexture* t : {&r.ShadowCube, &r.ShadowMap, &r.WorkA, &r.WorkB, &r.AccumTex[0],
                      &r.AccumTex[1], &r.PeelDepth[0], &r.PeelDepth[1], &r.PositionTex, &r.AxisTex,
                      &r.ColorTex, &r.EmissionTex, &r.CausticTex})
    ReleaseTexture(*t);
  // The device owns the back buffer and its depth buffer.
  for (TSurface* s : {&r.ShadowDepth, &r.TargetDepth}) ReleaseSurface(*s);
  ReleaseVertexBuffer(r.QuadWindow);
  ReleaseVertexBuffer(r.QuadTarget);
  // The reset clears the borrowed device buffers and the views of released textures too, so a
  // second call meets only default handles.
  r = TResources{};
}

TMatrix TextureSpaceMatrix(int32_t m) {
  TMatrix t = MatrixIdentity();
  t.m[0][0] = 0.5f;
  t.m[1][1] = -0.5f;
  // The offset sits in the row that w multiplies, so it survives the division by w. For m = 1024
  // it is 0.50048828125, and x = -1 lands on 0.00048828125, the centre of texel 0.
  t.m[3][0] = t.m[3][1] = 0.5f + 0.5f / m;
  return t;
}

// With |sigma| = 1 and sceneSize 3 the eye stands 6 from the centre, so a box of that diagonal
// spans depths 4.5 to 7.5, well inside the planes at 1 and 15. The sign of sigma picks the side.
// The vector up must not be parallel to d, or LookAtLH has no sideways axis.
TMatrix ParallelViewMatrix(TVector d, TVector up, float sigma, TVector sceneCentre,
                           float sceneSize) {
  TMatrix world = Translation(-sceneCentre.X, -sceneCentre.Y, -sceneCentre.Z);
  TMatrix view = LookAtLH(VecScale(d, sigma * 2.0f * sceneSize), {0, 0, 0}, up);
  TMatrix projection = OrthoLH(sceneSize, sceneSize, sceneSize / 3.0f, 5.0f * sceneSize);
  return Multiply(Multiply(world, view), projection);
}
