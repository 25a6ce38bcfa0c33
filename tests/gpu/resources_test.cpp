/*
 * Checks the geometry that links a window, the square power-of-two targets and the maps looked up
 * through matrices. The matrix tests run on the CPU alone, with values worked out by hand. The
 * others need the GPU fixture: they create targets and quads on its device, draw, and read the
 * texels back. The last test joins both halves, since the positions it rasterises with the view
 * matrix must be found again through the texture-space matrix.
 */
#include "gpu/resources.h"

#include <cmath>

#include "gpu/gl_names.h"
#include "gpu_fixture.h"

TEST(Resources, TargetSizeIsTheNextPowerOfTwoOfTheLargerSide) {
  // A side that is already a power of two stays as it is, 512 giving 512, while one pixel more,
  // 513, doubles the target to 1024.
  const struct {
    int W, H, Size;
  } cases[] = {{512, 512, 512}, {640, 480, 1024}, {1, 1, 1}, {300, 600, 1024}, {513, 2, 1024}};
  for (const auto& c : cases) EXPECT_EQ(TargetSize(c.W, c.H), c.Size) << c.W << " x " << c.H;
}

TEST(Resources, TextureSpaceMatrixMapsClipSpaceToTexelCentres) {
  TMatrix t = TextureSpaceMatrix(512);
  float out[4];
  TransformPoint({-1, 1, 0.3f}, t, out);  // top-left corner of the map
  EXPECT_FLOAT_EQ(out[0], 0.5f / 512);
  EXPECT_FLOAT_EQ(out[1], 0.5f / 512);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
  // Clip x 0.5 scales to 0.5 * 0.5 + 0.5 = 0.75, and y -0.5 gives the same because v runs
  // downwards; half a texel is then added to each.
  TransformPoint({0.5f, -0.5f, 0}, t, out);
  EXPECT_FLOAT_EQ(out[0], 0.75f + 0.5f / 512);
  EXPECT_FLOAT_EQ(out[1], 0.75f + 0.5f / 512);
}

