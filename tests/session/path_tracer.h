#pragma once
// A brute-force path tracer used as the reference for the renderer's image:
// Lambertian surfaces, emitters that send 256 E / pi from their front side
// (a light seen directly counts at most 1 per sample, as the display clamps),
// light sampled by area at every bounce, unbiased Russian roulette. It uses
// the project's ray queries only, no part of the renderer's shading.

#include <cstdint>
#include <vector>

#include "trace/camera.h"
#include "math/rgb.h"
#include "scene/mesh.h"

// Radiance per pixel, row-major, averaged over spp jittered rays through each
// pixel square [x, x + 1) x [y, y + 1). The mesh must hold diffuse and
// emitter materials only.
std::vector<TRGB> PathTraceImage(TMesh& mesh, const TCamera& camera, int32_t width, int32_t height,
                                 int32_t spp, uint32_t seed);
