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
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_plan.h"
#include "cli/progress_line.h"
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
  // Names and images run in parallel, and a width of 0 marks a texture whose image is not there.
  for (size_t i = 0; i < names.size(); ++i) {
    if (images[i].Width > 0)
      std::printf("  %-14s%s (%d x %d)\n", label, names[i].c_str(), images[i].Width,
                  images[i].Height);
    else
      std::printf("  %-14s%s (not loaded)\n", label, names[i].c_str());
  }
}

// What the reader did: the mesh keeps neither objects nor faces.
void PrintFileCounts(const TMQOStats& stats, const TMesh& mesh) {
  std::printf("  format:       Ver %s\n", stats.Version.c_str());
  std::printf("  polygons:     %d (%d placeholder faces)\n", mesh.PolygonCount,
              stats.PlaceholderFaces);
  std::printf("  objects:      %d (%d hidden, not loaded)\n", stats.Objects, stats.HiddenObjects);
  std::printf("  mirrored:     %d pieces added\n", stats.MirrorPieces);
  std::printf("  n-gons:       %d faces split into %d polygons\n", stats.SplitFaces,
              stats.SplitTriangles);
  std::printf("  skipped:      %d faces (lines, zero area)\n", stats.SkippedFaces);
}

void PrintInfo(const std::string& path, const TMesh& mesh, const TMQOStats& stats, double seconds) {
  std::printf("%s\n", path.c_str());
  PrintFileCounts(stats, mesh);
  std::printf("  materials:    %d\n", mesh.MaterialCount);
  for (int32_t k = 0; k < mesh.MaterialCount; ++k) {
    const TMaterial& m = mesh.Materials[k];
    std::printf("    %d %s\n", k, KindName(m.Kind));
  }
  TRGB power{0, 0, 0};
  // The power is summed per color channel over the emitting polygons.
  for (const TRGB& p : mesh.LightPower) power = RGBAdd(power, p);
  std::printf("  lights:       %d emitting polygons, total power (%g, %g, %g)\n", mesh.LightCount,
              power.R, power.G, power.B);
  PrintImages("texture:", mesh.TextureNames, mesh.Textures);
  PrintImages("alpha plane:", mesh.AlphaTextureNames, mesh.AlphaTextures);
  PrintImages("bump map:", mesh.BumpTextureNames, mesh.BumpTextures);
  std::printf("  not found:    %d textures\n", stats.TexturesNotFound);
  const TVoxel& v = mesh.Voxel;
  // Four bytes are counted for an element of either array: 2,621,440 elements make 10,485,760
  // bytes, shown as 10.0 MB. The 4.0 keeps the product in floating point.
  double bytes = 4.0 * (v.CellStart.size() + v.CellItems.size());
  std::printf("  grid:         %d x %d x %d cells, %zu entries, %.1f MB\n", v.NX, v.NY, v.NZ,
              v.CellItems.size(), bytes / (1024 * 1024));
  const TBBox& b = mesh.Bounds;
  // Without polygons there is nothing for the bounds to enclose, so their numbers are not printed.
  if (mesh.PolygonCount > 0)
    std::printf("  bounding box: (%g, %g, %g) - (%g, %g, %g)\n", b.Min.X, b.Min.Y, b.Min.Z, b.Max.X,
                b.Max.Y, b.Max.Z);
  else
    std::printf("  bounding box: empty\n");
  std::printf("  load time:    %.1f ms\n", seconds * 1000.0);
}

void PrintReport(const TReport& report) {
  // Reports go to stderr, so the description on stdout can be redirected without them.
  std::fprintf(stderr, "lumivane-render: %s\n", ReportLine(report).c_str());
}

// Loads as the Load Scene command does.
bool Info(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  TMesh mesh;
  TMQOStats stats;
  if (!LoadSceneMesh(path, mesh, PrintReport, &stats)) return false;
  // The time is taken before the grid is built, so the load time printed leaves the grid out.
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Queries go through Embree; the grid is built here only to be described.
  BuildVoxelGrid(mesh);
  PrintInfo(path, mesh, stats, elapsed.count());
  return true;
}

bool InfoAll(const std::vector<std::string>& scenes) {
  bool ok = true;
  for (const std::string& path : scenes) {
    try {
      // Info stands before ok in the condition: the other way round, one failed scene would keep
      // the later ones from being described.
      ok = Info(path) && ok;
    } catch (const std::exception& e) {  // out of memory for a grid, for one
      std::fprintf(stderr, "lumivane-render: %s: %s\n", path.c_str(), e.what());
      ok = false;
    }
  }
  return ok;
}

