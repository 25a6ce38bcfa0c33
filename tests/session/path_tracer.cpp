#include "session/path_tracer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "math/constants.h"
#include "trace/intersection.h"

namespace {

struct TLights {
  std::vector<int32_t> Polygons;
  std::vector<double> Cdf;  // cumulative areas
  double Area = 0.0;
};

TLights CollectLights(const TMesh& mesh) {
  TLights lights;
  for (int32_t i = 0; i < mesh.PolygonCount; ++i) {
    const TPolygon& p = mesh.Polygons[i];
    if (mesh.Materials[p.Material].Kind != mkEmitter) continue;
    lights.Area += 0.5 * VecLength(VecCross(p.Edge1, p.Edge2));
    lights.Polygons.push_back(i);
    lights.Cdf.push_back(lights.Area);
  }
  return lights;
}

// The side an emitter lights, as the mesh's corner normals give it.
TVector FrontNormal(const TPolygon& p) {
  return VecNormalize(
      VecAdd(VecAdd(p.Vertices[0].Normal, p.Vertices[1].Normal), p.Vertices[2].Normal));
}

TRGB EmittedRadiance(const TMaterial& m) {
  return RGBScale(m.Emission, 256.0f / kPiF);
}

class TTracer {
 public:
  TTracer(TMesh& mesh, uint32_t seed) : mesh_(mesh), lights_(CollectLights(mesh)), rng_(seed) {}

  TRGB Radiance(TRay ray) {
    TRGB sum{0, 0, 0}, weight{1, 1, 1};
    for (int32_t depth = 0;; ++depth) {
      TIntersection hit;
      IntersectScene(ray, mesh_, hit);
      if (!hit.Hit) break;
      const TMaterial& m = hit.Material;
      if (m.Kind == mkEmitter) {
        // Later bounces reach the light through the light samples instead.
        // A light seen directly is clamped to 1 per sample, as the renderer
        // stores it, so that partly covered pixels average alike.
        if (depth == 0) sum = RGBAdd(sum, RGBClamp(EmittedRadiance(m)));
        break;
      }
      TVector n = hit.Normal;
      if (VecDot(n, ray.Direction) > 0.0f) n = VecNegate(n);
      sum = RGBAdd(sum, RGBMul(weight, DirectLight(hit, n)));
      TRGB rho = m.Diffuse;
      if (depth >= 2) {
        float q = std::min(0.95f, std::max({rho.R, rho.G, rho.B}));
        if (Uniform() >= q) break;
        weight = RGBScale(weight, 1.0f / q);
      }
      weight = RGBMul(weight, rho);  // cosine sampling: f cos / pdf = rho
      ray = MakeRay(Lift(hit.Point, n), CosineDirection(n), hit.Polygon);
    }
    return sum;
  }

  float Uniform() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }

 private:
  static TRay MakeRay(TVector origin, TVector direction, int32_t ignore) {
    TRay ray{};
    ray.Origin = origin;
    ray.Direction = direction;
    ray.IgnorePolygon = ignore;
    ray.PhotonRay = false;
    ray.Sigma = {0, 0, 0};
    return ray;
  }

  // Off the surface, so that a coplanar neighbour of the triangle left
  // behind cannot be hit at distance zero.
  static TVector Lift(TVector p, TVector n) { return VecAdd(p, VecScale(n, 1e-4f)); }

  TVector CosineDirection(TVector n) {
    float u1 = Uniform(), u2 = Uniform();
    float r = std::sqrt(u1), phi = 2.0f * kPiF * u2;
    TVector t = std::fabs(n.X) > 0.5f ? VecSet(0, 1, 0) : VecSet(1, 0, 0);
    TVector a = VecNormalize(VecCross(t, n));
    TVector b = VecCross(n, a);
    TVector d = VecAdd(VecAdd(VecScale(a, r * std::cos(phi)), VecScale(b, r * std::sin(phi))),
                       VecScale(n, std::sqrt(std::max(0.0f, 1.0f - u1))));
    return VecNormalize(d);
  }

  // One point on the lights chosen by area: rho / pi * L * cos cos / r^2 / pdf.
  TRGB DirectLight(const TIntersection& hit, TVector n) {
    if (lights_.Polygons.empty()) return {0, 0, 0};
    double u = Uniform() * lights_.Area;
    size_t k = std::upper_bound(lights_.Cdf.begin(), lights_.Cdf.end(), u) - lights_.Cdf.begin();
    k = std::min(k, lights_.Polygons.size() - 1);
    const TPolygon& p = mesh_.Polygons[lights_.Polygons[k]];
    float s = std::sqrt(Uniform()), t = Uniform();
    TVector y = VecAdd(p.Vertices[0].Position,
                       VecAdd(VecScale(p.Edge1, s * (1.0f - t)), VecScale(p.Edge2, s * t)));
    TVector d = VecSub(y, hit.Point);
    float r2 = VecLengthSq(d), r = std::sqrt(r2);
    TVector l = VecScale(d, 1.0f / r);
    float cosX = VecDot(n, l), cosY = -VecDot(FrontNormal(p), l);
    if (cosX <= 0.0f || cosY <= 0.0f) return {0, 0, 0};
    TIntersection block;
    IntersectScene(MakeRay(Lift(hit.Point, n), l, hit.Polygon), mesh_, block);
    // Emitters cast no shadow, in the renderer as here.
    if (block.Hit && block.T < r * 0.999f && block.Material.Kind != mkEmitter) return {0, 0, 0};

    float g = cosX * cosY / r2 * static_cast<float>(lights_.Area) / kPiF;
    TRGB light = EmittedRadiance(mesh_.Materials[p.Material]);
    return RGBScale(RGBMul(hit.Material.Diffuse, light), g);
  }

  TMesh& mesh_;
  TLights lights_;
  std::mt19937 rng_;
};

}  // namespace

std::vector<TRGB> PathTraceImage(TMesh& mesh, const TCamera& camera, int32_t width, int32_t height,
                                 int32_t spp, uint32_t seed) {
  TTracer tracer(mesh, seed);
  std::vector<TRGB> image(static_cast<size_t>(width) * height, TRGB{0, 0, 0});
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      TRGB sum{0, 0, 0};
      for (int32_t s = 0; s < spp; ++s) {
        TRay ray = GetEyeRay(camera, x + tracer.Uniform(), y + tracer.Uniform());
        ray.PhotonRay = false;
        sum = RGBAdd(sum, tracer.Radiance(ray));
      }
      image[static_cast<size_t>(y) * width + x] = RGBScale(sum, 1.0f / spp);
    }
  }
  return image;
}
