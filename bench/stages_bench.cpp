// The CPU stages of Run, each on its own (wall time), with 1 and 2 threads,
// on the Cornell example, on the terrain of 100,000 triangles and on the
// Cornell example with a sphere of 200,000 triangles in it: sizing the photon
// maps, photon emission, the radiance precalculation, the vertex radiance of
// the radiance mesh and the first ray casting at 512 x 512, with the default
// settings. Targets: 2 threads at least 1.8 times as fast as 1; the stages of
// the sphere room under 3 s on 2 threads. Printed per stage: the seconds with
// 1 and 2 threads and their ratio.
//
// The 1-thread runs take turns on the first two cores the process may use.
// Two virtual cores can run far apart in speed for minutes (here one took
// 28 % longer than the other, with the load of other machines on the host),
// and a 1-thread run that lands on the faster one bounds the ratio under 1.8
// however well the stages scale. So the 1-thread figure is the harmonic mean
// of the two cores' medians: the time of one core of their mean throughput,
// twice what perfect scaling would give on 2 threads. Each core's median
// total is printed as well.
//
// Beside the stages, each round times a loop of arithmetic on registers
// alone the same way, and prints its speed-up as machine_speedup. It reads
// no memory and shares nothing, so its speed-up is what this machine gives
// two busy threads at that time: two virtual cores may share a physical one
// or a loaded host, and a lone thread may run at a higher clock. (Here it
// came to x1.91-1.99 in runs where the stages gave x1.69-1.83: what they
// lose beyond it is their own, mostly memory traffic.)

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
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

// Multiply-adds on 32 floats, each a chain of its own: the processor's
// arithmetic throughput, with nothing read or written.
float Arithmetic(int64_t steps) {
  float a[32];
  for (int k = 0; k < 32; ++k) a[k] = static_cast<float>(k);
  for (int64_t i = 0; i < steps; ++i)
    for (float& x : a) x = x * 0.9999f + 1.0f;
  float sum = 0;
  for (float x : a) sum += x;
  return sum;
}

// About 0.1 s of it on one thread here; on 2 threads each does half.
constexpr int64_t kArithmeticSteps = 80'000'000;

double ArithmeticSeconds(int32_t threads) {
  auto t0 = std::chrono::steady_clock::now();
  if (threads == 1) {
    benchmark::DoNotOptimize(Arithmetic(kArithmeticSteps));
  } else {
    float other = 0;
    std::thread helper([&other] { other = Arithmetic(kArithmeticSteps / 2); });
    float mine = Arithmetic(kArithmeticSteps / 2);
    helper.join();
    benchmark::DoNotOptimize(mine + other);
  }
  return Since(t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The first two cores of `allowed`, or none when it holds fewer.
std::vector<int> TwoCores(const cpu_set_t& allowed) {
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
    if (CPU_ISSET(c, &allowed)) cores.push_back(c);
  if (cores.size() < 2) cores.clear();
  return cores;
}

// Keeps the calling thread on one core: all of a 1-thread run's work stays
// on it.
void KeepOn(int core) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sched_setaffinity(0, sizeof one, &one);
}

double HarmonicMean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += 1.0 / x;
  return static_cast<double>(v.size()) / sum;
}

// One warm-up run (first touches of the maps' memory), then in each round a
// 1-thread run on each core and a 2-thread run, so that all meet the same
// load on a shared machine.
constexpr int kRounds = 5;

void BM_RunCpuStages(benchmark::State& state) {
  TProgram program;
  InitProgram(program, 512, 512);
  if (!LoadSceneCommand(program, {ScenePath(static_cast<int>(state.range(0)))})) {
    state.SkipWithError("the scene does not load");
    return;
  }
  // The cores this process may run on; none pinned when they cannot be read.
  cpu_set_t all;
  CPU_ZERO(&all);
  const std::vector<int> cores =
      sched_getaffinity(0, sizeof all, &all) == 0 ? TwoCores(all) : std::vector<int>{};
  const bool pinned = !cores.empty();
  // Seconds of each stage and of the whole ([5]): with 1 thread on each core
  // (or on any, when there are not two), and with 2 threads.
  std::vector<std::array<std::vector<double>, 6>> one(pinned ? cores.size() : 1);
  std::array<std::vector<double>, 6> two;
  // The arithmetic's seconds, likewise.
  std::vector<std::vector<double>> machineOne(one.size());
  std::vector<double> machineTwo;
  auto record = [](const TStageTimes& s, std::array<std::vector<double>, 6>& into) {
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
      into[k].push_back(s[k]);
      sum += s[k];
    }
    into[5].push_back(sum);
  };
  for (auto _ : state) {
    RunStages(program, 2);
    for (int round = 0; round < kRounds; ++round) {
      for (size_t c = 0; c < one.size(); ++c) {
        if (pinned) KeepOn(cores[c]);
        record(RunStages(program, 1), one[c]);
        machineOne[c].push_back(ArithmeticSeconds(1));
        if (pinned) sched_setaffinity(0, sizeof all, &all);
      }
      record(RunStages(program, 2), two);
      machineTwo.push_back(ArithmeticSeconds(2));
    }
  }
  state.counters["triangles"] = program.Scene.Mesh.PolygonCount;
  for (int k = 0; k < 6; ++k) {
    const std::string name = k < 5 ? kStageNames[k] : "cpu_stages";
    std::vector<double> perCore;
    for (const auto& runs : one) perCore.push_back(Median(runs[k]));
    const double t1 = HarmonicMean(perCore), t2 = Median(two[k]);
    state.counters[name + "_s_1t"] = t1;
    state.counters[name + "_s_2t"] = t2;
    state.counters[name + "_speedup"] = t1 / t2;
    if (k == 5 && pinned)
      for (size_t c = 0; c < cores.size(); ++c)
        state.counters["cpu_stages_s_1t_core" + std::to_string(cores[c])] = perCore[c];
  }
  std::vector<double> machinePerCore;
  for (const std::vector<double>& runs : machineOne) machinePerCore.push_back(Median(runs));
  state.counters["machine_speedup"] = HarmonicMean(machinePerCore) / Median(machineTwo);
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
