#pragma once
// The window caption as the core sees it: a text sink that a front end
// installs. Long CPU stages report their progress here; the core knows no
// windows.

#include <cstdint>
#include <functional>
#include <string>

using TCaptionHandler = std::function<void(const std::string&)>;

// An empty handler drops every caption (the default).
void SetCaptionHandler(TCaptionHandler handler);
void ShowCaption(const std::string& text);

// A stage that reports "<Stage><percent>%". The text is built and sent only
// when the whole percentage changes, not once per photon or cell.
struct TProgress {
  const char* Stage;
  int32_t Shown = -1;
};

void ShowProgress(TProgress& progress, int32_t percent);

// Trunc(done / total * 100 + 0.5), 0 when total is not positive.
int32_t ProgressPercent(double done, double total);
