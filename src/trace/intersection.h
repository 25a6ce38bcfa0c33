#pragma once
// The hit record of a ray query; the eye-ray tracer reuses it per pixel.

#include <cmath>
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
  TBarycentric Bary;   // where on the polygon the hit lies
  TMaterial Material;  // copy; Diffuse times the texel and Sigma recomputed when textured
};

// Result of the ray-box test.
struct TBoxEntry {
  bool Entered = false;
  TVector SlabNear{};
  TVector SlabWidth{};
  float TNear = 0.0f;
};

// The nearest triangle along the ray (t > 0; at equal t the lower polygon
// index), with point, shading normal, texture coordinate and textured
// material filled in. Reads the mesh only, so any number of queries may run
// at once. Answered by the mesh's Embree scene (BuildRayQueries); a mesh
// without one is hit by nothing.
void IntersectScene(const TRay& ray, const TMesh& mesh, TIntersection& hit);

// The same query by walking the voxel grid (BuildVoxelGrid): the reference
// the query engine is checked against. It drops hits that rounding puts past
// the grid's last cell exit, such as those on a floor lying in a face of the
// mesh box.
void IntersectSceneGrid(const TRay& ray, const TMesh& mesh, TIntersection& hit);

// Point, interpolated (and bump-mapped) normal and textured material of a
// hit whose T, Polygon, Bary and Material copy are set.
void CompleteHit(const TRay& ray, const TMesh& mesh, TIntersection& hit);

// The texture and the bump of the hit's material, on a hit whose Point and
// Normal are set too.
void ApplySurface(const TRay& ray, const TMesh& mesh, TIntersection& hit);

// Where the ray enters the box; TNear < 0 when the origin is inside.
TBoxEntry RayBoxEnter(const TRay& ray, const TBBox& box);

// Walks the voxel grid from the entry point until a cell yields a hit.
void TraverseGrid(const TRay& ray, const TMesh& mesh, const TBoxEntry& entry, TIntersection& hit);

// The nearest hit among the cell's triangles with Near < t <= Far.
void IntersectCell(const TRay& ray, const TMesh& mesh, int32_t x, int32_t y, int32_t z,
                   TInterval segment, TIntersection& hit);

// Moeller-Trumbore on corner 0 and the two stored edges: one-sided except
// for glass. On a hit returns true with t and the barycentric weights.
inline bool RayTriangle(const TRay& ray, TVector p0, TVector edge1, TVector edge2, uint8_t kind,
                        float& t, TBarycentric& bary) {
  TVector p = VecCross(ray.Direction, edge2);
  float det = VecDot(edge1, p);
  TVector s = VecSub(ray.Origin, p0);
  TVector q = VecCross(s, edge1);
  float u, v;
  if (kind == mkGlass) {
    if (std::fabs(det) < 1e-30f) return false;
    float inv = 1.0f / det;
    u = VecDot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    v = VecDot(ray.Direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    t = VecDot(edge2, q) * inv;
    if (t < 0.0f) return false;
  } else {
    // Only rays travelling against the face normal (det > 0) can hit.
    if (det <= 1e-30f) return false;
    float uu = VecDot(s, p);
    if (uu < 0.0f || uu > det) return false;
    float vv = VecDot(ray.Direction, q);
    if (vv < 0.0f || uu + vv > det) return false;
    float tt = VecDot(edge2, q);
    if (tt < 0.0f) return false;
    float inv = 1.0f / det;
    u = uu * inv;
    v = vv * inv;
    t = tt * inv;
  }
  bary = {u, v};
  return true;
}

inline bool RayTriangle(const TRay& ray, const TPolygon& polygon, uint8_t kind, float& t,
                        TBarycentric& bary) {
  return RayTriangle(ray, polygon.Vertices[0].Position, polygon.Edge1, polygon.Edge2, kind, t,
                     bary);
}
