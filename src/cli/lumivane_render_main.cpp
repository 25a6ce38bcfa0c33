// lumivane-render: the renderer without a window. It drives the same program
// state and commands as the desktop window on a headless OpenGL context:
// loads the scenes, runs, ticks until the sample count or the time is
// reached, and saves the shown image; or describes scenes (--info).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "session/commands.h"
#include "session/main_loop.h"
#include "session/program_state.h"
#include "cli/render_options.h"
#include "session/tick_rules.h"
#include "gpu/egl_context.h"
#include "gpu/renderer.h"
#include "session/caption.h"
#include "scene/image.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"
#include "scene/mqo.h"
#include "session/light_probe.h"
#include "session/scene_loading.h"

namespace {

const char* KindName(uint8_t kind) {
  switch (kind) {
    case mkDiffuse:
      return "diffuse";
    case mkMirror:
      return "mirror";
    case mkGlass:
      return "glass";
    case mkCoated:
      return "coated";
    case mkEmitter:
      return "emitter";
    case mkGlossy:
      return "glossy";
    case mkGlossyCoated:
      return "glossy-coated";
    default:
      return "unknown";
  }
}

void PrintImages(const char* label, const std::vector<std::string>& names,
                 const std::vector<THDRImage>& images) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (images[i].Width > 0)
      std::printf("  %-14s%s (%d x %d)\n", label, names[i].c_str(), images[i].Width,
                  images[i].Height);
    else
      std::printf("  %-14s%s (not loaded)\n", label, names[i].c_str());
  }
}

// Objects and placeholder faces are not kept in the mesh; the file tells.
void PrintFileCounts(const std::string& path, const TMesh& mesh) {
  TMQOFile file;
  std::string error;
  LoadMQO(path, file, error);
  int placeholders = 0;
  for (const TMQOObject& obj : file.Objects)
    for (const TMQOFace& f : obj.Faces)
      placeholders += f.Verts[0] == 0 && f.Verts[1] == 0 && f.Verts[2] == 0;
  std::printf("  polygons:     %d (%d placeholder faces)\n", mesh.PolygonCount, placeholders);
  std::printf("  objects:      %d\n", file.ObjectCount);
}

void PrintInfo(const std::string& path, const TMesh& mesh, double seconds) {
  std::printf("%s\n", path.c_str());
  PrintFileCounts(path, mesh);
  std::printf("  materials:    %d\n", mesh.MaterialCount);
  for (int32_t k = 0; k < mesh.MaterialCount; ++k) {
    const TMaterial& m = mesh.Materials[k];
    std::printf("    %d %s\n", k, KindName(m.Kind));
  }
  TRGB power{0, 0, 0};
  for (const TRGB& p : mesh.LightPower) power = RGBAdd(power, p);
  std::printf("  lights:       %d emitting polygons, total power (%g, %g, %g)\n", mesh.LightCount,
              power.R, power.G, power.B);
  PrintImages("texture:", mesh.TextureNames, mesh.Textures);
  PrintImages("alpha plane:", mesh.AlphaTextureNames, mesh.AlphaTextures);
  PrintImages("bump map:", mesh.BumpTextureNames, mesh.BumpTextures);
  const TVoxel& v = mesh.Voxel;
  double bytes = 4.0 * (v.CellStart.size() + v.CellItems.size());
  std::printf("  grid:         %d x %d x %d cells, %zu entries, %.1f MB\n", v.NX, v.NY, v.NZ,
              v.CellItems.size(), bytes / (1024 * 1024));
  const TBBox& b = mesh.Bounds;
  if (mesh.PolygonCount > 0)
    std::printf("  bounding box: (%g, %g, %g) - (%g, %g, %g)\n", b.Min.X, b.Min.Y, b.Min.Z, b.Max.X,
                b.Max.Y, b.Max.Z);
  else
    std::printf("  bounding box: empty\n");
  std::printf("  load time:    %.1f ms\n", seconds * 1000.0);
}

void PrintReport(const TReport& report) {
  std::fprintf(stderr, "lumivane-render: %s\n", ReportLine(report).c_str());
}

// Loads as the Load Scene command does.
bool Info(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  TMesh mesh;
  if (!LoadSceneMesh(path, mesh, PrintReport)) return false;
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Queries go through Embree; the grid is built here only to be described.
  BuildVoxelGrid(mesh);
  PrintInfo(path, mesh, elapsed.count());
  return true;
}

// The progress line on stderr: rewritten in place on a terminal; elsewhere
// (a log) one line per stage and per quarter of it, and the samples at most
// twice a second.
class TProgressLine {
 public:
  TProgressLine() : terminal_(isatty(2)) {}

