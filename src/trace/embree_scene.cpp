#include "trace/embree_scene.h"

#include <embree3/rtcore.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/voxel_grid.h"
#include "trace/intersection.h"

struct TEmbreeScene {
  // What the filter reads of every candidate before it keeps one, a byte a
  // triangle: the many it turns away (back faces, the polygon a ray leaves)
  // cost no read of the record.
  struct TCandidate {
    uint8_t Kind : 3;
    bool Fine : 1;  // widened less for Embree (see kFineWidening)
    bool Flat : 1;
  };

  RTCScene Scene = nullptr;
  // The mesh's diagonal plus its largest coordinate (see kBandMargin).
  float Reach = 0.0f;
  std::vector<TQueryTriangle> Triangles;
  std::vector<TCandidate> Candidates;
  std::vector<std::array<TVector, 3>> Normals;

  TEmbreeScene() = default;
  TEmbreeScene(const TEmbreeScene&) = delete;
  TEmbreeScene& operator=(const TEmbreeScene&) = delete;
  ~TEmbreeScene() {
    if (Scene) rtcReleaseScene(Scene);
  }
};

namespace {

// One device for the whole program; Embree builds on all cores (on TBB's
// threads). TBB is not built for ThreadSanitizer, which cannot see how its
// threads hand memory back to the caller: under it the build stays on the
// calling thread.
#ifdef __SANITIZE_THREAD__
constexpr const char* kDeviceConfig = "verbose=0,threads=1";
#else
constexpr const char* kDeviceConfig = "verbose=0";
#endif

RTCDevice Device() {
  static RTCDevice device = [] {
    RTCDevice d = rtcNewDevice(kDeviceConfig);
    if (!d) throw std::runtime_error("cannot start the Embree ray-query device");
    return d;
  }();
  return device;
}

void ThrowOnError(const char* what) {
  RTCError e = rtcGetDeviceError(Device());
  if (e == RTC_ERROR_NONE) return;
  if (e == RTC_ERROR_OUT_OF_MEMORY)
    throw std::runtime_error(std::string("not enough memory for ") + what);
  throw std::runtime_error(std::string("Embree failed on ") + what + " (error " +
                           std::to_string(static_cast<int>(e)) + ")");
}

// Embree is given each triangle widened about its centre, so that its own
// test, whose rounding differs from RayTriangle's, still proposes every
// triangle RayTriangle hits, also a long sliver met at a grazing angle by its
// very edge. A point with weights w (on our triangle) has weights
// (w + s) / (1 + 3 s) on the triangle widened by s, so Embree proposes every
// point with all w >= -s. Hits with a weight below kBand are near an edge and
// are judged by RayTriangle.
constexpr float kBand = 1e-2f;
constexpr float kWidening = kBand;
// The rounding of RayTriangle's weights grows with the ray origin's distance
// over the triangle's height, so a triangle at least kWideTriangle of the
// mesh's diagonal high needs far less: kFineWidening is a hundred times what
// rays from up to ten diagonals away, one degree above the triangle's plane,
// need at its edges. Wide floors and walls widened as much as slivers cost
// Embree a tenth of its speed on scenes made mostly of them.
constexpr float kFineWidening = 1e-3f;
constexpr float kWideTriangle = 0.1f;

float Widening(bool fine) {
  return fine ? kFineWidening : kWidening;
}

// A triangle's weights, by Embree or by RayTriangle, are off by rounding by
// at most about FLT_EPSILON (t |d| + L + |p|) / (h sin a) (measured: 1.1
// times that at most, over millions of candidates): a longest edge L, a
// height h, coordinates of magnitude |p|, a ray at an angle a to the plane.
// A hit farther inside than kBandMargin times the worst of that over the
// mesh (the mesh's diagonal for L, its largest coordinate for |p|) is on
// this triangle for RayTriangle and on no neighbour, so the band shrinks to
// it where it is narrower than kBand: wide floors are met mostly far from
// their edges.
constexpr float kBandMargin = 32.0f;
// Farther than this factor times t, a hit is no tie however the two tests
// round.
constexpr float kBehind = 1.0f + 1e-5f;

// Per query: the ray as this program sees it and the best hit so far. Embree
// passes the context to the filter, so it starts with Embree's own.
struct TQueryContext {
  RTCIntersectContext Base;
  const TEmbreeScene* Scene;
  const TRay* Ray;
  bool Exact = false;  // every candidate tested again with RayTriangle
  float T = INFINITY;
  int32_t Polygon = -1;
  bool BaryExact = false;  // T and Bary of the best are RayTriangle's
  TBarycentric Bary;
  // Two candidates met as near as rounding can tell, one of them judged on
  // Embree's word: only RayTriangle's t on both can order them.
  bool Tied = false;
};

// Whether a candidate beats the best so far: nearer, or as near with a lower
// index.
bool Beats(const TQueryContext& c, float t, int32_t n) {
  return t < c.T || (t == c.T && n < c.Polygon);
}

// Whether another candidate is met within rounding of the best's t, as two
// walls are near the line where they meet.
bool NearTie(const TQueryContext& c, float t, int32_t n) {
  return c.Polygon >= 0 && n != c.Polygon && t <= c.T * kBehind && t * kBehind >= c.T;
}

// Most candidates that are kept win, and completing the hit reads the
// winner's record (and a smooth one's corner normals): in a large mesh those
// are cache misses, which are better waited for while Embree goes on with
// the query.
void Prefetch(const TEmbreeScene& scene, int32_t n) {
  __builtin_prefetch(&scene.Triangles[n]);
  if (scene.Candidates[n].Flat) return;
  const char* normals = reinterpret_cast<const char*>(&scene.Normals[n]);
  __builtin_prefetch(normals);
  __builtin_prefetch(normals + sizeof(scene.Normals[n]) - 1);
}

// The rules of a query with RayTriangle's own answer, t and weights. Embree
// takes a candidate that beats the best with the ray reaching a hair past
// RayTriangle's t rather than to its own t, which may fall short of it: a
// triangle as near beyond a shared edge is still proposed, and the lower
// index can win.
bool ExactCandidate(TQueryContext& c, const RTCFilterFunctionNArguments* args, unsigned i,
                    int32_t n) {
  const TRay& ray = *c.Ray;
  const TQueryTriangle& tri = c.Scene->Triangles[n];
  float t;
  TBarycentric bary;
  const uint8_t kind = c.Scene->Candidates[n].Kind;
  if (n == ray.IgnorePolygon || (ray.PhotonRay && kind == mkEmitter) ||
      !RayTriangle(ray, tri.P0, tri.Edge1, tri.Edge2, kind, t, bary) || !(t > 0.0f))
    return false;
  if (!c.BaryExact && NearTie(c, t, n)) c.Tied = true;
  if (!Beats(c, t, n)) return false;
  c.T = t;
  c.Polygon = n;
  c.Bary = bary;
  c.BaryExact = true;
  RTCRayN_tfar(args->ray, args->N, i) = t * kBehind;
  Prefetch(*c.Scene, n);
  return true;
}

// Whether a hit whose smallest weight is inside lies farther from the
// triangle's edges than rounding can move it: inside |Ng . d| >=
// kBandMargin FLT_EPSILON (1 + 3 s)^2 L |d| (t |d| + reach), the bound above
// with sin a = |Ng . d| / (|Ng| |d|), h = 2 area / L and Embree's |Ng| twice
// the widened triangle's area.
bool FarFromEdges(const TQueryContext& c, const TQueryTriangle& tri, float facing, float t,
                  float inside) {
  const TVector d = c.Ray->Direction;
  const float length = std::sqrt(VecDot(d, d));
  return inside * std::fabs(facing) >= tri.EdgeScale * length * (t * length + c.Scene->Reach);
}

// The rules of a query on Embree's own hit: the ignored polygon, emitters
// for photon rays, one-sided triangles except glass (Embree's normal points
// along Edge1 x Edge2, so a ray meets the front when it points against it).
// A hit near an edge, where the two tests may part and where two triangles
// may meet the ray at the same t, goes to RayTriangle. Returns whether
// Embree takes the candidate.
bool FastCandidate(TQueryContext& c, const RTCFilterFunctionNArguments* args, unsigned i,
                   int32_t n) {
  const TRay& ray = *c.Ray;
  if (n == ray.IgnorePolygon) return false;
  const TEmbreeScene::TCandidate info = c.Scene->Candidates[n];
  const uint8_t kind = info.Kind;
  if (ray.PhotonRay && kind == mkEmitter) return false;
  RTCHitN* hit = args->hit;
  const unsigned N = args->N;
  const float facing = RTCHitN_Ng_x(hit, N, i) * ray.Direction.X +
                       RTCHitN_Ng_y(hit, N, i) * ray.Direction.Y +
                       RTCHitN_Ng_z(hit, N, i) * ray.Direction.Z;
  if (kind != mkGlass && !(facing < 0.0f)) return false;
  const float s = Widening(info.Fine);
  const float u = (1.0f + 3.0f * s) * RTCHitN_u(hit, N, i) - s;
  const float v = (1.0f + 3.0f * s) * RTCHitN_v(hit, N, i) - s;
  const float t = RTCRayN_tfar(args->ray, N, i);
  const float inside = std::min({u, v, 1.0f - u - v});
  if (!(inside >= kBand) && !FarFromEdges(c, c.Scene->Triangles[n], facing, t, inside))
    return ExactCandidate(c, args, i, n);
  if (!(t > 0.0f)) return false;
  if (NearTie(c, t, n)) {
    c.Tied = true;
    return false;
  }
  if (!Beats(c, t, n)) return false;
  c.T = t;
  c.Polygon = n;
  c.BaryExact = false;
  // A hair past t, as on the exact path: a candidate met within rounding of
  // this one is still proposed, and found tied.
  RTCRayN_tfar(args->ray, N, i) = t * kBehind;
  Prefetch(*c.Scene, n);
  return true;
}

// Embree's own triangle test proposes candidates; the filter keeps the best
// so far in the context. Embree takes only a best, so that it never shortens
// the ray for a candidate that lost. The fast path judges Embree's hit; the
// exact path, used near edges and when the fast one's answer does not stand,
// tests the candidate again with RayTriangle, as a walk over all triangles
// would.
void Filter(const RTCFilterFunctionNArguments* args) {
  TQueryContext& c = *reinterpret_cast<TQueryContext*>(args->context);
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] == 0) continue;
    const int32_t n = static_cast<int32_t>(RTCHitN_primID(args->hit, args->N, i));
    if (!(c.Exact ? ExactCandidate(c, args, i, n) : FastCandidate(c, args, i, n)))
      args->valid[i] = 0;
  }
}

