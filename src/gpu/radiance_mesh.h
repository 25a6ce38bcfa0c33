#pragma once
// The radiance mesh on the device: the split triangles with their vertex
// radiance, in the GPU mesh's radiance buffers. Final gathering rasterises
// it; the preview shows it once it exists.

#include <string>

#include "gpu/d3d_mesh.h"
#include "render/radiance_vertices.h"

struct TScene;

// Builds the vertices on up to `threads` threads and replaces the radiance
// part of the GPU mesh with them; the scene part, materials and textures
// stay. False with a message (and the radiance part left as it was) when the
// build fails.
bool CreateRadianceMesh(const TScene& scene, int32_t threads, TDevice& device, TD3DMesh& mesh,
                        std::string& error);

// Replaces the radiance part of the GPU mesh with built vertices.
void FillRadianceBuffers(TDevice& device, const TRadianceVertices& built, TD3DMesh& mesh);
