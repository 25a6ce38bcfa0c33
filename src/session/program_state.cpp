/*
 * Sets up, empties and queries the state that commands and ticks share. Start-up resets the whole
 * menu set, while the later phases write only the items they change. InitProgram ends in the
 * simple preview with no photons ready.
 */
#include "session/program_state.h"

#include <chrono>

#include "scene/mesh.h"
#include "scene/thread_pool.h"

uint32_t TimeGetTime() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Keeps the low 32 bits: a stamp of 4294967290 and a later 4 differ by 10 in uint32_t.
  return static_cast<uint32_t>(ms);
}

void MenusAtStartUp(TMenus& menus) {
  menus = TMenus{};
}

void MenusAfterLoad(TMenus& menus) {
  menus.Rendering = true;
  menus.Camera = true;
  menus.SaveImage = false;
}

void MenusWhileRendering(TMenus& menus) {
  menus.Camera = false;
  menus.SaveImage = true;
  menus.Run = false;
  menus.Cancel = true;
  menus.LoadScene = false;
  menus.RenderSetting = false;
}

void MenusAfterCancel(TMenus& menus) {
  menus.Camera = true;
  menus.SaveImage = false;
  menus.Run = true;
  menus.Cancel = false;
  menus.LoadScene = true;
  menus.RenderSetting = true;
}

void ReportMessage(const TProgram& program, TSeverity severity, const std::string& text) {
  SendReport(program.Report, severity, text);
}

int32_t StageThreads(const TProgram& program) {
  return program.Threads > 0 ? program.Threads : HardwareThreads();
}

void InitProgram(TProgram& program, int32_t width, int32_t height) {
  program.Width = width;
  program.Height = height;
  program.CaptionTime = program.Clock();
  InitScene({0.0f, 0.0f, 0.0f}, 10, program.Scene);
  // Assigned through the base, so Width, Height and CaptionTime stay; it must precede SetupCamera,
  // which reads the camera settings.
  static_cast<TSettings&>(program) = TSettings{};
  program.Camera =
      SetupCamera(program.CameraPos, program.CameraLookAt, width, height, program.CameraFov);
  program.PhotonsReady = false;
  MenusAtStartUp(program.Menus);
  program.ViewMode = vmSimple;
}

void FreeProgram(TProgram& program) {
  // Comes first because the refresh's worker reads the scene, whose mesh and maps go below.
  ReleaseMapRefresh(program.Refresh);
  program.PixelPosition = {};
  program.PixelAxis = {};
  program.PixelColor = {};
  program.PixelExponent = {};
  program.PixelEmission = {};
  program.PixelCaustic = {};
  FreeMesh(program.Scene.Mesh);
  program.Scene.GridPhotonMap = {};
  program.Scene.CausticPhotonMap = {};
}
