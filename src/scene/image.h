#pragma once
// THDRImage: a rectangle of linear TRGB values, indexed Pixels[x][y] with
// column 0 at the left and row 0 at the top. Textures and the environment
// image are both of this type.

#include <cstdint>
#include <vector>

#include "math/rgb.h"

struct THDRImage {
  std::vector<std::vector<TRGB>> Pixels;  // [x][y]
  int32_t Width = 0;
  int32_t Height = 0;
};