// The eye sits 2 sceneSize from the centre on the side of sigma d; depth runs
// from sceneSize / 3 (0) to 5 sceneSize (1).
TEST(Resources, ParallelViewLooksAtTheSceneCentreAlongD) {
  // With size 6 the eye is 12 from the centre and depth runs from 2 to 30, so the centre lies at
  // (12 - 2) / 28 = 5/14. The view is 6 wide and high: a point 3 to the side reaches the edge, at
  // 1 or -1.
  const TVector centre = {1, 2, 3}, d = {0, 0, 1}, up = {0, 1, 0};
  const float size = 6;
  struct {
    float Sigma;
    TVector Point;
    float X, Y, Z;
  } cases[] = {
      {1, centre, 0, 0, 5.0f / 14},
      {1, {1, 2, 6}, 0, 0, 0.25f},        // half a scene nearer the eye at +d
      {-1, {1, 2, 6}, 0, 0, 13.0f / 28},  // half a scene farther from the eye at -d
      {-1, {4, 5, 3}, 1, 1, 5.0f / 14},   // looking along +z, +x is right and +y up
      {1, {4, 5, 3}, -1, 1, 5.0f / 14},   // looking along -z, +x is left
  };
  for (const auto& c : cases) {
    float out[4];
    TransformPoint(c.Point, ParallelViewMatrix(d, up, c.Sigma, centre, size), out);
    EXPECT_NEAR(out[0], c.X, 1e-6f);
    EXPECT_NEAR(out[1], c.Y, 1e-6f);
    EXPECT_NEAR(out[2], c.Z, 1e-6f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
  }
}

class ResourcesTest : public GpuTest {
 protected:
  // The resources go first, while the device and context that the base class tears down still
  // exist.
  void TearDown() override {
    ReleaseResources(r_);
    GpuTest::TearDown();
  }
  TResources r_;
};

TEST_F(ResourcesTest, ScreenQuadsSpanTheWindowRegionOfTheTargets) {
  // The old device is released here, so this must precede everything created on the device.
  ResizeDevice(640, 480);
  CreateRenderTargets(Device(), 640, 480, r_);
  CreateScreenResources(Device(), r_);
  EXPECT_EQ(r_.Size, 1024);
  EXPECT_TRUE(r_.ShadowCube.Cube && r_.ShadowCube.Width == 1024);
  EXPECT_EQ(r_.ShadowCubeFace[5].Face, 5);
  EXPECT_EQ(r_.AccumTex[1].Format, fmtA32B32G32R32F);
  EXPECT_EQ(r_.WorkB.Format, fmtA16B16G16R16F);
  EXPECT_EQ(r_.TargetDepth.Width, 1024);
  EXPECT_EQ(r_.DefaultDepth.Width, 640);
  const TViewport& w = r_.ViewportWindow;
  EXPECT_TRUE(w.X == 0 && w.Y == 0 && w.Width == 640 && w.Height == 480 && w.MaxZ == 1.0f);
  EXPECT_EQ(r_.ViewportTarget.Width, 1024);
  EXPECT_EQ(r_.ViewportShadow.Height, 1024);

  TQuadVertex window[4], target[4];
  // Four vertices of 36 bytes: eight floats and a 32-bit colour. The check also keeps the reads
  // below within the two arrays.
  ASSERT_EQ(r_.QuadWindow.Data.size(), 144u);
  glGetNamedBufferSubData(GlName(r_.QuadWindow.Name), 0, 144, window);
  glGetNamedBufferSubData(GlName(r_.QuadTarget.Name), 0, 144, target);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(window[i].X, corners[i][0] * 640);
    EXPECT_EQ(window[i].Y, corners[i][1] * 480);
    EXPECT_EQ(target[i].X, corners[i][0] * 1024);
    EXPECT_EQ(target[i].Y, corners[i][1] * 1024);
    for (const TQuadVertex* v : {&window[i], &target[i]}) {
      // Both quads carry the same coordinates, 640 / 1024 = 0.625 and 480 / 1024 = 0.46875. The
      // target quad therefore stretches the window region over the whole target. These fractions
      // are exact in binary, so equality is a fair test.
      EXPECT_EQ(v->U0, corners[i][0] * 0.625f);
      EXPECT_EQ(v->V0, corners[i][1] * 0.46875f);
      EXPECT_TRUE(v->Z == 0 && v->Rhw == 1 && v->Diffuse == 0xFFFFFFFF && v->U1 == 0);
    }
  }

  // A window pass into a target larger than the window's depth buffer covers
  // exactly the W x H region.
  SetRenderTarget(Device(), r_.WorkASurface);
  SetDepthStencilSurface(Device(), &r_.DefaultDepth);
  SetViewport(Device(), r_.ViewportWindow);
  SetRenderState(Device(), TRenderState::ZEnable, 0);
  // Texels the quad leaves alone must read 0 for the comparison below.
  ColorFill(Device(), r_.WorkASurface, 0);
  SetPixelShader(Device(), Pixel("ps_2_0\nmov oC0, c0"));
  SetPixelConstant(0, 1, 1, 1, 1);
  SetStreamSource(Device(), &r_.QuadWindow, 0, sizeof(TQuadVertex));
  ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleStrip, 0, 2));
  std::vector<float> rgba = ReadSurface(r_.WorkASurface);
  int wrong = 0;
  // Every third texel is enough to see the edges: column 639 is the last one inside and row 480
  // the first one outside, and both are sampled.
  for (int y = 0; y < 1024; y += 3)
    for (int x = 0; x < 1024; x += 3)
      wrong += Texel(rgba, 1024, x, y)[0] != (x < 640 && y < 480 ? 1.0f : 0.0f);
  EXPECT_EQ(wrong, 0);
}

TEST_F(ResourcesTest, QuadsCoincideForASquareWindow) {
  // At 512 x 512 the window fills the target, so positions and coordinates agree and the two
  // vertex arrays must be identical.
  ResizeDevice(512, 512);
  CreateRenderTargets(Device(), 512, 512, r_);
  CreateScreenResources(Device(), r_);
  EXPECT_EQ(r_.Size, 512);
  EXPECT_EQ(r_.QuadWindow.Data, r_.QuadTarget.Data);
}

class TextureSpace : public GpuTest, public ::testing::WithParamInterface<int> {};

