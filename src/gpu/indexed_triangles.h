#pragma once
// A run of triangles drawn indexed: each distinct vertex once in a vertex
// buffer and three indices a triangle, in the triangles' order. The device
// runs the vertex stage once for every vertex that a stretch of indices
// names, however many triangles share it; a triangle list of its own gives
// it three runs per vertex (about six on a closed mesh).

#include <cstdint>
#include <vector>

#include "gpu/device.h"
#include "render/d3d_vertex.h"

struct TIndexedTriangles {
  TVertexBuffer Vertices;
  TIndexBuffer Indices;  // triangle t at indices 3t .. 3t + 2
};

// Vertices equal in every byte become one, numbered in order of first use.
void WeldVertices(const TD3DVertex* corners, size_t count, std::vector<TD3DVertex>& vertices,
                  std::vector<uint32_t>& indices);

// The triangles' corners, three a triangle, welded and uploaded.
TIndexedTriangles CreateIndexedTriangles(TDevice& device, const TD3DVertex* corners,
                                         int32_t triangles);
void ReleaseIndexedTriangles(TIndexedTriangles& triangles);
