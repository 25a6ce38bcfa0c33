// Ray queries per second on one core, on five scenes: eye rays through every
// pixel of a 512 x 512 image from the default camera, and diffuse bounce
// rays from the surfaces those rays hit. Each scene is measured three ways in
// one run: the voxel grid walk (the reference, and the engine before Embree),
// IntersectScene (the whole hit record, exactly RayTriangle's), and Embree
// alone on the same triangles with the same build settings, this program's
// rules applied to its own hits in a filter. Printed: the rates in M rays/s, the ratio of
// IntersectScene to Embree alone (target: at least 0.8), the ratio to the
// grid, the share of rays on which engine and grid agree (hit, polygon, t
// within 1e-6 relative; target: at least 99.99 %) and the shares of the
// others by cause.

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "math/halton.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"
#include "trace/camera.h"
#include "trace/embree_scene.h"
#include "trace/intersection.h"

namespace {

struct TBenchScene {
  TMesh Mesh;
  std::vector<TRay> EyeRays;
  std::vector<TRay> BounceRays;
  RTCDevice Device = nullptr;
  RTCScene Plain = nullptr;  // Embree alone
  std::vector<uint8_t> Kinds;
  std::string Error;
};

// Embree alone with this program's rules applied to its own hits: the
// ignored polygon, emitters passed by photon rays, one-sided triangles except
// glass.
struct TPlainContext {
  RTCIntersectContext Base;
  const TBenchScene* Scene;
  const TRay* Ray;
};

void PlainFilter(const RTCFilterFunctionNArguments* args) {
  const TPlainContext& c = *reinterpret_cast<const TPlainContext*>(args->context);
  int32_t n = static_cast<int32_t>(RTCHitN_primID(args->hit, 1, 0));
  uint8_t kind = c.Scene->Kinds[n];
  float facing = RTCHitN_Ng_x(args->hit, 1, 0) * c.Ray->Direction.X +
                 RTCHitN_Ng_y(args->hit, 1, 0) * c.Ray->Direction.Y +
                 RTCHitN_Ng_z(args->hit, 1, 0) * c.Ray->Direction.Z;
  if (n == c.Ray->IgnorePolygon || (c.Ray->PhotonRay && kind == mkEmitter) ||
      (kind != mkGlass && !(facing < 0.0f)))
    args->valid[0] = 0;
}

// The same triangles as the engine's, with the same build settings.
void BuildPlainEmbree(TBenchScene& scene) {
  scene.Device = rtcNewDevice("verbose=0");
  scene.Plain = rtcNewScene(scene.Device);
  rtcSetSceneFlags(scene.Plain, RTC_SCENE_FLAG_ROBUST);
  rtcSetSceneBuildQuality(scene.Plain, RTC_BUILD_QUALITY_HIGH);
  const size_t n = scene.Mesh.Polygons.size();
  RTCGeometry g = rtcNewGeometry(scene.Device, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 3 * n));
  auto* idx = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, n));
  for (size_t i = 0; i < n; ++i) {
    const TPolygon& p = scene.Mesh.Polygons[i];
    const TVector c[3] = {p.Vertices[0].Position, VecAdd(p.Vertices[0].Position, p.Edge1),
                          VecAdd(p.Vertices[0].Position, p.Edge2)};
    for (int k = 0; k < 3; ++k) {
      v[9 * i + 3 * k] = c[k].X;
      v[9 * i + 3 * k + 1] = c[k].Y;
      v[9 * i + 3 * k + 2] = c[k].Z;
      idx[3 * i + k] = static_cast<unsigned>(3 * i + k);
    }
  }
  for (const TPolygon& p : scene.Mesh.Polygons)
    scene.Kinds.push_back(scene.Mesh.Materials[p.Material].Kind);
  rtcSetGeometryIntersectFilterFunction(g, PlainFilter);
  rtcCommitGeometry(g);
  rtcAttachGeometry(scene.Plain, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(scene.Plain);
}