// Points rasterised into an m x m map with the parallel view and looked up
// again through the texture-space matrix land in the texel they were
// rasterised into, on the GPU (as the shading passes do) and on the CPU.
TEST_P(TextureSpace, PointsReadBackTheTexelTheyWereRasterisedInto) {
  const int m = GetParam();
  const TVector centre = {0.5f, -1, 2};
  const float size = 3;
  // The up vector is neither of unit length nor perpendicular to the direction; the view matrix
  // has to cope with both.
  TMatrix view = ParallelViewMatrix(VecNormalize({1, 2, 3}), {0.3f, 0.9f, 0}, 1, centre, size);
  TMatrix toTexture = TextureSpaceMatrix(m);
  // A tilted plane through the centre, large enough to cover the whole map.
  TVector n = VecNormalize({1.2f, 1.9f, 3.3f}), a = VecNormalize(VecPerpendicular(n));
  TVector b = VecCross(n, a);
  auto corner = [&](float s, float t) {
    return VecAdd(centre, VecAdd(VecScale(a, s * 10 * size), VecScale(b, t * 10 * size)));
  };
  // Two triangles sharing a diagonal. Each side is 20 times the scene size, against a view one
  // scene size wide.
  const TVector plane[6] = {corner(-1, -1), corner(1, -1), corner(1, 1),
                            corner(-1, -1), corner(1, 1),  corner(-1, 1)};
  TVertexBuffer buffer = CreateVertexBuffer(Device(), sizeof plane);
  std::memcpy(Lock(buffer, 0, 0), plane, sizeof plane);
  Unlock(buffer);
  const TVertexElement position[] = {{0, 0, declFloat3, 0, usagePosition, 0},
                                     {0xFF, 0, declUnused, 0, 0, 0}};
  TVertexDeclaration declaration = CreateVertexDeclaration(position);

  TTexture map;
  TSurface surface = FloatTarget(map, m, m);
  // The winding depends on which perpendicular was picked for the plane, so culling must not
  // decide whether it is drawn.
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  SetVertexDeclaration(Device(), declaration);
  SetStreamSource(Device(), &buffer, 0, sizeof(TVector));
  // TransformPoint takes row vectors, whereas m4x4 takes the dot product of the vector with four
  // successive registers. Transposing puts one matrix column into each register.
  TMatrix c = Transpose(view);
  SetVertexShaderConstantF(Device(), 0, &c.m[0][0], 4);
  // The position goes to oT0 untransformed, so each texel of the float map stores the scene point
  // seen there. Its w, filled in as 1 for a three-float element, is stored too and serves the
  // second shader's m4x4.
  SetVertexShader(Device(), Vertex("vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oT0, v0"));
  SetPixelShader(Device(), Pixel("ps_2_0\ndcl t0\nmov oC0, t0"));
  ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleList, 0, 2));
  std::vector<float> positions = ReadSurface(surface);

  int wrong = 0;
  // With row vectors the left matrix acts first: view, then texture space. The view is parallel, w
  // stays 1, and uv needs no division.
  TMatrix both = Multiply(view, toTexture);
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x) {
      const float* p = Texel(positions, m, x, y);
      float uv[4];
      TransformPoint({p[0], p[1], p[2]}, both, uv);
      // The half texel in the matrix aims at texel centres: pixel 0 has clip x -1, which gives u =
      // 0.5 / m and u * m = 0.5. Rounding errors thus have half a texel to spare on either side
      // before floor picks a neighbour.
      if (int(std::floor(uv[0] * m)) != x || int(std::floor(uv[1] * m)) != y) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "of " << m * m << " texels";

  // The same lookup on the GPU, as the shadow and gathering passes make it.
  TTexture result;
  // A second target is needed because the map is now read as a texture and cannot be drawn into at
  // the same time.
  TSurface difference = FloatTarget(result, m, m);
  c = Transpose(view);
  SetPixelShaderConstantF(Device(), 5, &c.m[0][0], 4);
  c = Transpose(toTexture);
  SetPixelShaderConstantF(Device(), 9, &c.m[0][0], 4);
  // r0 is a stored position, r1 that point in the parallel view, r2 its texture coordinates and r3
  // the position found there. The output is zero when the lookup returns to the same texel.
  SetPixelShader(Device(), Pixel("ps_2_0\n"
                                 "dcl t0\n"
                                 "dcl_2d s0\n"
                                 "texld r0, t0, s0\n"
                                 "m4x4 r1, r0, c5\n"
                                 "m4x4 r2, r1, c9\n"
                                 "texld r3, r2, s0\n"
                                 "sub r4, r3, r0\n"
                                 "mov oC0, r4"));
  SetTexture(Device(), 0, &map);
  DrawQuad(0, 0, float(m), float(m));
  std::vector<float> rgba = ReadSurface(difference);
  wrong = 0;
  // No tolerance is needed: the same texel read twice gives identical floats, while a neighbour
  // holds another point of the plane.
  for (size_t i = 0; i < rgba.size(); ++i) wrong += rgba[i] != 0.0f;
  EXPECT_EQ(wrong, 0);
  ReleaseVertexBuffer(buffer);
  ReleaseTexture(map);
  ReleaseTexture(result);
}

// These are the target sizes that the 512 x 512 and 640 x 480 windows above lead to.
INSTANTIATE_TEST_SUITE_P(MapSizes, TextureSpace, ::testing::Values(512, 1024));
