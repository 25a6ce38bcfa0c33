#include "gpu/device.h"

#include <cmath>

#include "gpu/gl_names.h"
#include "gpu/matrix.h"
#include "gpu_fixture.h"
#include "math/constants.h"

namespace {

const char* kSampleTexture =
    "ps_2_0\n"
    "dcl t0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "mov oC0, r0\n";

const char* kConstantColor =
    "ps_2_0\n"
    "mov oC0, c0\n";

const char* kClipSpacePosition =
    "vs_2_0\n"
    "dcl_position v0\n"
    "mov oPos, v0\n";

const TVertexElement kPositionOnly[] = {{0, 0, declFloat3, 0, usagePosition, 0},
                                        {0xFF, 0, declUnused, 0, 0, 0}};

}  // namespace

class DeviceTest : public GpuTest {
 protected:
  // Triangles of clip-space points (x, y, z) with w = 1, drawn as a list.
  void DrawClipTriangles(const std::vector<TVector>& points) {
    ReleaseVertexBuffer(mesh_);
    mesh_ = CreateVertexBuffer(Device(), static_cast<uint32_t>(points.size() * sizeof(TVector)));
    std::memcpy(Lock(mesh_, 0, 0), points.data(), points.size() * sizeof(TVector));
    Unlock(mesh_);
    declaration_ = CreateVertexDeclaration(kPositionOnly);
    SetVertexDeclaration(Device(), declaration_);
    SetStreamSource(Device(), &mesh_, 0, sizeof(TVector));
    ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleList, 0,
                              static_cast<uint32_t>(points.size() / 3)));
  }

  void TearDown() override {
    ReleaseVertexBuffer(mesh_);
    GpuTest::TearDown();
  }

  // A 1 x 1 float texture holding (v, v, v, 1).
  TTexture Filled(float v) {
    TTexture t = CreateTexture(Device(), 1, 1, 1, fmtA32B32G32R32F);
    const float texel[4] = {v, v, v, 1.0f};
    std::memcpy(LockRect(t, true).Bits, texel, sizeof texel);
    UnlockRect(t);
    return t;
  }

  TVertexBuffer mesh_;
  TVertexDeclaration declaration_;
};

struct TRegionCase {
  int Width, Height, Size;
};

class PointSampling : public DeviceTest, public ::testing::WithParamInterface<TRegionCase> {};

// The quad's texture coordinates fall on texel corners; every pixel of the
// W x H region must still read its own texel, and nothing outside is drawn.
TEST_P(PointSampling, QuadReadsEveryTexelAtItsOwnPixel) {
  const auto [w, h, s] = GetParam();
  TTexture source = CreateTexture(Device(), s, s, 1, fmtA32B32G32R32F);
  TLockedRect rect = LockRect(source, true);
  for (int y = 0; y < s; ++y) {
    float* row = reinterpret_cast<float*>(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch);
    for (int x = 0; x < s; ++x) {
      float texel[4] = {float(x + 1), float(y + 1), 0.0f, 1.0f};
      std::memcpy(row + 4 * x, texel, sizeof texel);
    }
  }
  UnlockRect(source);
  TTexture target;
  TSurface surface = FloatTarget(target, s, s);
  ColorFill(Device(), surface, 0);
  SetViewport(Device(), {0, 0, w, h, 0.0f, 1.0f});
  SetPixelShader(Device(), Pixel(kSampleTexture));
  SetTexture(Device(), 0, &source);
  DrawQuad(0, 0, float(w), float(h), 0, 0, float(w) / s, float(h) / s);

  std::vector<float> rgba = ReadSurface(surface);
  int wrong = 0;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float* p = Texel(rgba, s, x, y);
      bool inside = x < w && y < h;
      float ex = inside ? float(x + 1) : 0.0f, ey = inside ? float(y + 1) : 0.0f;
      if (p[0] != ex || p[1] != ey) {
        if (wrong++ < 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") holds (" << p[0] << ", " << p[1]
                        << "), expected (" << ex << ", " << ey << ")";
      }
    }
  EXPECT_EQ(wrong, 0);
  ReleaseTexture(source);
  ReleaseTexture(target);
}

