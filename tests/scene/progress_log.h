#pragma once
// Collects the CPU stages' progress reports, as "<Stage><percent>%", while it lives.

#include <string>
#include <vector>

#include "scene/progress.h"

struct TProgressLog {
  std::vector<std::string> Texts;
  TProgressLog() {
    SetProgressHandler([this](const char* stage, int32_t percent) {
      Texts.push_back(stage + std::to_string(percent) + "%");
    });
  }
  ~TProgressLog() { SetProgressHandler(nullptr); }
  TProgressLog(const TProgressLog&) = delete;
  TProgressLog& operator=(const TProgressLog&) = delete;
};