// The caller gets just true or false; the text of the failure goes through ReportMessage, as other
// errors of the program do.
bool LoadProbe(TProgram& program, const std::string& probe) {
  std::string error;
  if (LoadLightProbe(program.Scene, probe, error)) return true;
  ReportMessage(program, TSeverity::Error, error);
  return false;
}

// Ticks until the sample count or the time is reached.
void Render(TProgram& program, const TRenderOptions& options, TProgressLine& progress) {
  // The clock starts before the first tick, so whatever work the ticks do before samples appear
  // counts against a time budget too.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The tick comes before the test, so at least one is made even with a tiny budget.
    MainLoopTick(program);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int32_t shown = ShownSamples(program.Renderer->AccumCounter, program.Scene.UseIBL);
    // A limit of 0 is not given and cannot end the loop; with both given, the one reached first
    // does. One of them must be set, which CheckCombination sees to before a rendering starts.
    bool done = (options.Samples > 0 && shown >= options.Samples) ||
                (options.Seconds > 0 && seconds >= options.Seconds);
    // The last call passes done as true, which makes the progress line print its closing text and
    // get ready for another rendering.
    progress.Samples(shown, seconds, done);
    if (done) break;
  }
}

// Loads, runs, renders and saves one scene. The last error reported while
// it did is in failure.
bool RenderScene(TProgram& program, const TRenderOptions& options, const std::string& scene,
                 const std::string& image, TProgressLine& progress) {
  // A scene that fails to load is not run, and one that does not run is neither ticked nor saved.
  if (!LoadSceneCommand(program, {scene}) || !RunCommand(program)) return false;
  Render(program, options, progress);
  // The image is saved while the run is still there. The result is kept in a variable so that the
  // run is cancelled whether or not the save succeeded.
  bool saved = SaveImageCommand(program, image);
  CancelCommand(program);
  return saved;
}

std::string Seconds(std::chrono::steady_clock::time_point since) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  return text;
}

std::string BatchExtension(const TRenderOptions& options) {
  // Without --format the extension is the default that a fresh TSettings holds, so it is defined
  // in one place.
  return options.BatchFormat.value_or(TSettings{}.BatchFormat);
}

// The batch's scenes of this task one after another, each to exactly the
// sample count; one line per scene for a job log, and at the end a line per
// failed scene and the summary that tells a farm the task ran to its end.
bool RenderBatch(TProgram& program, const TRenderOptions& options, TProgressLine& progress,
                 std::string& lastError) {
  std::vector<size_t> positions = ShardPositions(options.Scenes.size(), options.Task);
  const size_t total = options.Scenes.size();
  std::vector<std::string> failures;
  int32_t rendered = 0, skipped = 0;
  for (size_t k : positions) {
    const std::string& scene = options.Scenes[k];
    std::string image = BatchImagePath(scene, options.OutDir, BatchExtension(options));
    // The number is the position in the whole batch, not in the task's share: shard 1/4 of 10
    // scenes prints [2/10], [6/10] and [10/10], and the logs of several tasks can be put together.
    std::string head = "[" + std::to_string(k + 1) + "/" + std::to_string(total) + "] " + scene;
    // Existence of the file is the whole test; its content and age are not looked at. This lets a
    // batch that was stopped be started again with the same command.
    if (options.SkipExisting && std::filesystem::exists(image)) {
      progress.Line("lumivane-render: " + head + ": skipped, " + image + " exists");
      ++skipped;
      continue;
    }
    progress.Line("lumivane-render: " + head + ": rendering");
    auto start = std::chrono::steady_clock::now();
    // The report handler in RenderScenes fills lastError through a reference. Left uncleared, the
    // error of one scene would make the next one count as failed.
    lastError.clear();
    // Both conditions count: an error reported on the way fails the scene even when the commands
    // returned true and the image was written.
    if (RenderScene(program, options, scene, image, progress) && lastError.empty()) {
      progress.Line("lumivane-render: " + head + ": " + std::to_string(options.Samples) +
                    " samples in " + Seconds(start) + " -> " + image);
      ++rendered;
    } else {
      // Commands can return false without an error having been reported, and the log line still
      // needs a reason.
      std::string reason = lastError.empty() ? "not rendered" : lastError;
      progress.Line("lumivane-render: " + head + ": failed: " + reason);
      failures.push_back(scene + ": " + reason);
    }
  }
  // The failures are repeated at the end so that they need not be searched for among the lines of
  // a long log.
  for (const std::string& f : failures) progress.Line("lumivane-render: failed: " + f);
  std::string task;
  if (options.Task.Count > 1)
    task = " (task " + std::to_string(options.Task.Index) + " of " +
           std::to_string(options.Task.Count) + ")";
  // A position ends as rendered, skipped or failed, so the three counts add up to the size of the
  // task's share, not of the whole batch.
  progress.Line("lumivane-render: done: " + std::to_string(rendered) + " rendered, " +
                std::to_string(skipped) + " skipped, " + std::to_string(failures.size()) +
                " failed of " + std::to_string(positions.size()) + " scenes" + task);
  // Skipped scenes are no failure, and neither is an empty share: task 4 of 5 with 3 scenes does
  // nothing and succeeds.
  return failures.empty();
}

