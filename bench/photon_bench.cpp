// The photon stages of a rendering of the Cornell example with the default
// settings, each on one core: global emission of 200,000 photons and the
// radiance precalculation with a gather of 200 (targets 0.5 s each), caustic
// emission of 300,000 photons with a gather of 300 including the balancing
// (target 1.0 s), and 10,000 caustic radiance estimates.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "math/constants.h"
#include "math/halton.h"
#include "render/photon_emission.h"
#include "scene/mesh.h"
#include "render/scene.h"
#include "trace/embree_scene.h"
#include "trace/intersection.h"

namespace {

constexpr int32_t kGEmit = 200000, kGGather = 200;
constexpr int32_t kCEmit = 300000, kCGather = 300;

struct TBenchScene {
  TScene Scene;
  std::string Error;
};

// Loaded as the program loads a scene.
TBenchScene& Cornell() {
  static TBenchScene bench;
  static bool ready = false;
  if (ready) return bench;
  ready = true;
  const std::string path = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";
  if (!std::filesystem::exists(path)) {
    bench.Error = path + " is absent; skipped";
    return bench;
  }
  InitScene({0, 0, 0}, 10, bench.Scene);
  std::vector<std::string> warnings;
  if (!BuildMesh(path, 0.01f, bench.Scene.Mesh, bench.Error, warnings)) return bench;
  TiltMesh(bench.Scene.Mesh);
  BuildRayQueries(bench.Scene.Mesh);
  return bench;
}

bool Skip(benchmark::State& state, const TBenchScene& bench) {
  if (bench.Error.empty()) return false;
  state.SkipWithError(bench.Error.c_str());
  return true;
}

void EmitGlobal(TScene& scene, benchmark::State& state) {
  std::string report;
  if (!EmitGlobalPhotons(scene, 1, report)) state.SkipWithError(report.c_str());
}

void EmitCaustics(TScene& scene, benchmark::State& state) {
  std::string report;
  if (!EmitCausticPhotons(scene, 1, report)) state.SkipWithError(report.c_str());
}

void BM_GlobalEmission(benchmark::State& state) {
  TBenchScene& bench = Cornell();
  if (Skip(state, bench)) return;
  TScene& scene = bench.Scene;
  for (auto _ : state) {
    state.PauseTiming();
    InitGridPhotonMap(kGEmit, kGGather, scene.Mesh, scene.GridPhotonMap);
    PhotonRayCount = 0;
    state.ResumeTiming();
    EmitGlobal(scene, state);
  }
  state.counters["ray_queries"] = PhotonRayCount;
  state.counters["grid_cells"] = static_cast<double>(scene.GridPhotonMap.Cells.size());
}
BENCHMARK(BM_GlobalEmission)->Unit(benchmark::kMillisecond);

void BM_Precalculation(benchmark::State& state) {
  TBenchScene& bench = Cornell();
  if (Skip(state, bench)) return;
  TScene& scene = bench.Scene;
  InitGridPhotonMap(kGEmit, kGGather, scene.Mesh, scene.GridPhotonMap);
  EmitGlobal(scene, state);
  // Every pass writes the same radiance over the same photons.
  for (auto _ : state) PrecalculateRadiance(scene, 1);
  int64_t surface = 0;
  for (const TGridCell& cell : scene.GridPhotonMap.Cells) surface += cell.HasSurface;
  state.counters["surface_cells"] = static_cast<double>(surface);
}
BENCHMARK(BM_Precalculation)->Unit(benchmark::kMillisecond);

void BM_CausticEmissionAndBalancing(benchmark::State& state) {
  TBenchScene& bench = Cornell();
  if (Skip(state, bench)) return;
  TScene& scene = bench.Scene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.CausticPhotonMap = InitPhotonMap(kCEmit, kCGather);
    state.ResumeTiming();
    EmitCaustics(scene, state);
  }
}
BENCHMARK(BM_CausticEmissionAndBalancing)->Unit(benchmark::kMillisecond);

void BM_CausticBalancing(benchmark::State& state) {
  TBenchScene& bench = Cornell();
  if (Skip(state, bench)) return;
  TScene& scene = bench.Scene;
  scene.CausticPhotonMap = InitPhotonMap(kCEmit, kCGather);
  EmitCaustics(scene, state);
  // Balancing starts from the slot order each time, so every pass is the same.
  for (auto _ : state) BalancePhotonMap(scene.CausticPhotonMap);
}
BENCHMARK(BM_CausticBalancing)->Unit(benchmark::kMillisecond);

// 10,000 estimates at surface points seen from the middle of the box in
// Halton directions.
void BM_CausticRadiance10k(benchmark::State& state) {
  TBenchScene& bench = Cornell();
  if (Skip(state, bench)) return;
  TScene& scene = bench.Scene;
  scene.CausticPhotonMap = InitPhotonMap(kCEmit, kCGather);
  EmitCaustics(scene, state);
  const TBBox& box = scene.Mesh.Bounds;
  TVector centre = VecScale(VecAdd(box.Min, box.Max), 0.5f);
  std::vector<TIntersection> hits;
  for (int32_t i = 1; hits.size() < 10000 && i < 100000; ++i) {
    float z = 2.0f * RadicalInverse(i, 2) - 1.0f, phi = 2.0f * kPiF * RadicalInverse(i, 3);
    float r = std::sqrt(1.0f - z * z);
    TRay ray{centre, {r * std::cos(phi), r * std::sin(phi), z}, -1, false, {0, 0, 0}};
    TIntersection hit;
    IntersectScene(ray, scene.Mesh, hit);
    if (hit.Hit) hits.push_back(hit);
  }
  double sum = 0.0;
  TNNPhoton nn = NearestSearch(scene.CausticPhotonMap);
  for (auto _ : state) {
    for (const TIntersection& hit : hits)
      sum += RGBAverage(
          CausticRadiance(scene.CausticPhotonMap, nn, hit.Point, hit.Normal, hit.Material.Diffuse));
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(hits.size()));
  state.counters["estimates"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_CausticRadiance10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
