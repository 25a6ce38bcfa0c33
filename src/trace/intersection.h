#pragma once
// The hit record of a ray query; the eye-ray tracer reuses it per pixel.

#include <cstdint>

#include "math/bbox.h"
#include "math/interval.h"
#include "math/ray.h"
#include "math/vector.h"
#include "scene/material.h"
#include "scene/mesh.h"

struct TIntersection {
  bool Hit = false;
  TVector Point{};
  TVector Normal{};    // unit shading normal (bump-mapped where the material has a bump image)
  TVector TexCoord{};  // set only for textured or bump-mapped materials
  float T = 1e30f;
  int32_t Polygon = -1;
  TMaterial Material;  // copy; Diffuse times the texel and Sigma recomputed when textured
};

// Result of the ray-box test.
struct TBoxEntry {
  bool Entered = false;
  TVector SlabNear{};
  TVector SlabWidth{};
  float TNear = 0.0f;
};

// The nearest triangle along the ray, with point, shading normal, texture
// coordinate and textured material filled in. Writes BaryU/BaryV scratch
// values into the mesh, so queries on one mesh must not overlap.
void IntersectScene(const TRay& ray, TMesh& mesh, TIntersection& hit);

// Where the ray enters the box; TNear < 0 when the origin is inside.
TBoxEntry RayBoxEnter(const TRay& ray, const TBBox& box);

// Walks the voxel grid from the entry point until a cell yields a hit.
void TraverseGrid(const TRay& ray, TMesh& mesh, const TBoxEntry& entry, TIntersection& hit);

// The nearest hit among the cell's triangles with Near < t <= Far.
void IntersectCell(const TRay& ray, TMesh& mesh, int32_t x, int32_t y, int32_t z, TInterval segment,
                   TIntersection& hit);

// Moeller-Trumbore: one-sided except for glass. On a hit stores the
// barycentric weights in the polygon and returns true with t.
bool RayTriangle(const TRay& ray, TPolygon& polygon, uint8_t kind, float& t);
