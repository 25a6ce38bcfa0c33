#pragma once
// Which of a mesh's 64-triangle buffers can show a front face in a parallel
// view, so that the peeling passes leave out the buffers whose triangles the
// device would cull one by one after running their vertices through the
// vertex stage and the triangle setup.

#include <cstdint>
#include <vector>

#include "gpu/matrix.h"
#include "math/vector.h"
#include "render/d3d_vertex.h"

// The winding normals of a buffer's triangles lie within Angle of Axis.
// Angle is beyond a right angle (never left out) for an empty buffer or one
// with a triangle of no area, whose facing rounding decides.
struct TNormalCone {
  TVector Axis{0, 0, 0};
  float Angle = 4.0f;  // radians
};

// The cone of each 64-triangle buffer of a material's corners, three a
// triangle, counts as the buffers hold them.
std::vector<TNormalCone> BufferNormalCones(const TD3DVertex* corners,
                                           const std::vector<int32_t>& counts);

// For a view without perspective (world x view x projection m) and the
// device's default culling of counter-clockwise triangles: 0 for a buffer
// all of whose triangles appear counter-clockwise, by a margin that rounding
// cannot cross; 1 for the rest.
void FacingBuffers(const std::vector<std::vector<TNormalCone>>& cones, const TMatrix& m,
                   std::vector<std::vector<uint8_t>>& drawn);
