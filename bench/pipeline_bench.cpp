// The rendering pipeline on the Cornell example at 512 x 512: the time of
// each CPU stage of Run (thread CPU time; target: all of them together under
// 2 s), and the whole program on the headless device: the radiance mesh, ticks
// and samples per second (target: at least 2 ticks per second). The time of
// each pass kind is in passes_bench.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "session/commands.h"
#include "session/pixel_cast.h"
#include "session/main_loop.h"
#include "session/program_state.h"
#include "session/tick_rules.h"
#include "gpu/egl_context.h"
#include "gpu/radiance_mesh.h"
#include "gpu/renderer.h"
#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "photon/photon_map.h"

namespace {

const std::string kCornell = LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Clock(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// This thread's CPU time: the machine may be shared, the targets are per core.
double CpuSeconds() {
  return Clock(CLOCK_THREAD_CPUTIME_ID);
}

// Pixels re-cast by the refinement so far.
int64_t Refined(const TProgram& p) {
  return (int64_t(p.RefinePass) * p.Height + p.RefineY) * p.Width + p.RefineX;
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
    InitGridPhotonMap(program.GEmit, program.GGather, scene.Mesh, scene.GridPhotonMap);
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

// Run with its GPU steps, then ticks as the idle loop runs them (wall time:
// the GPU works on other threads).
void BM_CornellRendering(benchmark::State& state) {
  TEglContext context;
  try {
    context = CreateEglContext();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  TRenderer renderer;
  std::string error;
  if (!CreateRenderer(512, 512, renderer, error)) {
    state.SkipWithError(error.c_str());
    DestroyEglContext(context);
    return;
  }
  TProgram program;
  InitProgram(program, 512, 512);
  program.Renderer = &renderer;
  double mesh = 0, ticks = 0, tickSeconds = 0, tickCpu = 0;
  int64_t refined = 0;
  int64_t triangles = 0;
  int32_t samples = 0;
  for (auto _ : state) {
    if (!LoadSceneCommand(program, {kCornell}) || !RunCommand(program)) {
      state.SkipWithError("the Cornell example does not render");
      break;
    }
    // The radiance mesh again on its own, for its time and size.
    auto t0 = std::chrono::steady_clock::now();
    CreateRadianceMesh(program.Scene, *renderer.Device, renderer.D3DMesh, error);
    mesh += Seconds(t0);
    triangles = 0;
    for (const std::vector<int32_t>& counts : renderer.D3DMesh.RadianceTriangleCounts)
      for (int32_t c : counts) triangles += c;
    t0 = std::chrono::steady_clock::now();
    double cpu0 = Clock(CLOCK_PROCESS_CPUTIME_ID);
    const int32_t kTicks = 10;
    for (int32_t t = 0; t < kTicks; ++t) MainLoopTick(program);
    tickSeconds += Seconds(t0);
    tickCpu += Clock(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    refined += Refined(program);
    ticks += kTicks;
    samples = ShownSamples(renderer.AccumCounter, false);
    CancelCommand(program);
    program.PhotonsReady = false;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["radiance_mesh_s"] = mesh / n;
  state.counters["radiance_triangles"] = static_cast<double>(triangles);
  state.counters["ticks_per_s"] = ticks / tickSeconds;
  state.counters["samples_per_s"] = samples * n / tickSeconds;
  // All threads, llvmpipe's included: the work of a tick, less sensitive to
  // other load on the machine than the wall time.
  state.counters["cpu_s_per_tick"] = tickCpu / ticks;
  state.counters["refined_pixels_per_tick"] = static_cast<double>(refined) / ticks;
  FreeProgram(program);
  ReleaseRenderer(renderer);
  DestroyEglContext(context);
}
BENCHMARK(BM_CornellRendering)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