bool PlainHit(const TBenchScene& scene, const TRay& ray) {
  TPlainContext context;
  rtcInitIntersectContext(&context.Base);
  context.Scene = &scene;
  context.Ray = &ray;
  RTCRayHit rh{};
  rh.ray.org_x = ray.Origin.X;
  rh.ray.org_y = ray.Origin.Y;
  rh.ray.org_z = ray.Origin.Z;
  rh.ray.dir_x = ray.Direction.X;
  rh.ray.dir_y = ray.Direction.Y;
  rh.ray.dir_z = ray.Direction.Z;
  rh.ray.tnear = 0.0f;
  rh.ray.tfar = INFINITY;
  rh.ray.mask = ~0u;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(scene.Plain, &context.Base, &rh);
  return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// Loaded as the program loads a scene, with the reference grid as well; the
// rays are made once, so that the figures count queries only.
void Prepare(TBenchScene& scene, const std::string& path) {
  std::vector<std::string> warnings;
  if (path.empty() || !std::filesystem::exists(path)) {
    scene.Error = path + " is absent; skipped";
    return;
  }
  if (!BuildMesh(path, 0.01f, scene.Mesh, scene.Error, warnings)) return;
  TiltMesh(scene.Mesh);
  BuildRayQueries(scene.Mesh);
  BuildVoxelGrid(scene.Mesh);
  BuildPlainEmbree(scene);

  TCamera camera = SetupCamera({0, 0, -13}, {0, 0, 0}, 512, 512, 40.0f);
  uint32_t seed = 1;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      TRay ray = GetEyeRay(camera, static_cast<float>(x), static_cast<float>(y));
      ray.PhotonRay = false;
      scene.EyeRays.push_back(ray);
      TIntersection hit;
      IntersectScene(ray, scene.Mesh, hit);
      if (!hit.Hit) continue;
      TRay bounce = ray;
      bounce.Origin = hit.Point;
      bounce.Direction = CosineDirection(hit.Normal, seed);
      bounce.IgnorePolygon = hit.Polygon;
      scene.BounceRays.push_back(bounce);
    }
}

// Seconds of this thread's CPU time for one pass of the query over the
// rays: on a busy machine the time other programs hold the core is not
// counted.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double PassTime(const std::vector<TRay>& rays, const std::function<bool(const TRay&)>& query) {
  int64_t hits = 0;
  const double t0 = ThreadSeconds();
  for (const TRay& ray : rays) hits += query(ray);
  benchmark::DoNotOptimize(hits);
  return ThreadSeconds() - t0;
}

// M rays per second of each query, from the best of passes that take turns,
// so that on a busy machine every query meets the same load.
std::vector<double> Rates(const std::vector<TRay>& rays,
                          const std::vector<std::function<bool(const TRay&)>>& queries,
                          int passes) {
  std::vector<double> best(queries.size(), 1e30);
  for (int pass = 0; pass < passes; ++pass)
    for (size_t q = 0; q < queries.size(); ++q)
      best[q] = std::min(best[q], PassTime(rays, queries[q]));
  std::vector<double> rates;
  for (double t : best) rates.push_back(static_cast<double>(rays.size()) / t * 1e-6);
  return rates;
}

// Whether the point lies in a face of the mesh box, to a ten-thousandth of
// the box's size: the tilt of 0.001 degrees about three axes moves a wall
// that was in a face by up to about 5e-5 of the box.
bool OnABoxFace(const TBBox& box, TVector point) {
  const TVector size = VecSub(box.Max, box.Min);
  const float tolerance = 1e-4f * std::max({size.X, size.Y, size.Z});
  const float p[3] = {point.X, point.Y, point.Z};
  const float lo[3] = {box.Min.X, box.Min.Y, box.Min.Z};
  const float hi[3] = {box.Max.X, box.Max.Y, box.Max.Z};
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k] - lo[k]) <= tolerance || std::fabs(p[k] - hi[k]) <= tolerance) return true;
  return false;
}

// Where engine and grid part, by cause: the rays on which they agree (hit,
// polygon, t within 1e-6 relative); ties (the same t on another polygon);
// the grid's leak through a face of the mesh box (the engine's hit, which
// RayTriangle confirms, lies in that face and the grid missed it or went on
// past it); anything else.
struct TAgreement {
  int64_t Same = 0, Ties = 0, BoxFace = 0, Other = 0;
};

