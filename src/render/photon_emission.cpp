#include "render/photon_emission.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/constants.h"
#include "math/halton.h"
#include "render/caustic_targets.h"
#include "photon/grid_photon_map.h"
#include "photon/photon_map.h"
#include "scene/progress.h"
#include "scene/thread_pool.h"
#include "render/scene.h"
#include "trace/intersection.h"

int32_t PhotonRayCount = 0;

const int32_t PrimeTable[70] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,
    67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151,
    157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251,
    257, 263, 269, 271, 277, 281, 283, 293, 307, 311, 313, 317, 331, 337, 347, 349};

namespace {

// Photons are traced in rounds of this many, in chunks of kPhotonGrain per
// thread, and committed in order after each round.
constexpr int64_t kRoundPhotons = 4096;
constexpr int64_t kPhotonGrain = 32;

// The streams of caustic photons and of their environment directions.
constexpr uint32_t kCausticStream = 1;
constexpr uint32_t kCausticEnvStream = 2;

TRay PhotonRayFrom(TVector origin, TVector direction) {
  return {origin, direction, -1, false, {0, 0, 0}};
}

// The continuation of a path from a hit: one level deeper, leaving the
// triangle just hit, in the medium given.
TRay ContinueFrom(const TIntersection& hit, TRGB sigma) {
  return {hit.Point, {0, 0, 0}, hit.Polygon, true, sigma};
}

// Cosine-distributed direction about n from two numbers in [0, 1); the same
// arithmetic as CosineDirection's, so that either gives the same photon.
TVector HemisphereDirection(float u1, float u2, TVector n) {
  float phi = 2.0f * kPiF * u1;
  float s = std::sqrt(u2);
  return LocalToWorld(VecSet(std::sin(phi) * s, std::sqrt(1.0f - u2), std::cos(phi) * s), n);
}

TRGB DivideBy(TRGB c, float p) {
  return {c.R / p, c.G / p, c.B / p};
}

// Chooses between reflection and refraction with probabilities from the
// Fresnel term and sets the continuation's direction, medium and power.
// draw() is called once when a choice is made (not at total internal
// reflection). False when the photon is absorbed.
template <class Draw>
bool ScatterSpecular(const TMaterial& m, TVector d, TVector n, Draw draw, TRay& next, TRGB& power) {
  if (m.Kind == mkMirror) {
    TRGB f = FresnelSchlick(m, VecNegate(d), n);
    float p = RGBAverage(f);
    // p = 0 must absorb even for u = 0, or F / p would be NaN.
    if (float u = draw(); !(p > 0.0f) || u > p) return false;
    next.Direction = VecNormalize(VecReflect(d, n));
    power = RGBMul(power, DivideBy(f, p));
    return true;
  }
  float h = VecDot(d, n);
  TVector side = n;
  TRGB sigma = m.Sigma;
  float eta = m.Ior;
  if (h >= 0.0f) {
    if (!(1.0f / m.Ior2 + h * h - 1.0f > 0.0f)) {
      next.Direction = VecNormalize(VecReflect(d, VecNegate(n)));  // total internal reflection
      return true;
    }
    side = VecNegate(n);
    sigma = {0, 0, 0};
    eta = m.InvIor;
  }
  TRGB f = FresnelSchlick(m, VecNegate(d), side);
  TRGB t = RGBOneMinus(f);
  float pF = RGBAverage(f), pT = RGBAverage(t);
  if (float u = draw(); u > pT || !(pT > 0.0f)) {
    if (!(pF > 0.0f)) return false;
    next.Direction = VecNormalize(VecReflect(d, side));
    power = RGBMul(power, DivideBy(f, pF));
  } else {
    next.Direction = VecNormalize(VecRefract(d, side, eta));
    next.Sigma = sigma;
    power = RGBMul(power, DivideBy(t, pT));
  }
  return true;
}

// Why a pass cannot start, or empty.
std::string EmissionProblem(const TScene& scene) {
  if (scene.Mesh.Polygons.empty()) return "the scene has no polygons to receive photons";
  if (scene.UseIBL && !(scene.EnvMaxLum > 0.0f)) {
    return "image-based lighting is on but no usable environment image is loaded";
  }
  return {};
}

std::string StallReport(const char* pass, const char* where) {
  return std::string("No ") + pass + " photon could be stored: " + std::to_string(kEmitStallLimit) +
         " photons in a row reached no " + where;
}

std::string BudgetReport(const char* pass, int32_t stored, int32_t wanted, int64_t emitted) {
  return std::string(pass) + " photons: " + std::to_string(stored) + " of " +
         std::to_string(wanted) + " stored after " + std::to_string(emitted) +
         " emitted; most light leaves or misses the scene, so the pass ended there";
}

// Photons stored of those wanted, or work done of the budget, whichever is
// further along: a pass that stores little still moves on the caption.
int32_t EmissionPercent(int32_t stored, int32_t wanted, int64_t work, int64_t budget) {
  return std::max(ProgressPercent(stored, wanted),
                  ProgressPercent(static_cast<double>(work), static_cast<double>(budget)));
}

// Halton number of index in base, or the next RandomUniform value.
float Draw(TEnvSampler& sampler, int32_t index, int32_t base) {
  return sampler.Kind == TSampler::Halton ? RadicalInverse(index, base)
                                          : RandomUniform(sampler.Seed);
}

const THDRImage& EnvSource(const TScene& scene, const TEnvSampler& sampler) {
  return sampler.Kind == TSampler::Halton ? scene.EnvCopy : scene.EnvImage;
}

// A photon of the pixel's colour arriving from d: it starts on the disc of
// radius R that touches the bounding sphere on the side of the light.
TEmittedPhoton EnvPhotonFrom(const TScene& scene, TVector d, TRGB pixel, TEnvSampler& sampler) {
  const TBBox& box = scene.Mesh.Bounds;
  TVector centre = VecScale(VecAdd(box.Min, box.Max), 0.5f);
  float radius = 0.5f * VecLength(BBoxSize(box));
  float area = 4.0f * radius * radius * kPiF * kPiF;
  float lum = RGBAverage(pixel);
  TRGB power = RGBScale(pixel, lum > 0.0f ? area / lum * scene.EnvMeanLum : 0.0f);

  TVector q;
  do {
    float a = Draw(sampler, sampler.DiscIndex, 2);
    float b = Draw(sampler, sampler.DiscIndex, 3);
    if (sampler.Kind == TSampler::Halton) ++sampler.DiscIndex;
    q = VecSet(2.0f * a - 1.0f, 0.0f, 2.0f * b - 1.0f);
  } while (!(VecLengthSq(q) < 1.0f));
  TVector origin =
      VecAdd(VecAdd(centre, VecScale(d, radius)), LocalToWorld(VecScale(q, radius), d));
  return {PhotonRayFrom(origin, VecNegate(d)), power};
}

}  // namespace

