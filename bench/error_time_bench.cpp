// How close the image gets to the true one in a given wall time: the diffuse
// Cornell example at 512 x 512 rendered as a user times a rendering (device,
// load, Run's CPU stages, ticks, reading the shown image back) for budgets of
// 3, 10 and 33 seconds, with the global photon map refreshed every 8, 32 or
// 128 ticks or never, each compared with a path-traced reference in
// display space (clamped to 1, the display gamma of 0.5): the sum of the
// absolute differences over the sum of the reference, per channel and pixel.
//
// The reference is the brute-force path tracer of the tests, made once with
// kReferenceSamples rays per pixel in two independent halves (one per core)
// and kept in the build folder; its own noise, half the error of one half
// against the other, is printed beside the errors, as it adds to them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gpu/egl_context.h"
#include "gpu/renderer.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "session/path_tracer.h"
#include "session/program_state.h"
#include "session/scene_loading.h"
#include "session/tick_rules.h"
#include "trace/camera.h"

namespace {

const std::string kScene = LUMIVANE_SOURCE_DIR "/examples/cornell-diffuse/cornell-diffuse.mqo";
constexpr int32_t kSize = 512;
// Its noise adds to the errors measured against it, so it must stay well
// below the 1.8 % they are to reach: about 0.36 % at 8192 rays a pixel. At
// 2048 its 0.73 % put some 0.1 points on the error at 33 s. An idle two-core
// machine makes it once, in some 17 minutes.
constexpr int32_t kReferenceSamples = 8192;

using TImage = std::vector<float>;  // RGB, row-major, linear

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

float Display(float v) {
  return std::sqrt(std::clamp(v, 0.0f, 1.0f));
}

// Relative L1 difference of two linear images in display space.
double DisplayError(const TImage& image, const TImage& reference) {
  double difference = 0.0, total = 0.0;
  for (size_t i = 0; i < reference.size(); ++i) {
    difference += std::fabs(Display(image[i]) - Display(reference[i]));
    total += Display(reference[i]);
  }
  return total > 0.0 ? difference / total : 0.0;
}

// The reference's file in the build folder, named for the scene's text, so
// that a changed example makes a new one.
std::filesystem::path ReferencePath() {
  std::ifstream in(kScene, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  char name[96];
  std::snprintf(name, sizeof name, "error_time_reference_%d_%d_%016zx.bin", kSize,
                kReferenceSamples, std::hash<std::string>{}(text.str()));
  return std::filesystem::path(LUMIVANE_BINARY_DIR) / name;
}

struct TReference {
  TImage Half[2];
  TImage Whole;
  std::string Error;
};

// Both halves, or none: a missing or short file leaves them empty.
bool ReadReference(const std::filesystem::path& path, TReference& r) {
  std::ifstream in(path, std::ios::binary);
  const size_t floats = 3 * static_cast<size_t>(kSize) * kSize;
  for (TImage& half : r.Half) {
    half.resize(floats);
    in.read(reinterpret_cast<char*>(half.data()), floats * sizeof(float));
  }
  if (in) return true;
  for (TImage& half : r.Half) half.clear();
  return false;
}

// Each half on a thread of its own, with a seed of its own; written beside
// its final name and renamed, so that a run stopped half-way leaves none.
void MakeReference(const std::filesystem::path& path, TReference& r) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  if (!LoadSceneMesh(kScene, scene.Mesh, nullptr)) {
    r.Error = kScene + " does not load";
    return;
  }
  TProgram defaults;
  InitProgram(defaults, kSize, kSize);
  TCamera camera =
      SetupCamera(defaults.CameraPos, defaults.CameraLookAt, kSize, kSize, defaults.CameraFov);
  std::thread halves[2];
  for (int h = 0; h < 2; ++h)
    halves[h] = std::thread([&, h] {
      std::vector<TRGB> traced =
          PathTraceImage(scene.Mesh, camera, kSize, kSize, kReferenceSamples / 2, 101 + h);
      for (const TRGB& c : traced)
        for (float v : {c.R, c.G, c.B}) r.Half[h].push_back(defaults.Scale * v);
    });
  for (std::thread& t : halves) t.join();
  FreeProgram(defaults);
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary);
    for (const TImage& half : r.Half)
      out.write(reinterpret_cast<const char*>(half.data()), half.size() * sizeof(float));
  }
  std::filesystem::rename(part, path);
}

const TReference& Reference() {
  static TReference r;
  if (!r.Whole.empty() || !r.Error.empty()) return r;
  const std::filesystem::path path = ReferencePath();
  if (!ReadReference(path, r)) {
    std::fprintf(stderr, "making the reference, %d rays a pixel, into %s\n", kReferenceSamples,
                 path.c_str());
    auto start = std::chrono::steady_clock::now();
    MakeReference(path, r);
    std::fprintf(stderr, "reference made in %.0f s\n", Since(start));
  }
  if (r.Error.empty()) {
    r.Whole.resize(r.Half[0].size());
    for (size_t i = 0; i < r.Whole.size(); ++i) r.Whole[i] = 0.5f * (r.Half[0][i] + r.Half[1][i]);
  }
  return r;
}

// The shown image before its gamma: WorkB after the display passes.
TImage ShownImage(const TRenderer& renderer) {
  const TSurface& surface = renderer.Resources.WorkBSurface;
  std::vector<float> rgba = ReadSurface(surface);
  TImage image;
  image.reserve(3 * static_cast<size_t>(kSize) * kSize);
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x)
      for (int32_t c = 0; c < 3; ++c)
        image.push_back(rgba[(static_cast<size_t>(y) * surface.Width + x) * 4 + c]);
  return image;
}

// Arguments: the budget in seconds, the ticks between refreshed photon maps.
void BM_ErrorAgainstTime(benchmark::State& state) {
  const TReference& reference = Reference();
  if (!reference.Error.empty()) {
    state.SkipWithError(reference.Error.c_str());
    return;
  }
  const double budget = static_cast<double>(state.range(0));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TEglContext context;
    try {
      context = CreateEglContext();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
    TRenderer renderer;
    std::string error;
    TProgram program;
    if (!CreateRenderer(kSize, kSize, renderer, error)) {
      state.SkipWithError(error.c_str());
    } else {
      InitProgram(program, kSize, kSize);
      program.Renderer = &renderer;
      program.PhotonRefresh = static_cast<int32_t>(state.range(1));
      if (!LoadSceneCommand(program, {kScene}) || !RunCommand(program)) {
        state.SkipWithError("the example does not render");
      } else {
        const double stages = Since(start);
        while (Since(start) < budget) MainLoopTick(program);
        TImage image = ShownImage(renderer);
        const double wall = Since(start);
        state.counters["wall_s"] = wall;
        state.counters["stages_s"] = stages;
        state.counters["samples"] = ShownSamples(renderer.AccumCounter, false);
        state.counters["samples_per_s"] = state.counters["samples"] / (wall - stages);
        state.counters["error_pct"] = 100.0 * DisplayError(image, reference.Whole);
        // Two halves each hold the reference's noise times sqrt 2; their
        // difference twice that of the whole.
        state.counters["reference_noise_pct"] =
            50.0 * DisplayError(reference.Half[0], reference.Half[1]);
      }
    }
    FreeProgram(program);
    ReleaseRenderer(renderer);
    DestroyEglContext(context);
  }
}
BENCHMARK(BM_ErrorAgainstTime)
    ->ArgsProduct({{3, 10, 33}, {0, 8, 32, 128}})
    ->ArgNames({"budget_s", "refresh"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