INSTANTIATE_TEST_SUITE_P(Regions, PointSampling,
                         ::testing::Values(TRegionCase{512, 512, 512}, TRegionCase{640, 480, 1024},
                                           TRegionCase{500, 300, 512}, TRegionCase{1, 1, 1}));

// Triangles that appear counter-clockwise on screen are culled by default,
// and clip-space y = +1 is row 0.
TEST_F(DeviceTest, CullsCounterClockwiseOnScreenAndKeepsRowZeroAtTheTop) {
  TTexture target;
  TSurface surface = FloatTarget(target, 64, 64);
  SetVertexShader(Device(), Vertex(kClipSpacePosition));
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetPixelConstant(0, 1, 1, 1, 1);
  // Top-left, bottom-left, top-right: counter-clockwise as seen.
  const std::vector<TVector> ccw = {{-0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
  const std::vector<TVector> cw = {ccw[0], ccw[2], ccw[1]};
  struct {
    uint32_t Cull;
    bool CcwDrawn, CwDrawn;
  } cases[] = {{cullCCW, false, true}, {cullCW, true, false}, {cullNone, true, true}};
  for (const auto& c : cases) {
    SetRenderState(Device(), TRenderState::CullMode, c.Cull);
    for (bool clockwise : {false, true}) {
      ColorFill(Device(), surface, 0);
      DrawClipTriangles(clockwise ? cw : ccw);
      std::vector<float> rgba = ReadSurface(surface);
      bool drawn = clockwise ? c.CwDrawn : c.CcwDrawn;
      // (40, 20) lies in the triangle's upper half, (20, 44) in its mirror image.
      EXPECT_EQ(Texel(rgba, 64, 40, 20)[0], drawn ? 1.0f : 0.0f)
          << "cull " << c.Cull << (clockwise ? " clockwise" : " counter-clockwise");
      EXPECT_EQ(Texel(rgba, 64, 20, 44)[0], 0.0f);
    }
  }
  ReleaseTexture(target);
}

// Indexed draws take count triangles from startIndex on, the vertices
// shared between them stored once; a draw past the last index, or without
// an index buffer, is refused and draws nothing.
TEST_F(DeviceTest, IndexedDrawsTakeTheTrianglesTheirIndicesName) {
  TTexture target;
  TSurface surface = FloatTarget(target, 64, 64);
  SetVertexShader(Device(), Vertex(kClipSpacePosition));
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetPixelConstant(0, 1, 1, 1, 1);
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  // The corners of the whole target; triangle 0 the upper-left half,
  // triangle 1 the lower-right half.
  const TVector corners[4] = {{-1, 1, 0.5f}, {-1, -1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
  const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
  mesh_ = CreateVertexBuffer(Device(), sizeof corners);
  std::memcpy(Lock(mesh_, 0, 0), corners, sizeof corners);
  Unlock(mesh_);
  TIndexBuffer indexBuffer = CreateIndexBuffer(Device(), indices, 6);
  declaration_ = CreateVertexDeclaration(kPositionOnly);
  SetVertexDeclaration(Device(), declaration_);
  SetStreamSource(Device(), &mesh_, 0, sizeof(TVector));
  struct {
    bool Indexed;
    uint32_t Start, Count;
    bool Accepted, UpperLeft, LowerRight;
  } cases[] = {{true, 0, 1, true, true, false},
               {true, 3, 1, true, false, true},
               {true, 0, 2, true, true, true},
               {true, 3, 2, false, false, false},
               {false, 0, 1, false, false, false}};
  for (const auto& c : cases) {
    SetIndices(Device(), c.Indexed ? &indexBuffer : nullptr);
    ColorFill(Device(), surface, 0);
    EXPECT_EQ(DrawIndexedPrimitive(Device(), TPrimitive::TriangleList, c.Start, c.Count),
              c.Accepted)
        << "from " << c.Start << ", " << c.Count;
    std::vector<float> rgba = ReadSurface(surface);
    EXPECT_EQ(Texel(rgba, 64, 8, 8)[0], c.UpperLeft ? 1.0f : 0.0f) << "from " << c.Start;
    EXPECT_EQ(Texel(rgba, 64, 56, 56)[0], c.LowerRight ? 1.0f : 0.0f) << "from " << c.Start;
  }
  ReleaseIndexBuffer(indexBuffer);
  ReleaseTexture(target);
}

// Clip-space depth runs from 0 to 1 and reaches the depth buffer unchanged.
TEST_F(DeviceTest, ClipDepthRunsFromZeroToOne) {
  TTexture target;
  TSurface surface = FloatTarget(target, 16, 16);
  TSurface depth = CreateDepthStencilSurface(Device(), 16, 16);
  SetDepthStencilSurface(Device(), &depth);
  SetVertexShader(Device(), Vertex(kClipSpacePosition));
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  auto fullScreen = [](float z) {
    return std::vector<TVector>{{-1, -1, z}, {-1, 3, z}, {3, -1, z}};
  };
  // Depth 0.5 is in the buffer; the triangle's clip z is its depth.
  struct {
    float Z;
    bool Test;
    uint32_t Func;
    float Expected;
  } cases[] = {{-0.1f, false, cmpLess, 0.0f},  // in front of the near plane: clipped
               {0.05f, false, cmpLess, 1.0f},  {0.4f, true, cmpLess, 1.0f},
               {0.6f, true, cmpLess, 0.0f},    {0.6f, true, cmpGreater, 1.0f},
               {0.5f, true, cmpGreater, 0.0f}, {0.5f, true, cmpLessEqual, 1.0f}};
  for (const auto& c : cases) {
    SetRenderState(Device(), TRenderState::ZEnable, c.Test);
    SetRenderState(Device(), TRenderState::ZFunc, c.Func);
    ColorFill(Device(), surface, 0);
    Clear(Device(), clearZBuffer, 0, 0.5f);
    SetPixelConstant(0, 1, 1, 1, 1);
    DrawClipTriangles(fullScreen(c.Z));
    EXPECT_EQ(Texel(ReadSurface(surface), 16, 8, 8)[0], c.Expected)
        << "z " << c.Z << ", function " << c.Func;
  }
  ReleaseSurface(depth);
  ReleaseTexture(target);
}

// Another user of the context (the window toolkit, painting what was
// presented) may leave OpenGL's own clip conventions set; the next frame's
// draws still have row 0 at the top and clip depth below 0.
TEST_F(DeviceTest, DrawsRestoreTheClipConventionsAnotherUserChanged) {
  TTexture target;
  TSurface surface = FloatTarget(target, 64, 64);
  SetVertexShader(Device(), Vertex(kClipSpacePosition));
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetPixelConstant(0, 1, 1, 1, 1);
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  for (float z : {0.5f, -0.1f}) {
    ColorFill(Device(), surface, 0);
    Present(Device());
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    DrawClipTriangles({{-0.5f, 0.5f, z}, {-0.5f, -0.5f, z}, {0.5f, 0.5f, z}});
    std::vector<float> rgba = ReadSurface(surface);
    EXPECT_EQ(Texel(rgba, 64, 20, 20)[0], z > 0 ? 1.0f : 0.0f) << "z " << z;
    EXPECT_EQ(Texel(rgba, 64, 20, 44)[0], 0.0f) << "z " << z;
  }
  ReleaseTexture(target);
}

// Point filtering and wrap addressing unless a sampler is switched.
TEST_F(DeviceTest, SamplersDefaultToPointFilteringAndWrapping) {
  TTexture source = CreateTexture(Device(), 2, 2, 1, fmtA32B32G32R32F);
  TLockedRect rect = LockRect(source, true);
  const float texels[2][2][4] = {{{10, 0, 0, 1}, {20, 0, 0, 1}}, {{30, 0, 0, 1}, {40, 0, 0, 1}}};
  for (int y = 0; y < 2; ++y)
    std::memcpy(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch, texels[y], sizeof texels[y]);
  UnlockRect(source);
  TTexture target;
  TSurface surface = FloatTarget(target, 8, 8);
  SetPixelShader(Device(), Pixel(kSampleTexture));
  SetTexture(Device(), 0, &source);
  DrawQuad(0, 0, 8, 8, 0, 0, 2, 2);  // pixel i reads u = i / 4
  std::vector<float> point = ReadSurface(surface);
  EXPECT_EQ(Texel(point, 8, 2, 2)[0], 40.0f);  // u = v = 0.5: texel (1, 1), unblended
  EXPECT_EQ(Texel(point, 8, 5, 1)[0], 10.0f);  // u = 1.25 wraps to texel 0
  SetSamplerState(Device(), 0, TSamplerState::MinFilter, filterLinear);
  SetSamplerState(Device(), 0, TSamplerState::MagFilter, filterLinear);
  DrawQuad(0, 0, 8, 8, 0, 0, 2, 2);
  EXPECT_NEAR(Texel(ReadSurface(surface), 8, 2, 2)[0], 25.0f, 0.2f);
  ReleaseTexture(source);
  ReleaseTexture(target);
}

// Each cube face rendered with its look direction and up vector is found
// again by a cube lookup along the same direction.
TEST_F(DeviceTest, CubeFacesRenderedAlongTheirDirectionsAreReadBackAlongThem) {
  const TVector look[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const TVector up[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  const int edge = 32;
  TTexture cube = CreateCubeTexture(Device(), edge, 1, fmtA32B32G32R32F);
  // A box of half-size 10 around the origin; each texel stores the box point it sees.
  std::vector<TVector> box;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-10.0f, 10.0f}) {
      auto corner = [&](float a, float b) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = a;
        p[(axis + 2) % 3] = b;
        return TVector{p[0], p[1], p[2]};
      };
      for (TVector p : {corner(-10, -10), corner(10, -10), corner(10, 10), corner(-10, -10),
                        corner(10, 10), corner(-10, 10)})
        box.push_back(p);
    }
  SetVertexShader(Device(), Vertex("vs_2_0\n"
                                   "dcl_position v0\n"
                                   "m4x4 oPos, v0, c0\n"
                                   "mov oT0, v0\n"));
  SetPixelShader(Device(), Pixel("ps_2_0\n"
                                 "dcl t0\n"
                                 "mov oC0, t0\n"));
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  SetRenderState(Device(), TRenderState::ZEnable, 0);
  SetDepthStencilSurface(Device(), nullptr);
  TMatrix projection = PerspectiveFovLH(float(kPi) / 2, 1.0f, 0.1f, 50.0f);
  for (int f = 0; f < 6; ++f) {
    SetRenderTarget(Device(), GetCubeMapSurface(cube, f));
    TMatrix m = Transpose(Multiply(LookAtLH({0, 0, 0}, look[f], up[f]), projection));
    SetVertexShaderConstantF(Device(), 0, &m.m[0][0], 4);
    DrawClipTriangles(box);
  }

  // Look the cube up along off-centre directions of every face.
  std::vector<TVector> directions;
  const float offsets[4][2] = {{0.5f, 0.3f}, {-0.4f, 0.6f}, {0.2f, -0.7f}, {-0.6f, -0.5f}};
  for (int f = 0; f < 6; ++f) {
    TVector a = look[f], u = up[f], v = VecCross(a, u);
    for (const auto& o : offsets)
      directions.push_back(VecAdd(a, VecAdd(VecScale(u, o[0]), VecScale(v, o[1]))));
  }
  const int n = static_cast<int>(directions.size());
  TTexture lookups = CreateTexture(Device(), n, 1, 1, fmtA32B32G32R32F);
  float* texel = static_cast<float*>(LockRect(lookups, true).Bits);
  for (int i = 0; i < n; ++i) {
    float d[4] = {directions[i].X, directions[i].Y, directions[i].Z, 0};
    std::memcpy(texel + 4 * i, d, sizeof d);
  }
  UnlockRect(lookups);
  TTexture target;
  TSurface surface = FloatTarget(target, n, 1);
  SetPixelShader(Device(), Pixel("ps_2_0\n"
                                 "dcl t0\n"
                                 "dcl_2d s0\n"
                                 "dcl_cube s1\n"
                                 "texld r0, t0, s0\n"
                                 "texld r1, r0, s1\n"
                                 "mov oC0, r1\n"));
  SetTexture(Device(), 0, &lookups);
  SetTexture(Device(), 1, &cube);
  DrawQuad(0, 0, float(n), 1);
  std::vector<float> rgba = ReadSurface(surface);
  for (int i = 0; i < n; ++i) {
    const float* p = Texel(rgba, n, i, 0);
    TVector seen = VecNormalize({p[0], p[1], p[2]});
    EXPECT_GT(VecDot(seen, VecNormalize(directions[i])), std::cos(0.1f))
        << "face " << i / 4 << ", direction " << i % 4;
  }
  ReleaseTexture(lookups);
  ReleaseTexture(target);
  ReleaseTexture(cube);
}

TEST_F(DeviceTest, OcclusionQueryCountsThePixelsThatPass) {
  TQuery query = CreateQuery(Device());
  uint32_t samples = 7;
  EXPECT_EQ(GetData(query, samples, true), TQueryAnswer::Failed);
  EXPECT_EQ(WaitForData(query, samples), TQueryAnswer::Failed);
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetRenderState(Device(), TRenderState::ZFunc, cmpLess);
  for (float clearDepth : {1.0f, 0.0f})  // the quad at depth 0 passes, then fails
    for (bool wait : {false, true}) {
      Clear(Device(), clearTarget | clearZBuffer, 0, clearDepth);
      Issue(query, TIssue::Begin);
      DrawQuad(3, 5, 13, 25);  // 10 x 20 pixels
      Issue(query, TIssue::End);
      samples = 7;
      TQueryAnswer answer;
      if (wait)
        answer = WaitForData(query, samples);
      else
        while ((answer = GetData(query, samples, true)) == TQueryAnswer::NotReady) {
        }
      EXPECT_EQ(answer, TQueryAnswer::Ready) << "wait " << wait;
      EXPECT_EQ(samples, clearDepth == 1.0f ? 200u : 0u) << "wait " << wait;
    }
  ReleaseQuery(query);
}

// A W x H region written through a lock comes back where it was written;
// A8R8G8B8 texels are bytes B, G, R, A.
TEST_F(DeviceTest, DynamicTextureUploadsTheLockedRegion) {
  const int s = 64, w = 40, h = 30;
  TTexture texture = CreateTexture(Device(), s, s, 1, fmtA32B32G32R32F);
  TLockedRect rect = LockRect(texture, true);
  ASSERT_EQ(rect.Pitch, s * 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float v[4] = {float(x), float(y), float(x * y), 1.0f};
      std::memcpy(static_cast<uint8_t*>(rect.Bits) + y * rect.Pitch + x * 16, v, sizeof v);
    }
  UnlockRect(texture);
  std::vector<float> rgba = ReadSurface(GetSurfaceLevel(texture));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = Texel(rgba, s, x, y);
      ASSERT_TRUE(p[0] == x && p[1] == y && p[2] == x * y && p[3] == 1) << x << ", " << y;
    }

  TTexture bytes = CreateTexture(Device(), 4, 4, 1, fmtA8R8G8B8);
  TLockedRect b = LockRect(bytes, true);
  const uint8_t bgra[4] = {0, 51, 255, 102};
  std::memcpy(b.Bits, bgra, 4);
  UnlockRect(bytes);
  std::vector<float> read = ReadSurface(GetSurfaceLevel(bytes));
  const float* p = read.data();
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[1], 0.2f);
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  EXPECT_FLOAT_EQ(p[3], 0.4f);
  ReleaseTexture(bytes);
  ReleaseTexture(texture);
}

// Clear covers the viewport only; a new render target resets the viewport.
TEST_F(DeviceTest, ClearCoversTheViewportAndCopiesTakeWholeSurfaces) {
  TTexture a, b;
  TSurface sa = FloatTarget(a, 16, 16);
  ColorFill(Device(), sa, 0xFF000000);
  SetViewport(Device(), {4, 2, 8, 6, 0.0f, 1.0f});
  Clear(Device(), clearTarget, 0xFFFFFFFF, 1.0f);
  std::vector<float> rgba = ReadSurface(sa);
  EXPECT_EQ(Texel(rgba, 16, 4, 2)[0], 1.0f);
  EXPECT_EQ(Texel(rgba, 16, 11, 7)[0], 1.0f);
  EXPECT_EQ(Texel(rgba, 16, 3, 2)[0], 0.0f);
  EXPECT_EQ(Texel(rgba, 16, 12, 7)[0], 0.0f);
  EXPECT_EQ(Texel(rgba, 16, 4, 8)[0], 0.0f);

  TSurface sb = FloatTarget(b, 16, 16);
  TViewport v = GetViewport(Device());
  EXPECT_TRUE(v.X == 0 && v.Y == 0 && v.Width == 16 && v.Height == 16);
  StretchRect(Device(), sa, sb);
  EXPECT_EQ(ReadSurface(sb), rgba);
  ReleaseTexture(a);
  ReleaseTexture(b);
}

// With a second target set, oC1 lands in it beside oC0 in the first; taken
// away, later draws leave it as it was, and a shader writing only oC0 still
// draws the first.
TEST_F(DeviceTest, SecondTargetTakesOC1UntilTakenAway) {
  TTexture first, second;
  TSurface s1 = FloatTarget(second, 8, 8);
  ColorFill(Device(), s1, 0xFF000000);
  TSurface s0 = FloatTarget(first, 8, 8);
  ColorFill(Device(), s0, 0xFF000000);
  SetRenderTarget(Device(), 1, s1);
  SetPixelConstant(0, 0.25f, 0.5f, 0.75f, 1.0f);
  SetPixelConstant(1, 2.0f, 3.0f, 4.0f, 5.0f);
  SetPixelShader(Device(), Pixel("ps_2_0\nmov oC0, c0\nmov oC1, c1"));
  DrawQuad(0, 0, 4, 8);
  SetRenderTarget(Device(), 1, TSurface{});
  SetPixelShader(Device(), Pixel("ps_2_0\nmov oC0, c1\nmov oC1, c0"));
  DrawQuad(4, 0, 8, 8);
  const std::vector<float> a = ReadSurface(s0), b = ReadSurface(s1);
  const std::vector<float> c0{0.25f, 0.5f, 0.75f, 1.0f}, c1{2, 3, 4, 5}, black{0, 0, 0, 1};
  auto texel = [](const std::vector<float>& rgba, int x) {
    const float* p = Texel(rgba, 8, x, 3);
    return std::vector<float>(p, p + 4);
  };
  EXPECT_EQ(texel(a, 1), c0);
  EXPECT_EQ(texel(b, 1), c1);
  EXPECT_EQ(texel(a, 6), c1);
  EXPECT_EQ(texel(b, 6), black);
  ReleaseTexture(first);
  ReleaseTexture(second);
}

// Wireframe draws the edges of a triangle and leaves its inside.
TEST_F(DeviceTest, FillModeWireframeDrawsOnlyTheEdges) {
  TTexture target;
  TSurface surface = FloatTarget(target, 32, 32);
  SetVertexShader(Device(), Vertex(kClipSpacePosition));
  SetPixelShader(Device(), Pixel(kConstantColor));
  SetPixelConstant(0, 1, 1, 1, 1);
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  const std::vector<TVector> triangle = {
      {-0.9f, -0.9f, 0.5f}, {-0.9f, 0.9f, 0.5f}, {0.9f, -0.9f, 0.5f}};
  for (uint32_t mode : {fillSolid, fillWireframe}) {
    SetRenderState(Device(), TRenderState::FillMode, mode);
    ColorFill(Device(), surface, 0);
    DrawClipTriangles(triangle);
    std::vector<float> rgba = ReadSurface(surface);
    EXPECT_EQ(Texel(rgba, 32, 8, 20)[0], mode == fillSolid ? 1.0f : 0.0f);
    EXPECT_EQ(Texel(rgba, 32, 2, 16)[0], 1.0f) << "left edge";
  }
  ReleaseTexture(target);
}

// Buffers made together lie one after the other in one device buffer; each
// uploads its own bytes only, and the device buffer lives until the last of
// them is released.
TEST_F(DeviceTest, BuffersMadeTogetherShareOneDeviceBufferUntilTheLastIsReleased) {
  std::vector<TVertexBuffer> buffers = CreateVertexBuffers(Device(), 8, 3);
  ASSERT_EQ(buffers.size(), 3u);
  const GLuint name = GlName(buffers[0].Name);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GlName(buffers[i].Name), name);
    EXPECT_EQ(buffers[i].Offset, 8u * i);
    std::memset(Lock(buffers[i], 0, 0), 10 * (i + 1), 8);
  }
  Unlock(buffers[1]);
  Unlock(buffers[2]);
  uint8_t bytes[24];
  glGetNamedBufferSubData(name, 0, sizeof bytes, bytes);
  for (int i = 0; i < 24; ++i) ASSERT_EQ(bytes[i], i < 8 ? 0 : 10 * (i / 8 + 1)) << "byte " << i;

  ReleaseVertexBuffer(buffers[2]);
  ReleaseVertexBuffer(buffers[0]);
  EXPECT_TRUE(glIsBuffer(name));
  ReleaseVertexBuffer(buffers[1]);
  EXPECT_FALSE(glIsBuffer(name));
  EXPECT_TRUE(CreateVertexBuffers(Device(), 8, 0).empty());
}

