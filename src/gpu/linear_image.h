#pragma once
// The rendered image before the display's gamma and clamping, for the
// high-dynamic-range image files.

#include <vector>

#include "gpu/renderer.h"

// The numbers the display passes start from: the running sum that the last
// display read, times DisplayFactor, plus the caustic image; RGB floats of
// the client area, three a pixel, row 0 at the top. Read from the 32-bit
// accumulation target, not from the 16-bit targets the display draws
// through.
std::vector<float> ReadLinearImage(const TRenderer& renderer, float scale);
