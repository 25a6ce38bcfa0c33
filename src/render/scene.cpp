#include "render/scene.h"

#include <algorithm>
#include <cmath>

#include "math/constants.h"

namespace {

// The offset from the map's centre nearest to 0 among those that EnvPixel
// rounds to pixel p on an axis of n pixels: it takes pixel Trunc((s + 0.5)
// (n - 1) + 0.5) for an offset s within [-1/2, 1/2].
double NearestOffset(int32_t p, int32_t n) {
  if (n <= 1) return 0.0;
  double lo = (p - 0.5) / (n - 1) - 0.5, hi = (p + 0.5) / (n - 1) - 0.5;
  if (lo <= 0.0 && hi >= 0.0) return 0.0;
  return std::min(std::fabs(lo), std::fabs(hi));
}

}  // namespace

bool EnvPixelReachable(int32_t x, int32_t y, int32_t width, int32_t height) {
  double sx = NearestOffset(x, width), sy = NearestOffset(y, height);
  // A little slack for the rounding of AngularMapCoord.
  return sx * sx + sy * sy <= 0.25 * (1.0 + 1e-5);
}

void InitScene(TRGB background, int32_t maxDepth, TScene& scene) {
  scene.Background = background;
  scene.MaxDepth = maxDepth;
  scene.UseIBL = false;
  scene.UseCaustics = false;
  scene.Mesh.Bounds = BBoxEmpty();
}

float Sinc(float x) {
  if (std::fabs(x) < 0.0001f) return 1.0f;
  return std::sin(x) / x;
}

bool SetupEnvironment(TScene& scene, std::string& error) {
  scene.EnvCopy = scene.EnvImage;
  const THDRImage& env = scene.EnvCopy;
  const int32_t w = env.Width, h = env.Height;
  float maxLum = 0.0f, meanLum = 0.0f, weights = 0.0f;
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      float l = RGBAverage(env.Pixels[x][y]);
      // The acceptance bound of the direction samplers is the brightest
      // pixel they can return. (Pixels counted from their corners could
      // include a rim pixel that they never return, or almost never, and
      // make every other one rarely accepted.)
      if (l > maxLum && EnvPixelReachable(x, y, w, h)) maxLum = l;
      float u = static_cast<float>(2 * x - w) / static_cast<float>(w);
      float v = static_cast<float>(2 * y - h) / static_cast<float>(h);
      float r = std::sqrt(u * u + v * v);
      if (r > 1.0f) continue;  // a corner outside the probe's disc
      // The angular map's solid angle per pixel goes as sinc(pi r). The mean
      // is divided by the sum of these weights, not by the pixel count: that
      // gave 8 / pi^2 of the mean brightness even with the weights doubled,
      // and the environment photons and light samples were as much too dim.
      float w = Sinc(r * kPiCut);
      meanLum += l * w;
      weights += w;
      n += 1;
    }
  }
  scene.EnvMaxLum = 0.0f;
  scene.EnvMeanLum = 0.0f;
  std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (n == 0 || !(weights > 0.0f)) {
    error = "environment image of " + size + " pixels has no pixel inside its light-probe disc";
  } else if (!(maxLum > 0.0f)) {
    error = "environment image is black: it has no brightness inside its light-probe disc";
  } else if (!std::isfinite(maxLum) || !std::isfinite(meanLum)) {
    error = "environment image has brightness beyond the float range";
  } else {
    scene.EnvMaxLum = maxLum;
    scene.EnvMeanLum = meanLum / weights;
    return true;
  }
  scene.UseIBL = false;
  return false;
}

TRGB EnvPixel(const THDRImage& image, TVector d) {
  if (image.Width <= 0 || image.Height <= 0) return {0, 0, 0};
  TVector c = AngularMapCoord(d, image.Width, image.Height);
  int32_t x = std::clamp(static_cast<int32_t>(std::max(c.X + 0.5f, 0.0f)), 0, image.Width - 1);
  int32_t y = std::clamp(static_cast<int32_t>(std::max(c.Y + 0.5f, 0.0f)), 0, image.Height - 1);
  return image.Pixels[x][y];
}

void PrecalculateRadiance(TScene& scene, int32_t threads) {
  PrecalcGridRadiance(scene.GridPhotonMap, threads);
}
