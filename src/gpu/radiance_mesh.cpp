#include "gpu/radiance_mesh.h"

// Replaces the radiance buffers: triangle t of material m in buffer t / 64
// at place t % 64, t_m / 64 + 1 buffers per material.
void FillRadianceBuffers(TDevice& device, const TRadianceVertices& built, TD3DMesh& mesh) {
  for (std::vector<TVertexBuffer>& buffers : mesh.RadianceBuffers)
    for (TVertexBuffer& buffer : buffers) ReleaseVertexBuffer(buffer);
  for (TIndexedTriangles& indexed : mesh.RadianceIndexed) ReleaseIndexedTriangles(indexed);
  int32_t materials = static_cast<int32_t>(built.TriangleCounts.size());
  mesh.RadianceBuffers.assign(materials, {});
  mesh.RadianceIndexed.assign(materials, {});
  mesh.RadianceBufferCones.assign(materials, {});
  mesh.RadianceBufferCounts.assign(materials, 0);
  mesh.RadianceTriangleCounts.assign(materials, {});
  const TD3DVertex* next = built.Vertices.data();
  for (int32_t m = 0; m < materials; ++m) {
    int32_t triangles = built.TriangleCounts[m];
    CreateMaterialBuffers(device, next, triangles, mesh.RadianceBuffers[m],
                          mesh.RadianceTriangleCounts[m], mesh.RadianceIndexed[m]);
    mesh.RadianceBufferCounts[m] = static_cast<int32_t>(mesh.RadianceBuffers[m].size());
    mesh.RadianceBufferCones[m] = BufferNormalCones(next, mesh.RadianceTriangleCounts[m]);
    next += static_cast<size_t>(triangles) * 3;
  }
}

bool CreateRadianceMesh(const TScene& scene, int32_t threads, TDevice& device, TD3DMesh& mesh,
                        std::string& error) {
  TRadianceVertices built;
  if (!BuildRadianceVertices(scene, threads, built, error)) return false;
  FillRadianceBuffers(device, built, mesh);
  return true;
}