TAgreement Agreement(const TBenchScene& scene, const std::vector<TRay>& rays) {
  TAgreement a;
  const TMesh& mesh = scene.Mesh;
  for (const TRay& ray : rays) {
    TIntersection e, g;
    IntersectScene(ray, mesh, e);
    IntersectSceneGrid(ray, mesh, g);
    if (e.Hit == g.Hit &&
        (!e.Hit || (e.Polygon == g.Polygon && std::fabs(e.T - g.T) <= 1e-6f * e.T))) {
      ++a.Same;
      continue;
    }
    if (e.Hit && g.Hit && e.T == g.T) {
      ++a.Ties;
      continue;
    }
    float t;
    TBarycentric bary;
    const TPolygon* p = e.Hit ? &mesh.Polygons[e.Polygon] : nullptr;
    if (p && (!g.Hit || g.T > e.T) && OnABoxFace(mesh.Bounds, e.Point) &&
        RayTriangle(ray, *p, mesh.Materials[p->Material].Kind, t, bary) && t == e.T)
      ++a.BoxFace;
    else
      ++a.Other;
  }
  return a;
}

void Measure(benchmark::State& state, TBenchScene& scene, bool bounce) {
  if (!scene.Error.empty()) {
    state.SkipWithError(scene.Error.c_str());
    return;
  }
  const std::vector<TRay>& rays = bounce ? scene.BounceRays : scene.EyeRays;
  std::vector<double> rates;
  double grid = 0;
  for (auto _ : state) {
    rates = Rates(rays,
                  {[&](const TRay& r) {
                     TIntersection hit;
                     IntersectScene(r, scene.Mesh, hit);
                     return hit.Hit;
                   },
                   [&](const TRay& r) { return PlainHit(scene, r); }},
                  7);
    grid = Rates(rays, {[&](const TRay& r) {
                   TIntersection hit;
                   IntersectSceneGrid(r, scene.Mesh, hit);
                   return hit.Hit;
                 }},
                 2)[0];
  }
  const double n = static_cast<double>(rays.size());
  const TAgreement a = Agreement(scene, rays);
  state.counters["triangles"] = scene.Mesh.PolygonCount;
  state.counters["rays"] = n;
  state.counters["grid_Mrays_s"] = grid;
  state.counters["engine_Mrays_s"] = rates[0];
  state.counters["embree_Mrays_s"] = rates[1];
  state.counters["engine_per_embree"] = rates[0] / rates[1];
  state.counters["engine_per_grid"] = rates[0] / grid;
  state.counters["same_as_grid"] = static_cast<double>(a.Same) / n;
  state.counters["ties"] = static_cast<double>(a.Ties) / n;
  state.counters["grid_box_face_leak"] = static_cast<double>(a.BoxFace) / n;
  state.counters["other_differences"] = static_cast<double>(a.Other) / n;
}

TBenchScene& Scene(int which) {
  static TBenchScene scenes[5];
  static bool ready[5] = {};
  if (!ready[which]) {
    ready[which] = true;
    switch (which) {
      case 0:
        Prepare(scenes[0], LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo");
        break;
      case 1:
        Prepare(scenes[1], WriteTerrainScene(100000));
        break;
      case 2:
        Prepare(scenes[2], WriteDisplacedSphereScene());
        break;
      case 3:
        Prepare(scenes[3], WriteSphereOnFloorScene());
        break;
      default:
        Prepare(scenes[4], WriteThinTrianglesScene());
        break;
    }
  }
  return scenes[which];
}

void BM_Rays(benchmark::State& state) {
  Measure(state, Scene(static_cast<int>(state.range(0))), state.range(1) != 0);
}

// Scenes: 0 Cornell example, 1 terrain, 2 displaced sphere, 3 small sphere on
// a wide floor, 4 long thin triangles; second argument 0 eye, 1 bounce rays.
BENCHMARK(BM_Rays)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"scene", "bounce"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
