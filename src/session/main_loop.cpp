/*
 * Drives one frame: a rendering tick or a preview, then present, then the batch check. A rendering
 * tick adds direct and gathered light to the accumulation, shows it, and lets AccumCounter grow by
 * 2, the count that map refreshes, the caption and the batch check all work from.
 */
#include "session/main_loop.h"

#include "session/commands.h"
#include "session/map_refresh.h"
#include "session/pixel_upload.h"
#include "session/program_state.h"
#include "session/tick_rules.h"
#include "gpu/final_gathering.h"
#include "gpu/preview.h"
#include "gpu/renderer.h"
#include "gpu/shadow_map_passes.h"
#include "session/caption.h"

void RenderingTick(TProgram& program) {
  TRenderer& r = *program.Renderer;
  TScene& scene = program.Scene;
  bool ibl = scene.UseIBL;
  // Comes before the tick accumulates anything, so all its directions gather from the same map.
  MapRefreshTick(program);
  RenderDirectLight(r, scene, program.SMBias);
  AccumulateSample(r, r.Resources.WorkA);
  // Direct light plus three directions make four accumulations, less the 2 taken off below; with a
  // light probe it is one plus one. Both leave 2.
  int32_t directions = ibl ? 1 : 3;
  for (int32_t k = 0; k < directions; ++k) {
    GatherDirection(r, scene, program.FGBias, [&program] { RefinePixel(program); });
    AccumulateSample(r, r.Resources.WorkB);
  }
  // Three gathered directions make one sample: the tick counts 2 either way.
  if (!ibl) r.AccumCounter -= 2;
  ShowImage(r, program.Scale);
  if (scene.UseCaustics && CausticStep(program))
    UploadCausticTexture(program, r.Resources.CausticTex, ibl ? 2.0f : 1.0f);
  RefreshCaption(program, ShownSamples(r.AccumCounter, ibl));
}

void BatchCheck(TProgram& program) {
  int32_t shown = ShownSamples(program.Renderer->AccumCounter, program.Scene.UseIBL);
  size_t count = program.Files.size();
  if (!BatchStepDue(shown, program.BatchSamples, count)) return;
  if (static_cast<size_t>(program.BatchIndex) < count)
    SaveImageCommand(program,
                     BatchImageName(program.Files[program.BatchIndex], program.BatchFormat));
  // Advanced only after the save, because ImageInfoOf takes the scene's name from BatchIndex.
  ++program.BatchIndex;
  if (static_cast<size_t>(program.BatchIndex) >= count) {
    CancelCommand(program);
    return;
  }
  MenusAfterCancel(program.Menus);
  program.ViewMode = vmSimple;
  LoadSceneFile(program, program.Files[program.BatchIndex]);
  MenusAfterLoad(program.Menus);
  // Makes RunCommand go through the photon stages again for the scene just loaded.
  program.PhotonsReady = false;
  RunCommand(program);
}

void MainLoopTick(TProgram& program) {
  TRenderer& r = *program.Renderer;
  if (program.ViewMode == vmRendering) {
    RenderingTick(program);
  } else if (program.ViewMode == vmSimple) {
    DrawPreview(r, program.CameraPos, program.CameraLookAt, program.CameraFov,
                program.PhotonsReady);
    ShowCaption("Ready.");
  }
  Present(*r.Device);
  SetRenderState(*r.Device, TRenderState::FillMode, fillSolid);
  // Comes last because it may replace the scene and start another rendering.
  BatchCheck(program);
}
