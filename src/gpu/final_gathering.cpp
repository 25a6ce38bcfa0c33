#include "gpu/final_gathering.h"

#include "gpu/pass_common.h"
#include "render/scene.h"

namespace {

// Depth of "no layer yet", beyond every real depth (0..1).
constexpr float kNoLayer = 1000000.0f;
// The count before the first layer: the first layer always continues.
constexpr uint32_t kFirstPreviousCount = 4000000000u;

// The peeling passes draw the mesh into an S x S target with the farthest
// fragment nearer than the previous layer winning.
void BeginPeelPass(TRenderer& r, const TSurface& target, const TMatrix& m, const TMatrix& t,
                   float fgBias) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  SetRenderTarget(device, target);
  SetDepthStencilSurface(device, &res.TargetDepth);
  SetViewport(device, res.ViewportTarget);
  Clear(device, clearZBuffer, 0, 0.0f);
  SetVertexDeclaration(device, r.MeshDecl);
  SetRenderState(device, TRenderState::ZFunc, cmpGreater);
  SetVertexMatrix(device, 4, m);
  SetVertexMatrix(device, 8, t);
  SetPixelVector(device, 1, fgBias, fgBias, fgBias, 0.0f);
}

// Polls of a pending layer count that refine pixels; after them the count is
// waited for. On a software device the refinement and the rasteriser share
// the cores: refining all the while took a core from every layer, and this
// many polls (some 4,000 re-cast pixels a layer) gave the diffuse Cornell
// example a third more samples a second at the same error against time;
// eight polls gave more samples but a larger error, the refinement falling
// behind.
constexpr int32_t kRefinePolls = 64;

// The pixel count of the depth pass, refining pixels while it is pending. A
// query that fails gives previous, which ends the peeling.
uint32_t AwaitLayerCount(TRenderer& r, uint32_t previous,
                         const std::function<void()>& refinePixel) {
  uint32_t count = 0;
  for (int32_t polls = 0;; ++polls) {
    TQueryAnswer answer = refinePixel && polls < kRefinePolls
                              ? GetData(r.Resources.OcclusionQuery, count, true)
                              : WaitForData(r.Resources.OcclusionQuery, count);
    if (answer == TQueryAnswer::Ready) return count;
    if (answer == TQueryAnswer::Failed) return previous;
    if (refinePixel) refinePixel();
  }
}

}  // namespace

void InitialFills(TRenderer& r) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  // Clears rather than full-screen quads of one colour: the same texels
  // (1e6 is infinity in half floats either way) without shading a fragment.
  FillSurface(device, res.WorkASurface, 0.0f, 0.0f, 0.0f, 1.0f);
  FillSurface(device, res.PeelDepthSurface[0], kNoLayer, kNoLayer, kNoLayer, kNoLayer);
  FillSurface(device, res.PeelDepthSurface[1], kNoLayer, kNoLayer, kNoLayer, kNoLayer);
  SetRenderState(device, TRenderState::ZEnable, 1);
  SetRenderTarget(device, res.WorkBSurface);
  SetDepthStencilSurface(device, &res.TargetDepth);
  SetViewport(device, res.ViewportTarget);
  Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
}

// Every pixel in front of the current layer takes the layer's radiance at
// its own projected point, weighted by its lobe.
void GatherPass(TRenderer& r, TVector d, const TMatrix& m, const TMatrix& t, float fgBias) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  SetRenderState(device, TRenderState::ZEnable, 0);
  SetRenderTarget(device, res.WorkBSurface);
  SetDepthStencilSurface(device, &res.DefaultDepth);
  SetViewport(device, res.ViewportWindow);
  SetPixelShader(device, &r.Shaders.IndirectSamplePS);
  SetTexture(device, 1, &res.WorkA);
  SetTexture(device, 2, &res.PeelDepth[1]);
  SetTexture(device, 3, &res.PositionTex);
  SetTexture(device, 4, &res.AxisTex);
  SetTexture(device, 5, &res.ColorTex);
  SetPixelMatrix(device, 5, m);
  SetPixelMatrix(device, 9, t);
  SetPixelVector(device, 1, d, 0.0f);
  SetPixelVector(device, 4, fgBias, fgBias, fgBias, 0.0f);
  DrawScreenQuad(device, res.QuadWindow);
  SetRenderState(device, TRenderState::ZEnable, 1);
}