// A draw sets in OpenGL only what changed since the last one, yet each
// program draws with the constants of the moment, even those set while
// another program drew, and the pre-transformed quads with the viewport of
// the moment.
TEST_F(DeviceTest, EachDrawHasTheConstantsAndViewportOfItsMoment) {
  TTexture target;
  TSurface surface = FloatTarget(target, 16, 16);
  const TPixelShader* once = Pixel(kConstantColor);
  const TPixelShader* twice = Pixel("ps_2_0\nadd oC0, c0, c0\n");
  const struct {
    const TPixelShader* Shader;
    float C0, Expected;
  } draws[] = {{once, 1, 1}, {twice, 2, 4}, {once, 2, 2}, {twice, 2, 4}, {once, 3, 3}};
  for (const auto& d : draws) {
    SetPixelConstant(0, d.C0, 0, 0, 1);
    SetPixelShader(Device(), d.Shader);
    DrawQuad(0, 0, 16, 16);
    EXPECT_EQ(Texel(ReadSurface(surface), 16, 5, 5)[0], d.Expected) << "c0 " << d.C0;
  }
  ColorFill(Device(), surface, 0);
  SetViewport(Device(), {8, 8, 8, 8, 0.0f, 1.0f});
  DrawQuad(8, 8, 12, 12);
  std::vector<float> rgba = ReadSurface(surface);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool inside = x >= 8 && x < 12 && y >= 8 && y < 12;
      ASSERT_EQ(Texel(rgba, 16, x, y)[0], inside ? 3.0f : 0.0f) << x << ", " << y;
    }
  ReleaseTexture(target);
}

