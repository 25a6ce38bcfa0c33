#include "trace/embree_scene.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/voxel_grid.h"
#include "trace/intersection.h"

// What the filter reads per candidate, packed: corner 0 and the stored edges
// that RayTriangle tests, and the material kind.
struct TQueryTriangle {
  TVector P0;
  TVector Edge1;
  TVector Edge2;
  uint8_t Kind;
};

struct TEmbreeScene {
  RTCScene Scene = nullptr;
  std::vector<TQueryTriangle> Triangles;
  std::vector<uint8_t> Kinds;  // the same kinds, packed for the filter's fast path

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

// Per query: the ray as this program sees it and the best hit so far. Embree
// passes the context to the filter, so it starts with Embree's own.
struct TQueryContext {
  RTCIntersectContext Base;
  const TEmbreeScene* Scene;
  const TPolygon* Polygons;  // the mesh's, read for the winner once the query ends
  const TRay* Ray;
  bool Exact = false;  // every candidate tested again with RayTriangle
  float T = INFINITY;
  int32_t Polygon = -1;
  TBarycentric Bary;
};

// Whether a candidate beats the best so far: nearer, or as near with a lower
// index.
bool Beats(const TQueryContext& c, float t, int32_t n) {
  return t < c.T || (t == c.T && n < c.Polygon);
}

// The rules of a query on Embree's own hit: the ignored polygon, emitters
// for photon rays, one-sided triangles except glass (Embree's normal points
// along Edge1 x Edge2, so a ray meets the front when it points against it).
bool FastCandidate(const TQueryContext& c, const RTCFilterFunctionNArguments* args, unsigned i,
                   int32_t n, float& t) {
  const TRay& ray = *c.Ray;
  if (n == ray.IgnorePolygon) return false;
  const uint8_t kind = c.Scene->Kinds[n];
  if (ray.PhotonRay && kind == mkEmitter) return false;
  RTCHitN* hit = args->hit;
  const unsigned N = args->N;
  if (kind != mkGlass) {
    float facing = RTCHitN_Ng_x(hit, N, i) * ray.Direction.X +
                   RTCHitN_Ng_y(hit, N, i) * ray.Direction.Y +
                   RTCHitN_Ng_z(hit, N, i) * ray.Direction.Z;
    if (!(facing < 0.0f)) return false;
  }
  t = RTCRayN_tfar(args->ray, N, i);
  return t > 0.0f && Beats(c, t, n);
}

// The rules of a query with RayTriangle's own answer, t and weights.
bool ExactCandidate(TQueryContext& c, int32_t n, float& t, TBarycentric& bary) {
  const TRay& ray = *c.Ray;
  const TQueryTriangle& tri = c.Scene->Triangles[n];
  return n != ray.IgnorePolygon && !(ray.PhotonRay && tri.Kind == mkEmitter) &&
         RayTriangle(ray, tri.P0, tri.Edge1, tri.Edge2, tri.Kind, t, bary) && t > 0.0f &&
         Beats(c, t, n);
}

// Most candidates that are kept win, and completing the hit reads the
// winner's polygon record: in a large mesh that is a few cache misses, which
// are better waited for while Embree goes on with the query.
void Prefetch(const TPolygon& polygon) {
  const char* p = reinterpret_cast<const char*>(&polygon);
  for (size_t offset = 0; offset < sizeof(TPolygon); offset += 64) __builtin_prefetch(p + offset);
  __builtin_prefetch(p + sizeof(TPolygon) - 1);
}

// Embree's own triangle test proposes candidates. A candidate that beats the
// best so far is kept; any other is refused, so that Embree does not shorten
// the ray for it. The fast path judges Embree's hit; the exact path, used
// when the fast one's answer does not stand, tests each candidate again with
// RayTriangle, as a walk over all triangles would.
void Filter(const RTCFilterFunctionNArguments* args) {
  TQueryContext& c = *reinterpret_cast<TQueryContext*>(args->context);
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] == 0) continue;
    const int32_t n = static_cast<int32_t>(RTCHitN_primID(args->hit, args->N, i));
    float t;
    TBarycentric bary;
    if (!(c.Exact ? ExactCandidate(c, n, t, bary) : FastCandidate(c, args, i, n, t))) {
      args->valid[i] = 0;
      continue;
    }
    c.T = t;
    c.Polygon = n;
    c.Bary = bary;
    Prefetch(c.Polygons[n]);
  }
}

void Trace(TQueryContext& c) {
  const TRay& ray = *c.Ray;
  RTCRayHit rh;
  rh.ray.org_x = ray.Origin.X;
  rh.ray.org_y = ray.Origin.Y;
  rh.ray.org_z = ray.Origin.Z;
  rh.ray.dir_x = ray.Direction.X;
  rh.ray.dir_y = ray.Direction.Y;
  rh.ray.dir_z = ray.Direction.Z;
  rh.ray.tnear = 0.0f;
  rh.ray.tfar = INFINITY;
  rh.ray.time = 0.0f;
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
  scene->Kinds.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TPolygon& p = mesh.Polygons[i];
    uint8_t kind = static_cast<size_t>(p.Material) < mesh.Materials.size()
                       ? mesh.Materials[p.Material].Kind
                       : uint8_t{mkDiffuse};
    scene->Triangles[i] = {p.Vertices[0].Position, p.Edge1, p.Edge2, kind};
    scene->Kinds[i] = kind;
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
    // the tilt leaves as they were; Embree must propose exactly that one.
    for (size_t i = 0; i < n; ++i) {
      const TQueryTriangle& t = scene->Triangles[i];
      const TVector corners[3] = {t.P0, VecAdd(t.P0, t.Edge1), VecAdd(t.P0, t.Edge2)};
      for (int k = 0; k < 3; ++k) {
        vertices[9 * i + 3 * k + 0] = corners[k].X;
        vertices[9 * i + 3 * k + 1] = corners[k].Y;
        vertices[9 * i + 3 * k + 2] = corners[k].Z;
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

void EmbreeNearestHit(const TRay& ray, const TMesh& mesh, TIntersection& hit) {
  hit.Hit = false;
  hit.T = 1e30f;
  if (!mesh.Embree) return;
  TQueryContext c;
  rtcInitIntersectContext(&c.Base);
  c.Scene = mesh.Embree.get();
  c.Polygons = mesh.Polygons.data();
  c.Ray = &ray;
  Trace(c);
  // Embree's t and weights differ from RayTriangle's in the last bits: the
  // winner is tested again, so that the record is exactly RayTriangle's. When
  // that test refuses it (a ray through an edge, or leaving a surface), the
  // query runs again with every candidate tested that way. (The polygon is
  // read rather than the packed copy: completing the hit reads it anyway.)
  if (c.Polygon >= 0) {
    float t;
    TBarycentric bary;
    if (RayTriangle(ray, mesh.Polygons[c.Polygon], c.Scene->Kinds[c.Polygon], t, bary) &&
        t > 0.0f) {
      c.T = t;
      c.Bary = bary;
    } else {
      c.Exact = true;
    }
  }
  if (c.Exact) {
    c.T = INFINITY;
    c.Polygon = -1;
    Trace(c);
  }
  if (c.Polygon < 0) return;
  hit.Hit = true;
  hit.T = c.T;
  hit.Polygon = c.Polygon;
  hit.Bary = c.Bary;
}
