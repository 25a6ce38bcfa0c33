#pragma once
// Materials: the kind byte decides how light meets a surface.

#include <cstdint>

#include "math/rgb.h"
#include "math/vector.h"

enum : uint8_t {
  mkDiffuse = 0,
  mkMirror = 1,
  mkGlass = 2,
  mkCoated = 3,
  mkEmitter = 4,
  mkGlossy = 5,
  mkGlossyCoated = 7,
};

struct TMaterial {
  TRGB Diffuse{};   // base colour; times the texel for textured materials
  TRGB Specular{};  // Fresnel reflectance at normal incidence
  float Exponent = 0.0f;
  TRGB Sigma{};  // absorption inside glass: ln(1 / colour)
  TRGB Emission{};
  float Ior = 0.0f;
  float Ior2 = 0.0f;
  float InvIor = 0.0f;
  uint8_t Kind = mkDiffuse;
  int32_t TexIndex = -1;
  int32_t AlphaIndex = -1;
  int32_t BumpIndex = -1;
};

TMaterial MakeDiffuse(TRGB c);
TMaterial MakeMirror(TRGB c);
TMaterial MakeGlass(TRGB c, float n);
TMaterial MakeCoated(TRGB c, TRGB s, float n);
TMaterial MakeEmitter(TRGB e);
TMaterial MakeGlossy(TRGB c, float p);
TMaterial MakeGlossyCoated(TRGB c, TRGB s, float p, float n);

// Schlick's approximation: Specular + (1 - Specular) (1 - max(0, d.n))^5.
TRGB FresnelSchlick(const TMaterial& material, TVector direction, TVector normal);