// Bit for bit the same vector, with finite components.
bool SameFiniteVector(TVector a, TVector b) {
  return std::memcmp(&a, &b, sizeof(TVector)) == 0 && std::isfinite(a.X) && std::isfinite(a.Y) &&
         std::isfinite(a.Z);
}

float LongestEdge(TVector edge1, TVector edge2) {
  return std::max({VecLength(edge1), VecLength(edge2), VecLength(VecSub(edge2, edge1))});
}

// The smallest height of the triangle with these edges, the longest of them
// given: twice its area over that edge (zero for a degenerate one).
float Height(TVector edge1, TVector edge2, float longest) {
  const float area2 = VecLength(VecCross(edge1, edge2));
  return longest > 0.0f ? area2 / longest : 0.0f;
}

void Trace(TQueryContext& c) {
  const TRay& ray = *c.Ray;
  // Embree reads the origin and tnear, and the direction and time, as 16
  // bytes each: written in one piece each, the loads take them straight from
  // the stores rather than waiting for them to reach the cache.
  RTCRayHit rh;
  _mm_store_ps(&rh.ray.org_x, _mm_setr_ps(ray.Origin.X, ray.Origin.Y, ray.Origin.Z, 0.0f));
  _mm_store_ps(&rh.ray.dir_x, _mm_setr_ps(ray.Direction.X, ray.Direction.Y, ray.Direction.Z, 0.0f));
  rh.ray.tfar = INFINITY;
  rh.ray.mask = ~0u;
  rh.ray.id = 0;
  rh.ray.flags = 0;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(c.Scene->Scene, &c.Base, &rh);
}

}  // namespace

