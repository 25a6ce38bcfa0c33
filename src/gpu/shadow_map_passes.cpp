#include "gpu/shadow_map_passes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/cube_face_culling.h"
#include "gpu/pass_common.h"
#include "math/constants.h"
#include "math/halton.h"
#include "render/photon_emission.h"
#include "render/scene.h"

namespace {

constexpr float kPiSquared = static_cast<float>(kPi * kPi);

// Emitters cast no shadow. With `visible`, only the buffers it marks.
void DrawShadowCasters(TRenderer& r, const std::vector<std::vector<uint8_t>>* visible = nullptr) {
  const TD3DMesh& mesh = r.D3DMesh;
  for (int32_t m = 0; m < MaterialCount(mesh); ++m)
    if (mesh.Materials[m].Kind != mkEmitter)
      DrawMaterial(*r.Device, mesh.Indexed, mesh.TriangleCounts, m, mesh.Stride, visible);
}

// The shadow-map render states of both branches, drawing from the mesh.
void BeginShadowMap(TRenderer& r) {
  TDevice& device = *r.Device;
  SetRenderState(device, TRenderState::CullMode, cullNone);
  SetRenderState(device, TRenderState::ZEnable, 1);
  SetRenderState(device, TRenderState::ZFunc, cmpLessEqual);
  SetDepthStencilSurface(device, &r.Resources.ShadowDepth);
  SetVertexDeclaration(device, r.MeshDecl);
}

// The full-screen shading pass into WorkA, reading the pixel's hit point,
// axis, colour and emission; the caller has set the shader and constants.
void ShadePixels(TRenderer& r, const TTexture& shadowMap) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  SetRenderTarget(device, res.WorkASurface);
  SetDepthStencilSurface(device, &res.DefaultDepth);
  SetViewport(device, res.ViewportWindow);
  Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
  SetRenderState(device, TRenderState::ZEnable, 0);
  SetTexture(device, 1, &shadowMap);
  SetTexture(device, 2, &res.PositionTex);
  SetTexture(device, 3, &res.AxisTex);
  SetTexture(device, 4, &res.ColorTex);
  SetTexture(device, 5, &res.EmissionTex);
  DrawScreenQuad(device, res.QuadWindow);
  SetRenderState(device, TRenderState::ZEnable, 1);
}

void RenderPointLight(TRenderer& r, const TScene& scene, float smBias) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  TLightSample light = SampleLightPoint(scene, r.AccumCounter / 2);

  BeginShadowMap(r);
  SetVertexShader(device, &r.Shaders.CubeDepthVS);
  SetPixelShader(device, &r.Shaders.CubeDepthPS);
  SetPixelVector(device, 1, light.Position, 0.0f);
  const TMatrix projection =
      PerspectiveFovLH(static_cast<float>(kPi / 2), 1.0f, kCubeNear, kCubeFar);
  std::vector<std::vector<uint8_t>> visible;
  for (int f = 0; f < 6; ++f) {
    if (!CubeFaceLit(light.Normal, f)) continue;
    SetRenderTarget(device, res.ShadowCubeFace[f]);
    SetViewport(device, res.ViewportShadow);
    Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
    TMatrix view =
        LookAtLH(light.Position, VecAdd(light.Position, kCubeFaceLook[f]), kCubeFaceUp[f]);
    SetVertexMatrix(device, 0, Multiply(view, projection));
    // A face draws only the buffers in its view: each buffer reaches one to
    // three faces, and the vertex work of a draw is done whether or not its
    // triangles land in the face.
    CubeFaceVisibility(r.D3DMesh.BufferBounds, light.Position, f, visible);
    DrawShadowCasters(r, &visible);
  }
  SetRenderState(device, TRenderState::CullMode, cullCCW);

  SetPixelShader(device, &r.Shaders.CubeShadowPS);
  SetPixelVector(device, 1, light.Position, 0.0f);
  SetPixelVector(device, 2, VecNegate(light.Normal), 0.0f);
  SetPixelColor(device, 5, RGBScale(light.Power, 1.0f / kPiSquared), 0.0f);
  SetPixelVector(device, 4, smBias, smBias, smBias, 0.0f);
  SetSamplerState(device, 1, TSamplerState::MinFilter, filterLinear);
  SetSamplerState(device, 1, TSamplerState::MagFilter, filterLinear);
  ShadePixels(r, res.ShadowCube);
  SetSamplerState(device, 1, TSamplerState::MinFilter, filterPoint);
  SetSamplerState(device, 1, TSamplerState::MagFilter, filterPoint);
}

