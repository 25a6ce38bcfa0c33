// The GPU passes of a rendering tick on the Cornell example at 512 x 512
// with the default settings: one direct-light sample; the passes of one
// gathering layer one by one (a tick has three directions of about four
// layers each) and one whole direction; an accumulation (four a tick); the
// display; and a whole tick without pixel refinement. Target: at least 2
// ticks per second. Wall-clock time, waiting for the device after each pass,
// and process_cpu_ms, the CPU time of all threads.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "trace/camera.h"
#include "gpu/egl_context.h"
#include "gpu/final_gathering.h"
#include "gpu/pass_common.h"
#include "gpu/radiance_mesh.h"
#include "gpu/renderer.h"
#include "gpu/shadow_map_passes.h"
#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "scene/mesh.h"
#include "render/scene.h"
#include "scene/thread_pool.h"
#include "trace/embree_scene.h"
#include "trace/intersection.h"
#include "render/raytrace.h"

namespace {

constexpr int32_t kSize = 512;
constexpr float kSMBias = 0.003f, kFGBias = 0.0001f;

struct TBench {
  TEglContext Context;
  TRenderer Renderer;
  TScene Scene;
  int64_t RadianceTriangles = 0;
  int64_t RadianceVertices = 0;  // distinct, as the indexed draws run them
  std::string Error;
};

// What the first ray cast uploads, for pixels that see a surface of any kind.
void UploadPixels(TBench& b) {
  TCamera camera = SetupCamera({0, 0, -13}, {0, 0, 0}, kSize, kSize, 40.0f);
  TResources& res = b.Renderer.Resources;
  TLockedRect rects[4] = {LockRect(res.PositionTex, true), LockRect(res.AxisTex, true),
                          LockRect(res.ColorTex, true), LockRect(res.EmissionTex, true)};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      TIntersection hit;
      TraceEyeRay(GetEyeRay(camera, float(x), float(y)), b.Scene, 0, 1.0f, hit);
      TVector axis = hit.Hit ? VecNormalize(hit.Normal) : TVector{0, 0, 0};
      TRGB c = hit.Hit ? hit.Material.Diffuse : TRGB{0, 0, 0};
      TRGB e = RGBClamp(hit.Material.Emission);
      const float texels[4][4] = {{hit.Point.X, hit.Point.Y, hit.Point.Z, 1},
                                  {axis.X, axis.Y, axis.Z, 0},
                                  {c.R, c.G, c.B, 1},
                                  {e.R, e.G, e.B, 1}};
      for (int k = 0; k < 4; ++k)
        std::memcpy(static_cast<uint8_t*>(rects[k].Bits) + y * rects[k].Pitch + x * 16, texels[k],
                    16);
    }
  for (TTexture* t : {&res.PositionTex, &res.AxisTex, &res.ColorTex, &res.EmissionTex})
    UnlockRect(*t);
  ColorFill(*b.Renderer.Device, res.AccumSurface[0], 0);
  ColorFill(*b.Renderer.Device, res.AccumSurface[1], 0);
}

// The scene loaded, its photons emitted and its radiance mesh built, as Run
// leaves them.
TBench& Cornell() {
  static std::unique_ptr<TBench> bench;
  if (bench) return *bench;
  bench = std::make_unique<TBench>();
  TBench& b = *bench;
  // LUMIVANE_PASSES_SCENE names another scene, e.g. one the benches generate.
  const char* chosen = std::getenv("LUMIVANE_PASSES_SCENE");
  const std::string path =
      chosen ? chosen : LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";
  if (!std::filesystem::exists(path)) {
    b.Error = path + " is absent; skipped";
    return b;
  }
  b.Context = CreateEglContext();
  if (!CreateRenderer(kSize, kSize, b.Renderer, b.Error)) return b;
  InitScene({0, 0, 0}, 10, b.Scene);
  std::vector<std::string> warnings;
  if (!BuildMesh(path, 0.01f, b.Scene.Mesh, b.Error, warnings)) return b;
  TiltMesh(b.Scene.Mesh);
  BuildRayQueries(b.Scene.Mesh);
  TRenderer& r = b.Renderer;
  r.D3DMesh = CreateD3DMesh(b.Scene.Mesh, *r.Device);
  const TBBox& box = b.Scene.Mesh.Bounds;
  r.SceneSize = VecLength(VecSub(box.Max, box.Min));
  r.SceneCentre = VecScale(VecAdd(box.Min, box.Max), 0.5f);
  InitGridPhotonMap(200000, 200, b.Scene.Mesh, b.Scene.GridPhotonMap);
  std::string report;
  const int32_t threads = HardwareThreads();
  if (!EmitGlobalPhotons(b.Scene, threads, report)) {
    b.Error = report;
    return b;
  }
  PrecalculateRadiance(b.Scene, threads);
  if (!CreateRadianceMesh(b.Scene, threads, *r.Device, r.D3DMesh, b.Error)) return b;
  for (const std::vector<int32_t>& counts : r.D3DMesh.RadianceTriangleCounts)
    for (int32_t c : counts) b.RadianceTriangles += c;
  for (const TIndexedTriangles& t : r.D3DMesh.RadianceIndexed)
    b.RadianceVertices += static_cast<int64_t>(t.Vertices.Data.size() / sizeof(TD3DVertex));
  UploadPixels(b);
  return b;
}

