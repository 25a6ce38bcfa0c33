#pragma once
// The CPU side of a rendering's per-pixel data: the first cast of one eye ray
// per pixel, and the refinement that re-casts pixels with a sub-pixel jitter
// while the GPU is busy.

#include <cstddef>

#include "math/vector.h"
#include "trace/intersection.h"

struct TProgram;

// Stores a traced pixel record at element i of the per-pixel arrays. The
// first cast and the refinement differ only for glass and coated pixels,
// whose colour the refinement doubles (it alternates their two branches).
void StorePixel(TProgram& program, size_t i, const TIntersection& hit, TVector rayDirection,
                bool refine);

// Sizes the per-pixel arrays to the client size and casts one unjittered eye
// ray per pixel, row by row; the caustic radiance starts at zero.
void CastPixels(TProgram& program);

// Resets the refinement and caustic counters and the jitter sequence for a
// new rendering.
void ResetRefinement(TProgram& program);

// Re-casts pixel (RefineX, RefineY) with the current jitter and advances.
// True when that finished a pass over the image: the caller uploads the
// textures then, and the next pass uses the next jitter offset.
bool RefinePixelStep(TProgram& program);
