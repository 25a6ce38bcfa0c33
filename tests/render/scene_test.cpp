#include "render/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "math/constants.h"

namespace {

THDRImage Uniform(int32_t w, int32_t h, TRGB c) {
  THDRImage image;
  SetImageSize(w, h, image);
  for (int32_t x = 0; x < image.Width; ++x)
    for (int32_t y = 0; y < image.Height; ++y) image.Pixels[x][y] = c;
  return image;
}

}  // namespace

TEST(Scene, InitSceneSetsTheStartValues) {
  TScene scene;
  scene.UseIBL = scene.UseCaustics = true;
  scene.Mesh.Bounds = {{0, 0, 0}, {1, 1, 1}};
  InitScene({0.25f, 0.5f, 1}, 7, scene);
  EXPECT_EQ(scene.MaxDepth, 7);
  EXPECT_EQ(scene.Background.B, 1.0f);
  EXPECT_FALSE(scene.UseIBL);
  EXPECT_FALSE(scene.UseCaustics);
  EXPECT_EQ(scene.Mesh.Bounds.Min.X, 1e30f);
  EXPECT_EQ(scene.Mesh.Bounds.Max.X, -1e30f);
}

TEST(Scene, SincIsOneAtZeroAndSinOverXElsewhere) {
  EXPECT_EQ(Sinc(0.0f), 1.0f);
  EXPECT_EQ(Sinc(0.00009f), 1.0f);
  EXPECT_FLOAT_EQ(Sinc(1.5f), std::sin(1.5f) / 1.5f);
  EXPECT_NEAR(Sinc(3.141592f), 0.0f, 1e-6f);
}

// The mean is over solid angle: a uniform probe gives its luminance.
TEST(Scene, UniformProbeGivesItsLuminanceAndTheSolidAngleMean) {
  TScene scene;
  scene.EnvImage = Uniform(256, 256, {1, 2, 3});
  // Bright corners lie outside the disc and change nothing.
  scene.EnvImage.Pixels[0][0] = scene.EnvImage.Pixels[255][255] = {1000, 1000, 1000};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error));
  EXPECT_EQ(scene.EnvMaxLum, 2.0f);
  EXPECT_NEAR(scene.EnvMeanLum, 2.0f, 1e-3f);
  EXPECT_EQ(scene.EnvCopy.Width, 256);
  EXPECT_EQ(scene.EnvCopy.Pixels[17][200].G, 2.0f);
}

// Luminance 1 + cos(theta) around the probe's centre direction averages to 1
// over the sphere, while the plain mean of the disc's pixels is 1 - 4 / pi^2:
// the rim, all of it the one direction -z, covers much of the disc.
TEST(Scene, ProbeMeanIsTheMeanOverDirections) {
  TScene scene;
  const int32_t size = 512;
  scene.EnvImage = Uniform(size, size, {0, 0, 0});
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      float u = (2.0f * x - size) / size, v = (2.0f * y - size) / size;
      float l = 1.0f + std::cos(kPiF * std::sqrt(u * u + v * v));
      scene.EnvImage.Pixels[x][y] = {l, l, l};
    }
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error));
  EXPECT_NEAR(scene.EnvMeanLum, 1.0f, 0.01f);
}

// In a 2 x 2 probe only the centre pixel (1, 1) has r = 0; (0, 1) and (1, 0)
// lie on the rim (weight sinc(pi) = 0) and (0, 0) outside. The direction
// samplers still return (0, 0), for a quarter of all directions, so it sets
// the acceptance bound.
TEST(Scene, CentrePixelHasWeightTwo) {
  TScene scene;
  scene.EnvImage = Uniform(2, 2, {0, 0, 0});
  scene.EnvImage.Pixels[1][1] = {3, 3, 3};
  scene.EnvImage.Pixels[0][0] = {9, 9, 9};
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error));
  EXPECT_EQ(scene.EnvMaxLum, 9.0f);
  EXPECT_NEAR(scene.EnvMeanLum, 3.0f, 1e-5f);
}