  // A caption of the CPU stages: "Stage...42%", a bare number, or a text.
  void Stage(const std::string& caption) {
    if (!terminal_) {
      size_t digits = caption.find_last_not_of("0123456789%");
      std::string stage = digits == std::string::npos ? "" : caption.substr(0, digits + 1);
      bool quarter = caption.back() == '%' && std::atoi(caption.c_str() + digits + 1) % 25 == 0;
      if (stage == stage_ && !quarter) return;
      stage_ = stage;
    }
    Show(caption);
  }

  void Samples(int32_t samples, double seconds, bool force) {
    if (!force && seconds - shown_ < 0.5) return;
    shown_ = seconds;
    char text[96];
    std::snprintf(text, sizeof text, "%d samples, %.1f s, %.1f samples/s", samples, seconds,
                  seconds > 0 ? samples / seconds : 0.0);
    Show(text);
  }

  void End() {
    if (terminal_) std::fputc('\n', stderr);
  }

 private:
  void Show(const std::string& text) {
    std::fprintf(stderr, terminal_ ? "\r%-60s" : "%s\n", text.c_str());
    std::fflush(stderr);
  }

  bool terminal_;
  std::string stage_;
  double shown_ = -1.0;
};

bool InfoAll(const std::vector<std::string>& scenes) {
  bool ok = true;
  for (const std::string& path : scenes) {
    try {
      ok = Info(path) && ok;
    } catch (const std::exception& e) {  // out of memory for a grid, for one
      std::fprintf(stderr, "lumivane-render: %s: %s\n", path.c_str(), e.what());
      ok = false;
    }
  }
  return ok;
}

bool LoadProbe(TProgram& program, const std::string& probe) {
  std::string error;
  if (LoadLightProbe(program.Scene, probe, error)) return true;
  ReportMessage(program, TSeverity::Error, error);
  return false;
}

// Ticks until the stop rule holds: the sample count or the time for one
// scene, the end of the batch (Cancel back to the preview) for several.
void Render(TProgram& program, const TRenderOptions& options, TProgressLine& progress) {
  auto start = std::chrono::steady_clock::now();
  bool batch = options.Scenes.size() > 1;
  for (;;) {
    MainLoopTick(program);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int32_t shown = ShownSamples(program.Renderer->AccumCounter, program.Scene.UseIBL);
    if (batch) {
      if (program.ViewMode != vmRendering) break;
      progress.Samples(shown, seconds, false);
      continue;
    }
    bool done = (options.Samples > 0 && shown >= options.Samples) ||
                (options.Seconds > 0 && seconds >= options.Seconds);
    progress.Samples(shown, seconds, done);
    if (done) break;
  }
}

int RenderScenes(const TRenderOptions& options) {
  TEglContext context;
  try {
    context = CreateEglContext();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumivane-render: no OpenGL device: %s\n", e.what());
    return 1;
  }
  TRenderer renderer;
  std::string error;
  if (!CreateRenderer(options.Size.Width, options.Size.Height, renderer, error)) {
    std::fprintf(stderr, "lumivane-render: no OpenGL device: %s\n", error.c_str());
    DestroyEglContext(context);
    return 1;
  }
  TProgram program;
  InitProgram(program, options.Size.Width, options.Size.Height);
  program.Renderer = &renderer;
  ApplyRenderOptions(options, program);
  bool failed = false;
  program.Report = [&failed](const TReport& report) {
    PrintReport(report);
    if (report.Severity == TSeverity::Error) failed = true;
  };
  TProgressLine progress;
  // While rendering the progress line shows the samples; the window's
  // caption forms would only repeat them.
  SetCaptionHandler([&progress, &program](const std::string& text) {
    if (program.ViewMode != vmRendering && !text.empty()) progress.Stage(text);
  });

  bool ok = (options.Probe.empty() || LoadProbe(program, options.Probe)) &&
            LoadSceneCommand(program, options.Scenes) && RunCommand(program);
  if (ok) {
    Render(program, options, progress);
    progress.End();
    if (options.Scenes.size() == 1) ok = SaveImageCommand(program, options.Output);
  }
  SetCaptionHandler({});
  FreeProgram(program);
  ReleaseRenderer(renderer);
  DestroyEglContext(context);
  if (!ok || failed) return 1;
  if (options.Scenes.size() == 1) std::fprintf(stderr, "wrote %s\n", options.Output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TRenderOptions options;
  std::string error;
  if (!ParseRenderOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "lumivane-render: %s\n\n%s", error.c_str(), RenderUsage().c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(RenderUsage().c_str(), stdout);
    return 0;
  }
  if (options.Info) return InfoAll(options.Scenes) ? 0 : 1;
  return RenderScenes(options);
}
