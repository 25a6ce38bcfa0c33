/*
 * Checks the shader texts and the Direct3D-style layer that assembles and draws with them. The
 * text tests need no device, while the fixture tests load shaders on the fixture's device, draw
 * into small float targets and read the pixels back, so a wrong translation shows up as a wrong
 * number. One test builds its own EGL context because it needs the moment when none is current.
 * Shaders, buffers and textures created in a test are released at its end.
 */
#include "gpu/direct3d.h"

#include <epoxy/egl.h>

#include <stdexcept>

#include "gpu/matrix.h"
#include "gpu/shader_texts.h"
#include "gpu_fixture.h"

namespace {

// The suffix test is case-sensitive, unlike the shader lookup: "ibldepth.VSH" would count as a
// pixel shader here, so it is applied just to the spellings in kShaderNames.
bool IsVertexName(const std::string& name) {
  return name.ends_with(".vsh");
}

}  // namespace

TEST(ShaderTexts, StartWithTheirVersionAndJoinLinesWithCrLf) {
  for (const char* name : kShaderNames) {
    std::string text = ShaderText(name);
    ASSERT_FALSE(text.empty()) << name;
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
    // text begins with the version line.
    EXPECT_EQ(text.rfind(IsVertexName(name) ? "vs_2_0\r\n" : "ps_2_0\r\n", 0), 0u) << name;
    EXPECT_NE(text.back(), '\n') << name;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      EXPECT_EQ(text[at - 1], '\r') << name;
  }
  EXPECT_NE(ShaderText("CubeShadow.psh").find("\r\ncmp r0, r1, r2, c3 // 影判定\r\n"),
            std::string::npos);
  EXPECT_EQ(ShaderText("IBLDepth.vsh"), ShaderText("CubeDepth.vsh"));
  EXPECT_EQ(ShaderText("gisimpletex.PSH"), ShaderText("GISimpleTex.psh"));
  // An unknown name yields an empty text here, whereas loading a shader by such a name throws.
  EXPECT_EQ(ShaderText("Missing.psh"), "");
}

class Direct3DTest : public GpuTest {};

TEST_F(Direct3DTest, AllShadersAssembleAndLink) {
  int vertex = 0, pixel = 0;
  for (const char* name : kShaderNames) {
    if (IsVertexName(name)) {
      TVertexShader s = LoadVertexShader(name, Device());
      EXPECT_NE(s.Program, TProgramId::None) << name;
      ReleaseShader(s);
      ++vertex;
    } else {
      TPixelShader s = LoadPixelShader(name, Device());
      EXPECT_NE(s.Program, TProgramId::None) << name;
      ReleaseShader(s);
      ++pixel;
    }
  }
  // The totals pin the table at 27 names; adding or removing a shader means changing them.
  EXPECT_EQ(vertex, 9);
  EXPECT_EQ(pixel, 18);
}

TEST_F(Direct3DTest, NamesIgnoreCaseAndOneTextGivesTwoObjects) {
  TVertexShader cube = LoadVertexShader("CubeDepth.vsh", Device());
  TVertexShader ibl = LoadVertexShader("ibldepth.VSH", Device());
  EXPECT_NE(cube.Program, ibl.Program);
  // The shader keeps the caller's spelling, not the table's.
  EXPECT_EQ(ibl.Name, "ibldepth.VSH");
  EXPECT_THROW(LoadPixelShader("Nothing.psh", Device()), std::runtime_error);
  // The message matters as well as the type, hence a try block instead of EXPECT_THROW.
  try {
    LoadVertexShader("Simple.psh", Device());
    ADD_FAILURE() << "a pixel shader loaded as a vertex shader";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Shader Simple.psh is not a vertex shader");
  }
  ReleaseShader(cube);
  ReleaseShader(ibl);
}

