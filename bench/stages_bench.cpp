// The CPU stages of Run, each on its own (wall time), with 1 and 2 threads,
// on the Cornell example, on the terrain of 100,000 triangles and on the
// Cornell example with a sphere of 200,000 triangles in it: sizing the photon
// maps, photon emission, the radiance precalculation, the vertex radiance of
// the radiance mesh and the first ray casting at 512 x 512, with the default
// settings. Targets: 2 threads at least 1.8 times as fast as 1; the stages of
// the sphere room under 3 s on 2 threads. Printed per stage: the median
// seconds with 1 and 2 threads and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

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

// Seconds of each stage in one run of them all.
using TStageTimes = std::array<double, 5>;
const char* const kStageNames[5] = {"maps", "emission", "precalc", "radiance_mesh", "ray_casting"};

TStageTimes RunStages(TProgram& program, int32_t threads) {
  TScene& scene = program.Scene;
  TStageTimes s{};
  auto t0 = std::chrono::steady_clock::now();
  InitGridPhotonMap(program.GEmit, program.GGather, scene.Mesh, scene.GridPhotonMap, threads);
  scene.CausticPhotonMap = InitPhotonMap(program.CEmit, program.CGather);
  s[0] = Since(t0);
  t0 = std::chrono::steady_clock::now();
  std::string report;
  EmitPhotons(scene, threads, report);
  s[1] = Since(t0);
  t0 = std::chrono::steady_clock::now();
  PrecalculateRadiance(scene, threads);
  s[2] = Since(t0);
  t0 = std::chrono::steady_clock::now();
  TRadianceVertices vertices;
  BuildRadianceVertices(scene, threads, vertices, report);
  s[3] = Since(t0);
  t0 = std::chrono::steady_clock::now();
  CastPixels(program, threads);
  s[4] = Since(t0);
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One warm-up run (first touches of the maps' memory), then runs with 1 and
// 2 threads taking turns, so that both meet the same load on a shared
// machine; the medians of each stage and of the whole are printed.
constexpr int kRounds = 5;

void BM_RunCpuStages(benchmark::State& state) {
  TProgram program;
  InitProgram(program, 512, 512);
  if (!LoadSceneCommand(program, {ScenePath(static_cast<int>(state.range(0)))})) {
    state.SkipWithError("the scene does not load");
    return;
  }
  std::vector<double> stages[2][5], whole[2];
  for (auto _ : state) {
    RunStages(program, 2);
    for (int round = 0; round < kRounds; ++round)
      for (int t = 0; t < 2; ++t) {
        const TStageTimes s = RunStages(program, t + 1);
        double sum = 0;
        for (int k = 0; k < 5; ++k) {
          stages[t][k].push_back(s[k]);
          sum += s[k];
        }
        whole[t].push_back(sum);
      }
  }
  state.counters["triangles"] = program.Scene.Mesh.PolygonCount;
  for (int t = 0; t < 2; ++t) {
    const std::string suffix = t == 0 ? "_s_1t" : "_s_2t";
    for (int k = 0; k < 5; ++k) state.counters[kStageNames[k] + suffix] = Median(stages[t][k]);
    state.counters["cpu_stages" + suffix] = Median(whole[t]);
  }
  for (int k = 0; k < 5; ++k)
    state.counters[std::string(kStageNames[k]) + "_speedup"] =
        Median(stages[0][k]) / Median(stages[1][k]);
  state.counters["cpu_stages_speedup"] = Median(whole[0]) / Median(whole[1]);
}

// Scenes: 0 Cornell example, 1 terrain, 2 Cornell room with the fine sphere.
BENCHMARK(BM_RunCpuStages)
    ->DenseRange(0, 2)
    ->ArgNames({"scene"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
