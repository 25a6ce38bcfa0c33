/*
 * Keeps the one installed caption handler and feeds it direct captions and stage progress alike.
 */
#include "session/caption.h"

#include <utility>

#include "scene/progress.h"

namespace {
TCaptionHandler& Handler() {
  static TCaptionHandler handler;
  return handler;
}
}  // namespace

void SetCaptionHandler(TCaptionHandler handler) {
  Handler() = std::move(handler);
  if (!Handler()) {
    SetProgressHandler({});
    return;
  }
  // Captures nothing, so progress reaches whichever handler is installed when it arrives.
  SetProgressHandler([](const char* stage, int32_t percent) {
    ShowCaption(stage + std::to_string(percent) + "%");
  });
}

void ShowCaption(const std::string& text) {
  if (Handler()) Handler()(text);
}
