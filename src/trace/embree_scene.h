#pragma once
// The query engine behind IntersectScene: Embree's BVH over the mesh's
// triangles, with a filter that applies this program's own triangle test and
// rules to every candidate, so that a query answers exactly what a walk over
// all triangles would (the nearest RayTriangle hit with t > 0, the lower
// polygon index at equal t).

#include <cstdint>

#include "math/ray.h"
#include "math/vector.h"
#include "scene/mesh.h"

struct TIntersection;

// The engine's copy of what a query reads of a polygon, in one cache line
// rather than the polygon's five: the triangle RayTriangle tests (corner 0
// and the stored edges), the normal of a flat triangle and the material.
// The corner normals of a smooth one, and the kind and flatness the filter
// reads first, are kept apart, so that flat meshes read half as much.
struct alignas(64) TQueryTriangle {
  TVector P0;
  TVector Edge1;
  TVector Edge2;
  // Where the corner normals are one and the same finite vector, every hit
  // has this normal: the interpolation gives that vector back exactly.
  TVector FlatNormal;
  // What bounds the rounding of a hit's weights near an edge (see the
  // filter): the longest edge times the widening's scale.
  float EdgeScale;
  int32_t Material;
};
static_assert(sizeof(TQueryTriangle) == 64);

// The interpolated unit normal of the polygon at the weights, bit for bit as
// InterpolateNormal computes it on the polygon, from the engine's copy; the
// mesh must have ray queries built and hold the polygon.
TVector QueryNormal(const TMesh& mesh, int32_t polygon, TBarycentric bary);

// Mesh box, polygon boxes and the Embree scene: everything ray queries need
// after TiltMesh. The triangles, corner normals and materials are copied, so
// a change of the mesh afterwards needs another build.
void BuildRayQueries(TMesh& mesh);

// The nearest hit: sets hit.Hit, T, Polygon, Bary, Point and the
// interpolated normal (neither texture nor bump applied, no material) and
// returns the engine's copy of the polygon hit, or null when nothing is hit.
// A mesh without an Embree scene is hit by nothing.
const TQueryTriangle* EmbreeNearestHit(const TRay& ray, const TMesh& mesh, TIntersection& hit);
