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

void DrawScreenQuad(TDevice& device, const TVertexBuffer& quad) {
  SetFVF(device, kQuadFVF);
  SetVertexShader(device, nullptr);
  SetStreamSource(device, &quad, 0, sizeof(TQuadVertex));
  DrawPrimitive(device, TPrimitive::TriangleStrip, 0, 2);
}

void DrawMaterial(TDevice& device, const std::vector<std::vector<TVertexBuffer>>& buffers,
                  const std::vector<std::vector<int32_t>>& triangles, int32_t m, int32_t stride,
                  const std::vector<uint8_t>* drawn) {
  if (m < 0 || static_cast<size_t>(m) >= buffers.size() ||
      static_cast<size_t>(m) >= triangles.size())
    return;
  const std::vector<TVertexBuffer>& list = buffers[m];
  const size_t n = std::min(list.size(), triangles[m].size());
  // A buffer whose triangles end where the next one starts in the same
  // device buffer continues the draw: a material of consecutive full buffers
  // is one call instead of one per 64 triangles.
  auto end = [&](size_t b) {
    return list[b].Offset + 3u * static_cast<uint32_t>(triangles[m][b] * stride);
  };
  auto skipped = [&](size_t b) { return drawn && b < drawn->size() && !(*drawn)[b]; };
  for (size_t b = 0; b < n;) {
    if (skipped(b)) {
      ++b;
      continue;
    }
    size_t first = b;
    uint32_t count = static_cast<uint32_t>(triangles[m][b]);
    while (b + 1 < n && !skipped(b + 1) && list[b + 1].Name == list[first].Name &&
           list[b + 1].Offset == end(b))
      count += static_cast<uint32_t>(triangles[m][++b]);
    SetStreamSource(device, &list[first], 0, static_cast<uint32_t>(stride));
    DrawPrimitive(device, TPrimitive::TriangleList, 0, count);
    ++b;
  }
}

TVector HaltonBallDirection(int32_t& index) {
  for (;;) {
    TVector p{Centred(index, 2), Centred(index, 3), Centred(index, 5)};
    ++index;
    float r2 = VecLengthSq(p);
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
    if (VecLength(VecCross(d, u)) > kParallelLimit) return u;
  }
}
