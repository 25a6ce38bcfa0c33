// The device layer's costs on the machine's OpenGL device (llvmpipe where
// there is no GPU): one full-screen pass over a 512 x 512 window, a mesh of
// 100k triangles drawn in buffers of 64, and the start-up work of assembling
// and linking the 25 shaders and uploading a 100k-triangle GPU mesh.

#include <benchmark/benchmark.h>

#include <memory>

#include "gpu/d3d_mesh.h"
#include "gpu/direct3d.h"
#include "gpu/egl_context.h"
#include "gpu/matrix.h"
#include "gpu/resources.h"
#include "gpu/shader_texts.h"

namespace {

// Times four device workloads by wall clock: a full-screen pass, a mesh draw, loading the shaders
// and building a GPU mesh. Each benchmark opens its own context and device through a local object
// declared first, so that object is destroyed last, after the shaders, meshes and targets made on
// it have been released. The drawing and mesh benchmarks wait for the device inside the timed
// loop, so queued work is counted and not just the calls that submit it.
struct TGpu {
  TEglContext Context;
  std::unique_ptr<TDevice> Device;
  // Members initialise in declaration order, so the context exists before the device is created;
  // the destructor goes the other way.
  TGpu() : Context(CreateEglContext()), Device(CreateD3DDevice(512, 512)) {}
  ~TGpu() {
    ReleaseDevice(*Device);
    DestroyEglContext(Context);
  }
};

// 100k small triangles in a grid over clip space, one material.
TMesh GridMesh() {
  TMesh mesh;
  mesh.Materials.resize(1);
  mesh.MaterialCount = 1;
  const int n = 224;  // 2 n^2 ~ 100k triangles
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float x0 = -1 + 2.0f * x / n, x1 = -1 + 2.0f * (x + 1) / n;
      float y0 = -1 + 2.0f * y / n, y1 = -1 + 2.0f * (y + 1) / n;
      // The two halves of a cell share the diagonal from (x0, y1) to (x1, y0) and wind the same
      // way, clockwise with y up.
      const TVector corners[2][3] = {{{x0, y0, 0.5f}, {x0, y1, 0.5f}, {x1, y0, 0.5f}},
                                     {{x1, y0, 0.5f}, {x0, y1, 0.5f}, {x1, y1, 0.5f}}};
      for (const auto& c : corners) {
        TPolygon p;
        for (int k = 0; k < 3; ++k) p.Vertices[k].Position = c[k];
        mesh.Polygons.push_back(p);
      }
    }
  mesh.PolygonCount = static_cast<int32_t>(mesh.Polygons.size());
  return mesh;
}

void BM_FullScreenPass(benchmark::State& state) {
  TGpu gpu;
  TDevice& d = *gpu.Device;
  TResources r;
  CreateRenderTargets(d, 512, 512, r);
  CreateScreenResources(d, r);
  TPixelShader accumulate = LoadPixelShader("Accumulate.psh", d);
  SetRenderTarget(d, r.AccumSurface[0]);
  SetDepthStencilSurface(d, &r.DefaultDepth);
  SetRenderState(d, TRenderState::ZEnable, 0);
  SetPixelShader(d, &accumulate);
  SetTexture(d, 0, &r.WorkA);
  // Index 1 is read while index 0 is the target, so the pass does not sample the surface it
  // writes.
  SetTexture(d, 1, &r.AccumTex[1]);
  SetVertexShader(d, nullptr);
  SetStreamSource(d, &r.QuadWindow, 0, sizeof(TQuadVertex));
  for (auto _ : state) {
    // Two strip triangles take four vertices, one quad over the window.
    DrawPrimitive(d, TPrimitive::TriangleStrip, 0, 2);
    Finish(d);
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
  ReleaseShader(accumulate);
  ReleaseResources(r);
}
BENCHMARK(BM_FullScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawMesh100k(benchmark::State& state) {
  TGpu gpu;
  TDevice& d = *gpu.Device;
  TD3DMesh mesh = CreateD3DMesh(GridMesh(), d);
  TVertexShader vs = LoadVertexShader("Simple.vsh", d);
  TPixelShader ps = LoadPixelShader("Simple.psh", d);
  std::array<TVertexElement, 5> elements = MeshVertexElements();
  TVertexDeclaration declaration = CreateVertexDeclaration(elements.data());
  // GridMesh's positions are already in clip space, so the transform must leave them alone.
  TMatrix identity = MatrixIdentity();
  SetVertexShaderConstantF(d, 0, &identity.m[0][0], 4);
  SetVertexDeclaration(d, declaration);
  SetVertexShader(d, &vs);
  SetPixelShader(d, &ps);
  SetRenderState(d, TRenderState::CullMode, cullNone);
  for (auto _ : state) {
    Clear(d, clearTarget | clearZBuffer, 0, 1.0f);
    // The first index is the material, and GridMesh has only material 0.
    for (int32_t b = 0; b < mesh.BufferCounts[0]; ++b) {
      SetStreamSource(d, &mesh.VertexBuffers[0][b], 0, mesh.Stride);
      DrawPrimitive(d, TPrimitive::TriangleList, 0, mesh.TriangleCounts[0][b]);
    }
    Finish(d);
  }
  // Repeats GridMesh's n: 2 * 224 * 224 = 100,352 triangles an iteration. Change both together.
  state.SetItemsProcessed(state.iterations() * 2 * 224 * 224);
  ReleaseShader(vs);
  ReleaseShader(ps);
  ReleaseD3DMesh(mesh);
}
BENCHMARK(BM_DrawMesh100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAllShaders(benchmark::State& state) {
  TGpu gpu;
  for (auto _ : state)
    for (const char* name : kShaderNames) {
      std::string n = name;
      // The suffix picks the loader; a name without .vsh is loaded as a pixel shader. Releasing is
      // part of the measured time.
      if (n.ends_with(".vsh")) {
        TVertexShader s = LoadVertexShader(n, *gpu.Device);
        ReleaseShader(s);
      } else {
        TPixelShader s = LoadPixelShader(n, *gpu.Device);
        ReleaseShader(s);
      }
    }
}
BENCHMARK(BM_LoadAllShaders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateD3DMesh100k(benchmark::State& state) {
  TGpu gpu;
  // Built before the loop, so the grid's CPU generation is not timed.
  TMesh mesh = GridMesh();
  for (auto _ : state) {
    TD3DMesh d3d = CreateD3DMesh(mesh, *gpu.Device);
    Finish(*gpu.Device);
    ReleaseD3DMesh(d3d);
  }
  state.SetItemsProcessed(state.iterations() * mesh.PolygonCount);
}
BENCHMARK(BM_CreateD3DMesh100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
