#pragma once
// The 44-byte vertex of the scene and radiance meshes, as the GPU reads it,
// built on the CPU from the mesh's corners.

#include "math/rgb.h"
#include "math/vector.h"
#include "scene/vertex.h"

struct TD3DVertex {
  TVector Position;
  TVector Normal;
  float U, V;
  TRGB Radiance;  // zero in the scene mesh
};
static_assert(sizeof(TD3DVertex) == 44);

// Position, normal and texture coordinate of a mesh corner; no radiance.
inline TD3DVertex MeshVertex(const TVertex& v) {
  return {v.Position, v.Normal, v.TexCoord.X, v.TexCoord.Y, {0.0f, 0.0f, 0.0f}};
}
