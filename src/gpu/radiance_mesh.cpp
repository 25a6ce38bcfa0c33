#include "gpu/radiance_mesh.h"

namespace {

// A layer costs a depth pass over the scene mesh and, unless it is the last,
// a radiance pass over the radiance mesh; in one pass over the radiance mesh
// it costs about the radiance pass. Every direction peels at least two
// layers, so one pass is cheaper when the radiance mesh has at most twice
// the scene mesh's triangles: a scene of many small triangles, which the
// subdivision leaves as they are (the room with a sphere of 200,000, where
// each pass took 14 ms a layer: 9.3 samples a second in two passes, 12.5 in
// one). The Cornell example's walls split into many times their triangles,
// and its depth pass costs a fifth of its radiance pass.
constexpr int64_t kOnePassTriangleRatio = 2;

bool OnePassLayers(const TRadianceVertices& built, const TD3DMesh& mesh) {
  int64_t radiance = 0, scene = 0;
  for (int32_t n : built.TriangleCounts) radiance += n;
  for (const std::vector<int32_t>& material : mesh.TriangleCounts)
    for (int32_t n : material) scene += n;
  return radiance <= kOnePassTriangleRatio * scene;
}

}  // namespace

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
  mesh.OnePassLayers = OnePassLayers(built, mesh);
}

bool CreateRadianceMesh(const TScene& scene, int32_t threads, TDevice& device, TD3DMesh& mesh,
                        std::string& error) {
  TRadianceVertices built;
  if (!BuildRadianceVertices(scene, threads, built, error)) return false;
  FillRadianceBuffers(device, built, mesh);
  return true;
}
