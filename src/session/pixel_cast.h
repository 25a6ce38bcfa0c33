#pragma once
// The CPU side of a rendering's per-pixel data: the first cast of one eye ray
// per pixel, and the refinement that re-casts pixels with a sub-pixel jitter
// while the GPU is busy.

#include <cstddef>
#include <cstdint>

#include "math/vector.h"
#include "trace/intersection.h"

struct TProgram;

// Stores a traced pixel record at element i of the per-pixel arrays. The
// first cast and the refinement differ only for glass and coated pixels,
// whose colour the refinement doubles (it alternates their two branches).
void StorePixel(TProgram& program, size_t i, const TIntersection& hit, TVector rayDirection,
                bool refine);

// Sizes the per-pixel arrays to the client size and casts one unjittered eye
// ray per pixel on up to `threads` threads; the caustic radiance starts at
// zero.
void CastPixels(TProgram& program, int32_t threads);

// How the refinement shares the machine with the GPU while a tick waits for
// it: the threads it takes and the pixels it re-casts per poll of the
// device. The software device (llvmpipe) rasterises on every core, so
// threads taken here are taken from it.
struct TRefineSplit {
  int32_t Threads;
  int32_t PixelsPerPoll;
};
TRefineSplit RefineSplit(int32_t threads);

// Resets the refinement and caustic counters and the jitter sequence for a
// new rendering.
void ResetRefinement(TProgram& program);

// Re-casts up to `pixels` pixels from (RefineX, RefineY) on, in row-major
// order, with the current jitter, on up to `threads` threads, and advances.
// A call never runs past the end of a pass: true when it finished one, and
// the caller uploads the textures then; the next pass uses the next jitter
// offset. Each pixel's result depends only on the pixel and the pass.
bool RefinePixels(TProgram& program, int32_t threads, int32_t pixels);
