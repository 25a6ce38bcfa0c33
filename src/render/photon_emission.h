#pragma once
// Photon emission: global photons from the emitters (or the environment
// image) into the grid photon map, driven by Halton numbers of the photon
// index; caustic photons, driven by a random stream seeded from the photon
// index, into the kd-tree map after at least one mirror or glass event.
// Photons are traced on several threads and stored in photon order, so both
// maps are the same on every run and for any number of threads.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "math/ray.h"
#include "math/rgb.h"
#include "math/vector.h"
#include "photon/grid_photon_map.h"
#include "photon/photon_map.h"

struct TGridPhotonMap;
struct TMesh;
struct TScene;

// Ray queries of global photon tracing; the render command resets and shows
// it. Only the thread that runs the pass writes it.
extern int32_t PhotonRayCount;
// The first 70 primes, 2 to 349: Halton bases of the tracing depths.
extern const int32_t PrimeTable[70];

// Interactions at depths 0 to 12 are processed.
constexpr int32_t kMaxPhotonDepth = 12;

// A pass that stores nothing in this many emitted photons in a row can never
// fill its map (no diffuse surface reachable, or no specular path to one for
// caustics) and ends with a report instead of running forever.
constexpr int32_t kEmitStallLimit = 1000000;

// A pass ends once its work reaches this many times the photons it is to
// store, keeping what it stored: a scene from which most light escapes, or
// a light probe whose light the direction searches barely find, would
// otherwise take hours. The work is every photon emitted and every candidate
// of an environment direction search that gave up.
constexpr int64_t kEmitBudgetFactor = 100;

// Caustic photons are aimed at the specular objects' bounds and most leave
// them without a specular bounce: the light-probe example stores about one
// in 150 under its sky, so the caustic pass gets twice the global budget.
constexpr int64_t kCausticBudgetFactor = 200;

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

// The numbers of environment photons: Halton numbers at running indices of
// directions, their acceptance tests and disc points, or one random stream.
// Each pass keeps its own.
struct TEnvSampler {
  TSampler Kind = TSampler::Halton;
  int32_t DirIndex = 0;
  int32_t AcceptIndex = 0;
  int32_t DiscIndex = 0;
  uint32_t Seed = 0;
};

// What tracing one global photon stores, in order, and its ray queries. The
// pass commits paths in photon order, so that the map is the same for any
// number of threads.
struct TGlobalPath {
  TGridStore Stores[kMaxPhotonDepth + 1];
  int32_t StoreCount = 0;
  int32_t Rays = 0;
};

// How a caustic photon ends: it uses up a slot (Counted) when it reaches a
// diffuse or coated surface after a specular event, and fills it (Written)
// when it arrived on the side the normal faces.
struct TCausticPath {
  bool Counted = false;
  bool Written = false;
  TPhoton Photon;
};

// Where a global pass begins in one long sequence of photons: the index of
// its first photon and the running Halton indices of environment photons. A
// pass ends after a whole unit (a photon, or an environment batch), so the
// next pass, begun where one ended, emits the photons that a single longer
// pass would have emitted next.
struct TPhotonSequence {
  int64_t Photon = 0;
  TEnvSampler Env;
};

// A global pass into a grid of its own, beside the rendering.
struct TGlobalPass {
  TPhotonSequence Sequence;  // where it begins; left where it ended
  int64_t Rays = 0;          // ray queries made
  // Set from another thread: the pass ends at its next unit, with a report.
  const std::atomic<bool>* Cancel = nullptr;
};

// Fills grid (sized, surface marked) with MaxPhotons photons of the sequence
// from pass.Sequence on, normalised by the photons emitted; as
// EmitGlobalPhotons otherwise.
bool EmitGlobalPass(const TScene& scene, TGridPhotonMap& grid, TGlobalPass& pass, int32_t threads,
                    std::string& report);

// Global photons, then caustic photons when UseCaustics is set, traced on up
// to `threads` threads. False when a pass could not run, gave up or ran out
// of its budget; report then says why (a line for each pass that did) and the
// maps hold what was stored, normalised by the photons actually emitted.
bool EmitPhotons(TScene& scene, int32_t threads, std::string& report);
bool EmitGlobalPhotons(TScene& scene, int32_t threads, std::string& report);
bool EmitCausticPhotons(TScene& scene, int32_t threads, std::string& report);

// Recursive; power is updated in place, the stores are appended to path.
void TraceGlobalPhoton(const TScene& scene, TRGB& power, const TRay& ray, int32_t i, int32_t depth,
                       TGlobalPath& path);
// The seed of caustic photon k's random stream.
uint32_t CausticPhotonSeed(int64_t k);

// Recursive; its random numbers come from seed.
void TraceCausticPhoton(const TScene& scene, TRGB& power, const TRay& ray, bool afterSpecular,
                        int32_t depth, uint32_t& seed, TCausticPath& path);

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

// A point on an emitter chosen by area, from Halton numbers of index i in
// bases 2, 3 and 5. A u at or above the last cumulative entry takes the last
// emitter.
TLightSample SampleLightPoint(const TScene& scene, int32_t i);

// A photon from a direction chosen by brightness, entering the scene from the
// disc that touches its bounding sphere on the side of the light. Gives up
// after kEnvAcceptLimit rejected candidates; `tries` receives the candidates
// tested.
std::optional<TEmittedPhoton> SampleEnvDirection(const TScene& scene, TEnvSampler& sampler,
                                                 int32_t& tries);
// Another photon from the direction the previous one came from.
TEmittedPhoton SampleEnvPhoton(const TScene& scene, const TRay& previous, TEnvSampler& sampler);
