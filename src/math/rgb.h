#pragma once
// Linear colour: reflectances, radiance, photon power, absorption coefficients.

#include <cstdint>

struct TRGB {
  float R, G, B;
};

inline TRGB RGBSet(float r, float g, float b) {
  return {r, g, b};
}
inline TRGB RGBAdd(TRGB a, TRGB b) {
  return {a.R + b.R, a.G + b.G, a.B + b.B};
}
inline TRGB RGBMul(TRGB a, TRGB b) {
  return {a.R * b.R, a.G * b.G, a.B * b.B};
}
inline TRGB RGBScale(TRGB c, float s) {
  return {c.R * s, c.G * s, c.B * s};
}
inline TRGB RGBOneMinus(TRGB c) {
  return {1.0f - c.R, 1.0f - c.G, 1.0f - c.B};
}
inline float RGBAverage(TRGB c) {
  return (c.R + c.G + c.B) / 3.0f;
}

// Each channel into [0, 1]; a NaN channel becomes 0.
inline float ClampUnit(float v) {
  return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);
}
inline TRGB RGBClamp(TRGB c) {
  return {ClampUnit(c.R), ClampUnit(c.G), ClampUnit(c.B)};
}

// A level as a byte: clamped to [0, 1] (NaN to 0), times 255, rounded to
// the nearest byte with halves going up. The one conversion of the program:
// shown and saved images, and the levels of an 8-bit target come back as
// the bytes they were.
uint32_t UnitToByte(double v);

// 0x00RRGGBB of the scaled, clamped colour raised to 1/gamma.
uint32_t RGBToPixel(TRGB c, float scale, float gamma);
