#pragma once
// The CPU half of the radiance mesh: a copy of the scene in which every
// triangle of a diffuse-like material is split until it is small against the
// whole scene, each vertex carrying the radiance of the grid photon map.

#include <cstdint>
#include <string>
#include <vector>

#include "render/d3d_vertex.h"
#include "math/rgb.h"
#include "math/vector.h"

struct TGridPhotonMap;
struct TScene;
struct TMesh;

// A triangle at a deeper level of splitting is kept whole.
constexpr int32_t kMaxSubdivisionDepth = 20000;
// The threshold is this fraction of the summed measure of all triangles.
constexpr float kSubdivisionShare = 20000.0f;

// The product of the two largest extents of the triangle's bounding box.
float SubdivisionMeasure(TVector a, TVector b, TVector c);
// Sum of SubdivisionMeasure over the mesh in polygon order, / 20000.
float SubdivisionThreshold(const TMesh& mesh);

// Counting pass: adds the number of triangles the splitting leaves.
void CountSubdivided(TVector a, TVector b, TVector c, int32_t depth, float threshold,
                     int64_t& count);

// Position and texture coordinate halfway, normal the unnormalised sum;
// the radiance is left zero.
TD3DVertex MidVertex(const TD3DVertex& p, const TD3DVertex& q);

// The grid photon map's irradiance at the vertex position and normal.
TRGB VertexRadiance(const TGridPhotonMap& grid, const TD3DVertex& vertex);

// What a split vertex carries: VertexRadiance / pi * 2.
TRGB StoredVertexRadiance(const TGridPhotonMap& grid, const TD3DVertex& vertex);

// Emitting pass: writes the triangles the counting pass counted at
// vertices[count...], each vertex with VertexRadiance / pi * 2, and advances
// count by three per triangle. Stops at the end of the array rather than
// write past it.
void EmitSubdivided(const TScene& scene, const TD3DVertex& p0, const TD3DVertex& p1,
                    const TD3DVertex& p2, int32_t depth, float threshold, int64_t& count,
                    std::vector<TD3DVertex>& vertices);

// The split triangles grouped by material, material after material.
struct TRadianceVertices {
  std::vector<TD3DVertex> Vertices;
  std::vector<int32_t> TriangleCounts;  // per material
};

// Both passes over the scene on up to `threads` threads, with the "Creating
// Radiance Mesh..." progress in the caption. False with a message when the
// triangles do not fit in memory.
bool BuildRadianceVertices(const TScene& scene, int32_t threads, TRadianceVertices& result,
                           std::string& error);

// Gives the split vertices of a built radiance mesh the radiance of another
// grid photon map of the same scene, on up to `threads` threads; the
// vertices of other materials keep zero.
void SetVertexRadiance(const TMesh& mesh, const TGridPhotonMap& grid, int32_t threads,
                       TRadianceVertices& vertices);