// Every image name of the task is known before anything renders.
bool CheckBatch(const TRenderOptions& options) {
  // The two vectors stay parallel, because CheckImageNames finds the scene to name by the index of
  // its image.
  std::vector<std::string> scenes, images;
  for (size_t k : ShardPositions(options.Scenes.size(), options.Task)) {
    scenes.push_back(options.Scenes[k]);
    images.push_back(BatchImagePath(options.Scenes[k], options.OutDir, BatchExtension(options)));
  }
  std::string error;
  if (CheckImageNames(scenes, images, error)) return true;
  std::fprintf(stderr, "lumivane-render: %s\n", error.c_str());
  return false;
}

// Returns the exit status: 2 for a batch whose image names clash, 1 when the device or the
// rendering fails, 0 when everything was done. The names are checked before the context is
// created, so a clash costs no GPU setup.
int RenderScenes(const TRenderOptions& options) {
  bool batch = IsBatch(options);
  if (batch && !CheckBatch(options)) return 2;
  TEglContext context;
  try {
    context = CreateEglContext();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumivane-render: no OpenGL device: %s\n", e.what());
    return 1;
  }
  TRenderer renderer;
  std::string error;
  // The renderer's OpenGL objects need the context, which is why it is created first.
  if (!CreateRenderer(options.Size.Width, options.Size.Height, renderer, error)) {
    std::fprintf(stderr, "lumivane-render: no OpenGL device: %s\n", error.c_str());
    // From here on the context exists, so an early return has to destroy it; the return above had
    // none yet.
    DestroyEglContext(context);
    return 1;
  }
  TProgram program;
  InitProgram(program, options.Size.Width, options.Size.Height);
  // The program borrows the renderer by pointer, so the renderer has to outlive its use by the
  // program.
  program.Renderer = &renderer;
  ApplyRenderOptions(options, program);
  // isatty looks at descriptor 2, the one behind stderr, so redirecting stderr to a file switches
  // to log lines.
  TProgressLine progress(stderr, isatty(2), {options.Samples, options.Seconds});
  std::string lastError;
  // The handler writes through progress so that a report does not land in the middle of a bar.
  // Severities below Error are printed but leave lastError alone, so they fail nothing.
  program.Report = [&lastError, &progress](const TReport& report) {
    progress.Line("lumivane-render: " + ReportLine(report));
    if (report.Severity == TSeverity::Error) lastError = report.Text;
  };
  // While rendering the progress line shows the samples; the window's
  // caption forms would only repeat them.
  SetCaptionHandler([&progress, &program](const std::string& text) {
    if (program.ViewMode != vmRendering && !text.empty()) progress.Stage(text);
  });

  // The probe is loaded once, ahead of the scenes. When it fails, nothing is rendered, but control
  // still goes through the cleanup below.
  bool ok = options.Probe.empty() || LoadProbe(program, options.Probe);
  if (ok && batch) {
    ok = RenderBatch(program, options, progress, lastError);
  } else if (ok) {
    // Outside a batch CheckCombination has let exactly one scene through, so the whole list can be
    // passed.
    ok = LoadSceneCommand(program, options.Scenes) && RunCommand(program);
    if (ok) {
      Render(program, options, progress);
      ok = SaveImageCommand(program, options.Output);
    }
    // An error reported anywhere on the way gives exit status 1, even if an image was saved.
    ok = ok && lastError.empty();
  }
  // The order matters: the open stage is closed first, then the caption handler, which refers to
  // locals of this function, is removed. The program goes before the renderer it points to, and
  // the context last, since releasing OpenGL objects needs it.
  progress.EndStage();
  SetCaptionHandler({});
  FreeProgram(program);
  ReleaseRenderer(renderer);
  DestroyEglContext(context);
  if (!ok) return 1;
  if (!batch) progress.Line("wrote " + options.Output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TRenderOptions options;
  std::string error;
  // Status 2 tells a bad command line from a rendering that failed, which gives 1.
  if (!ParseRenderOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "lumivane-render: %s\nTry 'lumivane-render --help'.\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(RenderUsage().c_str(), stdout);
    return 0;
  }
  // Describing scenes returns before RenderScenes, so it works on a machine without an OpenGL
  // device.
  if (options.Info) return InfoAll(options.Scenes) ? 0 : 1;
  return RenderScenes(options);
}
