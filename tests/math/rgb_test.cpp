/*
 * Pins down colour arithmetic, clamping and the conversion of linear colours to packed 8-bit
 * pixels. Tables of cases mix ordinary values with NaN, infinities and overflow, while loops over
 * the 256 byte levels check that rounding loses none of them. Packed pixels hold red in bits 16 to
 * 23, green in bits 8 to 15 and blue in the lowest byte.
 */
#include "math/rgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(RGB, Arithmetic) {
  TRGB a = RGBSet(0.5f, 0.25f, 2), b = RGBSet(2, -1, 0.5f);
  TRGB sum = RGBAdd(a, b), product = RGBMul(a, b), scaled = RGBScale(a, 4),
       inverse = RGBOneMinus(a);
  // These inputs and results are exact binary fractions, so plain equality works; the average of
  // 0.3, 0.6 and 0.9 below needs a tolerance.
  EXPECT_EQ(sum.R, 2.5f);
  EXPECT_EQ(sum.G, -0.75f);
  EXPECT_EQ(product.R, 1.0f);
  EXPECT_EQ(product.G, -0.25f);
  EXPECT_EQ(product.B, 1.0f);
  EXPECT_EQ(scaled.B, 8.0f);
  EXPECT_EQ(inverse.R, 0.5f);
  // Arithmetic does not clamp: 1 - 2 stays -1.
  EXPECT_EQ(inverse.B, -1.0f);
  EXPECT_FLOAT_EQ(RGBAverage(RGBSet(0.3f, 0.6f, 0.9f)), 0.6f);
  EXPECT_EQ(RGBAverage(RGBSet(3, 0, 0)), 1.0f);
}

TEST(RGB, ClampEachChannel) {
  struct Case {
    float in, want;
  } cases[] = {{-0.5f, 0}, {0.5f, 0.5f}, {7, 1},    {0, 0},    {1, 1},
               {kNaN, 0},  {-kNaN, 0},   {kInf, 1}, {-kInf, 0}};
  for (const Case& c : cases) {
    // Green stays in range, which shows that a NaN or infinity in its neighbours does not leak
    // into it.
    TRGB t = RGBClamp(RGBSet(c.in, 0.25f, c.in));
    EXPECT_EQ(t.R, c.want) << c.in;
    EXPECT_EQ(t.G, 0.25f);
    EXPECT_EQ(t.B, c.want) << c.in;
  }
  TRGB mixed = RGBClamp(RGBSet(-0.5f, 0.5f, 7));
  EXPECT_EQ(mixed.R, 0.0f);
  EXPECT_EQ(mixed.G, 0.5f);
  EXPECT_EQ(mixed.B, 1.0f);
}

TEST(RGB, ToPixelBytes) {
  // Each channel is scaled, clamped to 0..1, raised to 1 / gamma and rounded to a byte: 0.5 at
  // gamma 2.2 gives about 0.7297, and 0.7297 * 255 = 186.08.
  struct Case {
    TRGB c;
    float scale, gamma;
    uint32_t want;
  } cases[] = {
      {{1, 0, 0}, 1, 2.2f, 0x00FF0000},
      {{0, 1, 0}, 1, 2.2f, 0x0000FF00},
      {{0, 0, 1}, 1, 2.2f, 0x000000FF},
      {{0.5f, 0.5f, 0.5f}, 1, 1, 0x00808080},     // 0.5 * 255 + 0.5 = 128: halves go up
      {{0.5f, 0.5f, 0.5f}, 1, 2.2f, 0x00BABABA},  // 186
      {{0.5f, 0.5f, 0.5f}, 2, 2.2f, 0x00FFFFFF},  // scaled before clamping
      {{-1, -0.5f, 0}, 1, 2.2f, 0},
      {{kNaN, 2, -kInf}, 1, 2.2f, 0x0000FF00},
      {{1e30f, 1e30f, 1e30f}, 1e30f, 2.2f, 0x00FFFFFF},  // the top byte stays 0
      {{0.2f, 0.4f, 0.6f}, 1, 1, (51u << 16) | (102u << 8) | 153u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RGBToPixel(c.c, c.scale, c.gamma), c.want)
        << c.c.R << " " << c.c.G << " " << c.c.B << " scale " << c.scale << " gamma " << c.gamma;
}

TEST(RGB, ToPixelRoundsToNearestByte) {
  // Every byte value is reached exactly by its own linear level.
  for (int q = 0; q <= 255; ++q) {
    float v = q / 255.0f;
    EXPECT_EQ(RGBToPixel(RGBSet(0, 0, v), 1, 1), static_cast<uint32_t>(q)) << q;
    // Raising to 2.2 undoes the 1 / 2.2 power of the conversion, and rounding to nearest absorbs
    // the float error of the round trip.
    float g = std::pow(v, 2.2f);
    EXPECT_EQ(RGBToPixel(RGBSet(g, 0, 0), 1, 2.2f), static_cast<uint32_t>(q) << 16) << q;
  }
}

TEST(RGB, UnitToByteClampsAndRoundsHalvesUp) {
  // 127.49 + 0.5 = 127.99 drops to 127, whereas 127.5 + 0.5 reaches 128.
  struct Case {
    double v;
    uint32_t want;
  } cases[] = {
      {0, 0},  {1, 255},    {0.5, 128}, {127.5 / 255, 128}, {127.49 / 255, 127},
      {-3, 0}, {1e30, 255}, {kNaN, 0},  {-kInf, 0},         {kInf, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitToByte(c.v), c.want) << c.v;
  // The levels an 8-bit target reads back as come back as their own bytes,
  // so converting a read-back image keeps every byte.
  for (uint32_t q = 0; q <= 255; ++q) EXPECT_EQ(UnitToByte(q / 255.0f), q) << q;
}

}  // namespace
