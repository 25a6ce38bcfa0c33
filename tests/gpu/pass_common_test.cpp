#include "gpu/pass_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gpu/direct3d.h"
#include "gpu_fixture.h"

// Directions are unit vectors of candidates inside the ball; a rejected
// candidate still uses up its index. Index 1 gives (0, -1/3, -3/5); index 5
// gives (1/4, 5/9, -23/25), outside the ball, so index 6 is taken.
TEST(PassCommon, HaltonBallDirectionSkipsCandidatesOutsideTheBall) {
  int32_t index = 1;
  TVector d = HaltonBallDirection(index);
  EXPECT_EQ(index, 2);
  EXPECT_NEAR(VecLength(d), 1.0f, 1e-6f);
  EXPECT_NEAR(d.Y / d.Z, (1.0f / 3) / (3.0f / 5), 1e-5f);
  int32_t later = 5;
  HaltonBallDirection(later);
  EXPECT_EQ(later, 7);
}

// The first up candidate, (0, -1/3) normalised, is parallel to a view along
// -y, so the next one is drawn; along x it is taken as it is.
TEST(PassCommon, UpVectorParallelToTheDirectionIsDrawnAgain) {
  int32_t index = 1;
  TVector u = HaltonUpVector({0, -1, 0}, index);
  EXPECT_EQ(index, 3);
  EXPECT_GT(VecLength(VecCross(u, {0, -1, 0})), 0.5f);
  EXPECT_NEAR(VecLength(u), 1.0f, 1e-6f);
  EXPECT_EQ(u.Z, 0.0f);
  index = 1;
  u = HaltonUpVector({1, 0, 0}, index);
  EXPECT_EQ(index, 2);
  EXPECT_NEAR(u.Y, -1.0f, 1e-6f);
}

namespace {

constexpr int kEdge = 16;

// A triangle a few tenths of a pixel wide around the centre of pixel i of a
// kEdge x kEdge target (row-major), in clip space.
void TriangleAtPixel(int i, TD3DVertex* v) {
  float x = 2.0f * (i % kEdge) / kEdge - 1.0f, y = 1.0f - 2.0f * (i / kEdge) / kEdge;
  const float r = 0.6f / kEdge;
  const TVector corners[3] = {{x - r, y - r, 0.5f}, {x, y + r, 0.5f}, {x + r, y - r, 0.5f}};
  for (int k = 0; k < 3; ++k) v[k] = {corners[k], {0, 0, -1}, 0, 0, {0, 0, 0}};
}

class DrawMaterialTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    vs_ = LoadVertexShader("Simple.vsh", Device());
    ps_ = LoadPixelShader("Simple.psh", Device());
  }
  void TearDown() override {
    ReleaseBuffers();
    ReleaseShader(vs_);
    ReleaseShader(ps_);
    ReleaseTexture(target_);
    GpuTest::TearDown();
  }
  void ReleaseBuffers() {
    for (TIndexedTriangles& t : indexed_) ReleaseIndexedTriangles(t);
  }

  // The pixels that DrawMaterial covers for material m, drawn white.
  std::vector<bool> Covered(int32_t m) {
    std::array<TVertexElement, 5> elements = MeshVertexElements();
    TVertexDeclaration declaration = CreateVertexDeclaration(elements.data());
    ReleaseTexture(target_);
    TSurface surface = FloatTarget(target_, kEdge, kEdge);
    Clear(Device(), clearTarget, 0, 1.0f);
    TMatrix identity = MatrixIdentity();
    SetVertexShaderConstantF(Device(), 0, &identity.m[0][0], 4);
    SetPixelConstant(0, 1, 1, 1, 1);
    SetPixelConstant(1, 0, 0, 0, 0);
    SetVertexDeclaration(Device(), declaration);
    SetVertexShader(Device(), &vs_);
    SetPixelShader(Device(), &ps_);
    SetRenderState(Device(), TRenderState::CullMode, cullNone);
    DrawMaterial(Device(), indexed_, counts_, m, sizeof(TD3DVertex));
    std::vector<float> rgba = ReadSurface(surface);
    std::vector<bool> covered(kEdge * kEdge);
    for (int i = 0; i < kEdge * kEdge; ++i) covered[i] = rgba[i * 4] > 0.5f;
    return covered;
  }

  std::vector<TIndexedTriangles> indexed_;
  std::vector<std::vector<int32_t>> counts_;
  TVertexShader vs_;
  TPixelShader ps_;
  TTexture target_;
};

}  // namespace

// Every buffer holds a triangle in each of its 64 places, triangle t of the
// block at pixel t. Full buffers that follow each other are drawn together,
// but a count below 64 ends the run: the places beyond it must stay undrawn
// even though the indexed triangles hold them.
TEST_F(DrawMaterialTest, DrawsExactlyTheCountedTrianglesOfEveryBuffer) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Counts;
  };
  const TCase cases[] = {{"full runs", {64, 64, 2}},
                         {"short middle buffer", {64, 10, 64}},
                         {"empty first buffer", {0, 64, 3}}};
  for (const TCase& c : cases) {
    std::vector<TD3DVertex> vertices(3 * 64 * c.Counts.size());
    for (size_t t = 0; t < vertices.size() / 3; ++t)
      TriangleAtPixel(int(t % 256), &vertices[3 * t]);
    indexed_ = {CreateIndexedTriangles(Device(), vertices.data(), int32_t(vertices.size() / 3))};
    counts_ = {c.Counts};
    std::vector<bool> expected(kEdge * kEdge);
    for (size_t b = 0; b < c.Counts.size(); ++b)
      for (int32_t t = 0; t < c.Counts[b]; ++t) expected[(b * 64 + t) % 256] = true;
    EXPECT_EQ(Covered(0), expected) << c.Name;
    EXPECT_EQ(Covered(1), std::vector<bool>(kEdge * kEdge)) << c.Name << ": no material 1";
    ReleaseBuffers();
  }
}
