#pragma once
// Which of the scene mesh's 64-triangle buffers each face of the distance
// cube can see, so that the shadow pass draws a buffer into the faces it
// reaches only, not into all six.

#include <cstdint>
#include <vector>

#include "math/bbox.h"
#include "math/vector.h"

// The distance cube's face projection: a right angle wide and high, depth
// from kCubeNear to kCubeFar before the light point.
constexpr float kCubeNear = 0.1f, kCubeFar = 50.0f;

// Look direction and up vector of the cube faces +X, -X, +Y, -Y, +Z, -Z.
extern const TVector kCubeFaceLook[6];
extern const TVector kCubeFaceUp[6];

// False only when no point of the box lies inside the view volume of cube
// face f (0..5) around the light point; the volume is taken a little wider
// than it is, so that a buffer on its edge is drawn.
bool CubeFaceSeesBox(const TBBox& box, TVector light, int face);

// False when no direction in face f's view makes a positive cosine with the
// light point's normal: the shading pass weights all it reads from such a
// face by that zero cosine (and a lookup never reads across faces), so the
// face need not be drawn. Faces are a right angle wide: the directions are
// look + a up + b right for a, b in [-1, 1], largest cosine at a corner.
bool CubeFaceLit(TVector lightNormal, int face);

// For every buffer of every material, 1 where face f sees its box.
void CubeFaceVisibility(const std::vector<std::vector<TBBox>>& bounds, TVector light, int face,
                        std::vector<std::vector<uint8_t>>& visible);
