#include "gpu/back_face_culling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/direct3d.h"
#include "gpu/pass_common.h"
#include "gpu/resources.h"
#include "gpu_fixture.h"
#include "math/constants.h"

namespace {

// A triangle about the origin in the plane through it with normal n (unit),
// its winding normal n, or -n when reversed.
std::vector<TD3DVertex> Triangle(TVector n, bool reversed) {
  TVector a = std::fabs(n.X) < 0.9f ? TVector{1, 0, 0} : TVector{0, 1, 0};
  TVector s = VecNormalize(VecCross(n, a)), t = VecCross(n, s);
  const TVector p[3] = {VecScale(VecAdd(s, t), -0.3f), VecScale(s, 0.3f), VecScale(t, 0.3f)};
  std::vector<TD3DVertex> v(3);
  for (int k = 0; k < 3; ++k) v[k] = {p[reversed ? 2 - k : k], n, 0, 0, {0, 0, 0}};
  return v;
}

// The cones of buffers holding the given triangles, laid out as the mesh
// lays them out: buffer b from triangle 64 b on.
std::vector<TNormalCone> Cones(const std::vector<std::vector<std::vector<TD3DVertex>>>& buffers) {
  std::vector<TD3DVertex> corners(3 * 64 * buffers.size());
  std::vector<int32_t> counts;
  for (size_t b = 0; b < buffers.size(); ++b) {
    for (size_t t = 0; t < buffers[b].size(); ++t)
      std::copy(buffers[b][t].begin(), buffers[b][t].end(), corners.begin() + 3 * (64 * b + t));
    counts.push_back(static_cast<int32_t>(buffers[b].size()));
  }
  return BufferNormalCones(corners.data(), counts);
}

class BackFaceCullingTest : public GpuTest {
 protected:
  // Whether the device's default culling lets any pixel of the triangle
  // through in the parallel view m.
  bool Drawn(const TD3DVertex* v, const TMatrix& m) {
    std::array<TVertexElement, 5> elements = MeshVertexElements();
    TVertexDeclaration declaration = CreateVertexDeclaration(elements.data());
    TTexture target;
    TSurface surface = FloatTarget(target, 32, 32);
    Clear(Device(), clearTarget, 0, 1.0f);
    TVertexBuffer buffer = CreateVertexBuffer(Device(), 3 * sizeof(TD3DVertex));
    std::memcpy(Lock(buffer, 0, 0), v, 3 * sizeof(TD3DVertex));
    Unlock(buffer);
    TVertexShader vs = LoadVertexShader("Simple.vsh", Device());
    TPixelShader ps = LoadPixelShader("Simple.psh", Device());
    SetVertexMatrix(Device(), 0, m);
    SetPixelConstant(0, 1, 1, 1, 1);
    SetPixelConstant(1, 0, 0, 0, 0);
    SetVertexDeclaration(Device(), declaration);
    SetVertexShader(Device(), &vs);
    SetPixelShader(Device(), &ps);
    SetStreamSource(Device(), &buffer, 0, sizeof(TD3DVertex));
    DrawPrimitive(Device(), TPrimitive::TriangleList, 0, 1);
    std::vector<float> rgba = ReadSurface(surface);
    bool any = false;
    for (size_t i = 0; i < rgba.size(); i += 4) any = any || rgba[i] > 0.5f;
    ReleaseVertexBuffer(buffer);
    ReleaseShader(vs);
    ReleaseShader(ps);
    ReleaseTexture(target);
    return any;
  }
};

}  // namespace

// Over views from many directions, a buffer is left out only where the
// device itself culls its triangle, and one facing the view is kept; so is
// a triangle seen nearly edge-on, whose facing rounding may decide, and a
// buffer of triangles facing both ways.
TEST_F(BackFaceCullingTest, LeavesOutOnlyBuffersTheDeviceWouldCull) {
  const TVector normal = VecNormalize({0.3f, -0.5f, 0.8f});
  int32_t index = 1, upIndex = 1;
  int leftOut = 0;
  for (int view = 0; view < 12; ++view) {
    TVector d = HaltonBallDirection(index);
    TMatrix m = ParallelViewMatrix(d, HaltonUpVector(d, upIndex), -1.0f, {0, 0, 0}, 2.0f);
    const std::vector<TD3DVertex> windings[2] = {Triangle(normal, false), Triangle(normal, true)};
    // Tilted so that the view sees it at 0.2 degrees from edge-on.
    TVector side = VecNormalize(VecCross(d, VecCross(normal, d)));
    TVector edgeOn = VecNormalize(VecAdd(side, VecScale(d, std::sin(0.0035f))));
    std::vector<std::vector<TNormalCone>> cones = {Cones({{windings[0]}, {windings[1]}}),
                                                   Cones({{windings[0], windings[1]}}),
                                                   Cones({{Triangle(edgeOn, false)}})};
    std::vector<std::vector<uint8_t>> drawn;
    FacingBuffers(cones, m, drawn);
    ASSERT_EQ(drawn.size(), 3u);
    for (int b = 0; b < 2; ++b) {
      bool seen = Drawn(windings[b].data(), m);
      EXPECT_EQ(drawn[0][b], seen ? 1 : 0) << "view " << view << ", winding " << b;
      leftOut += drawn[0][b] == 0;
    }
    EXPECT_EQ(drawn[1][0], 1) << "view " << view << ": both windings";
    EXPECT_EQ(drawn[2][0], 1) << "view " << view << ": edge-on";
  }
  EXPECT_EQ(leftOut, 12);  // one winding of the two in every view
}

// Buffers whose normals spread over more than a half sphere, and empty ones
// or ones holding a triangle of no area, are never left out.
TEST(BackFaceCulling, WideOrDegenerateBuffersAreAlwaysDrawn) {
  std::vector<TD3DVertex> flat = Triangle({0, 0, 1}, false);
  for (TD3DVertex& v : flat) v.Position = {0.1f, 0.1f, 0.1f};
  std::vector<TNormalCone> cones = Cones(
      {{Triangle({0, 0, 1}, false), Triangle({1, 0, 0}, false)},
       {flat},
       {},
       {Triangle({1, 0, 0}, false), Triangle({-1, 0.1f, 0}, false), Triangle({0, 0, 1}, false)}});
  ASSERT_EQ(cones.size(), 4u);
  EXPECT_NEAR(cones[0].Angle, kPiF / 4, 1e-3f);  // two normals a right angle apart
  std::vector<std::vector<uint8_t>> drawn;
  for (TVector d : {TVector{0, 0, 1}, TVector{0, 0, -1}, TVector{1, 0, 0}, TVector{-1, 0, 0}}) {
    int32_t up = 1;
    FacingBuffers({cones}, ParallelViewMatrix(d, HaltonUpVector(d, up), -1.0f, {0, 0, 0}, 2.0f),
                  drawn);
    EXPECT_EQ(drawn[0][1], 1) << "no area";
    EXPECT_EQ(drawn[0][2], 1) << "empty";
    EXPECT_EQ(drawn[0][3], 1) << "spread";
  }
}
