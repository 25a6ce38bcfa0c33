/*
 * Passes stage percentages to one process-wide handler, dropping those equal to the last one shown
 * and those from a thread that is set quiet.
 */
#include "scene/progress.h"

#include <utility>

namespace {
TProgressHandler& Handler() {
  static TProgressHandler handler;
  return handler;
}

thread_local bool Quiet = false;
}  // namespace

void SetProgressHandler(TProgressHandler handler) {
  Handler() = std::move(handler);
}

void SetProgressQuiet(bool quiet) {
  Quiet = quiet;
}

void ShowProgress(TProgress& progress, int32_t percent) {
  if (Quiet || percent == progress.Shown) return;
  progress.Shown = percent;
  if (Handler()) Handler()(progress.Stage, percent);
}

int32_t ProgressPercent(double done, double total) {
  // Written negated so that a NaN total gives 0 too.
  if (!(total > 0)) return 0;
  return static_cast<int32_t>(done / total * 100.0 + 0.5);
}
