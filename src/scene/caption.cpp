/*
 * Holds one process-wide text sink and sends it stage progress, with ShowProgress dropping a
 * repeated percentage before any text is built.
 */
#include "scene/caption.h"

#include <utility>

namespace {
TCaptionHandler& Handler() {
  static TCaptionHandler handler;
  return handler;
}
}  // namespace

void SetCaptionHandler(TCaptionHandler handler) {
  Handler() = std::move(handler);
}

void ShowCaption(const std::string& text) {
  if (Handler()) Handler()(text);
}

void ShowProgress(TProgress& progress, int32_t percent) {
  if (percent == progress.Shown) return;
  progress.Shown = percent;
  ShowCaption(progress.Stage + std::to_string(percent) + "%");
}

int32_t ProgressPercent(double done, double total) {
  // Written negated so that a NaN total also gives 0.
  if (!(total > 0)) return 0;
  return static_cast<int32_t>(done / total * 100.0 + 0.5);
}
