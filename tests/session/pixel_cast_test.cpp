/*
 * Checks how ray hits become the per-pixel tables and how those tables are refined. StorePixel is
 * first fed hand-made hits, one material kind at a time. CastPixels then fills whole images,
 * ResetRefinement rewinds the pass and jitter state, and repeated RefinePixels calls walk the
 * image until one returns true at the end of a pass. The last test compares the resulting tables
 * across thread counts.
 */
#include "session/pixel_cast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session/commands.h"
#include "session/program_state.h"
#include "math/halton.h"

namespace {

// A hit with fixed point, normal and exponent, so that only kind, colours and the hit flag vary
// between cases. A miss gets a zero normal, and its emission stands for the background.
TIntersection Record(uint8_t kind, TRGB colour, TRGB emission, bool hit = true) {
  TIntersection h;
  h.Hit = hit;
  h.Point = {1, 2, 3};
  h.Normal = hit ? TVector{0, 2, 0} : TVector{0, 0, 0};  // not unit: stored normalised
  h.Material.Kind = kind;
  h.Material.Diffuse = colour;
  h.Material.Emission = emission;
  h.Material.Exponent = 40.0f;
  return h;
}

// The tests call StorePixel without a cast before it, so the fixture itself gives each table its 4
// x 2 = 8 entries.
class PixelTables : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgram(program, 4, 2);
    size_t n = 8;
    program.PixelPosition.assign(n, {});
    program.PixelAxis.assign(n, {});
    program.PixelColor.assign(n, {});
    program.PixelExponent.assign(n, 0.0f);
    program.PixelEmission.assign(n, {});
  }
  TProgram program;
};

// Glass doubles its emission after the clamp, (0.5, 1, 0) to (1, 2, 0), in both modes, but its
// colour only when refining: 0.4 becomes 0.8. Kinds other than glossy store the normal as axis and
// exponent 1, not the 40 of the record.
TEST_F(PixelTables, FirstCastAndRefinementTablesByKind) {
  // The eye ray. Mirrored about the normal +y it becomes (1, 1, 0) normalised, the axis expected
  // of glossy metal.
  const TVector down = VecNormalize({1, -1, 0});
  const TRGB c{0.4f, 0.2f, 0.1f};
  struct Case {
    uint8_t kind;
    bool refine;
    TVector axis;
    TRGB colour;
    float exponent;
    TRGB emission;
  } cases[] = {
      {mkDiffuse, false, {0, 1, 0}, c, 1.0f, {0.5f, 1.0f, 0.0f}},
      {mkDiffuse, true, {0, 1, 0}, c, 1.0f, {0.5f, 1.0f, 0.0f}},
      {mkGlass, false, {0, 1, 0}, c, 1.0f, {1.0f, 2.0f, 0.0f}},
      {mkGlass, true, {0, 1, 0}, {0.8f, 0.4f, 0.2f}, 1.0f, {1.0f, 2.0f, 0.0f}},
      {mkCoated, true, {0, 1, 0}, {0.8f, 0.4f, 0.2f}, 1.0f, {1.0f, 2.0f, 0.0f}},
      // Glossy metal: the mirror direction of the eye ray, half the colour.
      {mkGlossy, false, VecNormalize({1, 1, 0}), {0.2f, 0.1f, 0.05f}, 40.0f, {0.5f, 1, 0}},
      {mkGlossy, true, VecNormalize({1, 1, 0}), {0.2f, 0.1f, 0.05f}, 40.0f, {0.5f, 1, 0}},
  };
  // All cases write pixel 5, so each must overwrite everything the case before it left there.
  for (const Case& k : cases) {
    // Emission (0.5, 3, -1) clamps to (0.5, 1, 0).
    StorePixel(program, 5, Record(k.kind, c, {0.5f, 3.0f, -1.0f}), down, k.refine);
    SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " refine " << k.refine);
    EXPECT_NEAR(program.PixelAxis[5].X, k.axis.X, 1e-6f);
    EXPECT_NEAR(program.PixelAxis[5].Y, k.axis.Y, 1e-6f);
    EXPECT_FLOAT_EQ(program.PixelColor[5].R, k.colour.R);
    EXPECT_FLOAT_EQ(program.PixelColor[5].B, k.colour.B);
    EXPECT_EQ(program.PixelExponent[5], k.exponent);
    EXPECT_EQ(program.PixelEmission[5].R, k.emission.R);
    EXPECT_EQ(program.PixelEmission[5].G, k.emission.G);
    EXPECT_EQ(program.PixelEmission[5].B, k.emission.B);
    EXPECT_EQ(program.PixelPosition[5].Z, 3.0f);
  }
}