// The five-element declaration feeds the shaders' inputs by usage: texture
// coordinate 0 is (u, v), texture coordinate 1 the radiance; the normal
// between them is skipped.
TEST_F(Direct3DTest, MeshDeclarationFeedsInputsByUsage) {
  std::array<TVertexElement, 5> elements = MeshVertexElements();
  // Position takes 12 bytes, the normal 12 and u v 8, so the radiance starts at 32.
  EXPECT_EQ(elements[3].Offset, 32);
  EXPECT_EQ(elements[3].UsageIndex, 1);
  // Stream 0xFF marks the end of the list, which is why five elements give a declaration of four.
  EXPECT_EQ(elements[4].Stream, 0xFF);
  TVertexDeclaration declaration = CreateVertexDeclaration(elements.data());
  ASSERT_EQ(declaration.Elements.size(), 4u);

  // One triangle over the whole target: position, normal, u v, radiance.
  const float vertices[3][11] = {{-1, -1, 0.5f, 9, 9, 9, 0.25f, 0.75f, 2, 3, 4},
                                 {-1, 3, 0.5f, 9, 9, 9, 0.25f, 0.75f, 2, 3, 4},
                                 {3, -1, 0.5f, 9, 9, 9, 0.25f, 0.75f, 2, 3, 4}};
  static_assert(sizeof vertices[0] == 44);
  TVertexBuffer buffer = CreateVertexBuffer(Device(), sizeof vertices);
  std::memcpy(Lock(buffer, 0, 0), vertices, sizeof vertices);
  Unlock(buffer);
  TVertexShader vs = LoadVertexShader("GISimpleTex.vsh", Device());
  // With an identity matrix in constants 0 to 3 the positions serve directly as clip coordinates,
  // where the triangle's corners at 3 reach far enough to cover the square from -1 to 1.
  TMatrix identity = MatrixIdentity();
  SetVertexShaderConstantF(Device(), 0, &identity.m[0][0], 4);
  SetVertexShader(Device(), &vs);
  SetVertexDeclaration(Device(), declaration);
  SetStreamSource(Device(), &buffer, 0, 44);
  SetRenderState(Device(), TRenderState::CullMode, cullNone);
  TTexture target;
  TSurface surface = FloatTarget(target, 4, 4);
  // r0 first takes the radiance (2, 3, 4) with w filled in as 1, then its x and y are replaced by
  // u v, giving (0.25, 0.75, 4, 1). A 9 in the result would mean the normal had been fed in.
  SetPixelShader(Device(), Pixel("ps_2_0\ndcl t0\ndcl t1\nmov r0, t1\nmov r0.xy, t0\nmov oC0, r0"));
  ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleList, 0, 1));
  std::vector<float> rgba = ReadSurface(surface);
  EXPECT_FLOAT_EQ(rgba[0], 0.25f);
  EXPECT_FLOAT_EQ(rgba[1], 0.75f);
  EXPECT_FLOAT_EQ(rgba[2], 4.0f);
  EXPECT_FLOAT_EQ(rgba[3], 1.0f);
  // Shows the radiance's first two components, which the previous shader overwrote.
  SetPixelShader(Device(), Pixel("ps_2_0\ndcl t1\nmov oC0, t1"));
  ASSERT_TRUE(DrawPrimitive(Device(), TPrimitive::TriangleList, 0, 1));
  rgba = ReadSurface(surface);
  EXPECT_FLOAT_EQ(rgba[0], 2.0f);
  EXPECT_FLOAT_EQ(rgba[1], 3.0f);
  ReleaseShader(vs);
  ReleaseVertexBuffer(buffer);
  ReleaseTexture(target);
}

TEST(Direct3D, DeviceCreationWithoutAContextSaysWhatIsMissing) {
  TEglContext context = CreateEglContext();
  // Unbinds the context but leaves it alive, so the display can still be torn down below.
  eglMakeCurrent(context.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  try {
    CreateD3DDevice(4, 4);
    ADD_FAILURE() << "a device without a context";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No graphics device: there is no current OpenGL context");
  }
  DestroyEglContext(context);
}

// A whole text end to end: Gamma.psh takes the square root and clamps to 1.
TEST_F(Direct3DTest, GammaTextRaisesToOneHalfAndClamps) {
  TTexture image = CreateTexture(Device(), 1, 1, 1, fmtA32B32G32R32F);
  const float texel[4] = {0.25f, 4.0f, 0.0f, 0.3f};
  std::memcpy(LockRect(image, true).Bits, texel, sizeof texel);
  UnlockRect(image);
  TPixelShader gamma = LoadPixelShader("Gamma.psh", Device());
  TTexture target;
  TSurface surface = FloatTarget(target, 1, 1);
  SetPixelShader(Device(), &gamma);
  SetTexture(Device(), 0, &image);
  DrawQuad(0, 0, 1, 1);
  std::vector<float> rgba = ReadSurface(surface);
  // 0.25 becomes 0.5, and 4 becomes 2 before the clamp to 1. Alpha comes out as 1 whatever went
  // in; the root of 0.3 would be about 0.55.
  EXPECT_NEAR(rgba[0], 0.5f, 1e-6);
  EXPECT_EQ(rgba[1], 1.0f);
  EXPECT_EQ(rgba[2], 0.0f);
  EXPECT_EQ(rgba[3], 1.0f);
  ReleaseShader(gamma);
  ReleaseTexture(image);
  ReleaseTexture(target);
}