namespace {

// The radiance mesh's layer, peeled against PeelDepth[1]: its radiance into
// the target; emitters are invisible here and mirror and glass surfaces
// occlude without shining. With depth, also the layer's depth into the
// second target.
void DrawLayerRadiance(TRenderer& r, const TScene& scene, const TPeelFacing& facing, bool depth) {
  TDevice& device = *r.Device;
  const TD3DMesh& mesh = r.D3DMesh;
  const TShaders& shaders = r.Shaders;
  SetTexture(device, 0, &r.Resources.PeelDepth[1]);
  // Three directions share a tick without image-based lighting.
  const float share = scene.UseIBL ? 1.0f : 1.0f / 3.0f;
  for (int32_t i = 0; i < MaterialCount(mesh); ++i) {
    const TMaterial& material = mesh.Materials[i];
    if (material.Kind == mkEmitter) continue;
    if (material.TexIndex != -1) {
      SetVertexShader(device, &shaders.IrradianceMapTexVS);
      SetPixelShader(device,
                     depth ? &shaders.IrradianceMapTexDepthPS : &shaders.IrradianceMapTexPS);
      SetTexture(device, 1, MaterialTexture(mesh, i));
    } else {
      SetVertexShader(device, &shaders.IrradianceMapVS);
      SetPixelShader(device, depth ? &shaders.IrradianceMapDepthPS : &shaders.IrradianceMapPS);
    }
    TRGB c = IsDiffuseLike(material.Kind) ? RGBScale(material.Diffuse, share) : TRGB{0, 0, 0};
    SetPixelColor(device, 2, c, 0.0f);
    DrawMaterial(device, mesh.RadianceIndexed, mesh.RadianceTriangleCounts, i, mesh.Stride,
                 &facing.Radiance);
  }
}

}  // namespace

void LayerRadiancePass(TRenderer& r, const TScene& scene, const TMatrix& m, const TMatrix& t,
                       float fgBias, const TPeelFacing& facing) {
  BeginPeelPass(r, r.Resources.WorkASurface, m, t, fgBias);
  DrawLayerRadiance(r, scene, facing, false);
}

void LayerPass(TRenderer& r, const TScene& scene, const TMatrix& m, const TMatrix& t, float fgBias,
               const TPeelFacing& facing) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  BeginPeelPass(r, res.WorkASurface, m, t, fgBias);
  SetRenderTarget(device, 1, res.PeelDepthSurface[0]);
  Issue(res.OcclusionQuery, TIssue::Begin);
  DrawLayerRadiance(r, scene, facing, true);
  Issue(res.OcclusionQuery, TIssue::End);
  SetRenderTarget(device, 1, TSurface{});
}

// The depth of the next layer into PeelDepth[0], counting its pixels.
void DepthPass(TRenderer& r, const TMatrix& m, const TMatrix& t, float fgBias,
               const TPeelFacing& facing) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  const TD3DMesh& mesh = r.D3DMesh;
  BeginPeelPass(r, res.PeelDepthSurface[0], m, t, fgBias);
  SetVertexShader(device, &r.Shaders.ParallelDepthVS);
  SetPixelShader(device, &r.Shaders.ParallelDepthPS);
  SetTexture(device, 1, &res.PeelDepth[1]);
  Issue(res.OcclusionQuery, TIssue::Begin);
  for (int32_t i = 0; i < MaterialCount(mesh); ++i)
    if (mesh.Materials[i].Kind != mkEmitter)
      DrawMaterial(device, mesh.Indexed, mesh.TriangleCounts, i, mesh.Stride, &facing.Scene);
  Issue(res.OcclusionQuery, TIssue::End);
}

TPeelFacing PeelFacing(const TD3DMesh& mesh, const TMatrix& m) {
  TPeelFacing facing;
  // Peeled in one pass, the layers never draw the scene mesh.
  if (!mesh.OnePassLayers) FacingBuffers(mesh.BufferCones, m, facing.Scene);
  FacingBuffers(mesh.RadianceBufferCones, m, facing.Radiance);
  return facing;
}

uint32_t LayerPixelStep(int32_t targetSize) {
  const uint32_t full = 12600;
  if (targetSize >= 512) return full;
  return static_cast<uint32_t>(uint64_t{full} * targetSize * targetSize / (512 * 512));
}

