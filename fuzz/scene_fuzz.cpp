// The scene set-up after loading, on any document or .mqoz archive: mesh
// with its textures, tilt, ray queries, voxel grid, grid photon map and a
// small emission with the radiance precalculation.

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
#include "trace/embree_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TScene scene;
  InitScene({0, 0, 0}, 10, scene);
  std::string error;
  std::vector<std::string> warnings;
  bool zip = size >= 2 && data[0] == 'P' && data[1] == 'K';
  std::string file = FuzzFile(data, size, zip ? ".mqoz" : ".mqo");
  if (!BuildMesh(file, 0.01f, scene.Mesh, error, warnings)) return 0;
  TiltMesh(scene.Mesh);
  BuildRayQueries(scene.Mesh);
  BuildVoxelGrid(scene.Mesh);
  InitGridPhotonMap(200, 20, scene.Mesh, scene.GridPhotonMap);
  std::string report;
  EmitGlobalPhotons(scene, 1, report);
  PrecalculateRadiance(scene, 1);
  return 0;
}
