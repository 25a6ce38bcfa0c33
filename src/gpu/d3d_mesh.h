#pragma once
// The GPU copy of the scene: per material, its triangles in vertex buffers of
// at most TrianglesPerBuffer, its material record and its texture. The same
// record holds the radiance mesh, which is built elsewhere.

#include <cstdint>
#include <vector>

#include "gpu/back_face_culling.h"
#include "gpu/device.h"
#include "gpu/indexed_triangles.h"
#include "render/d3d_vertex.h"
#include "math/bbox.h"
#include "math/rgb.h"
#include "math/vector.h"
#include "scene/mesh.h"

constexpr int32_t TrianglesPerBuffer = 64;
constexpr uint32_t kMeshBufferBytes = TrianglesPerBuffer * 3 * sizeof(TD3DVertex);

struct TD3DMesh {
  std::vector<std::vector<TVertexBuffer>> VertexBuffers;  // [material][buffer]
  std::vector<int32_t> BufferCounts;
  std::vector<std::vector<int32_t>> TriangleCounts;  // [material][buffer]
  std::vector<std::vector<TBBox>> BufferBounds;      // [material][buffer], of the corners
  // Each material's triangles as the passes draw them: indexed, triangle t
  // of buffer b at place t of the run, so that buffer b is the stretch of
  // indices from 3 x 64 x b on.
  std::vector<TIndexedTriangles> Indexed;
  std::vector<std::vector<TNormalCone>> BufferCones;  // [material][buffer]
  int32_t Stride = 0;
  std::vector<std::vector<TVertexBuffer>> RadianceBuffers;
  std::vector<int32_t> RadianceBufferCounts;
  std::vector<std::vector<int32_t>> RadianceTriangleCounts;
  std::vector<TIndexedTriangles> RadianceIndexed;
  std::vector<std::vector<TNormalCone>> RadianceBufferCones;
  // Whether final gathering peels each layer in one pass over the radiance
  // mesh, depth and radiance at once, rather than in a depth pass over the
  // scene mesh and a radiance pass; set with the radiance buffers.
  bool OnePassLayers = false;
  std::vector<TMaterial> Materials;
  int32_t MaterialCount = 0;
  std::vector<TTexture> Textures;  // Name 0: the material has no texture, or it could not be read
};

// Triangle t of material m lands in buffer t / 64 at place t % 64, materials
// in order and each material's triangles in polygon order; a material always
// has t_m / 64 + 1 buffers, so the last may hold none, and its box is
// empty. The radiance part stays empty.
TD3DMesh CreateD3DMesh(const TMesh& mesh, TDevice& device);

// The buffers of one material's triangles (three vertices each, in order):
// triangles / TrianglesPerBuffer + 1 of kMeshBufferBytes, consecutive in one
// device buffer, the triangle count of each, and the same triangles indexed.
void CreateMaterialBuffers(TDevice& device, const TD3DVertex* vertices, int32_t triangles,
                           std::vector<TVertexBuffer>& buffers, std::vector<int32_t>& counts,
                           TIndexedTriangles& indexed);

// Releases every buffer and texture and empties the arrays; MaterialCount and
// Stride keep their values, and a released record can be released again.
void ReleaseD3DMesh(TD3DMesh& mesh);