int32_t GatherDirection(TRenderer& r, const TScene& scene, float fgBias,
                        const std::function<void()>& refinePixel) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  TVector d = HaltonBallDirection(r.GatherDirIndex);
  TVector u = HaltonUpVector(d, r.GatherUpIndex);
  const TMatrix m = ParallelViewMatrix(d, u, -1.0f, r.SceneCentre, r.SceneSize);
  const TMatrix t = TextureSpaceMatrix(res.Size);
  const TPeelFacing facing = PeelFacing(r.D3DMesh, m);

  InitialFills(r);

  const uint32_t step = LayerPixelStep(res.Size);
  uint32_t count = kFirstPreviousCount;
  int32_t layers = 0;
  // Each layer's depth comes first and, once its count says the peeling goes
  // on, its radiance and the gathering of it. The result is the same as
  // radiance, depth and then the gathering at the start of the next round,
  // without the radiance of the last layer, which is never gathered, and
  // without gathering the initial fill's black before the first layer, which
  // would write zero over WorkB's cleared zero (only alpha, which no image
  // uses, would differ). In one pass a layer's radiance comes with its
  // depth, the last layer's too.
  const bool onePass = r.D3DMesh.OnePassLayers;
  for (;;) {
    if (onePass)
      LayerPass(r, scene, m, t, fgBias, facing);
    else
      DepthPass(r, m, t, fgBias, facing);
    ++layers;
    uint32_t previous = count;
    count = AwaitLayerCount(r, previous, refinePixel);
    // Unsigned, as the counts are; the first layer always continues.
    if (!(count + step <= previous)) break;
    if (!onePass) LayerRadiancePass(r, scene, m, t, fgBias, facing);  // against the layer before
    StretchRect(device, res.PeelDepthSurface[0], res.PeelDepthSurface[1]);
    GatherPass(r, d, m, t, fgBias);
  }
  return layers;
}

void AccumulateSample(TRenderer& r, const TTexture& source) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  SetRenderState(device, TRenderState::ZEnable, 0);
  SetRenderTarget(device, res.AccumSurface[r.AccumCounter % 2]);
  SetDepthStencilSurface(device, &res.DefaultDepth);
  SetViewport(device, res.ViewportWindow);
  SetPixelShader(device, &r.Shaders.AccumulatePS);
  SetTexture(device, 0, &source);
  SetTexture(device, 1, &res.AccumTex[(r.AccumCounter + 1) % 2]);
  DrawScreenQuad(device, res.QuadWindow);
  // After the direct light the shadow passes' depth testing comes back on.
  if (&source == &res.WorkA) SetRenderState(device, TRenderState::ZEnable, 1);
  ++r.AccumCounter;
}

float DisplayFactor(int32_t accumCounter, float scale) {
  return accumCounter > 0 ? scale * 2.0f / static_cast<float>(accumCounter) : 0.0f;
}

void ShowImage(TRenderer& r, float scale) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  // The peeling may have left the depth test on "greater": no quad here is
  // depth tested.
  SetRenderState(device, TRenderState::ZEnable, 0);
  auto beginPass = [&](const TSurface& target) {
    SetRenderTarget(device, target);
    SetDepthStencilSurface(device, &res.DefaultDepth);
    SetViewport(device, res.ViewportWindow);
    Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
  };

  beginPass(res.WorkASurface);
  SetPixelShader(device, &r.Shaders.ResultPS);
  SetTexture(device, 0, &res.AccumTex[r.AccumCounter % 2]);
  float k = DisplayFactor(r.AccumCounter, scale);
  SetPixelVector(device, 0, k, k, k, 1.0f);
  DrawScreenQuad(device, res.QuadWindow);

  beginPass(res.WorkBSurface);
  SetPixelShader(device, &r.Shaders.AccumulatePS);
  SetTexture(device, 0, &res.CausticTex);
  SetTexture(device, 1, &res.WorkA);
  DrawScreenQuad(device, res.QuadWindow);

  beginPass(res.BackBuffer);
  SetPixelShader(device, &r.Shaders.GammaPS);
  SetTexture(device, 0, &res.WorkB);
  DrawScreenQuad(device, res.QuadWindow);
  SetRenderState(device, TRenderState::ZEnable, 1);
}
