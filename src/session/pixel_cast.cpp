/*
 * Traces eye rays on the CPU and keeps what they hit in parallel per-pixel arrays, all indexed
 * alike. CastPixels sizes the arrays and fills them once without jitter; RefinePixels then
 * overwrites them a few pixels at a time, going on from RefineX and RefineY. ResetRefinement must
 * come before the first refinement of a rendering, and CastPixels before any, since StorePixel
 * writes into arrays it does not size.
 */
#include "session/pixel_cast.h"

#include <algorithm>

#include "session/program_state.h"
#include "trace/camera.h"
#include "math/halton.h"
#include "render/raytrace.h"
#include "scene/thread_pool.h"

void StorePixel(TProgram& program, size_t i, const TIntersection& hit, TVector rayDirection,
                bool refine) {
  const TMaterial& m = hit.Material;
  TVector normal = VecNormalize(hit.Normal);
  TVector axis = normal;
  TRGB color = m.Diffuse;
  float exponent = 1.0f;
  // Clamped before the switch, so the doubling for glass and coated pixels is not clamped again.
  TRGB emission = RGBClamp(m.Emission);
  switch (m.Kind) {
    case mkGlass:
    case mkCoated:
      // A refinement pass follows one of the two branches, chosen by the selector. Storing 2a in
      // one pass and 2b in the next averages to a + b.
      if (refine) color = RGBScale(color, 2.0f);
      emission = RGBScale(emission, 2.0f);
      break;
    case mkGlossy:
      // Glossy pixels keep the mirror direction as their axis instead of the normal.
      axis = VecNormalize(VecReflect(rayDirection, normal));
      color = RGBScale(color, 0.5f);
      exponent = m.Exponent;
      break;
    default:
      break;
  }
  // Done after the switch so that a miss also overrides a glossy axis.
  if (!hit.Hit) axis = {0.0f, 0.0f, 0.0f};
  program.PixelPosition[i] = hit.Point;
  program.PixelAxis[i] = axis;
  program.PixelColor[i] = color;
  program.PixelExponent[i] = exponent;
  program.PixelEmission[i] = emission;
}

void CastPixels(TProgram& program, int32_t threads) {
  size_t n = static_cast<size_t>(program.Width) * program.Height;
  program.PixelPosition.assign(n, {});
  program.PixelAxis.assign(n, {});
  program.PixelColor.assign(n, {});
  program.PixelExponent.assign(n, 1.0f);
  program.PixelEmission.assign(n, {});
  program.PixelCaustic.assign(n, {});
  // The arrays have their full size by now and each pixel belongs to one row, so the threads write
  // separate elements and need no lock.
  ParallelFor(threads, program.Height, 4, [&program](int64_t begin, int64_t end) {
    for (int32_t y = static_cast<int32_t>(begin); y < end; ++y) {
      for (int32_t x = 0; x < program.Width; ++x) {
        TRay ray = GetEyeRay(program.Camera, static_cast<float>(x), static_cast<float>(y));
        TIntersection hit;
        TraceEyeRay(ray, program.Scene, 0, 1.0f, hit);
        StorePixel(program, PixelIndex(program, x, y), hit, ray.Direction, false);
      }
    }
  });
}

TRefineSplit RefineSplit(int32_t threads) {
  // The polling thread refines, and only it: it would spin on the query
  // anyway, while a second thread takes a core from llvmpipe's rasterisers
  // and gave no more samples per second. 64 pixels a poll re-cast a third
  // more pixels per tick than one did (fewer query calls), and delay the
  // notice of a finished layer by some 64 rays, a few microseconds.
  (void)threads;
  return {1, 64};
}

void ResetRefinement(TProgram& program) {
  program.RefinePass = 0;
  program.RefineY = 0;
  program.RefineX = 0;
  program.CausticPixel = 0;
  program.JitterIndex = 1;
  // Index 1 gives the offset (1/2, 1/3).
  program.JitterX = RadicalInverse(program.JitterIndex, 2);
  program.JitterY = RadicalInverse(program.JitterIndex, 3);
  program.JitterIndex = 2;
}

bool RefinePixels(TProgram& program, int32_t threads, int32_t pixels) {
  const int64_t width = program.Width, total = width * program.Height;
  // An empty client area leaves here, before the divisions by width.
  if (total <= 0) return false;
  const int64_t start = program.RefineY * width + program.RefineX;
  // At least one pixel and at most the rest of the pass: with 20 left, a request for 64 casts 20.
  const int64_t count = std::min<int64_t>(std::max(pixels, 1), total - start);
  // Alternates 0 and 1 from pass to pass and stays the same for a whole pass, however many calls
  // it takes.
  const float selector = static_cast<float>(program.RefinePass % 2);
  ParallelFor(threads, count, 16, [&](int64_t begin, int64_t end) {
    for (int64_t i = start + begin; i < start + end; ++i) {
      float x = static_cast<float>(i % width), y = static_cast<float>(i / width);
      TRay ray = GetEyeRay(program.Camera, x + program.JitterX, y + program.JitterY);
      TIntersection hit;
      TraceEyeRay(ray, program.Scene, 0, selector, hit);
      StorePixel(program, static_cast<size_t>(i), hit, ray.Direction, true);
    }
  });
  // With width 640, RefineY 2 and RefineX 5, start is 1285; 64 pixels later next is 1349, which is
  // row 2, column 69.
  const int64_t next = start + std::max<int64_t>(count, 0);
  program.RefineX = static_cast<int32_t>(next % width);
  program.RefineY = static_cast<int32_t>(next / width);
  if (next < total) return false;
  program.RefineX = 0;
  program.RefineY = 0;
  // Halving the index gives two passes in a row the same offset, one for each selector value:
  // indices 2 and 3 both give 1, for passes 1 and 2, and 4 and 5 give 2, the offset (1/4, 2/3),
  // for passes 3 and 4.
  program.JitterX = RadicalInverse(program.JitterIndex / 2, 2);
  program.JitterY = RadicalInverse(program.JitterIndex / 2, 3);
  ++program.JitterIndex;
  ++program.RefinePass;
  return true;
}
