/*
 * Brings up the device with everything the passes need besides the mesh, and takes it all down
 * again. One table of shader names and member pointers drives both loading and release, so a
 * shader added to the table is covered by both. Start-up goes from the device to the vertex
 * layout, the shaders and then the render targets and screen resources, each step using the device
 * made first. CreateRenderer does not touch D3DMesh, but ReleaseRenderer releases it too.
 */
#include "gpu/renderer.h"

#include <stdexcept>

#include "gpu/direct3d.h"

namespace {

// One shader of the start-up list: a vertex or a pixel program.
struct TShaderSlot {
  const char* Name;
  // In each table entry one of the two member pointers is set and the other is null; the loops
  // test Vertex to tell which kind of shader it is.
  TVertexShader TShaders::*Vertex;
  TPixelShader TShaders::*Pixel;
};

// The order in which start-up loads them.
const TShaderSlot kShaderSlots[] = {
    {"CubeDepth.vsh", &TShaders::CubeDepthVS, nullptr},
    {"CubeDepth.psh", nullptr, &TShaders::CubeDepthPS},
    {"CubeShadow.psh", nullptr, &TShaders::CubeShadowPS},
    {"IBLDepth.vsh", &TShaders::IBLDepthVS, nullptr},
    {"IBLDepth.psh", nullptr, &TShaders::IBLDepthPS},
    {"IBLShadow.psh", nullptr, &TShaders::IBLShadowPS},
    {"ParallelDepth.vsh", &TShaders::ParallelDepthVS, nullptr},
    {"ParallelDepth.psh", nullptr, &TShaders::ParallelDepthPS},
    {"IndirectSample.psh", nullptr, &TShaders::IndirectSamplePS},
    {"IrradianceMap.vsh", &TShaders::IrradianceMapVS, nullptr},
    {"IrradianceMap.psh", nullptr, &TShaders::IrradianceMapPS},
    {"IrradianceMapTex.vsh", &TShaders::IrradianceMapTexVS, nullptr},
    {"IrradianceMapTex.psh", nullptr, &TShaders::IrradianceMapTexPS},
    {"IrradianceMapDepth.psh", nullptr, &TShaders::IrradianceMapDepthPS},
    {"IrradianceMapTexDepth.psh", nullptr, &TShaders::IrradianceMapTexDepthPS},
    {"Result.psh", nullptr, &TShaders::ResultPS},
    {"Accumulate.psh", nullptr, &TShaders::AccumulatePS},
    {"Fill.psh", nullptr, &TShaders::FillPS},
    {"Gamma.psh", nullptr, &TShaders::GammaPS},
    {"Simple.vsh", &TShaders::SimpleVS, nullptr},
    {"Simple.psh", nullptr, &TShaders::SimplePS},
    {"SimpleTex.vsh", &TShaders::SimpleTexVS, nullptr},
    {"SimpleTex.psh", nullptr, &TShaders::SimpleTexPS},
    {"GISimple.vsh", &TShaders::GISimpleVS, nullptr},
    {"GISimple.psh", nullptr, &TShaders::GISimplePS},
    {"GISimpleTex.vsh", &TShaders::GISimpleTexVS, nullptr},
    {"GISimpleTex.psh", nullptr, &TShaders::GISimpleTexPS},
};

}  // namespace

bool CreateRenderer(int32_t width, int32_t height, TRenderer& r, std::string& error) {
  // Checked before anything is stored, so a refused size leaves the renderer as it was.
  if (width <= 0 || height <= 0) {
    error = "The image size " + std::to_string(width) + " x " + std::to_string(height) +
            " has no pixels";
    return false;
  }
  try {
    r.Width = width;
    r.Height = height;
    r.Device = CreateD3DDevice(width, height);
    TDevice& device = *r.Device;
    r.MeshDecl = CreateVertexDeclaration(MeshVertexElements().data());
    SetVertexDeclaration(device, r.MeshDecl);
    for (const TShaderSlot& slot : kShaderSlots) {
      if (slot.Vertex)
        r.Shaders.*slot.Vertex = LoadVertexShader(slot.Name, device);
      else
        r.Shaders.*slot.Pixel = LoadPixelShader(slot.Name, device);
    }
    // The targets come before the screen resources, which are added to the same Resources.
    CreateRenderTargets(device, width, height, r.Resources);
    CreateScreenResources(device, r.Resources);
  } catch (const std::runtime_error& e) {
    error = e.what();
    // The failure can come at any step, so the release runs on a partly built renderer: the
    // message is copied first, and shader slots not yet loaded still hold their initial values.
    ReleaseRenderer(r);
    return false;
  }
  return true;
}

void ReleaseRenderer(TRenderer& r) {
  for (const TShaderSlot& slot : kShaderSlots) {
    if (slot.Vertex)
      ReleaseShader(r.Shaders.*slot.Vertex);
    else
      ReleaseShader(r.Shaders.*slot.Pixel);
  }
  // Shaders and resources are released while the device still exists; the device itself follows.
  ReleaseResources(r.Resources);
  r.MeshDecl = TVertexDeclaration{};
  // The pointer is null when creating the device was the step that failed, or after an earlier
  // release.
  if (r.Device) ReleaseDevice(*r.Device);
  r.Device.reset();
  ReleaseD3DMesh(r.D3DMesh);
}