TEST_F(PixelTables, MissedRayHasNoAxisNoColourAndTheClampedBackground) {
  StorePixel(program, 0, Record(mkEmitter, {0, 0, 0}, {2.0f, 0.3f, 0.0f}, false), {0, 0, 1}, false);
  EXPECT_EQ(program.PixelAxis[0].X, 0.0f);
  EXPECT_EQ(program.PixelAxis[0].Y, 0.0f);
  EXPECT_EQ(program.PixelAxis[0].Z, 0.0f);
  EXPECT_EQ(program.PixelColor[0].G, 0.0f);
  EXPECT_EQ(program.PixelEmission[0].R, 1.0f);
  EXPECT_EQ(program.PixelEmission[0].G, 0.3f);
}

// The image has 3 x 2 = 6 pixels, so passes are short enough to follow call by call.
TEST(Refinement, OnePassPerImageAndTheJitterSequence) {
  TProgram program;
  InitProgram(program, 3, 2);  // empty scene: every ray misses
  program.Scene.Background = {0.5f, 0.5f, 0.5f};
  CastPixels(program, 2);
  ASSERT_EQ(program.PixelEmission.size(), 6u);
  EXPECT_EQ(program.PixelEmission[5].R, 0.5f);
  ResetRefinement(program);
  EXPECT_EQ(program.JitterX, 0.5f);
  EXPECT_FLOAT_EQ(program.JitterY, 1.0f / 3.0f);
  // The index starts at 2, so that 2 div 2 = 1 selects the first offset, (1/2, 1/3).
  EXPECT_EQ(program.JitterIndex, 2);

  // Jitter index i at the end of a pass gives the offset H(i div 2). A call
  // never runs past the end of a pass, however many pixels it may do.
  const int32_t offsets[] = {1, 1, 2, 2, 3, 3, 4};
  // A pass of 6 pixels takes 6, 2 or 1 calls with these limits; with 4, the second call has only 2
  // pixels left.
  const int32_t pixelsPerCall[] = {1, 4, 1000};
  int32_t steps = 0;
  for (int32_t pass = 0; pass < 7; ++pass) {
    const int32_t n = pixelsPerCall[pass % 3];
    for (int32_t done = 0; done < 6; done += n) {
      ++steps;
      bool last = done + n >= 6;
      EXPECT_EQ(RefinePixels(program, 2, n), last) << "pass " << pass << " pixel " << done;
      if (!last) {
        // The position within an unfinished pass is kept in row-major order: after 4 pixels it is
        // x = 1, y = 1.
        EXPECT_EQ(program.RefineX + 3 * program.RefineY, done + n);
      }
    }
    EXPECT_EQ(program.RefinePass, pass + 1);
    EXPECT_EQ(program.RefineX, 0);
    EXPECT_EQ(program.RefineY, 0);
    // The index has grown by one per pass. After the third pass it is 4, which gives offset 2 and
    // the jitter (1/4, 2/3).
    EXPECT_EQ(program.JitterX, RadicalInverse(offsets[pass], 2)) << pass;
    EXPECT_EQ(program.JitterY, RadicalInverse(offsets[pass], 3)) << pass;
  }
  EXPECT_EQ(steps, 6 + 2 + 1 + 6 + 2 + 1 + 6);
}

// Every pixel's ray is traced on its own: the first cast and the refinement
// give the same arrays, bit for bit, on any number of threads.
TEST(Refinement, ImagesAreTheSameForAnyThreadCount) {
  TProgram program;
  InitProgram(program, 96, 64);
  ASSERT_TRUE(
      LoadSceneCommand(program, {LUMIVANE_SOURCE_DIR "/examples/cornell-box/cornell-box.mqo"}));
  // Copies all five tables into one float vector, so that a later cast cannot change what was
  // saved. The cast to float relies on the elements consisting of floats alone.
  auto arrays = [&program] {
    std::vector<float> all;
    auto add = [&all](const auto& v) {
      const float* f = reinterpret_cast<const float*>(v.data());
      all.insert(all.end(), f, f + v.size() * sizeof(v[0]) / sizeof(float));
    };
    add(program.PixelPosition);
    add(program.PixelAxis);
    add(program.PixelColor);
    add(program.PixelExponent);
    add(program.PixelEmission);
    return all;
  };
  std::vector<float> first, refined;
  for (int32_t threads : {1, 2, 4}) {
    CastPixels(program, threads);
    std::vector<float> cast = arrays();
    // Two passes, the second with selector 1 and a new jitter.
    ResetRefinement(program);
    for (int32_t pass = 0; pass < 2; ++pass)
      while (!RefinePixels(program, threads, 700)) {
      }
    // The single-threaded round runs first and supplies the reference for the others.
    if (threads == 1) {
      first = cast;
      refined = arrays();
      EXPECT_NE(first, refined);  // the refinement moved the rays
      continue;
    }
    // Compares bytes rather than values, so that even 0 and -0 count as different.
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(same(cast, first)) << threads << " threads";
    EXPECT_TRUE(same(arrays(), refined)) << threads << " threads";
  }
}

}  // namespace