void BuildRayQueries(TMesh& mesh) {
  ComputeBounds(mesh);
  ComputePolygonBounds(mesh);
  mesh.Embree.reset();
  auto scene = std::make_shared<TEmbreeScene>();
  const size_t n = mesh.Polygons.size();
  scene->Triangles.resize(n);
  scene->Candidates.resize(n);
  scene->Normals.resize(n);
  const float diagonal = VecLength(mesh.Size);
  const TVector lo = mesh.Bounds.Min, hi = mesh.Bounds.Max;
  scene->Reach = diagonal + std::max({std::fabs(lo.X), std::fabs(lo.Y), std::fabs(lo.Z),
                                      std::fabs(hi.X), std::fabs(hi.Y), std::fabs(hi.Z)});
  for (size_t i = 0; i < n; ++i) {
    const TPolygon& p = mesh.Polygons[i];
    uint8_t kind = static_cast<size_t>(p.Material) < mesh.Materials.size()
                       ? mesh.Materials[p.Material].Kind
                       : uint8_t{mkDiffuse};
    TQueryTriangle& t = scene->Triangles[i];
    t.P0 = p.Vertices[0].Position;
    t.Edge1 = p.Edge1;
    t.Edge2 = p.Edge2;
    std::array<TVector, 3>& normals = scene->Normals[i];
    for (int k = 0; k < 3; ++k) normals[k] = p.Vertices[k].Normal;
    t.Material = p.Material;
    const bool flat =
        SameFiniteVector(normals[0], normals[1]) && SameFiniteVector(normals[0], normals[2]);
    t.FlatNormal =
        VecNormalize(InterpolateCorners({0.25f, 0.25f}, normals[0], normals[0], normals[0]));
    const float longest = LongestEdge(t.Edge1, t.Edge2);
    const bool fine = Height(t.Edge1, t.Edge2, longest) >= kWideTriangle * diagonal;
    scene->Candidates[i] = {kind, fine, flat};
    const float grow = 1.0f + 3.0f * Widening(fine);
    t.EdgeScale = kBandMargin * FLT_EPSILON * grow * grow * longest;
  }

  RTCDevice device = Device();
  scene->Scene = rtcNewScene(device);
  ThrowOnError("the ray-query scene");
  // Robust: no candidate is lost to rounding in the box tests on the way.
  rtcSetSceneFlags(scene->Scene, RTC_SCENE_FLAG_ROBUST);
  rtcSetSceneBuildQuality(scene->Scene, RTC_BUILD_QUALITY_HIGH);
  if (n > 0) {
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * n));
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), n));
    if (!vertices || !indices) {
      rtcReleaseGeometry(geometry);
      ThrowOnError("the ray-query triangles");
      throw std::runtime_error("not enough memory for the ray-query triangles");
    }
    // The triangle RayTriangle tests is corner 0 plus the stored edges, which
    // the tilt leaves as they were; Embree gets that one, widened.
    for (size_t i = 0; i < n; ++i) {
      const TQueryTriangle& t = scene->Triangles[i];
      const TVector corners[3] = {t.P0, VecAdd(t.P0, t.Edge1), VecAdd(t.P0, t.Edge2)};
      const TVector centre =
          VecScale(VecAdd(corners[0], VecAdd(corners[1], corners[2])), 1.0f / 3.0f);
      const float s = Widening(scene->Candidates[i].Fine);
      for (int k = 0; k < 3; ++k) {
        const TVector corner =
            VecAdd(centre, VecScale(VecSub(corners[k], centre), 1.0f + 3.0f * s));
        vertices[9 * i + 3 * k + 0] = corner.X;
        vertices[9 * i + 3 * k + 1] = corner.Y;
        vertices[9 * i + 3 * k + 2] = corner.Z;
        indices[3 * i + k] = static_cast<unsigned>(3 * i + k);
      }
    }
    rtcSetGeometryIntersectFilterFunction(geometry, Filter);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene->Scene, geometry);
    rtcReleaseGeometry(geometry);
  }
  rtcCommitScene(scene->Scene);
  ThrowOnError("the ray-query scene");
  mesh.Embree = std::move(scene);
}