// What one device set stays set for it when another device draws in the
// same context in between.
TEST_F(DeviceTest, AnotherDeviceDrawingInTheContextChangesNothingForThisOne) {
  TTexture target;
  TSurface surface = FloatTarget(target, 4, 4);
  TTexture mine = Filled(2);
  SetPixelShader(Device(), Pixel(kSampleTexture));
  SetTexture(Device(), 0, &mine);
  DrawQuad(0, 0, 4, 4);

  std::unique_ptr<TDevice> other = CreateDevice(4, 4);
  TTexture theirs = Filled(0.5f);
  TVertexBuffer quad = CreateVertexBuffer(*other, 4 * sizeof(TQuadVertex));
  const TQuadVertex corners[4] = {{0, 0, 0, 1, ~0u, 0, 0, 0, 0},
                                  {4, 0, 0, 1, ~0u, 1, 0, 0, 0},
                                  {0, 4, 0, 1, ~0u, 0, 1, 0, 0},
                                  {4, 4, 0, 1, ~0u, 1, 1, 0, 0}};
  std::memcpy(Lock(quad, 0, 0), corners, sizeof corners);
  Unlock(quad);
  SetRenderState(*other, TRenderState::ZEnable, 0);
  SetRenderState(*other, TRenderState::CullMode, cullNone);
  SetPixelShader(*other, Pixel(kSampleTexture));
  SetTexture(*other, 0, &theirs);
  SetFVF(*other, kQuadFVF);
  SetStreamSource(*other, &quad, 0, sizeof(TQuadVertex));
  EXPECT_TRUE(DrawPrimitive(*other, TPrimitive::TriangleStrip, 0, 2));
  EXPECT_NEAR(ReadSurface(GetRenderTarget(*other))[0], 0.5f, 0.01f);

  ColorFill(Device(), surface, 0);
  DrawQuad(0, 0, 4, 4);
  EXPECT_EQ(Texel(ReadSurface(surface), 4, 1, 1)[0], 2.0f);
  ReleaseVertexBuffer(quad);
  ReleaseTexture(theirs);
  ReleaseDevice(*other);
  ReleaseTexture(mine);
  ReleaseTexture(target);
}
