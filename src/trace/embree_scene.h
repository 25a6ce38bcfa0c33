#pragma once
// The query engine behind IntersectScene: Embree's BVH over the mesh's
// triangles, with a filter that applies this program's own triangle test and
// rules to every candidate, so that a query answers exactly what a walk over
// all triangles would (the nearest RayTriangle hit with t > 0, the lower
// polygon index at equal t).

#include <cstdint>

#include "math/ray.h"
#include "scene/mesh.h"

struct TIntersection;

// Mesh box, polygon boxes and the Embree scene: everything ray queries need
// after TiltMesh. The triangles and their material kinds are copied, so a
// change of the mesh afterwards needs another build.
void BuildRayQueries(TMesh& mesh);

// The nearest hit: sets hit.Hit, T, Polygon and Bary (nothing else). A mesh
// without an Embree scene is hit by nothing.
void EmbreeNearestHit(const TRay& ray, const TMesh& mesh, TIntersection& hit);