const TQueryTriangle* EmbreeNearestHit(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  hit.Hit = false;
  hit.T = 1e30f;
  if (!mesh.Embree) return nullptr;
  TQueryContext c;
  rtcInitIntersectContext(&c.Base);
  c.Scene = mesh.Embree.get();
  c.Ray = &ray;
  Trace(c);
  // Embree's t and weights differ from RayTriangle's in the last bits: a
  // winner taken on Embree's word is tested again, so that the record is
  // exactly RayTriangle's. When that test refuses it (a ray leaving a
  // surface), or when a near tie could not be ordered, the query runs again
  // with every candidate tested that way.
  if (!c.Tied && !c.BaryExact && c.Polygon >= 0) {
    const TQueryTriangle& tri = c.Scene->Triangles[c.Polygon];
    float t;
    TBarycentric bary;
    const uint8_t kind = c.Scene->Candidates[c.Polygon].Kind;
    if (RayTriangle(ray, tri.P0, tri.Edge1, tri.Edge2, kind, t, bary) && t > 0.0f) {
      c.T = t;
      c.Bary = bary;
      c.BaryExact = true;
    }
  }
  if (c.Tied || (!c.BaryExact && c.Polygon >= 0)) {
    c.Exact = true;
    c.T = INFINITY;
    c.Polygon = -1;
    Trace(c);
  }
  if (c.Polygon < 0) return nullptr;
  const TQueryTriangle& tri = c.Scene->Triangles[c.Polygon];
  hit.Hit = true;
  hit.T = c.T;
  hit.Polygon = c.Polygon;
  hit.Bary = c.Bary;
  hit.Point = RayPoint(ray, c.T);
  hit.Normal = QueryNormal(mesh, c.Polygon, c.Bary);
  return &tri;
}

TVector QueryNormal(const TMesh& mesh, int32_t polygon, TBarycentric bary) {
  // The interpolation adds (n - n) u = 0 and (n - n) v = 0 to n, which keeps
  // every component but a -0, made +0 unless both weights are -0 too.
  const TEmbreeScene& scene = *mesh.Embree;
  if (scene.Candidates[polygon].Flat && !(std::signbit(bary.U) && std::signbit(bary.V)))
    return scene.Triangles[polygon].FlatNormal;
  const std::array<TVector, 3>& n = scene.Normals[polygon];
  return VecNormalize(InterpolateCorners(bary, n[0], n[1], n[2]));
}
