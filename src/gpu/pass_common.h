#pragma once
// Small steps that the shadow-map, final-gathering and preview passes share:
// matrices and vectors into constant registers, the screen quads and the
// per-material mesh buffers.

#include <cstdint>
#include <vector>

#include "gpu/d3d_mesh.h"
#include "gpu/device.h"
#include "gpu/matrix.h"
#include "math/rgb.h"
#include "math/vector.h"

// A matrix transposed into four consecutive constant registers, as m4x4 reads it.
void SetVertexMatrix(TDevice& device, int start, const TMatrix& matrix);
void SetPixelMatrix(TDevice& device, int start, const TMatrix& matrix);
void SetPixelVector(TDevice& device, int index, float x, float y, float z, float w);
inline void SetPixelVector(TDevice& device, int index, TVector v, float w) {
  SetPixelVector(device, index, v.X, v.Y, v.Z, w);
}
inline void SetPixelColor(TDevice& device, int index, TRGB c, float w) {
  SetPixelVector(device, index, c.R, c.G, c.B, w);
}

// A pre-transformed quad as a two-triangle strip, with no vertex shader.
void DrawScreenQuad(TDevice& device, const TVertexBuffer& quad);

// The materials a pass walks: none once the mesh is released.
inline int32_t MaterialCount(const TD3DMesh& mesh) {
  return static_cast<int32_t>(mesh.Materials.size());
}
// The texture of material m, null for none.
inline const TTexture* MaterialTexture(const TD3DMesh& mesh, int32_t m) {
  return static_cast<size_t>(m) < mesh.Textures.size() ? &mesh.Textures[m] : nullptr;
}

// Each 64-triangle buffer of material m, as its triangle count says, from
// the material's indexed triangles, consecutive buffers in one draw; a
// material the arrays do not hold (a radiance mesh not built) draws nothing.
// With `drawn` ([material][buffer]), a buffer whose entry is 0 is left out.
void DrawMaterial(TDevice& device, const std::vector<TIndexedTriangles>& indexed,
                  const std::vector<std::vector<int32_t>>& triangles, int32_t m, int32_t stride,
                  const std::vector<std::vector<uint8_t>>* drawn = nullptr);

// A direction uniform over the sphere: the first Halton candidate (x, y, z)
// from index on, in bases 2, 3 and 5 scaled to -1..1, that lies inside the
// unit ball, divided by its length. The index advances past every candidate.
TVector HaltonBallDirection(int32_t& index);
// An up vector for a parallel view along the unit direction d: candidates
// (x, y) from bases 2 and 3 inside the unit disc, normalised, with z = 0.
// One (nearly) parallel to d would leave the view without a right vector,
// so another is drawn.
TVector HaltonUpVector(TVector d, int32_t& index);
