#pragma once
// The command line of the headless renderer: the scenes, and one flag for
// each line of the settings table that has one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_plan.h"
#include "session/settings.h"

struct TProgram;

struct TRenderOptions {
  std::vector<std::string> Scenes;
  // A program setting as given (nothing when not given, so that the
  // program's own value stays); lumivane-render's options at their defaults.
#define SETTING(name, type, ...) std::optional<type> name;
#define OPTION(name, type, ...) type name = kSetting##name.Default;
#include "session/settings.inc"
  TShard Task;  // from Shard
};

// Several scenes, a scene list or a shard: each scene renders to --samples
// and its image is saved by name.
bool IsBatch(const TRenderOptions& options);

// The usage text with one line for each flag of the settings table.
std::string RenderUsage();

// Reads the options, then the scene list, and checks them together; the
// environment gives --shard slurm its task. False with a message naming the
// offending option.
bool ParseRenderOptions(int argc, const char* const* argv, TRenderOptions& options,
                        std::string& error);

// The given settings into the program (after InitProgram); the batch count
// is the sample count when there are several scenes.
void ApplyRenderOptions(const TRenderOptions& options, TProgram& program);

// Samples added per tick: 2 with image-based lighting, 4 without.
int32_t SamplesPerTick(bool imageBasedLighting);
