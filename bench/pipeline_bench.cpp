// The rendering pipeline on the Cornell example at 512 x 512 on the headless
// device: the radiance mesh, ticks and samples per second (target: at least 2
// ticks per second), and how the pixel refinement that runs while a tick
// waits for the device shares the machine with it. The CPU stages of Run are
// in stages_bench, the time of each pass kind in passes_bench.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "session/commands.h"
#include "session/pixel_cast.h"
#include "session/pixel_upload.h"
#include "session/program_state.h"
#include "session/tick_rules.h"
#include "gpu/egl_context.h"
#include "gpu/final_gathering.h"
#include "gpu/shadow_map_passes.h"
#include "gpu/radiance_mesh.h"
#include "gpu/renderer.h"
#include "scene/thread_pool.h"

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

// Pixels re-cast by the refinement so far.
int64_t Refined(const TProgram& p) {
  return (int64_t(p.RefinePass) * p.Height + p.RefineY) * p.Width + p.RefineX;
}

// A rendering tick as the idle loop runs it (the Cornell example has no
// image-based lighting), with the refinement split given.
void Tick(TProgram& program, TRefineSplit split) {
  TRenderer& r = *program.Renderer;
  TResources& res = r.Resources;
  RenderDirectLight(r, program.Scene, program.SMBias);
  AccumulateSample(r, res.WorkA);
  for (int32_t k = 0; k < 3; ++k) {
    GatherDirection(r, program.Scene, program.FGBias, [&] {
      if (RefinePixels(program, split.Threads, split.PixelsPerPoll))
        UploadPixelTextures(program, res.PositionTex, res.AxisTex, res.ColorTex, res.EmissionTex);
    });
    AccumulateSample(r, res.WorkB);
  }
  r.AccumCounter -= 2;
  ShowImage(r, program.Scale);
  Present(*r.Device);
}

// Run with its GPU steps, then ticks (wall time: the GPU works on other
// threads). Arguments: the refinement's threads and pixels per poll; 0, 0 is
// the program's own choice, RefineSplit.
void BM_CornellRendering(benchmark::State& state) {
  TRefineSplit split = RefineSplit(HardwareThreads());
  if (state.range(0) > 0)
    split = {static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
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
    CreateRadianceMesh(program.Scene, HardwareThreads(), *renderer.Device, renderer.D3DMesh, error);
    mesh += Seconds(t0);
    triangles = 0;
    for (const std::vector<int32_t>& counts : renderer.D3DMesh.RadianceTriangleCounts)
      for (int32_t c : counts) triangles += c;
    t0 = std::chrono::steady_clock::now();
    double cpu0 = Clock(CLOCK_PROCESS_CPUTIME_ID);
    const int32_t kTicks = 10;
    for (int32_t t = 0; t < kTicks; ++t) Tick(program, split);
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
BENCHMARK(BM_CornellRendering)
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({1, 64})
    ->Args({2, 16})
    ->Args({2, 64})
    ->ArgNames({"refine_threads", "pixels_per_poll"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
