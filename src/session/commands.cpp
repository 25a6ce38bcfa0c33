/*
 * Carries out the load, run, cancel, save and refine commands on the TProgram they share. A load
 * command clears PhotonsReady; the next run then emits photons, builds the radiance and sets it,
 * so later runs on that scene go straight to casting. Each completed run casts the pixels, uploads
 * them, clears the running sums and starts the map refresh. Steps on the GPU are skipped when
 * Renderer is null, so the CPU stages can run alone.
 */
#include "session/commands.h"

#include <algorithm>

#include "session/pixel_cast.h"
#include "session/pixel_upload.h"
#include "session/program_state.h"
#include "gpu/d3d_mesh.h"
#include "gpu/radiance_mesh.h"
#include "gpu/renderer.h"
#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "photon/photon_map.h"
#include "session/caption.h"
#include "session/image_saving.h"
#include "session/map_refresh.h"
#include "scene/mesh.h"
#include "session/scene_loading.h"

namespace {

// The GPU copy of the scene and its extent, which the parallel views frame.
void SceneOnDevice(TProgram& program) {
  if (!program.Renderer) return;
  TRenderer& r = *program.Renderer;
  const TMesh& mesh = program.Scene.Mesh;
  ReleaseD3DMesh(r.D3DMesh);
  r.D3DMesh = CreateD3DMesh(mesh, *r.Device);
  // The diagonal of the box, so the extent holds from any direction: a box of 3 by 4 by 12 gives
  // 13.
  r.SceneSize = VecLength(VecSub(mesh.Bounds.Max, mesh.Bounds.Min));
  r.SceneCentre = VecScale(VecAdd(mesh.Bounds.Max, mesh.Bounds.Min), 0.5f);
}

void UploadAll(TProgram& program) {
  if (!program.Renderer) return;
  TResources& res = program.Renderer->Resources;
  UploadPixelTextures(program, res.PositionTex, res.AxisTex, res.ColorTex, res.EmissionTex);
  UploadCausticTexture(program, res.CausticTex, 1.0f);  // zero after the first cast
}

// Clears the running sums and restarts the GPU side's counters and sequences.
void ResetAccumulation(TProgram& program) {
  if (!program.Renderer) return;
  TRenderer& r = *program.Renderer;
  ColorFill(*r.Device, r.Resources.AccumSurface[0], 0);
  ColorFill(*r.Device, r.Resources.AccumSurface[1], 0);
  r.AccumCounter = 0;
  r.GatherDirIndex = r.EnvDirIndex = r.EnvAcceptIndex = r.EnvUpIndex = r.GatherUpIndex = 1;
}

// A warning for each line of a report that covers several stages.
void WarnEachLine(const TProgram& program, const std::string& report) {
  for (size_t start = 0; start < report.size();) {
    // The last line has no newline, so find gives npos and min cuts it to the size: "a\nb" yields
    // "a" and "b", and a trailing newline adds no empty warning.
    size_t end = std::min(report.find('\n', start), report.size());
    ReportMessage(program, TSeverity::Warning, report.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool LoadSceneFile(TProgram& program, const std::string& file) {
  // Textures beyond what the device takes are refused at loading.
  int32_t largest = kLargestImageSide;
  if (program.Renderer && program.Renderer->Device && program.Renderer->Device->MaxTextureSide > 0)
    largest = std::min(largest, program.Renderer->Device->MaxTextureSide);
  ReleaseMapRefresh(program.Refresh);  // its worker reads the scene
  bool ok = LoadSceneMesh(file, program.Scene.Mesh, program.Report, nullptr, largest);
  // Runs even when loading failed, so the device copy is rebuilt from whatever the mesh holds now.
  SceneOnDevice(program);
  return ok;
}

// An empty list changes nothing and counts as success. Only the first file is loaded here; the
// whole list is kept, and CancelCommand returns to its first entry.
bool LoadSceneCommand(TProgram& program, const std::vector<std::string>& files) {
  if (files.empty()) return true;
  program.Files = files;
  FreeMesh(program.Scene.Mesh);
  ShowCaption("Loading Scene...");
  bool ok = LoadSceneFile(program, files[0]);
  MenusAfterLoad(program.Menus);
  program.PhotonsReady = false;
  ShowCaption("Ready");
  if (program.SyncRenderingDialog) program.SyncRenderingDialog();
  program.BatchIndex = 0;
  program.LoopInstalled = true;
  return ok;
}

bool RunCommand(TProgram& program) {
  std::string error;
  // Checked before anything is touched: a refused camera leaves the refresh, the maps and the view
  // mode as they were.
  if (!CheckCamera(program.CameraPos, program.CameraLookAt, error)) {
    ReportMessage(program, TSeverity::Error, error);
    return false;
  }
  StopMapRefresh(program.Refresh);  // its worker reads the scene
  program.CaptionTime = program.Clock();
  program.RenderStartTime = program.Clock();
  if (program.HideDialogs) program.HideDialogs();
  PhotonRayCount = 0;
  TScene& scene = program.Scene;
  const int32_t threads = StageThreads(program);
  TRadianceVertices built;
  // Remembered here because PhotonsReady is true by the time BeginMapRefresh needs to know whether
  // this run went through the photon stages; a run that reuses the maps passes null instead of the
  // empty vertices.
  const bool photonStages = !program.PhotonsReady;
  if (photonStages) {
    InitGridPhotonMap(program.GEmit, program.GGather, scene.Mesh, scene.GridPhotonMap, threads);
    scene.CausticPhotonMap = InitPhotonMap(program.CEmit, program.CGather);
    std::string report;
    if (!EmitPhotons(scene, threads, report)) WarnEachLine(program, report);
    ShowCaption(std::to_string(PhotonRayCount));
    PrecalculateRadiance(scene, threads);
    if (program.Renderer) {
      TRenderer& r = *program.Renderer;
      // On failure PhotonsReady is still false, so the next run repeats the photon stages from the
      // start.
      if (!BuildRadianceVertices(scene, threads, built, error)) {
        ReportMessage(program, TSeverity::Error, error);
        return false;
      }
      FillRadianceBuffers(*r.Device, built, r.D3DMesh);
    }
    program.PhotonsReady = true;
  }
  program.Camera = SetupCamera(program.CameraPos, program.CameraLookAt, program.Width,
                               program.Height, program.CameraFov);
  ShowCaption("Ray Casting...");
  CastPixels(program, threads);
  UploadAll(program);
  ResetAccumulation(program);
  ResetRefinement(program);
  // Started after the stages that write the scene, because its worker reads it.
  BeginMapRefresh(program, photonStages ? &built : nullptr, threads);
  program.ViewMode = vmRendering;
  MenusWhileRendering(program.Menus);
  return true;
}

// With at most one file the scene and PhotonsReady stay, so the next run reuses the maps. With
// several, the first file is loaded again and the batch restarts at index 0.
void CancelCommand(TProgram& program) {
  StopMapRefresh(program.Refresh);
  MenusAfterCancel(program.Menus);
  program.ViewMode = vmSimple;
  if (program.Files.size() <= 1) return;
  ShowCaption("Loading Scene...");
  LoadSceneFile(program, program.Files[0]);
  MenusAfterLoad(program.Menus);
  program.PhotonsReady = false;
  ShowCaption("Ready");
  program.BatchIndex = 0;
  if (program.Renderer) program.Renderer->AccumCounter = 0;
  program.LoopInstalled = true;
}

bool SaveImageCommand(TProgram& program, const std::string& path) {
  if (!program.Renderer) return false;
  std::string error;
  if (SaveImage(program, path, error)) return true;
  ReportMessage(program, TSeverity::Error, path + ": " + error);
  return false;
}

void RefinePixel(TProgram& program) {
  // The GPU sees a pass only once it is complete, image-wide.
  const TRefineSplit split = RefineSplit(StageThreads(program));
  // RefinePixels stands first in the condition so that it also runs without a renderer; swapping
  // the operands would skip the refinement there.
  if (RefinePixels(program, split.Threads, split.PixelsPerPoll) && program.Renderer) {
    TResources& res = program.Renderer->Resources;
    UploadPixelTextures(program, res.PositionTex, res.AxisTex, res.ColorTex, res.EmissionTex);
  }
}
