// The rendering pipeline on the Cornell example at 512 x 512: the time of
// each CPU stage of Run (thread CPU time). Target: all of them together under
// 2 s.

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "app/pixel_cast.h"
#include "app/program_state.h"
#include "photon/grid_photon_map.h"
#include "photon/photon_emission.h"
#include "photon/photon_map.h"

namespace {

const std::string kCornell = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";

// This thread's CPU time: the machine may be shared, the targets are per core.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Run's CPU stages one by one with the default settings.
void BM_CornellRunCpuStages(benchmark::State& state) {
  if (!std::filesystem::exists(kCornell)) {
    state.SkipWithError("examples/cornell-box/cornell-box.mqo is absent");
    return;
  }
  TProgram program;
  InitProgram(program, 512, 512);
  if (!LoadSceneCommand(program, {kCornell})) {
    state.SkipWithError("the Cornell example does not load");
    return;
  }
  TScene& scene = program.Scene;
  double grid = 0, emit = 0, precalc = 0, cast = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    scene.GridPhotonMap = InitGridPhotonMap(program.GEmit, program.GGather, scene);
    scene.CausticPhotonMap = InitPhotonMap(program.CEmit, program.CGather);
    grid += CpuSeconds() - t0;
    t0 = CpuSeconds();
    std::string report;
    EmitPhotons(scene, report);
    emit += CpuSeconds() - t0;
    t0 = CpuSeconds();
    PrecalculateRadiance(scene);
    precalc += CpuSeconds() - t0;
    t0 = CpuSeconds();
    program.Camera = SetupCamera(program.CameraPos, program.CameraLookAt, 512, 512, 40.0f);
    CastPixels(program);
    cast += CpuSeconds() - t0;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["grid_map_s"] = grid / n;
  state.counters["emission_s"] = emit / n;
  state.counters["precalc_s"] = precalc / n;
  state.counters["ray_casting_s"] = cast / n;
  state.counters["cpu_total_s"] = (grid + emit + precalc + cast) / n;
  state.counters["photon_rays"] = PhotonRayCount;
}
BENCHMARK(BM_CornellRunCpuStages)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
