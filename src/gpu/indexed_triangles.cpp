/*
 * Turns a plain triangle list into an indexed one and owns the upload and release of its two
 * buffers. Welding runs on the host first, because the vertex buffer's size is known only once
 * duplicates are gone.
 */
#include "gpu/indexed_triangles.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

void WeldVertices(const TD3DVertex* corners, size_t count, std::vector<TD3DVertex>& vertices,
                  std::vector<uint32_t>& indices) {
  vertices.clear();
  indices.clear();
  indices.reserve(count);
  // Keyed by the corner's bytes, which stay where they are while the map is used.
  std::unordered_map<std::string_view, uint32_t> seen;
  seen.reserve(count);
  // Corners A B C C B D give vertices A B C D and indices 0 1 2 2 1 3.
  for (size_t i = 0; i < count; ++i) {
    std::string_view key(reinterpret_cast<const char*>(&corners[i]), sizeof(TD3DVertex));
    // The candidate index is the next free place, so it is right only if the vertex is then
    // appended; a repeated key keeps its first index.
    auto [at, added] = seen.try_emplace(key, static_cast<uint32_t>(vertices.size()));
    if (added) vertices.push_back(corners[i]);
    indices.push_back(at->second);
  }
}

TIndexedTriangles CreateIndexedTriangles(TDevice& device, const TD3DVertex* corners,
                                         int32_t triangles) {
  std::vector<TD3DVertex> vertices;
  std::vector<uint32_t> indices;
  // A negative triangle count is taken as zero before the conversion to size_t, where it would
  // become huge.
  WeldVertices(corners, 3 * static_cast<size_t>(std::max(triangles, 0)), vertices, indices);
  TIndexedTriangles t;
  const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(TD3DVertex));
  t.Vertices = CreateVertexBuffer(device, bytes);
  if (bytes > 0) std::memcpy(Lock(t.Vertices, 0, bytes), vertices.data(), bytes);
  Unlock(t.Vertices);
  t.Indices = CreateIndexBuffer(device, indices.data(), static_cast<uint32_t>(indices.size()));
  return t;
}

void ReleaseIndexedTriangles(TIndexedTriangles& triangles) {
  ReleaseVertexBuffer(triangles.Vertices);
  ReleaseIndexBuffer(triangles.Indices);
}
