/*
 * Builds a renderer for a client size, looks into what it holds, and takes it apart again; then
 * provokes two failures and reads the error text. The first test keeps its own OpenGL context
 * current from creation to release. The second makes none and relies on none being current.
 */
#include "gpu/renderer.h"

#include <gtest/gtest.h>

#include "gpu/egl_context.h"

// Start-up makes all 25 programs, the targets for the client size and the
// quads; shutdown leaves nothing held and can run twice.
TEST(Renderer, CreatesEverythingForTheClientSizeAndReleasesIt) {
  TEglContext context = CreateEglContext();
  TRenderer r;
  std::string error;
  ASSERT_TRUE(CreateRenderer(40, 24, r, error)) << error;
  const TShaders& s = r.Shaders;
  for (const TVertexShader* v :
       {&s.CubeDepthVS, &s.IBLDepthVS, &s.ParallelDepthVS, &s.IrradianceMapVS,
        &s.IrradianceMapTexVS, &s.SimpleVS, &s.SimpleTexVS, &s.GISimpleVS, &s.GISimpleTexVS})
    EXPECT_NE(v->Program, TProgramId::None) << v->Name;
  EXPECT_NE(s.CubeDepthVS.Program, s.IBLDepthVS.Program);
  EXPECT_EQ(s.GammaPS.Name, "Gamma.psh");
  EXPECT_NE(s.GISimpleTexPS.Program, TProgramId::None);
  // The larger side, 40, rounds up to 64 for the square targets, while the back buffer keeps 40 x
  // 24.
  EXPECT_EQ(r.Resources.Size, 64);
  EXPECT_EQ(r.Resources.BackBuffer.Width, 40);
  EXPECT_EQ(r.Resources.BackBuffer.Height, 24);
  EXPECT_EQ(r.MeshDecl.Elements.size(), 4u);
  EXPECT_EQ(r.AccumCounter, 0);
  EXPECT_EQ(r.GatherDirIndex, 1);

  ReleaseRenderer(r);
  EXPECT_EQ(r.Device, nullptr);
  EXPECT_EQ(r.Shaders.GammaPS.Program, TProgramId::None);
  EXPECT_EQ(r.Resources.WorkA.Name, TTextureId::None);
  ReleaseRenderer(r);
  // The context goes last, because deleting OpenGL objects needs it current.
  DestroyEglContext(context);
}

TEST(Renderer, RefusesWithAMessageInsteadOfFailingLater) {
  TRenderer r;
  std::string error;
  EXPECT_FALSE(CreateRenderer(0, 480, r, error));
  EXPECT_NE(error.find("0 x 480"), std::string::npos) << error;
  // No current OpenGL context: the device cannot be made.
  error.clear();
  // The cleared string ensures that the text found below comes from this call.
  EXPECT_FALSE(CreateRenderer(64, 64, r, error));
  EXPECT_NE(error.find("OpenGL"), std::string::npos) << error;
  EXPECT_EQ(r.Device, nullptr);
}
