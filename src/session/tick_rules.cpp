/*
 * Counts and paces the work of a rendering tick. The small rules take plain values, and
 * RefreshCaption and CausticStep apply them to the program. Both read CausticPixel, which
 * CausticStep advances in row-major order; it is the next pixel to trace, the measure of progress
 * and, once past the total, the mark of a finished pass.
 */
#include "session/tick_rules.h"

#include <filesystem>

#include "session/program_state.h"
#include "trace/camera.h"
#include "session/caption.h"
#include "render/raytrace.h"

int32_t ShownSamples(int32_t accumCounter, bool useIBL) {
  return useIBL ? accumCounter : 2 * accumCounter;
}

std::string RenderCaption(uint32_t seconds, int32_t samples, bool causticRunning) {
  return std::to_string(seconds) + (causticRunning ? " sec. " : "sec. ") + std::to_string(samples) +
         "Sample ";
}

int64_t CausticPercent(int32_t causticPixel, int32_t total) {
  return static_cast<int64_t>(100.0 * causticPixel / total + 0.5);
}

bool CausticPassRunning(int32_t causticPixel, int32_t total) {
  // Rounding ends this slightly early: of 262144 pixels, 260834 already give 100.
  return CausticPercent(causticPixel, total) < 100;
}

bool CausticUploadDue(int32_t causticPixel, int32_t total) {
  // Completion needs its own test, since 100 % 9 is 1.
  return causticPixel == total || CausticPercent(causticPixel, total) % 9 == 0;
}

std::string BatchImageName(const std::string& sceneFile, const std::string& extension) {
  std::filesystem::path path(sceneFile);
  // replace_extension treats a leading-dot name as a stem; so does the rule.
  // It adds the dot when the extension has none.
  return path.replace_extension(extension).string();
}

bool BatchStepDue(int32_t shownSamples, int32_t batchSamples, size_t fileCount) {
  return shownSamples == batchSamples && fileCount >= 2;
}

void RefreshCaption(TProgram& program, int32_t shownSamples) {
  uint32_t now = program.Clock();
  if (now - program.CaptionTime < 500) return;
  uint32_t seconds = (now - program.RenderStartTime) / 1000;
  int32_t total = program.Width * program.Height;
  bool running = program.Scene.UseCaustics && CausticPassRunning(program.CausticPixel, total);
  ShowCaption(RenderCaption(seconds, shownSamples, running));
  // Read again after the caption is shown, so the next 500 ms count from here.
  program.CaptionTime = program.Clock();
}

bool CausticStep(TProgram& program) {
  int32_t total = program.Width * program.Height;
  if (program.CausticPixel > total) return false;  // the finished pass
  TNNPhoton nn = NearestSearch(program.Scene.CausticPhotonMap);
  for (int32_t k = 0; k < kCausticPixelsPerTick && program.CausticPixel < total; ++k) {
    int32_t x = program.CausticPixel % program.Width;
    int32_t y = program.CausticPixel / program.Width;
    TRay ray = GetEyeRay(program.Camera, static_cast<float>(x), static_cast<float>(y));
    program.PixelCaustic[PixelIndex(program, x, y)] = TraceCausticRay(ray, program.Scene, 0, nn);
    ++program.CausticPixel;
  }
  if (!CausticUploadDue(program.CausticPixel, total)) return false;
  // On completion this moves the counter from total to total + 1, which the first test takes as
  // finished; left at total, each later tick would ask for the upload again.
  ++program.CausticPixel;
  return true;
}
