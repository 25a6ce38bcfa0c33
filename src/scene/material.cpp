/*
 * Makes the TMaterial for each surface kind and evaluates Fresnel reflectance from its Specular. A
 * maker starts from the struct's defaults, so fields it leaves alone stay 0 and the image indices
 * stay -1. Coated kinds and glass derive Specular from R0, while mirror and glossy use the colour
 * itself.
 */
#include "scene/material.h"

#include <cmath>

namespace {

// Normal-incidence reflectance of a dielectric of index n.
float R0(float n) {
  float a = (n - 1.0f) / (n + 1.0f);
  return a * a;
}

// A channel of 1 gives 0, 0.5 gives about 0.693, and 0 gives infinity.
float Ln1Over(float c) {
  return std::log(1.0f / c);
}

}  // namespace

TMaterial MakeDiffuse(TRGB c) {
  TMaterial m;
  m.Kind = mkDiffuse;
  m.Diffuse = c;
  return m;
}

TMaterial MakeMirror(TRGB c) {
  TMaterial m;
  m.Kind = mkMirror;
  m.Diffuse = c;
  m.Specular = c;
  return m;
}

TMaterial MakeGlass(TRGB c, float n) {
  TMaterial m;
  m.Kind = mkGlass;
  m.Diffuse = c;
  float r0 = R0(n);
  m.Specular = RGBSet(r0, r0, r0);
  m.Sigma = RGBSet(Ln1Over(c.R), Ln1Over(c.G), Ln1Over(c.B));
  m.Ior = n;
  m.Ior2 = n * n;
  m.InvIor = 1.0f / n;
  return m;
}

TMaterial MakeCoated(TRGB c, TRGB s, float n) {
  TMaterial m;
  m.Kind = mkCoated;
  m.Diffuse = c;
  m.Specular = RGBScale(s, R0(n));
  return m;
}

TMaterial MakeEmitter(TRGB e) {
  TMaterial m;
  m.Kind = mkEmitter;
  m.Emission = e;
  return m;
}

TMaterial MakeGlossy(TRGB c, float p) {
  TMaterial m;
  m.Kind = mkGlossy;
  m.Diffuse = c;
  m.Specular = c;
  m.Exponent = p;
  return m;
}

TMaterial MakeGlossyCoated(TRGB c, TRGB s, float p, float n) {
  TMaterial m;
  m.Kind = mkGlossyCoated;
  m.Diffuse = c;
  m.Specular = RGBScale(s, R0(n));
  m.Exponent = p;
  return m;
}

TRGB FresnelSchlick(const TMaterial& material, TVector direction, TVector normal) {
  float c = VecDot(direction, normal);
  if (!(c >= 0.0f)) c = 0.0f;  // negative or NaN
  float x = 1.0f - c;
  float x5 = x * x * x * x * x;
  const TRGB& s = material.Specular;
  return {s.R + (1.0f - s.R) * x5, s.G + (1.0f - s.G) * x5, s.B + (1.0f - s.B) * x5};
}
