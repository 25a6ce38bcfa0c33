// Ray queries per second on one core: eye rays through every pixel of a
// 512 x 512 image from the default camera, and diffuse bounce rays from the
// surfaces those rays hit. Targets: 5 M eye rays/s on the Cornell example,
// 1 M rays/s on the 100k-triangle terrain.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "trace/camera.h"
#include "math/halton.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"
#include "trace/intersection.h"

namespace {

struct TBenchScene {
  TMesh Mesh;
  std::vector<TRay> EyeRays;
  std::vector<TRay> BounceRays;
  std::string Error;
};

// Loaded as the program loads a scene; the rays are made once, so that the
// figures count queries only.
void Prepare(TBenchScene& scene, const std::string& path) {
  std::vector<std::string> warnings;
  if (!std::filesystem::exists(path)) {
    scene.Error = path + " is absent; skipped";
    return;
  }
  if (!BuildMesh(path, 0.01f, scene.Mesh, scene.Error, warnings)) return;
  TiltMesh(scene.Mesh);
  BuildVoxelGrid(scene.Mesh);

  TCamera camera = SetupCamera({0, 0, -13}, {0, 0, 0}, 512, 512, 40.0f);
  RandomSeed = 1;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      TRay ray = GetEyeRay(camera, static_cast<float>(x), static_cast<float>(y));
      ray.PhotonRay = false;
      scene.EyeRays.push_back(ray);
      TIntersection hit;
      IntersectScene(ray, scene.Mesh, hit);
      if (!hit.Hit) continue;
      TRay bounce = ray;
      bounce.Origin = hit.Point;
      bounce.Direction = CosineDirection(hit.Normal);
      bounce.IgnorePolygon = hit.Polygon;
      scene.BounceRays.push_back(bounce);
    }
}

void Trace(benchmark::State& state, TBenchScene& scene, bool bounce) {
  if (!scene.Error.empty()) {
    state.SkipWithError(scene.Error.c_str());
    return;
  }
  const std::vector<TRay>& rays = bounce ? scene.BounceRays : scene.EyeRays;
  int64_t hits = 0;
  for (auto _ : state) {
    for (const TRay& ray : rays) {
      TIntersection hit;
      IntersectScene(ray, scene.Mesh, hit);
      hits += hit.Hit;
    }
  }
  int64_t queries = state.iterations() * static_cast<int64_t>(rays.size());
  state.SetItemsProcessed(queries);
  state.counters["triangles"] = scene.Mesh.PolygonCount;
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(queries);
}

TBenchScene& Cornell() {
  static TBenchScene scene;
  static bool ready = false;
  if (!ready) Prepare(scene, LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo");
  ready = true;
  return scene;
}

TBenchScene& Terrain() {
  static TBenchScene scene;
  static bool ready = false;
  if (!ready) Prepare(scene, WriteTerrainScene(100000));
  ready = true;
  return scene;
}

void BM_CornellEyeRays(benchmark::State& state) {
  Trace(state, Cornell(), false);
}
void BM_CornellBounceRays(benchmark::State& state) {
  Trace(state, Cornell(), true);
}
void BM_Terrain100kEyeRays(benchmark::State& state) {
  Trace(state, Terrain(), false);
}
void BM_Terrain100kBounceRays(benchmark::State& state) {
  Trace(state, Terrain(), true);
}

BENCHMARK(BM_CornellEyeRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornellBounceRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Terrain100kEyeRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Terrain100kBounceRays)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
