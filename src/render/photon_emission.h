#pragma once
// Photon emission: global photons from the emitters (or the environment
// image) into the grid photon map, driven by Halton numbers so that the map
// is the same on every run; caustic photons, driven by the shared random
// generator, into the kd-tree map after at least one mirror or glass event.

#include <cstdint>
#include <string>

#include "math/ray.h"
#include "math/rgb.h"
#include "math/vector.h"

struct TMesh;
struct TScene;
struct TGridPhotonMap;
struct TPhotonMap;

// Ray queries of global photon tracing; the render command resets and shows it.
extern int32_t PhotonRayCount;
// Halton indices of environment directions, their acceptance tests and disc
// points; reset at the start of each pass.
extern int32_t EmitDirIndex;
extern int32_t EmitAcceptIndex;
extern int32_t EmitDiscIndex;
// The first 70 primes, 2 to 349: Halton bases of the tracing depths.
extern const int32_t PrimeTable[70];

// A pass that stores nothing in this many emitted photons in a row can never
// fill its map (no diffuse surface reachable, or no specular path to one for
// caustics) and ends with a report instead of running forever.
constexpr int32_t kEmitStallLimit = 1000000;

struct TLightSample {
  TVector Position;
  TVector Normal;
  TRGB Power;
};

// A photon about to be traced.
struct TEmittedPhoton {
  TRay Ray;
  TRGB Power;
};

// Halton numbers (global pass, reads EnvCopy) or RandomUniform (caustic pass,
// reads EnvImage).
enum class TSampler { Halton, Random };

// Global photons, then caustic photons when UseCaustics is set. False when a
// pass could not run or gave up; report then says why and the maps hold what
// was stored, normalised as usual.
bool EmitPhotons(TScene& scene, std::string& report);
bool EmitGlobalPhotons(TScene& scene, std::string& report);
bool EmitCausticPhotons(TScene& scene, std::string& report);

// Recursive; power is updated in place.
void TraceGlobalPhoton(TGridPhotonMap& grid, TRGB& power, const TRay& ray, int32_t i, int32_t depth,
                       TScene& scene);
void TraceCausticPhoton(TPhotonMap& map, TRGB& power, const TRay& ray, bool afterSpecular,
                        int32_t depth, TScene& scene);

// The emitter j with c[j - 1] <= u < c[j] by a halving search from i with
// the given step; 0 or last + 1 end the search.
int32_t FindLight(const float* c, int32_t last, int32_t i, int32_t step, float u);

// The emitter (index into LightPolygons) whose cumulative area entry a
// number u in [0, 1) falls in; a u at or above the last entry takes the last
// emitter.
int32_t EmitterIndex(const TMesh& mesh, float u);
// The polygon of an emitter; polygon 0 when the mesh has no emitter.
int32_t EmitterPolygon(const TMesh& mesh, int32_t emitter);
// The point of the emitter at two numbers in [0, 1), uniform over its area.
TLightSample LightPointOn(const TMesh& mesh, int32_t emitter, float u1, float u2);

// A point on an emitter chosen by area: from Halton numbers of index i in
// bases 2, 3 and 5, or from three RandomUniform values. A u at or above the
// last cumulative entry takes the last emitter.
TLightSample SampleLightPoint(const TScene& scene, int32_t i);
TLightSample SampleLightPoint(const TScene& scene);

// A photon from a direction chosen by brightness, entering the scene from the
// disc that touches its bounding sphere on the side of the light.
TEmittedPhoton SampleEnvDirection(const TScene& scene, TSampler sampler);
// Another photon from the direction the previous one came from.
TEmittedPhoton SampleEnvPhoton(const TScene& scene, const TRay& previous, TSampler sampler);
