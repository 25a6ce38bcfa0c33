#pragma once
// The scene record the renderer passes around: the mesh, the environment
// image with the statistics photon emission and the light passes rely on,
// the two photon maps and the lighting switches.

#include <cstdint>
#include <string>

#include "math/rgb.h"
#include "photon/grid_photon_map.h"
#include "photon/photon_map.h"
#include "render/photon_emission.h"
#include "scene/image.h"
#include "scene/mesh.h"

struct TScene {
  TMesh Mesh;
  int32_t MaxDepth = 10;  // deepest eye-ray recursion
  TRGB Background{};      // seen by eye rays that leave the scene without IBL
  THDRImage EnvImage;     // angular-map light probe
  std::string EnvFile;    // the file it was read from, named in saved images
  THDRImage EnvCopy;      // the same pixels, read by global photon emission
  bool UseIBL = false;
  float EnvMaxLum = 0.0f;   // brightest pixel that EnvPixel can return
  float EnvMeanLum = 0.0f;  // solid-angle weighted mean over the disc
  TGridPhotonMap GridPhotonMap;
  TPhotonSequence GlobalSequenceEnd;  // after the global map's photons: a new map begins there
  TPhotonMap CausticPhotonMap;
  bool UseCaustics = false;
};

// Background and depth limit from the arguments, both switches off, the mesh
// box empty.
void InitScene(TRGB background, int32_t maxDepth, TScene& scene);

// After EnvImage is loaded: builds EnvCopy, EnvMaxLum (over the pixels that
// EnvPixel can return) and EnvMeanLum (over the disc's pixels). An image
// with no pixel centre inside its disc, or with no brightness in it, cannot
// light a scene: it is refused with a message in error, and UseIBL is
// switched off.
bool SetupEnvironment(TScene& scene, std::string& error);

// Directions are chosen from the environment by rejection against
// EnvMaxLum; a search that rejects this many candidates gives up, on the CPU
// as on the GPU, so that no probe can hold a pass up indefinitely.
constexpr int32_t kEnvAcceptLimit = 10000;

// Whether EnvPixel returns pixel (x, y) of a width x height image for some
// direction: whether the pixel's square meets the angular map's disc.
bool EnvPixelReachable(int32_t x, int32_t y, int32_t width, int32_t height);

// The nearest pixel of direction d in the angular map, kept inside the
// image; black for an image without pixels.
TRGB EnvPixel(const THDRImage& image, TVector d);

// Radiance of every surface cell of the scene's grid photon map, on up to
// `threads` threads.
void PrecalculateRadiance(TScene& scene, int32_t threads);

// 1 near 0, else sin(x) / x.
float Sinc(float x);
