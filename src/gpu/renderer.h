#pragma once
// Everything the GPU passes draw with: the device, the mesh vertex
// declaration, the 27 shader programs, the render targets and quads, the GPU
// copy of the scene, the scene's extent and the counters of a rendering.
// One instance lives for the whole run.

#include <cstdint>
#include <memory>
#include <string>

#include "gpu/d3d_mesh.h"
#include "gpu/device.h"
#include "gpu/resources.h"
#include "math/vector.h"

struct TShaders {
  TVertexShader CubeDepthVS;
  TPixelShader CubeDepthPS, CubeShadowPS;
  TVertexShader IBLDepthVS;
  TPixelShader IBLDepthPS, IBLShadowPS;
  TVertexShader ParallelDepthVS;
  TPixelShader ParallelDepthPS, IndirectSamplePS;
  TVertexShader IrradianceMapVS;
  TPixelShader IrradianceMapPS;
  TVertexShader IrradianceMapTexVS;
  TPixelShader IrradianceMapTexPS, IrradianceMapDepthPS, IrradianceMapTexDepthPS;
  TPixelShader ResultPS, AccumulatePS, FillPS, GammaPS;
  TVertexShader SimpleVS;
  TPixelShader SimplePS;
  TVertexShader SimpleTexVS;
  TPixelShader SimpleTexPS;
  TVertexShader GISimpleVS;
  TPixelShader GISimplePS;
  TVertexShader GISimpleTexVS;
  TPixelShader GISimpleTexPS;
};

struct TRenderer {
  std::unique_ptr<TDevice> Device;
  TVertexDeclaration MeshDecl;
  TShaders Shaders;
  TResources Resources;
  TD3DMesh D3DMesh;
  int32_t Width = 0, Height = 0;  // the client area
  float SceneSize = 0.0f;         // diagonal of the scene's box
  TVector SceneCentre{};
  // Accumulation passes of the running rendering; it picks the ping-pong
  // buffer and, halved, the light-point sample of a tick.
  int32_t AccumCounter = 0;
  // Halton indices of the gathering and environment directions; 1 at Run.
  int32_t GatherDirIndex = 1, GatherUpIndex = 1;
  int32_t EnvDirIndex = 1, EnvAcceptIndex = 1, EnvUpIndex = 1;
};

// Creates, in the OpenGL context that is current, the device for a client
// area of width x height, the mesh declaration (left current), the shader
// programs, the render targets and the screen resources. False with a
// message, and nothing left held, when the device or a shader cannot be made.
bool CreateRenderer(int32_t width, int32_t height, TRenderer& renderer, std::string& error);

// Releases the shaders, the resources, the device and the GPU meshes; a
// released record can be released again.
void ReleaseRenderer(TRenderer& renderer);
