// The scene set-up after loading, on any document: mesh, tilt, voxel grid,
// grid photon map and a small emission with the radiance precalculation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "photon/grid_photon_map.h"
#include "render/photon_emission.h"
#include "render/scene.h"
#include "scene/mesh.h"
#include "scene/voxel_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  std::string error;
  std::vector<std::string> warnings;
  if (!BuildMesh(FuzzFile(data, size, ".mqo"), 0.01f, scene.Mesh, error, warnings)) return 0;
  TiltMesh(scene.Mesh);
  BuildVoxelGrid(scene.Mesh);
  InitGridPhotonMap(1000, 50, scene.Mesh, scene.GridPhotonMap);
  std::string report;
  EmitGlobalPhotons(scene, report);
  PrecalculateRadiance(scene);
  return 0;
}