TEST(Scene, ProbesThatCannotLightAreRefused) {
  struct Case {
    THDRImage image;
    const char* words;
  } cases[] = {
      {Uniform(1, 1, {5, 5, 5}), "no pixel inside"},
      {Uniform(0, 0, {}), "no pixel inside"},
      {Uniform(64, 32, {0, 0, 0}), "black"},
  };
  for (const Case& c : cases) {
    TScene scene;
    scene.UseIBL = true;
    scene.EnvImage = c.image;
    std::string error;
    EXPECT_FALSE(SetupEnvironment(scene, error));
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_FALSE(scene.UseIBL);
    EXPECT_EQ(scene.EnvMaxLum, 0.0f);
    EXPECT_EQ(scene.EnvMeanLum, 0.0f);
  }
}

// Pixel (3, 4) of a 4 x 5 probe lies inside the disc by its corners, but no
// direction rounds to it: its brightness must not become the acceptance
// bound, which would make every other pixel rarely accepted.
TEST(Scene, EnvMaxLumCountsOnlyPixelsADirectionReaches) {
  THDRImage image = Uniform(4, 5, {1, 1, 1});
  image.Pixels[3][4] = {1000, 1000, 1000};
  EXPECT_FALSE(EnvPixelReachable(3, 4, 4, 5));
  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  for (int i = 0; i < 100000; ++i) {
    TVector d = VecNormalize({normal(rng), normal(rng), normal(rng)});
    ASSERT_EQ(EnvPixel(image, d).R, 1.0f) << d.X << " " << d.Y << " " << d.Z;
  }
  TScene scene;
  scene.EnvImage = image;
  std::string error;
  ASSERT_TRUE(SetupEnvironment(scene, error)) << error;
  EXPECT_EQ(scene.EnvMaxLum, 1.0f);

  // Reached: the centre, the rim's middle of every side, an axis of one
  // pixel; not reached: the corners of a square probe.
  for (auto [x, y, w, h] : {std::array{4, 4, 9, 9}, std::array{0, 4, 9, 9}, std::array{8, 4, 9, 9},
                            std::array{4, 0, 9, 9}, std::array{0, 0, 1, 1}, std::array{2, 0, 5, 1}})
    EXPECT_TRUE(EnvPixelReachable(x, y, w, h)) << x << " " << y << " of " << w << " x " << h;
  for (auto [x, y] : {std::array{0, 0}, std::array{8, 0}, std::array{0, 8}, std::array{8, 8}})
    EXPECT_FALSE(EnvPixelReachable(x, y, 9, 9)) << x << " " << y;
}

TEST(Scene, EnvPixelTakesTheNearestPixelInsideTheImage) {
  THDRImage image = Uniform(5, 5, {});
  for (int32_t x = 0; x < 5; ++x)
    for (int32_t y = 0; y < 5; ++y) image.Pixels[x][y] = {float(x), float(y), 0};
  struct Case {
    TVector d;
    float x, y;
  } cases[] = {
      {{0, 0, 1}, 2, 2},  {{1, 0, 0}, 3, 2},
      {{-1, 0, 0}, 1, 2}, {{0, 1, 0}, 2, 1},
      {{0, -1, 0}, 2, 3}, {VecNormalize({1e-3f, 0, -1}), 4, 2},  // behind: on the rim, still inside
  };
  for (const Case& c : cases) {
    TRGB p = EnvPixel(image, c.d);
    EXPECT_EQ(p.R, c.x) << c.d.X << " " << c.d.Y << " " << c.d.Z;
    EXPECT_EQ(p.G, c.y) << c.d.X << " " << c.d.Y << " " << c.d.Z;
  }

  // An even size puts the centre on a pixel corner, and halves go up.
  THDRImage even = Uniform(6, 6, {});
  even.Pixels[3][3] = {1, 2, 3};
  EXPECT_EQ(EnvPixel(even, {0, 0, 1}).B, 3.0f);
  EXPECT_EQ(EnvPixel(Uniform(1, 1, {7, 7, 7}), {0.6f, 0.8f, 0}).R, 7.0f);
  EXPECT_EQ(EnvPixel(THDRImage{}, {0, 0, 1}).R, 0.0f);
}
