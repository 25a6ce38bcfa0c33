/*
 * Rebuilds the displayed image on the host, in linear floats, from the accumulated sum and the
 * caustic image.
 */
#include "gpu/linear_image.h"

#include "gpu/final_gathering.h"

std::vector<float> ReadLinearImage(const TRenderer& renderer, float scale) {
  const TResources& res = renderer.Resources;
  std::vector<float> sum = ReadSurface(res.AccumSurface[renderer.AccumCounter % 2]);
  std::vector<float> caustic = ReadSurface(GetSurfaceLevel(res.CausticTex));
  float k = DisplayFactor(renderer.AccumCounter, scale);
  std::vector<float> rgb(static_cast<size_t>(res.Width) * res.Height * 3);
  for (int32_t y = 0; y < res.Height; ++y)
    for (int32_t x = 0; x < res.Width; ++x) {
      // Source rows are Size pixels long, result rows Width: with Size 512 and Width 400, pixel
      // (0, 1) goes from 2048 to 1200.
      size_t from = (static_cast<size_t>(y) * res.Size + x) * 4;
      size_t to = (static_cast<size_t>(y) * res.Width + x) * 3;
      for (int c = 0; c < 3; ++c) rgb[to + c] = sum[from + c] * k + caustic[from + c];
    }
  return rgb;
}
