/*
 * Turns a loaded mesh into device objects and releases them again. CreateD3DMesh sorts the
 * polygons' corners by material, and CreateMaterialBuffers cuts each group into buffers of
 * TrianglesPerBuffer triangles and makes an indexed set of the same triangles. A box and a normal
 * cone are kept for each buffer, so the lists must share the same material and buffer order.
 * ReleaseD3DMesh has to run while the device objects can still be released.
 */
#include "gpu/d3d_mesh.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "gpu/image_files.h"

namespace {

void ReleaseBuffers(std::vector<std::vector<TVertexBuffer>>& buffers, std::vector<int32_t>& counts,
                    std::vector<std::vector<int32_t>>& triangles,
                    std::vector<TIndexedTriangles>& indexed) {
  // The device objects go first, since clearing the lists drops the handles needed to release
  // them.
  for (std::vector<TVertexBuffer>& material : buffers)
    for (TVertexBuffer& buffer : material) ReleaseVertexBuffer(buffer);
  for (TIndexedTriangles& material : indexed) ReleaseIndexedTriangles(material);
  buffers.clear();
  counts.clear();
  triangles.clear();
  indexed.clear();
}

// The box of each buffer's corners, as CreateMaterialBuffers splits them.
std::vector<TBBox> BufferBoxes(const std::vector<TD3DVertex>& vertices, size_t buffers) {
  // A buffer that gets no corners keeps the empty box. With 64 triangles a buffer, corner 191
  // falls in box 0 and corner 192 in box 1.
  std::vector<TBBox> boxes(buffers, BBoxEmpty());
  for (size_t i = 0; i < vertices.size(); ++i)
    BBoxExtend(boxes[i / (3 * TrianglesPerBuffer)], vertices[i].Position);
  return boxes;
}

}  // namespace

TD3DMesh CreateD3DMesh(const TMesh& mesh, TDevice& device) {
  TD3DMesh d;
  d.MaterialCount = static_cast<int32_t>(mesh.Materials.size());
  d.Stride = sizeof(TD3DVertex);
  std::map<const TRGB*, TTexture> uploaded;
  // Each material's triangles in polygon order.
  std::vector<std::vector<TD3DVertex>> grouped(d.MaterialCount);
  // A polygon whose material index is out of range is left out of the device mesh.
  for (const TPolygon& p : mesh.Polygons)
    if (p.Material >= 0 && p.Material < d.MaterialCount)
      for (const TVertex& v : p.Vertices) grouped[p.Material].push_back(MeshVertex(v));

  d.Materials = mesh.Materials;
  d.Textures.resize(d.MaterialCount);
  d.VertexBuffers.resize(d.MaterialCount);
  d.BufferCounts.resize(d.MaterialCount);
  d.TriangleCounts.resize(d.MaterialCount);
  d.Indexed.resize(d.MaterialCount);
  for (int32_t m = 0; m < d.MaterialCount; ++m) {
    // The pixels loading decoded, uploaded once for every material whose
    // slot shares them; a texture loading could not read or refused stays
    // empty.
    int32_t tex = d.Materials[m].TexIndex;
    if (tex >= 0 && static_cast<size_t>(tex) < mesh.Textures.size()) {
      const THDRImage& image = mesh.Textures[tex];
      // Keyed by the address of the pixels, not the slot number, so two slots sharing pixels also
      // share one texture.
      auto [at, added] = uploaded.try_emplace(image.Pixels.Data.get());
      if (added) at->second = CreateTextureFromImage(device, image);
      d.Textures[m] = at->second;
    }

    CreateMaterialBuffers(device, grouped[m].data(), static_cast<int32_t>(grouped[m].size() / 3),
                          d.VertexBuffers[m], d.TriangleCounts[m], d.Indexed[m]);
    d.BufferCounts[m] = static_cast<int32_t>(d.VertexBuffers[m].size());
    d.BufferBounds.push_back(BufferBoxes(grouped[m], d.VertexBuffers[m].size()));
    // Needs the counts CreateMaterialBuffers has just filled in.
    d.BufferCones.push_back(BufferNormalCones(grouped[m].data(), d.TriangleCounts[m]));
  }
  return d;
}

void CreateMaterialBuffers(TDevice& device, const TD3DVertex* vertices, int32_t triangles,
                           std::vector<TVertexBuffer>& buffers, std::vector<int32_t>& counts,
                           TIndexedTriangles& indexed) {
  // The extra buffer takes the remainder: at 64 a buffer, 130 triangles give counts of 64, 64 and
  // 2, while 128 give 64, 64 and 0. A material without triangles still gets one buffer, with count
  // 0.
  buffers = CreateVertexBuffers(device, kMeshBufferBytes, triangles / TrianglesPerBuffer + 1);
  counts.clear();
  for (size_t b = 0; b < buffers.size(); ++b) {
    int32_t count =
        std::min(triangles - static_cast<int32_t>(b) * TrianglesPerBuffer, TrianglesPerBuffer);
    if (count > 0)
      std::memcpy(Lock(buffers[b], 0, kMeshBufferBytes), vertices + b * TrianglesPerBuffer * 3,
                  count * 3 * sizeof(TD3DVertex));
    Unlock(buffers[b]);
    counts.push_back(count);
  }
  indexed = CreateIndexedTriangles(device, vertices, triangles);
}

void ReleaseD3DMesh(TD3DMesh& mesh) {
  ReleaseBuffers(mesh.VertexBuffers, mesh.BufferCounts, mesh.TriangleCounts, mesh.Indexed);
  mesh.BufferBounds.clear();
  mesh.BufferCones.clear();
  mesh.RadianceBufferCones.clear();
  // CreateD3DMesh leaves the radiance lists empty, in which case this does nothing.
  ReleaseBuffers(mesh.RadianceBuffers, mesh.RadianceBufferCounts, mesh.RadianceTriangleCounts,
                 mesh.RadianceIndexed);
  mesh.Materials.clear();
  // Materials sharing a texture hold the same name: each released once.
  for (size_t i = 0; i < mesh.Textures.size(); ++i) {
    // For names 5, 7, 5 the last entry is emptied while the first is handled, so texture 5 is
    // released once and the emptied entry reaches ReleaseTexture as an empty texture.
    TTexture shared = mesh.Textures[i];
    for (size_t j = i + 1; j < mesh.Textures.size(); ++j)
      if (mesh.Textures[j].Name == shared.Name) mesh.Textures[j] = {};
    ReleaseTexture(mesh.Textures[i]);
  }
  mesh.Textures.clear();
}
