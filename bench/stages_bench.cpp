// The CPU stages of Run, each on its own (wall time), with 1 and 2 threads,
// on the Cornell example, on the terrain of 100,000 triangles and on the
// Cornell example with a sphere of 200,000 triangles in it: sizing the photon
// maps, photon emission, the radiance precalculation, the vertex radiance of
// the radiance mesh and the first ray casting at 512 x 512, with the default
// settings. Targets: 2 threads at least 1.8 times as fast as 1; the stages of
// the sphere room under 3 s on 2 threads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_scenes.h"
#include "photon/grid_photon_map.h"
#include "photon/photon_map.h"
#include "render/photon_emission.h"
#include "render/radiance_vertices.h"
#include "session/commands.h"
#include "session/pixel_cast.h"
#include "session/program_state.h"

namespace {

const std::string kCornell = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";

std::string ScenePath(int which) {
  if (which == 0) return kCornell;
  if (which == 1) return WriteTerrainScene(100000);
  return WriteCornellSphereScene(kCornell);
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RunCpuStages(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(1));
  TProgram program;
  InitProgram(program, 512, 512);
  if (!LoadSceneCommand(program, {ScenePath(static_cast<int>(state.range(0)))})) {
    state.SkipWithError("the scene does not load");
    return;
  }
  TScene& scene = program.Scene;
  double maps = 0, emit = 0, precalc = 0, mesh = 0, cast = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    InitGridPhotonMap(program.GEmit, program.GGather, scene.Mesh, scene.GridPhotonMap, threads);
    scene.CausticPhotonMap = InitPhotonMap(program.CEmit, program.CGather);
    maps += Since(t0);
    t0 = std::chrono::steady_clock::now();
    std::string report;
    EmitPhotons(scene, threads, report);
    emit += Since(t0);
    t0 = std::chrono::steady_clock::now();
    PrecalculateRadiance(scene, threads);
    precalc += Since(t0);
    t0 = std::chrono::steady_clock::now();
    TRadianceVertices vertices;
    BuildRadianceVertices(scene, threads, vertices, report);
    mesh += Since(t0);
    t0 = std::chrono::steady_clock::now();
    CastPixels(program, threads);
    cast += Since(t0);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["triangles"] = scene.Mesh.PolygonCount;
  state.counters["maps_s"] = maps / n;
  state.counters["emission_s"] = emit / n;
  state.counters["precalc_s"] = precalc / n;
  state.counters["radiance_mesh_s"] = mesh / n;
  state.counters["ray_casting_s"] = cast / n;
  state.counters["cpu_stages_s"] = (maps + emit + precalc + mesh + cast) / n;
}

// Scenes: 0 Cornell example, 1 terrain, 2 Cornell room with the fine sphere.
BENCHMARK(BM_RunCpuStages)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"scene", "threads"})
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