void RenderEnvironmentLight(TRenderer& r, const TScene& scene, float smBias) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  TEnvSample sample = SampleEnvLight(r, scene);
  // Without a direction the pass still runs, with no light, for the emission.
  TVector d = sample.Found ? sample.Direction : TVector{0, 0, 1};
  TVector u = sample.Found ? HaltonUpVector(d, r.EnvUpIndex) : TVector{0, 1, 0};
  TMatrix m = ParallelViewMatrix(d, u, 1.0f, r.SceneCentre, r.SceneSize);
  TVector eye = VecAdd(r.SceneCentre, VecScale(d, 2.0f * r.SceneSize));

  if (sample.Found) {
    BeginShadowMap(r);
    SetRenderTarget(device, res.ShadowMapSurface);
    SetViewport(device, res.ViewportShadow);
    Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
    SetVertexShader(device, &r.Shaders.IBLDepthVS);
    SetPixelShader(device, &r.Shaders.IBLDepthPS);
    SetVertexMatrix(device, 0, m);
    SetPixelVector(device, 0, eye, 1.0f);
    SetPixelVector(device, 2, d, 0.0f);
    DrawShadowCasters(r);
    SetRenderState(device, TRenderState::CullMode, cullCCW);
  }

  SetPixelShader(device, &r.Shaders.IBLShadowPS);
  SetPixelVector(device, 0, eye, 1.0f);
  SetPixelColor(device, 1, sample.Weight, 1.0f);
  SetPixelVector(device, 2, d, 0.0f);
  float bias = 600.0f * smBias;
  SetPixelVector(device, 4, bias, bias, bias, 0.0f);
  SetPixelMatrix(device, 5, m);
  SetPixelMatrix(device, 9, TextureSpaceMatrix(ShadowMapSize));
  ShadePixels(r, res.ShadowMap);
}

}  // namespace

TEnvSample SampleEnvLight(TRenderer& r, const TScene& scene) {
  TEnvSample sample;
  const THDRImage& image = scene.EnvImage;
  // No brightness at all: every candidate would be rejected.
  if (image.Width <= 0 || image.Height <= 0 || !(scene.EnvMaxLum > 0.0f)) return sample;
  for (int32_t attempt = 0; attempt < kEnvAcceptLimit; ++attempt) {
    TVector d = HaltonBallDirection(r.EnvDirIndex);
    TRGB l = EnvPixel(image, d);
    ++r.EnvAcceptIndex;
    float xi = RadicalInverse(r.EnvAcceptIndex, 2);
    float mix = 0.75f * RGBAverage(l) + 0.25f * scene.EnvMeanLum;
    if (!(mix > 0.0f) || mix / scene.EnvMaxLum < xi) continue;
    sample.Found = true;
    sample.Direction = d;
    // Directions come from the whole sphere with density mix / (4 pi mean);
    // over the pi of a diffuse lobe that leaves 4 mean / mix (2 would be
    // right for the hemisphere only and gave half the light).
    float k = 4.0f / mix * scene.EnvMeanLum;
    sample.Weight = RGBScale(l, k);
    return sample;
  }
  return sample;
}

void RenderDirectLight(TRenderer& r, const TScene& scene, float smBias) {
  if (scene.UseIBL)
    RenderEnvironmentLight(r, scene, smBias);
  else
    RenderPointLight(r, scene, smBias);
}
