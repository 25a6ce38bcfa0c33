// Loading a scene as the load command does: build the mesh, tilt it, grid it.
// Targets: 100,000 triangles in under 1 s on one core, grid under 64 MB.

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"

namespace {

// This thread's CPU time: the machine may be shared, the targets are per core.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void LoadScene(benchmark::State& state, const std::string& path) {
  double build_s = 0, grid_s = 0;
  TMesh mesh;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    std::string error;
    std::vector<std::string> warnings;
    if (!BuildMesh(path, 0.01f, mesh, error, warnings)) {
      state.SkipWithError(error.c_str());
      return;
    }
    TiltMesh(mesh);
    double t1 = CpuSeconds();
    BuildVoxelGrid(mesh);
    double t2 = CpuSeconds();
    build_s += t1 - t0;
    grid_s += t2 - t1;
  }
  const TVoxel& v = mesh.Voxel;
  double n = static_cast<double>(state.iterations());
  state.counters["triangles"] = mesh.PolygonCount;
  state.counters["cells"] = static_cast<double>(v.CellStart.size() - 1);
  state.counters["grid_MB"] = 4.0 * (v.CellStart.size() + v.CellItems.size()) / (1 << 20);
  state.counters["build_cpu_s"] = build_s / n;
  state.counters["grid_cpu_s"] = grid_s / n;
}

void BM_LoadTerrain100k(benchmark::State& state) {
  static const std::string path = WriteTerrainScene(100000);
  LoadScene(state, path);
}
BENCHMARK(BM_LoadTerrain100k)->Unit(benchmark::kMillisecond);

void BM_LoadCornellBox(benchmark::State& state) {
  const std::string path = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("examples/cornell-box/cornell-box.mqo is absent; skipped");
    return;
  }
  LoadScene(state, path);
}
BENCHMARK(BM_LoadCornellBox)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