int32_t FindLight(const float* c, int32_t last, int32_t i, int32_t step, float u) {
  for (;;) {
    if (i <= 0 || i >= last + 1) return i;
    if (c[i - 1] <= u && u < c[i]) return i;
    int32_t move = step >= 2 ? step : 1;
    step = step >= 2 ? step / 2 : 1;
    i += u >= c[i] ? move : -move;
  }
}

int32_t EmitterIndex(const TMesh& mesh, float u) {
  int32_t n = mesh.LightCount;
  int32_t last = static_cast<int32_t>(mesh.LightCdf.size()) - 1;
  int32_t j = FindLight(mesh.LightCdf.data(), last, n / 2, n / 4, u);
  // Rounding can leave u at or above the last entry; that is the last emitter.
  return std::clamp(j, 0, std::max(n - 1, 0));
}

int32_t EmitterPolygon(const TMesh& mesh, int32_t emitter) {
  return static_cast<size_t>(emitter) < mesh.LightPolygons.size() ? mesh.LightPolygons[emitter] : 0;
}

TLightSample LightPointOn(const TMesh& mesh, int32_t emitter, float u1, float u2) {
  if (mesh.Polygons.empty()) return {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  const TPolygon& p = mesh.Polygons[EmitterPolygon(mesh, emitter)];
  float s = std::sqrt(u1), t = u2;
  float w0 = 1.0f - s, w1 = s * (1.0f - t), w2 = s * t;
  auto mix = [&](TVector a, TVector b, TVector c) {
    return VecAdd(VecAdd(VecScale(a, w0), VecScale(b, w1)), VecScale(c, w2));
  };
  TLightSample sample;
  sample.Position = mix(p.Vertices[0].Position, p.Vertices[1].Position, p.Vertices[2].Position);
  sample.Normal =
      VecNormalize(mix(p.Vertices[0].Normal, p.Vertices[1].Normal, p.Vertices[2].Normal));
  sample.Power = static_cast<size_t>(p.Material) < mesh.LightPower.size()
                     ? mesh.LightPower[p.Material]
                     : TRGB{0, 0, 0};
  return sample;
}

TLightSample SampleLightPoint(const TScene& scene, int32_t i) {
  const TMesh& mesh = scene.Mesh;
  return LightPointOn(mesh, EmitterIndex(mesh, RadicalInverse(i, 2)), RadicalInverse(i, 3),
                      RadicalInverse(i, 5));
}

std::optional<TEmittedPhoton> SampleEnvDirection(const TScene& scene, TEnvSampler& sampler,
                                                 int32_t& tries) {
  const THDRImage& image = EnvSource(scene, sampler);
  for (tries = 0; tries < kEnvAcceptLimit;) {
    float a = Draw(sampler, sampler.DirIndex, 2);
    float b = Draw(sampler, sampler.DirIndex, 3);
    float e = Draw(sampler, sampler.DirIndex, 5);
    if (sampler.Kind == TSampler::Halton) ++sampler.DirIndex;
    TVector v = VecSet(2.0f * a - 1.0f, 2.0f * b - 1.0f, 2.0f * e - 1.0f);
    float len2 = VecLengthSq(v);
    if (len2 > 1.0f || len2 <= 0.0f) continue;
    TVector d = VecNormalize(v);
    TRGB pixel = EnvPixel(image, d);
    float lum = RGBAverage(pixel);
    if (sampler.Kind == TSampler::Halton) ++sampler.AcceptIndex;
    float u = Draw(sampler, sampler.AcceptIndex, 2);
    ++tries;
    // A black pixel is never taken, even by u = 0: its photon would carry 0 / 0.
    if (lum > 0.0f && u <= lum / scene.EnvMaxLum) return EnvPhotonFrom(scene, d, pixel, sampler);
  }
  return std::nullopt;
}

TEmittedPhoton SampleEnvPhoton(const TScene& scene, const TRay& previous, TEnvSampler& sampler) {
  TVector d = VecNegate(previous.Direction);
  return EnvPhotonFrom(scene, d, EnvPixel(EnvSource(scene, sampler), d), sampler);
}

void TraceGlobalPhoton(const TScene& scene, TRGB& power, const TRay& ray, int32_t i, int32_t depth,
                       TGlobalPath& path) {
  if (depth > kMaxPhotonDepth) return;
  TRay traced = ray;
  traced.PhotonRay = true;
  TIntersection hit;
  IntersectScene(traced, scene.Mesh, hit);
  ++path.Rays;
  if (!hit.Hit) return;
  power = RGBMul(power, RayTransmittance(traced, hit.T));

  const TMaterial& m = hit.Material;
  const TVector d = traced.Direction, n = hit.Normal;
  float r0 = RadicalInverse(i, PrimeTable[5 + 3 * depth]);
  TRay next = ContinueFrom(hit, traced.Sigma);
  if (IsDiffuseLike(m.Kind)) {
    // Environment photons carry no cosine of their arrival: the photons of
    // one direction land on a surface in proportion to it already. (Weighted
    // by it once more at every bounce, as they once were, a floor under a
    // uniform sky received two thirds of its light.)
    path.Stores[path.StoreCount++] = {hit.Point, GridStoreDirection(VecNegate(d), n), power};
    // Russian roulette; a black surface ends the path even for r0 = 0.
    float p = RGBAverage(m.Diffuse);
    if (!(p > 0.0f) || r0 > p) return;
    float u1 = RadicalInverse(i, PrimeTable[6 + 3 * depth]);
    float u2 = RadicalInverse(i, PrimeTable[7 + 3 * depth]);
    next.Direction = HemisphereDirection(u1, u2, n);
    power = RGBMul(power, DivideBy(m.Diffuse, p));
  } else if (m.Kind == mkMirror || m.Kind == mkGlass) {
    if (!ScatterSpecular(
            m, d, n, [r0] { return r0; }, next, power))
      return;
  } else {
    return;
  }
  TraceGlobalPhoton(scene, power, next, i, depth + 1, path);
}

void TraceCausticPhoton(const TScene& scene, TRGB& power, const TRay& ray, bool afterSpecular,
                        int32_t depth, uint32_t& seed, TCausticPath& path) {
  if (depth > kMaxPhotonDepth) return;
  TRay traced = ray;
  traced.PhotonRay = true;
  TIntersection hit;
  IntersectScene(traced, scene.Mesh, hit);
  if (!hit.Hit) return;
  power = RGBMul(power, RayTransmittance(traced, hit.T));

  const TMaterial& m = hit.Material;
  const TVector d = traced.Direction, n = hit.Normal;
  if (m.Kind == mkDiffuse || m.Kind == mkCoated) {
    if (!afterSpecular) return;
    path.Counted = true;
    // A photon arriving from behind uses up its slot, which stays zero.
    if (VecDot(d, n) < 0.0f) {
      path.Written = true;
      path.Photon = {hit.Point, VecNegate(d), n, power};
    }
    return;
  }
  if (m.Kind != mkMirror && m.Kind != mkGlass) return;
  TRay next = ContinueFrom(hit, traced.Sigma);
  if (!ScatterSpecular(
          m, d, n, [&seed] { return RandomUniform(seed); }, next, power))
    return;
  TraceCausticPhoton(scene, power, next, true, depth + 1, seed, path);
}

uint32_t CausticPhotonSeed(int64_t k) {
  return SeedOf(kCausticStream, static_cast<uint32_t>(k));
}

namespace {

// Traces photons 0, 1, 2, ... in rounds: prepare(first, count) runs on this
// thread before each round (for what must be drawn in sequence), trace(k,
// path) for each photon of the round on up to `threads` threads, then
// commit(k, path) on this thread in photon order until it returns false.
// endRound(threads) ends each committed round, once and in order, while its
// paths still exist: one thread runs it for the round before as the first
// chunk of the next round's tracing, and the last round's runs at the end on
// every thread. The stores it adds are mostly memory traffic, which a second
// core does not speed up; beside the tracing they cost a core little.
template <class Path, class Prepare, class Trace, class Commit, class EndRound>
void TraceInOrder(int32_t threads, Prepare prepare, Trace trace, Commit commit, EndRound endRound) {
  std::vector<Path> paths[2] = {std::vector<Path>(kRoundPhotons), std::vector<Path>(kRoundPhotons)};
  bool ending = false;  // the round before waits for its endRound
  for (int64_t first = 0, round = 0;; first += kRoundPhotons, ++round) {
    std::vector<Path>& now = paths[round % 2];
    prepare(first, kRoundPhotons);
    ParallelFor(threads, kPhotonGrain + kRoundPhotons, kPhotonGrain,
                [&](int64_t begin, int64_t end) {
                  if (begin == 0) {
                    if (ending) endRound(1);
                    return;
                  }
                  for (int64_t k = begin - kPhotonGrain; k < end - kPhotonGrain; ++k) {
                    now[k] = Path{};
                    trace(first + k, now[k]);
                  }
                });
    bool more = true;
    for (int64_t k = 0; k < kRoundPhotons && more; ++k) more = commit(first + k, now[k]);
    ending = true;
    if (!more) break;
  }
  endRound(threads);
}

// Cells a thread visits at a time in passes over the whole grid.
constexpr int64_t kCellGrain = 4096;

template <class Visit>
void ForEachCell(TGridPhotonMap& grid, int32_t threads, Visit visit) {
  ParallelFor(threads, static_cast<int64_t>(grid.Cells.size()), kCellGrain,
              [&](int64_t begin, int64_t end) {
                for (int64_t c = begin; c < end; ++c) visit(grid.Cells[c]);
              });
}

// Photons are emitted one at a time from the lights, or from the environment
// in batches of `batch` photons that share a direction; a batch runs to its
// end even when the map fills on the way. A pass checks whether its map is
// full, whether it stalls and whether its budget is spent after each such
// unit.
struct TEmissionUnits {
  int64_t Batch;
  bool EndsAt(int64_t k) const { return (k + 1) % Batch == 0; }
};

// The direction search of one environment batch. A batch whose search gave
// up emits nothing: its photons count neither as emitted nor in the
// normalisation, so that the photons of the directions found keep the light
// right, and its candidates count as work instead, so that a probe whose
// light the searches rarely find still ends its pass.
struct TBatchDirection {
  std::optional<TEmittedPhoton> Found;
  int32_t Tries = 0;
};

// What a pass has done so far, in photon order.
struct TEmissionCount {
  int64_t Emitted = 0;  // photons traced: the normalisation
  int64_t Work = 0;     // photons traced, and candidates of searches that gave up

  void Add(bool emitted, int32_t wasted) {
    Emitted += emitted;
    Work += emitted + wasted;
  }
};

}  // namespace

bool EmitGlobalPass(const TScene& scene, TGridPhotonMap& grid, TGlobalPass& pass, int32_t threads,
                    std::string& report) {
  grid.StoredPhotons = 0;
  // A cell without photons or surface is all zero already; leaving it alone
  // leaves its page unwritten.
  ForEachCell(grid, threads, [](TGridCell& cell) {
    if (cell.Count == 0 && !cell.HasSurface) return;
    std::fill(std::begin(cell.Incident), std::end(cell.Incident), TRGB{0, 0, 0});
    std::fill(std::begin(cell.Radiance), std::end(cell.Radiance), TRGB{0, 0, 0});
    cell.Count = 0;
  });
  report = grid.MaxPhotons > 0 ? EmissionProblem(scene) : std::string();
  TEmissionCount count;
  if (report.empty() && grid.StoredPhotons < grid.MaxPhotons) {
    const TScene& view = scene;
    const int64_t start = pass.Sequence.Photon;
    const TEmissionUnits units{scene.UseIBL ? grid.MaxPhotons / 256 + 1 : 1};
    const int64_t budget = kEmitBudgetFactor * grid.MaxPhotons;
    // Environment photons draw their disc points (and each batch its
    // direction) from running Halton indices: made here in photon order.
    // A photon is missing where its batch's search gave up. The indices
    // before each photon of the round are kept, for where the pass ends.
    TEnvSampler sampler = pass.Sequence.Env;
    std::optional<TEmittedPhoton> previous;
    std::vector<std::optional<TEmittedPhoton>> rays(scene.UseIBL ? kRoundPhotons : 0);
    std::vector<int32_t> wasted(rays.size());  // at the first photon of a lost batch
    std::vector<TEnvSampler> before(rays.size() + 1);
    auto prepare = [&](int64_t first, int64_t count) {
      for (int64_t k = 0; k < static_cast<int64_t>(rays.size()) && k < count; ++k) {
        before[k] = sampler;
        int32_t tries = 0;
        if ((start + first + k) % units.Batch == 0)
          previous = SampleEnvDirection(view, sampler, tries);
        wasted[k] = previous ? 0 : tries;
        if (previous) previous = SampleEnvPhoton(view, previous->Ray, sampler);
        rays[k] = previous;
      }
      if (!rays.empty()) before[rays.size()] = sampler;
    };
    auto trace = [&](int64_t k, TGlobalPath& path) {
      const int32_t i = static_cast<int32_t>(start + k);
      if (view.UseIBL) {
        const std::optional<TEmittedPhoton>& photon = rays[k % kRoundPhotons];
        if (!photon) return;
        TRGB power = photon->Power;
        TraceGlobalPhoton(view, power, photon->Ray, i, 0, path);
        return;
      }
      TLightSample light = SampleLightPoint(view, i);
      TVector dir = HemisphereDirection(RadicalInverse(i, 7), RadicalInverse(i, 11), light.Normal);
      TRGB power = light.Power;
      TraceGlobalPhoton(view, power, PhotonRayFrom(light.Position, dir), i, 0, path);
    };
    TProgress progress{"Emitting Global Photon..."};
    int32_t stored = 0;
    int64_t stalled = 0;
    // The round's stores are added to the cells together once it is committed.
    std::vector<const TGridStore*> stores;
    auto commit = [&](int64_t k, const TGlobalPath& path) {
      for (int32_t s = 0; s < path.StoreCount && grid.StoredPhotons < grid.MaxPhotons; ++s) {
        stores.push_back(&path.Stores[s]);
        grid.StoredPhotons += 1;
      }
      pass.Rays += path.Rays;
      if (view.UseIBL)
        count.Add(rays[k % kRoundPhotons].has_value(), wasted[k % kRoundPhotons]);
      else
        count.Add(true, 0);
      if (!units.EndsAt(start + k)) return true;
      // The next pass begins after this unit.
      pass.Sequence.Photon = start + k + 1;
      if (view.UseIBL) pass.Sequence.Env = before[k % kRoundPhotons + 1];
      ShowProgress(progress,
                   EmissionPercent(grid.StoredPhotons, grid.MaxPhotons, count.Work, budget));
      stalled = grid.StoredPhotons > stored ? 0 : stalled + units.Batch;
      stored = grid.StoredPhotons;
      if (grid.StoredPhotons >= grid.MaxPhotons) return false;
      if (pass.Cancel && pass.Cancel->load())
        report = "Global photons: the pass was cancelled";
      else if (stalled >= kEmitStallLimit)
        report = StallReport("global", "diffuse surface");
      else if (count.Work >= budget)
        report = BudgetReport("Global", grid.StoredPhotons, grid.MaxPhotons, count.Emitted);
      return report.empty();
    };
    auto endRound = [&](int32_t storing) {
      StoreGridPhotons(grid, stores, storing);
      stores.clear();
    };
    TraceInOrder<TGlobalPath>(threads, prepare, trace, commit, endRound);
  }

  if (count.Emitted > 0) {
    float scale = 1.0f / static_cast<float>(count.Emitted);
    ForEachCell(grid, threads, [scale](TGridCell& cell) {
      if (cell.Count == 0) return;  // no photon, zero sums
      for (TRGB& c : cell.Incident) c = RGBScale(c, scale);
    });
  }
  return report.empty();
}

bool EmitGlobalPhotons(TScene& scene, int32_t threads, std::string& report) {
  TGlobalPass pass;
  bool ok = EmitGlobalPass(scene, scene.GridPhotonMap, pass, threads, report);
  PhotonRayCount += static_cast<int32_t>(pass.Rays);
  scene.GlobalSequenceEnd = pass.Sequence;
  return ok;
}

bool EmitCausticPhotons(TScene& scene, int32_t threads, std::string& report) {
  TPhotonMap& map = scene.CausticPhotonMap;
  map.StoredPhotons = 0;
  std::fill(map.KdTree.Nodes.begin(), map.KdTree.Nodes.end(), -2);
  // Slots that are counted but never written must be zero photons.
  std::fill(map.Photons.begin(), map.Photons.end(), TPhoton{});
  report = map.MaxPhotons > 0 ? EmissionProblem(scene) : std::string();
  TEmissionCount count;
  if (report.empty() && map.StoredPhotons < map.MaxPhotons) {
    const TScene& view = scene;
    const TCausticTargets targets = CausticTargets(scene.Mesh);
    const TEmissionUnits units{scene.UseIBL ? map.MaxPhotons / 1024 + 1 : 1};
    const int64_t budget = kCausticBudgetFactor * map.MaxPhotons;
    // Each photon draws from a stream of its own index; each environment
    // batch chooses its direction from a stream of the batch index, here,
    // once per batch (a bright probe may reject many candidates).
    std::vector<TBatchDirection> directions;
    int64_t firstBatch = 0;
    auto prepare = [&](int64_t first, int64_t count) {
      if (!view.UseIBL) return;
      firstBatch = first / units.Batch;
      directions.clear();
      for (int64_t b = firstBatch; b <= (first + count - 1) / units.Batch; ++b) {
        TEnvSampler sampler{TSampler::Random, 0, 0, 0,
                            SeedOf(kCausticEnvStream, static_cast<uint32_t>(b))};
        TBatchDirection& direction = directions.emplace_back();
        direction.Found = SampleEnvDirection(view, sampler, direction.Tries);
      }
    };
    auto trace = [&](int64_t k, TCausticPath& path) {
      uint32_t seed = CausticPhotonSeed(k);
      auto emit = [&](TRGB power, const TRay& ray) {
        if (MayMeetSpecular(targets, ray))
          TraceCausticPhoton(view, power, ray, false, 0, seed, path);
      };
      if (view.UseIBL) {
        const TBatchDirection& direction = directions[k / units.Batch - firstBatch];
        if (!direction.Found) return;
        TEnvSampler sampler{TSampler::Random, 0, 0, 0, seed};
        TEmittedPhoton photon = SampleEnvPhoton(view, direction.Found->Ray, sampler);
        seed = sampler.Seed;
        emit(RGBScale(photon.Power, 0.5f), photon.Ray);
        return;
      }
      // The numbers of a light point and then of a cosine direction, all
      // drawn before a photon that cannot aim at a target is dropped.
      float u = RandomUniform(seed), u1 = RandomUniform(seed), u2 = RandomUniform(seed);
      float r1 = RandomUniform(seed), r2 = RandomUniform(seed);
      int32_t emitter = EmitterIndex(view.Mesh, u);
      if (!MayAimAtSpecular(targets, emitter, u1, u2, r1, r2)) return;
      TLightSample light = LightPointOn(view.Mesh, emitter, u1, u2);
      emit(light.Power, PhotonRayFrom(light.Position, HemisphereDirection(r1, r2, light.Normal)));
    };
    TProgress progress{"Emitting Caustics Photon..."};
    int32_t before = 0;
    int64_t stalled = 0;
    auto commit = [&](int64_t k, const TCausticPath& path) {
      if (path.Counted && map.StoredPhotons < map.MaxPhotons) {
        if (path.Written) map.Photons[map.StoredPhotons] = path.Photon;
        map.StoredPhotons += 1;
      }
      if (view.UseIBL) {
        const TBatchDirection& direction = directions[k / units.Batch - firstBatch];
        bool lost = !direction.Found;
        count.Add(!lost, lost && k % units.Batch == 0 ? direction.Tries : 0);
      } else {
        count.Add(true, 0);
      }
      if (!units.EndsAt(k)) return true;
      ShowProgress(progress,
                   EmissionPercent(map.StoredPhotons, map.MaxPhotons, count.Work, budget));
      stalled = map.StoredPhotons > before ? 0 : stalled + units.Batch;
      before = map.StoredPhotons;
      if (map.StoredPhotons >= map.MaxPhotons) return false;
      if (stalled >= kEmitStallLimit)
        report = StallReport("caustic", "diffuse surface by way of a mirror or glass");
      else if (count.Work >= budget)
        report = BudgetReport("Caustic", map.StoredPhotons, map.MaxPhotons, count.Emitted);
      return report.empty();
    };
    TraceInOrder<TCausticPath>(threads, prepare, trace, commit, [](int32_t) {});
  }

  float scale = count.Emitted > 0 ? 1.0f / static_cast<float>(count.Emitted) : 0.0f;
  float brightest = 0.0f;
  for (TPhoton& photon : map.Photons) {
    photon.Power = RGBScale(photon.Power, scale);
    brightest = std::max(brightest, RGBAverage(photon.Power));
  }
  map.MaxDist2 =
      static_cast<float>(brightest * static_cast<double>(map.GatherCount) / 0.01 / (kPi * kPi));
  BalancePhotonMap(map, threads);
  return report.empty();
}

bool EmitPhotons(TScene& scene, int32_t threads, std::string& report) {
  bool ok = EmitGlobalPhotons(scene, threads, report);
  if (!scene.UseCaustics) return ok;
  // The caustic pass runs even after a global pass that ended early: the
  // rendering goes on with what both stored.
  std::string caustic;
  ok = EmitCausticPhotons(scene, threads, caustic) && ok;
  if (!caustic.empty() && caustic != report) report += (report.empty() ? "" : "\n") + caustic;
  return ok;
}
