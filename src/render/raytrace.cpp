/*
 * Follows rays from the eye by recursion, one level per surface hit. TraceEyeRay keeps to a single
 * path, with selector choosing between the two parts of coated and glass surfaces; the deepest
 * level fills the caller's record, and each level above multiplies in its weight as the calls
 * return. TraceCausticRay returns a colour instead, and may follow both branches at glass. Both
 * attenuate by the distance just travelled, using the Sigma carried on the ray, so each secondary
 * ray must be given the Sigma of the medium it travels in.
 */
#include "render/raytrace.h"

#include <algorithm>

#include "math/constants.h"
#include "photon/photon_map.h"
#include "render/scene.h"
#include "trace/intersection.h"

namespace {

constexpr float kGlossyWeight = kPiCut / 2;
constexpr float kEmitterWeight = 8 * kPiF;
constexpr float kCoatLobeWeight = kPiCut;

// A ray leaving the surface just hit, which it must not hit again.
TRay Secondary(const TIntersection& hit, TVector direction, TRGB sigma) {
  return {hit.Point, VecNormalize(direction), hit.Polygon, false, sigma};
}

// The record of a path that ends without a surface to gather on.
void EndBlack(TIntersection& out, TRGB emission) {
  // A zero Diffuse leaves Emission as the only part that the weights of earlier surfaces can still
  // scale.
  out.Hit = false;
  out.Normal = {0, 0, 0};
  out.Material.Diffuse = {0, 0, 0};
  out.Material.Emission = emission;
  out.Material.Kind = mkEmitter;
}

// Applies the weight of one level on the way back.
void Weight(TIntersection& out, TRGB w) {
  out.Material.Diffuse = RGBMul(w, out.Material.Diffuse);
  out.Material.Emission = RGBMul(w, out.Material.Emission);
}

// Bilinear lookup in the angular map. Along an axis of one pixel both
// neighbours are that pixel, so no read leaves the image.
TRGB EnvLookup(const THDRImage& env, TVector direction) {
  TVector c = AngularMapCoord(direction, env.Width, env.Height);
  auto split = [](float f, int32_t n, int32_t& i0, int32_t& i1) {
    // The clamp comes before the cast, and a NaN fails the comparison and gives 0, so the
    // conversion stays in range. For n = 4 and f = 3 the pair is pixels 2 and 3 with fraction 1,
    // which is pixel 3 alone; for n = 1 both indices become 0.
    int32_t i = f >= 0.0f ? static_cast<int32_t>(std::min(f, static_cast<float>(n))) : 0;
    if (i >= n - 1) i = n - 2;
    i0 = std::max(i, 0);
    i1 = std::min(i0 + 1, n - 1);
    return f - static_cast<float>(i0);
  };
  int32_t x0, x1, y0, y1;
  float fx = split(c.X, env.Width, x0, x1);
  float fy = split(c.Y, env.Height, y0, y1);
  TRGB top = RGBAdd(RGBScale(env.Pixels[x0][y0], (1 - fx) * (1 - fy)),
                    RGBScale(env.Pixels[x1][y0], fx * (1 - fy)));
  TRGB bottom =
      RGBAdd(RGBScale(env.Pixels[x0][y1], (1 - fx) * fy), RGBScale(env.Pixels[x1][y1], fx * fy));
  return RGBAdd(top, bottom);
}

TRGB Black() {
  return {0, 0, 0};
}

}  // namespace

