#pragma once
// The command line of the headless renderer: the scenes, the output image,
// when to stop, and every setting the two dialogs edit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/vector.h"

struct TProgram;

struct TRenderOptions {
  bool Help = false;
  bool Info = false;  // describe the scenes instead of rendering them
  std::vector<std::string> Scenes;
  std::string Output;
  int32_t Width = 512, Height = 512;
  int32_t Samples = 0;  // 0: not given
  double Seconds = 0;   // 0: not given
  std::optional<TVector> CameraPos, LookAt;
  std::optional<int32_t> GEmit, GGather, CEmit, CGather;
  bool Caustics = false;
  std::optional<float> SMBias, FGBias, Scale;
  std::string Probe;  // environment image for image-based lighting
};

extern const char* const kRenderUsage;

// False with a message naming the offending option.
bool ParseRenderOptions(int argc, const char* const* argv, TRenderOptions& options,
                        std::string& error);

// The given settings into the program (after InitProgram); the batch count
// is the sample count when there are several scenes.
void ApplyRenderOptions(const TRenderOptions& options, TProgram& program);

// Samples added per tick: 2 with image-based lighting, 4 without.
int32_t SamplesPerTick(bool imageBasedLighting);
