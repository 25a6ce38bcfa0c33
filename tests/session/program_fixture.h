#pragma once
// A headless program with its renderer, as lumivane-render sets it up, for
// the tests that drive the program's commands on a device (llvmpipe here).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/egl_context.h"
#include "gpu/renderer.h"
#include "session/program_state.h"
#include "session/report.h"

class ProgramOnDevice : public ::testing::Test {
 protected:
  ProgramOnDevice(int32_t width, int32_t height) : width_(width), height_(height) {}

  void SetUp() override {
    context_ = CreateEglContext();  // throws, failing the test, without a device
    std::string error;
    ASSERT_TRUE(CreateRenderer(width_, height_, renderer_, error)) << error;
    InitProgram(program_, width_, height_);
    program_.Renderer = &renderer_;
    program_.Report = [this](const TReport& r) { reports_.push_back(r); };
  }
  void TearDown() override {
    FreeProgram(program_);
    ReleaseRenderer(renderer_);
    DestroyEglContext(context_);
  }

  // The client region of a float surface, the first `channels` of each
  // texel, row by row.
  std::vector<float> Region(const TSurface& surface, int channels = 4) const {
    std::vector<float> all = ReadSurface(surface), region;
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x)
        for (int c = 0; c < channels; ++c)
          region.push_back(all[(static_cast<size_t>(y) * surface.Width + x) * 4 + c]);
    return region;
  }

  // The first report as its line, for a failure message.
  std::string FirstReport() const { return reports_.empty() ? "" : ReportLine(reports_.front()); }

  const int32_t width_, height_;
  TEglContext context_;
  TRenderer renderer_;
  TProgram program_;
  std::vector<TReport> reports_;
};
