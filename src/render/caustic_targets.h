#pragma once
// What a caustic photon has to aim at to be worth a ray query. Only photons
// whose first hit is a mirror or glass can ever be stored, and in most scenes
// few are, so the caustic pass drops the others with two cheap conservative
// tests: one on the random numbers of a light photon, before its point and
// direction are built from them, and one on the finished ray. A dropped
// photon still draws all its numbers, so the pass stores exactly what tracing
// every photon would.

#include <cstdint>
#include <vector>

#include "math/bbox.h"
#include "math/ray.h"

struct TMesh;

struct TCausticTargets {
  // Boxes around the mirror and glass triangles, widened beyond rounding;
  // Boxes[0] holds all the others. Empty when there is no such triangle.
  std::vector<TBBox> Boxes;
  // Each emitter (see EmitterPolygon) is cut into Cells x Cells parts by its
  // two point numbers (u1, u2). Each part has a map of kAimSteps x kAimSteps
  // squares of its cosine-sample numbers (r1, r2), one word per row of r2:
  // a bit is set when a direction of the square can meet a box from a point
  // of the part. Part (j, a, b) starts at Aim[((j * Cells + a) * Cells + b) *
  // kAimSteps]. Empty when the scene has too many emitters to be worth it.
  static constexpr int32_t kAimSteps = 64;
  int32_t Cells = 0;
  std::vector<uint64_t> Aim;
};

TCausticTargets CausticTargets(const TMesh& mesh);

// May a light photon from emitter j with point numbers (u1, u2) and
// cosine-sample numbers (r1, r2) meet a target box? Never false for a photon
// whose ray does; true for an emitter the windows do not cover.
bool MayAimAtSpecular(const TCausticTargets& targets, int32_t emitter, float u1, float u2, float r1,
                      float r2);

// Does the ray meet a target box at some t >= 0?
bool MayMeetSpecular(const TCausticTargets& targets, const TRay& ray);
