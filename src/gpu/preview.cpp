/*
 * Draws the scene mesh or the lit radiance mesh into the back buffer, one material at a time. The
 * camera matrix goes into vertex constants 0 to 3 once for the frame, while pixel constants 0 and
 * 1 carry each material's diffuse colour and emission. Whether the photon stages are done selects
 * the mesh, the shaders and the diffuse scale together.
 */
#include "gpu/preview.h"

#include <cmath>

#include "trace/camera.h"
#include "gpu/pass_common.h"
#include "math/constants.h"

namespace {

// Emitters are drawn with their emission times this, which makes them white.
constexpr float kEmissionShown = 256.0f;

}  // namespace

TMatrix PreviewMatrix(TVector cameraPos, TVector cameraLookAt, float cameraFov, int32_t width,
                      int32_t height) {
  // Degrees to radians: a field of view of 90 becomes pi / 2, for which the projection's y scale
  // is 1.
  float fov = static_cast<float>(kPi * cameraFov / 180.0);
  TMatrix projection = PerspectiveFovLH(fov, static_cast<float>(width) / static_cast<float>(height),
                                        kPreviewNear, kPreviewFar);
  // The ray camera's up-vector rule, so that a vertical view works here too.
  TVector up = CameraUpVector(VecNormalize(VecSub(cameraLookAt, cameraPos)));
  return Multiply(LookAtLH(cameraPos, cameraLookAt, up), projection);
}

void DrawPreview(TRenderer& r, TVector cameraPos, TVector cameraLookAt, float cameraFov,
                 bool photonsReady) {
  TDevice& device = *r.Device;
  TResources& res = r.Resources;
  const TD3DMesh& mesh = r.D3DMesh;
  SetRenderTarget(device, res.BackBuffer);
  SetDepthStencilSurface(device, &res.DefaultDepth);
  SetViewport(device, res.ViewportWindow);
  // Depth is cleared to 1, the far plane's value, so that the less-or-equal test below lets the
  // first surface at a pixel through.
  Clear(device, clearTarget | clearZBuffer, 0, 1.0f);
  // Screen quads set a vertex format of their own, so the mesh layout is set again before the mesh
  // is drawn.
  SetVertexDeclaration(device, r.MeshDecl);
  SetRenderState(device, TRenderState::ZEnable, 1);
  SetRenderState(device, TRenderState::ZFunc, cmpLessEqual);
  SetVertexMatrix(device, 0, PreviewMatrix(cameraPos, cameraLookAt, cameraFov, r.Width, r.Height));

  const TShaders& s = r.Shaders;
  for (int32_t i = 0; i < MaterialCount(mesh); ++i) {
    const TMaterial& material = mesh.Materials[i];
    bool textured = material.TexIndex != -1;
    SetPixelColor(device, 1, RGBScale(material.Emission, kEmissionShown), 1.0f);
    if (textured) SetTexture(device, 0, MaterialTexture(mesh, i));
    if (photonsReady) {
      // Diffuse reflectance over pi is the Lambertian factor that turns the irradiance arriving at
      // a surface into outgoing radiance.
      SetPixelColor(device, 0, RGBScale(material.Diffuse, static_cast<float>(1.0 / kPi)), 1.0f);
      SetVertexShader(device, textured ? &s.GISimpleTexVS : &s.GISimpleVS);
      SetPixelShader(device, textured ? &s.GISimpleTexPS : &s.GISimplePS);
      // The radiance arrays have to be filled before photonsReady is passed as true; a material
      // they do not hold draws nothing.
      DrawMaterial(device, mesh.RadianceIndexed, mesh.RadianceTriangleCounts, i, mesh.Stride);
    } else {
      SetPixelColor(device, 0, material.Diffuse, 1.0f);
      SetVertexShader(device, textured ? &s.SimpleTexVS : &s.SimpleVS);
      SetPixelShader(device, textured ? &s.SimpleTexPS : &s.SimplePS);
      DrawMaterial(device, mesh.Indexed, mesh.TriangleCounts, i, mesh.Stride);
    }
  }
}