// The CPU time of every thread of the process per iteration, the device's
// rasteriser threads included: on a machine that others keep busy it tells
// more than the wall-clock time does.
class TProcessCpu {
 public:
  explicit TProcessCpu(benchmark::State& state) : state_(state), start_(Now()) {}
  ~TProcessCpu() {
    state_.counters["process_cpu_ms"] =
        benchmark::Counter(1000.0 * (Now() - start_), benchmark::Counter::kAvgIterations);
  }

 private:
  static double Now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  }
  benchmark::State& state_;
  double start_;
};

bool Skip(benchmark::State& state, const TBench& b) {
  if (b.Error.empty()) return false;
  state.SkipWithError(b.Error.c_str());
  return true;
}

void BM_CornellDirectLight(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    RenderDirectLight(b.Renderer, b.Scene, kSMBias);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellDirectLight)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first gathering direction of a rendering, its view and the layer state
// that one whole direction leaves: the passes of one layer measured one by one.
struct TLayerView {
  TVector D;
  TMatrix M, T;
};

TLayerView LayerView(TBench& b) {
  TRenderer& r = b.Renderer;
  int32_t dirIndex = 1, upIndex = 1;
  TLayerView v;
  v.D = HaltonBallDirection(dirIndex);
  v.M = ParallelViewMatrix(v.D, HaltonUpVector(v.D, upIndex), -1.0f, r.SceneCentre, r.SceneSize);
  v.T = TextureSpaceMatrix(r.Resources.Size);
  GatherDirection(r, b.Scene, kFGBias, nullptr);
  Finish(*r.Device);
  return v;
}

void BM_CornellInitialFills(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    InitialFills(b.Renderer);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellInitialFills)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornellGatherPass(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TLayerView v = LayerView(b);
  TProcessCpu cpu(state);
  for (auto _ : state) {
    GatherPass(b.Renderer, v.D, v.M, v.T, kFGBias);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellGatherPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornellLayerRadiancePass(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TLayerView v = LayerView(b);
  const TPeelFacing facing = PeelFacing(b.Renderer.D3DMesh, v.M);
  TProcessCpu cpu(state);
  for (auto _ : state) {
    LayerRadiancePass(b.Renderer, b.Scene, v.M, v.T, kFGBias, facing);
    Finish(*b.Renderer.Device);
  }
  state.counters["radiance_triangles"] = double(b.RadianceTriangles);
  state.counters["radiance_vertices"] = double(b.RadianceVertices);
}
BENCHMARK(BM_CornellLayerRadiancePass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Up to the answer of its occlusion query.
void BM_CornellDepthPass(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TLayerView v = LayerView(b);
  const TPeelFacing facing = PeelFacing(b.Renderer.D3DMesh, v.M);
  uint32_t count = 0;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    DepthPass(b.Renderer, v.M, v.T, kFGBias, facing);
    while (GetData(b.Renderer.Resources.OcclusionQuery, count, true) == TQueryAnswer::NotReady) {
    }
  }
}
BENCHMARK(BM_CornellDepthPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornellLayerCopy(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TResources& res = b.Renderer.Resources;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    StretchRect(*b.Renderer.Device, res.PeelDepthSurface[0], res.PeelDepthSurface[1]);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellLayerCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole direction; the polls count what the pixel refinement would get.
void BM_CornellGatherDirection(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  int64_t layers = 0, polls = 0;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    layers += GatherDirection(b.Renderer, b.Scene, kFGBias, [&] { ++polls; });
    Finish(*b.Renderer.Device);
  }
  state.counters["layers"] = benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
  state.counters["polls"] = benchmark::Counter(double(polls), benchmark::Counter::kAvgIterations);
  state.counters["radiance_triangles"] = double(b.RadianceTriangles);
}
BENCHMARK(BM_CornellGatherDirection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornellAccumulate(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    AccumulateSample(b.Renderer, b.Renderer.Resources.WorkB);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellAccumulate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornellShow(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    ShowImage(b.Renderer, 1.0f);
    Finish(*b.Renderer.Device);
  }
}
BENCHMARK(BM_CornellShow)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tick without image-based lighting and without pixel refinement.
void BM_CornellTick(benchmark::State& state) {
  TBench& b = Cornell();
  if (Skip(state, b)) return;
  TRenderer& r = b.Renderer;
  TProcessCpu cpu(state);
  for (auto _ : state) {
    RenderDirectLight(r, b.Scene, kSMBias);
    AccumulateSample(r, r.Resources.WorkA);
    for (int g = 0; g < 3; ++g) {
      GatherDirection(r, b.Scene, kFGBias, nullptr);
      AccumulateSample(r, r.Resources.WorkB);
    }
    r.AccumCounter -= 2;
    ShowImage(r, 1.0f);
    Finish(*r.Device);
  }
  state.counters["ticks_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CornellTick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
