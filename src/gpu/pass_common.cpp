/*
 * Supplies the steps shared by the drawing passes: constant upload, quad and material draws, and
 * sampling directions from the Halton sequence. The draws bind their own streams but leave
 * shaders, textures and render states of a material to the pass. The direction functions keep no
 * state of their own; the caller's index carries the sequence from one call to the next.
 */
#include "gpu/pass_common.h"

#include <algorithm>
#include <cmath>

#include "math/halton.h"

namespace {

void Upload(TDevice& device, int start, const TMatrix& matrix, bool vertex) {
  TMatrix t = Transpose(matrix);
  if (vertex)
    SetVertexShaderConstantF(device, start, &t.m[0][0], 4);
  else
    SetPixelShaderConstantF(device, start, &t.m[0][0], 4);
}

// |d x u| below this counts as parallel.
constexpr float kParallelLimit = 1e-3f;

// Maps the radical inverse from 0..1 to -1..1: index 1 gives 0 in base 2, -1/3 in base 3 and -3/5
// in base 5.
float Centred(int32_t index, int32_t base) {
  return 2.0f * RadicalInverse(index, base) - 1.0f;
}

}  // namespace

void SetVertexMatrix(TDevice& device, int start, const TMatrix& matrix) {
  Upload(device, start, matrix, true);
}

void SetPixelMatrix(TDevice& device, int start, const TMatrix& matrix) {
  Upload(device, start, matrix, false);
}

void SetPixelVector(TDevice& device, int index, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  SetPixelShaderConstantF(device, index, v, 1);
}

// Leaves the quad's vertex format and a null vertex shader set, so a mesh pass that follows must
// set its own.
void DrawScreenQuad(TDevice& device, const TVertexBuffer& quad) {
  SetFVF(device, kQuadFVF);
  SetVertexShader(device, nullptr);
  SetStreamSource(device, &quad, 0, sizeof(TQuadVertex));
  DrawPrimitive(device, TPrimitive::TriangleStrip, 0, 2);
}

void DrawMaterial(TDevice& device, const std::vector<TIndexedTriangles>& indexed,
                  const std::vector<std::vector<int32_t>>& triangles, int32_t m, int32_t stride,
                  const std::vector<std::vector<uint8_t>>* drawn) {
  if (m < 0 || static_cast<size_t>(m) >= indexed.size() ||
      static_cast<size_t>(m) >= triangles.size())
    return;
  const std::vector<int32_t>& counts = triangles[m];
  // Buffer b is the stretch of indices from 3 x 64 x b on. A buffer whose
  // triangles end where the next one's begin continues the draw: a material
  // of consecutive full buffers is one call instead of one per 64 triangles.
  auto first = [](size_t b) { return 3u * TrianglesPerBuffer * static_cast<uint32_t>(b); };
  auto end = [&](size_t b) { return first(b) + 3u * static_cast<uint32_t>(counts[b]); };
  // A material beyond the end of `drawn`, or a buffer beyond the end of its row, counts as drawn.
  const std::vector<uint8_t>* buffers =
      drawn && static_cast<size_t>(m) < drawn->size() ? &(*drawn)[m] : nullptr;
  auto skipped = [&](size_t b) { return buffers && b < buffers->size() && !(*buffers)[b]; };
  SetStreamSource(device, &indexed[m].Vertices, 0, static_cast<uint32_t>(stride));
  SetIndices(device, &indexed[m].Indices);
  // Counts 64, 64, 10 make one draw of 138 triangles from index 0. With buffer 1 left out they
  // make two, 64 triangles from index 0 and 10 from index 384.
  for (size_t b = 0; b < counts.size();) {
    if (skipped(b)) {
      ++b;
      continue;
    }
    const size_t start = b;
    uint32_t count = static_cast<uint32_t>(counts[b]);
    while (b + 1 < counts.size() && !skipped(b + 1) && first(b + 1) == end(b))
      count += static_cast<uint32_t>(counts[++b]);
    DrawIndexedPrimitive(device, TPrimitive::TriangleList, first(start), count);
    ++b;
  }
}

TVector HaltonBallDirection(int32_t& index) {
  for (;;) {
    TVector p{Centred(index, 2), Centred(index, 3), Centred(index, 5)};
    ++index;
    float r2 = VecLengthSq(p);
    // Candidates outside the ball are rejected because normalising the whole cube would favour its
    // corners; the centre has no direction to normalise.
    if (r2 > 0.0f && r2 <= 1.0f) return VecScale(p, 1.0f / std::sqrt(r2));
  }
}

TVector HaltonUpVector(TVector d, int32_t& index) {
  for (;;) {
    float x = Centred(index, 2), y = Centred(index, 3);
    ++index;
    float r2 = x * x + y * y;
    if (!(r2 > 0.0f && r2 <= 1.0f)) continue;
    TVector u{x / std::sqrt(r2), y / std::sqrt(r2), 0.0f};
    // For d = (1, 0, 0) the candidate (1, 0, 0) gives a zero cross product and is passed over; for
    // d along z every candidate gives length 1.
    if (VecLength(VecCross(d, u)) > kParallelLimit) return u;
  }
}