void TraceEyeRay(const TRay& ray, const TScene& scene, int32_t depth, float selector,
                 TIntersection& out) {
  // With MaxDepth 10, depths 0 to 10 are traced and a call at depth 11 ends black.
  if (depth > scene.MaxDepth) {
    EndBlack(out, Black());
    return;
  }
  TRay eye = ray;
  eye.PhotonRay = false;
  TIntersection h;
  IntersectScene(eye, scene.Mesh, h);
  if (!h.Hit) {
    const THDRImage& env = scene.EnvImage;
    bool useEnv = scene.UseIBL && env.Width > 0 && env.Height > 0;
    EndBlack(out, useEnv ? EnvLookup(env, eye.Direction) : scene.Background);
    out.Polygon = -1;
    return;
  }

  const TRGB b = RayTransmittance(eye, h.T);
  const TMaterial& m = h.Material;
  const TVector d = eye.Direction, n = h.Normal;
  const int32_t material = scene.Mesh.Polygons[h.Polygon].Material;
  const TRay reflected = Secondary(h, VecReflect(d, n), eye.Sigma);
  auto follow = [&](const TRay& next, TRGB w) {
    // The recursion overwrites out, so the weight can only be applied afterwards. The selector is
    // handed on unchanged, so one path tests the same value at each coated or glass surface.
    TraceEyeRay(next, scene, depth + 1, selector, out);
    Weight(out, w);
  };
  // The surface itself ends the path with weight w; it keeps its own
  // exponent, whatever mirrors lie before it.
  auto end = [&](TRGB w, uint8_t kind) {
    out = h;
    out.Material.Diffuse = RGBMul(w, m.Diffuse);
    out.Material.Emission = Black();
    out.Material.Kind = kind;
  };

  switch (m.Kind) {
    case mkDiffuse:
      end(b, mkDiffuse);
      break;
    case mkGlossy:
      end(RGBScale(b, kGlossyWeight), mkGlossy);
      break;
    case mkEmitter:
      out = h;
      out.Material.Emission = RGBScale(RGBMul(b, m.Emission), kEmitterWeight);
      break;
    case mkMirror:
      follow(reflected, RGBMul(b, FresnelSchlick(m, reflected.Direction, n)));
      break;
    case mkCoated:
    case mkGlossyCoated: {
      TRGB f = FresnelSchlick(m, reflected.Direction, n);
      if (selector >= 0.5f) {
        end(RGBMul(b, RGBOneMinus(f)), mkCoated);
      } else if (m.Kind == mkCoated) {
        follow(reflected, RGBMul(b, f));
        // Replaces the kind that the reflection found, as glass does below; a mirror leaves it
        // alone.
        out.Material.Kind = mkCoated;
      } else {
        end(RGBScale(RGBMul(b, f), kCoatLobeWeight), mkGlossy);  // the coat's glossy lobe
      }
      break;
    }
    case mkGlass: {
      // n points out of the glass, so a negative cosine means that the ray is entering.
      float c = VecDot(d, n);
      if (c < 0.0f) {
        TRGB f = FresnelSchlick(m, reflected.Direction, n);
        // Reflections off glass are followed only near the eye.
        if (selector < 0.5f && depth <= 2) {
          follow(reflected, RGBMul(b, f));
        } else {
          follow(Secondary(h, VecRefract(d, n, m.Ior), m.Sigma), RGBMul(b, RGBOneMinus(f)));
        }
      } else if (1.0f / m.Ior2 + c * c - 1.0f > 0.0f) {
        // With Ior2 = 2.25, c = 0.8 gives 0.44 + 0.64 - 1 = 0.08 and the ray leaves, while c = 0.5
        // gives -0.31 and it is reflected inside. Fresnel takes d here because d already lies on
        // the side of n.
        TRGB f = FresnelSchlick(m, d, n);
        follow(Secondary(h, VecRefract(d, VecNegate(n), m.InvIor), Black()),
               RGBMul(b, RGBOneMinus(f)));
      } else {
        follow(Secondary(h, VecReflect(d, VecNegate(n)), m.Sigma), b);  // total internal reflection
      }
      out.Material.Kind = mkGlass;
      break;
    }
    default:
      EndBlack(out, Black());  // no such surface is ever built
      break;
  }
  // Set after the recursion, so the first surface along the path wins over the values, -1
  // included, that deeper levels wrote.
  out.Polygon = material;
}

// Entering glass starts two further calls, so the work can double with each level, up to 1024
// calls at depth 10. nn goes by reference through all of them, so traces running at the same time
// each need their own.
TRGB TraceCausticRay(const TRay& ray, const TScene& scene, int32_t depth, TNNPhoton& nn) {
  // Past the limit this gives Background, where TraceEyeRay gives black.
  if (depth > scene.MaxDepth) return scene.Background;
  TRay eye = ray;
  eye.PhotonRay = false;
  TIntersection h;
  IntersectScene(eye, scene.Mesh, h);
  if (!h.Hit) return scene.Background;

  const TRGB b = RayTransmittance(eye, h.T);
  const TMaterial& m = h.Material;
  const TVector d = eye.Direction, n = h.Normal;
  const TRay reflected = Secondary(h, VecReflect(d, n), eye.Sigma);
  auto trace = [&](const TRay& next) { return TraceCausticRay(next, scene, depth + 1, nn); };
  auto caustic = [&] { return CausticRadiance(scene.CausticPhotonMap, nn, h.Point, n, m.Diffuse); };
  // F L1 + (1 - F) L2
  auto mix = [](TRGB f, TRGB l1, TRGB l2) {
    return RGBAdd(RGBMul(f, l1), RGBMul(RGBOneMinus(f), l2));
  };

  switch (m.Kind) {
    case mkDiffuse:
      return RGBMul(b, caustic());
    case mkMirror:
      return RGBMul(b, RGBMul(FresnelSchlick(m, reflected.Direction, n), trace(reflected)));
    case mkCoated: {
      TRGB f = FresnelSchlick(m, reflected.Direction, n);
      return RGBMul(b, mix(f, trace(reflected), caustic()));
    }
    case mkGlass: {
      float c = VecDot(d, n);
      if (c < 0.0f) {
        TRGB f = FresnelSchlick(m, reflected.Direction, n);
        TRGB lr = trace(reflected);
        TRGB lt = trace(Secondary(h, VecRefract(d, n, m.Ior), m.Sigma));
        return RGBMul(b, mix(f, lr, lt));
      }
      if (1.0f / m.Ior2 + c * c - 1.0f > 0.0f) {
        TRGB f = FresnelSchlick(m, d, n);
        TRGB lt = trace(Secondary(h, VecRefract(d, VecNegate(n), m.InvIor), Black()));
        return RGBMul(b, RGBMul(RGBOneMinus(f), lt));
      }
      return RGBMul(b, trace(Secondary(h, VecReflect(d, VecNegate(n)), m.Sigma)));
    }
    default:
      return Black();  // emitters, and glossy surfaces the caustic map does not serve
  }
}
