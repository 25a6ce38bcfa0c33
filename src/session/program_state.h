#pragma once
// The program's state: the settings the dialogs edit, the mode flags and
// counters, the per-pixel results of the running rendering, the scene, the
// camera and the menu state. One instance, owned by the front end (the window
// or the headless renderer), which mirrors the menu booleans and shows the
// caption.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trace/camera.h"
#include "math/rgb.h"
#include "math/vector.h"
#include "render/photon_refresh.h"
#include "render/scene.h"
#include "session/report.h"
#include "session/settings.h"

struct TRenderer;

// Milliseconds of a steady clock, wrapping at 2^32 like a multimedia timer;
// differences taken in uint32_t stay right across the wrap.
uint32_t TimeGetTime();

enum : uint8_t { vmProgressive = 0, vmSimple = 1, vmRendering = 2 };

// Enabled (and, for the preview items, checked) state of the menu items that
// change at run time; the window copies it into its menu after each command.
struct TMenus {
  bool Rendering = false;
  bool Camera = false;
  bool SaveImage = false;
  bool Run = true;
  bool Cancel = false;
  bool LoadScene = true;
  bool RenderSetting = true;
  bool CameraSetting = true;
  bool ProgressiveChecked = false;
  bool SimpleChecked = true;
};

// Menu changes of the program's phases; items a phase does not name keep
// their state.
void MenusAtStartUp(TMenus& menus);
void MenusAfterLoad(TMenus& menus);
void MenusWhileRendering(TMenus& menus);
void MenusAfterCancel(TMenus& menus);

// The settings (GEmit, Scale, CameraPos, ...) are the table's, in TSettings.
struct TProgram : TSettings {
  // State.
  uint8_t ViewMode = vmSimple;
  bool PhotonsReady = false;
  bool LoopInstalled = false;  // the idle ticks run once a scene was loaded
  uint32_t CaptionTime = 0;
  uint32_t RenderStartTime = 0;
  int32_t BatchIndex = 0;
  std::vector<std::string> Files;  // the files chosen at the last Load Scene; a batch when > 1

  // CPU counters of the running rendering.
  int32_t RefineX = 0, RefineY = 0, RefinePass = 0;
  int32_t JitterIndex = 0;
  float JitterX = 0.0f, JitterY = 0.0f;
  int32_t CausticPixel = 0;

  // Per-pixel results, row-major: pixel (x, y) is element y * Width + x.
  int32_t Width = 512, Height = 512;  // client size
  std::vector<TVector> PixelPosition;
  std::vector<TVector> PixelAxis;
  std::vector<TRGB> PixelColor;
  std::vector<float> PixelExponent;
  std::vector<TRGB> PixelEmission;
  std::vector<TRGB> PixelCaustic;

  TScene Scene;
  // Photon maps made while rendering; after Scene, so that its worker stops
  // before the scene it reads goes.
  TPhotonRefresh Refresh;
  TCamera Camera{};
  TMenus Menus;

  // The GPU side; null when the program runs its CPU stages only (tests,
  // benchmarks), in which case every GPU step is left out.
  TRenderer* Renderer = nullptr;

  std::function<uint32_t()> Clock = TimeGetTime;
  // Set by the window: hide both settings dialogs (Run), and let the rendering
  // dialog copy the settings into its controls (Load Scene).
  std::function<void()> HideDialogs;
  std::function<void()> SyncRenderingDialog;
  // Errors and warnings of the commands, also of those a tick runs (a batch
  // loading its next scene). Unset: dropped.
  TReportHandler Report;
};

// Sends a report to the front end's handler, if it has one.
void ReportMessage(const TProgram& program, TSeverity severity, const std::string& text);

// The threads of the CPU stages: the Threads setting, or one per core when it
// is 0. Results do not depend on it.
int32_t StageThreads(const TProgram& program);

inline size_t PixelIndex(const TProgram& p, int32_t x, int32_t y) {
  return static_cast<size_t>(y) * p.Width + x;
}

// The start-up steps that are not the window's or the GPU's: stamp the
// caption clock, the empty scene, the camera and the defaults, the start-up
// menus and the simple preview. (The random numbers need no seed: every
// photon draws from a stream of its own index.)
void InitProgram(TProgram& program, int32_t width, int32_t height);

// Frees the per-pixel arrays and the scene's data.
void FreeProgram(TProgram& program);
