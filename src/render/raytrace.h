#pragma once
// Eye rays: followed through mirrors and glass to the first surface where
// light is gathered (diffuse, glossy, coated), an emitter, or the background,
// and recorded per pixel with the path weight. Caustic rays follow the same
// specular paths and read the caustic photon map at diffuse surfaces.

#include <cstdint>

#include "math/ray.h"
#include "math/rgb.h"

struct TIntersection;
struct TNNPhoton;
struct TScene;

// Fills the pixel record out; call with depth 0. A selector below 0.5 takes
// the mirror reflection of coated and glass surfaces, otherwise their
// diffuse part or the refraction. In the record, Material.Kind is the pixel
// kind (0 diffuse, 5 glossy lobe, 3 coated, 2 glass, 4 emitter, background or
// depth limit), Material.Diffuse and Material.Emission carry the path weight,
// and Polygon is the material index of the first surface hit (-1 for none).
// Reads the scene only, so pixels may be traced on several threads at once.
void TraceEyeRay(const TRay& ray, const TScene& scene, int32_t depth, float selector,
                 TIntersection& out);

// Caustic radiance reaching the eye along the ray; black at emitters and at
// glossy surfaces, which the caustic map does not serve. nn is the caller's
// search state for the caustic map (NearestSearch).
TRGB TraceCausticRay(const TRay& ray, const TScene& scene, int32_t depth, TNNPhoton& nn);
