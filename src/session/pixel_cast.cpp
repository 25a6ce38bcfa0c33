#include "session/pixel_cast.h"

#include "session/program_state.h"
#include "trace/camera.h"
#include "math/halton.h"
#include "render/raytrace.h"

void StorePixel(TProgram& program, size_t i, const TIntersection& hit, TVector rayDirection,
                bool refine) {
  const TMaterial& m = hit.Material;
  TVector normal = VecNormalize(hit.Normal);
  TVector axis = normal;
  TRGB color = m.Diffuse;
  float exponent = 1.0f;
  TRGB emission = RGBClamp(m.Emission);
  switch (m.Kind) {
    case mkGlass:
    case mkCoated:
      if (refine) color = RGBScale(color, 2.0f);
      emission = RGBScale(emission, 2.0f);
      break;
    case mkGlossy:
      axis = VecNormalize(VecReflect(rayDirection, normal));
      color = RGBScale(color, 0.5f);
      exponent = m.Exponent;
      break;
    default:
      break;
  }
  if (!hit.Hit) axis = {0.0f, 0.0f, 0.0f};
  program.PixelPosition[i] = hit.Point;
  program.PixelAxis[i] = axis;
  program.PixelColor[i] = color;
  program.PixelExponent[i] = exponent;
  program.PixelEmission[i] = emission;
}

void CastPixels(TProgram& program) {
  size_t n = static_cast<size_t>(program.Width) * program.Height;
  program.PixelPosition.assign(n, {});
  program.PixelAxis.assign(n, {});
  program.PixelColor.assign(n, {});
  program.PixelExponent.assign(n, 1.0f);
  program.PixelEmission.assign(n, {});
  program.PixelCaustic.assign(n, {});
  for (int32_t y = 0; y < program.Height; ++y) {
    for (int32_t x = 0; x < program.Width; ++x) {
      TRay ray = GetEyeRay(program.Camera, static_cast<float>(x), static_cast<float>(y));
      TIntersection hit;
      TraceEyeRay(ray, program.Scene, 0, 1.0f, hit);
      StorePixel(program, PixelIndex(program, x, y), hit, ray.Direction, false);
    }
  }
}

void ResetRefinement(TProgram& program) {
  program.RefinePass = 0;
  program.RefineY = 0;
  program.RefineX = 0;
  program.CausticPixel = 0;
  program.JitterIndex = 1;
  program.JitterX = RadicalInverse(program.JitterIndex, 2);
  program.JitterY = RadicalInverse(program.JitterIndex, 3);
  program.JitterIndex = 2;
}

bool RefinePixelStep(TProgram& program) {
  int32_t x = program.RefineX, y = program.RefineY;
  TRay ray = GetEyeRay(program.Camera, static_cast<float>(x) + program.JitterX,
                       static_cast<float>(y) + program.JitterY);
  TIntersection hit;
  TraceEyeRay(ray, program.Scene, 0, static_cast<float>(program.RefinePass % 2), hit);
  StorePixel(program, PixelIndex(program, x, y), hit, ray.Direction, true);
  if (++program.RefineX == program.Width) {
    program.RefineX = 0;
    ++program.RefineY;
  }
  if (program.RefineY != program.Height) return false;
  program.RefineX = 0;
  program.RefineY = 0;
  program.JitterX = RadicalInverse(program.JitterIndex / 2, 2);
  program.JitterY = RadicalInverse(program.JitterIndex / 2, 3);
  ++program.JitterIndex;
  ++program.RefinePass;
  return true;
}
