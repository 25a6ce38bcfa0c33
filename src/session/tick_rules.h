#pragma once
// The counting rules of the rendering tick: the shown sample count, the
// caption texts, when the caustic pass uploads, and when a batch moves on.

#include <cstddef>
#include <cstdint>
#include <string>

struct TProgram;

// Pixels the CPU caustic pass computes per tick.
constexpr int32_t kCausticPixelsPerTick = 2001;

// Two accumulation passes count per tick with image-based lighting (one
// direct, one gathered sample); without it each tick shows four samples.
int32_t ShownSamples(int32_t accumCounter, bool useIBL);

// "37sec. 120Sample ", or "37 sec. 120Sample " while the caustic pass runs.
std::string RenderCaption(uint32_t seconds, int32_t samples, bool causticRunning);

// Trunc(100 * done / total + 0.5) in 64 bits.
int64_t CausticPercent(int32_t causticPixel, int32_t total);

// The caustic pass has not reached a rounded 100 %.
bool CausticPassRunning(int32_t causticPixel, int32_t total);

// After a step: upload when the pass is complete or the rounded percentage is
// a multiple of 9.
bool CausticUploadDue(int32_t causticPixel, int32_t total);

// The scene file's name with its extension replaced by (or, without one,
// extended with) the image's: "bmp", or another of the image formats, with
// or without its dot.
std::string BatchImageName(const std::string& sceneFile, const std::string& extension);

// A batch saves and moves on exactly when the shown count equals BatchSamples;
// a single scene never does.
bool BatchStepDue(int32_t shownSamples, int32_t batchSamples, size_t fileCount);

// At most every 500 ms: the elapsed seconds and the sample count.
void RefreshCaption(TProgram& program, int32_t shownSamples);

// One tick of the caustic pass: up to 2001 pixels. True when the caller must
// upload PixelCaustic; the pixel after an upload is skipped, and the finished
// pass never uploads again.
bool CausticStep(TProgram& program);
