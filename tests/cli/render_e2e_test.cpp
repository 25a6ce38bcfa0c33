// lumivane-render as a user runs it: a batch writes every image next to its
// scene, and what cannot render ends with a clear message and a failure.

#include <gtest/gtest.h>

#include "cli/run_render.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kCornell =
    std::string(LUMIVANE_SOURCE_DIR) + "/examples/cornell-diffuse/cornell-diffuse.mqo";
const std::string kSmall = " --size 32 24 --gemit 50000 --ggather 100 ";

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_render_e2e_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(RenderCommand, ABatchWritesEachImageNextToItsScene) {
  fs::copy_file(kCornell, dir_ / "first.mqo");
  fs::copy_file(kCornell, dir_ / "second.MQO");
  RunResult r = RunRender(kSmall + "--samples 8 " + Path("first.mqo") + " " + Path("second.MQO"));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"first.bmp", "second.bmp"}) {
    QImage image(QString::fromStdString(Path(name)));
    ASSERT_FALSE(image.isNull()) << name << " was not written\n" << r.out;
    EXPECT_EQ(image.width(), 32);
    EXPECT_EQ(image.height(), 24);
    EXPECT_GT(qGreen(image.pixel(16, 12)), 40) << name << ": the back wall is lit";
  }
}

// A farm task: the scenes from a list, its share of them, what exists left
// alone, and a scene that fails does not stop the others.
TEST_F(RenderCommand, AListedBatchTakesItsShardSkipsWhatExistsAndGoesOnAfterAFailure) {
  for (const char* name : {"a.mqo", "b.mqo", "c.mqo"}) fs::copy_file(kCornell, dir_ / name);
  std::ofstream(dir_ / "broken.mqo") << "Metasequoia Document\nhello\n";
  std::ofstream(dir_ / "scenes.txt") << "# four scenes\na.mqo\nbroken.mqo\n\nb.mqo\nc.mqo\n";
  fs::create_directories(dir_ / "out");
  const std::string batch = kSmall + "--samples 4 --list " + Path("scenes.txt") + " --out-dir " +
                            Path("out") + " --shard ";

  RunResult odd = RunRender(batch + "1/2");
  EXPECT_EQ(odd.status, 1) << odd.out;
  EXPECT_NE(odd.out.find("lumivane-render: failed: " + Path("broken.mqo") + ": "),
            std::string::npos)
      << odd.out;
  EXPECT_NE(odd.out.find("done: 1 rendered, 0 skipped, 1 failed of 2 scenes (task 1 of 2)"),
            std::string::npos)
      << odd.out;
  EXPECT_TRUE(fs::exists(dir_ / "out/c.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "out/a.bmp"));

  std::ofstream(dir_ / "out/a.bmp") << "rendered before";
  RunResult even = RunRender(batch + "0/2 --skip-existing");
  EXPECT_EQ(even.status, 0) << even.out;
  EXPECT_NE(even.out.find("skipped, " + Path("out/a.bmp") + " exists"), std::string::npos)
      << even.out;
  EXPECT_EQ(fs::file_size(dir_ / "out/a.bmp"), std::string("rendered before").size());
  EXPECT_FALSE(QImage(QString::fromStdString(Path("out/b.bmp"))).isNull()) << even.out;
  EXPECT_FALSE(fs::exists(dir_ / "b.bmp")) << "the image goes into --out-dir";
}

TEST_F(RenderCommand, OneSceneStopsAtItsSampleCountAndSaysWhereTheImageIs) {
  RunResult r = RunRender(kSmall + kCornell + " --samples 6 -o " + Path("one.bmp"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Ray Casting..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Emitting Global Photon...100%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("8 samples"), std::string::npos) << r.out;  // the tick that passed 6
  EXPECT_NE(r.out.find("wrote " + Path("one.bmp")), std::string::npos) << r.out;
  EXPECT_FALSE(QImage(QString::fromStdString(Path("one.bmp"))).isNull());
}

TEST_F(RenderCommand, AWarningIsShownAndTheImageWrittenAllTheSame) {
  std::ifstream in(kCornell);
  std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t red = scene.find("\"red\"");
  ASSERT_NE(red, std::string::npos);
  scene.insert(scene.find('\n', red), " tex(\"gone.bmp\")");
  std::ofstream(dir_ / "textured.mqo") << scene;
  RunResult r = RunRender(kSmall + Path("textured.mqo") + " --samples 4 -o " + Path("t.bmp"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("lumivane-render: warning: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gone.bmp"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "t.bmp"));
}

TEST_F(RenderCommand, WhatCannotRenderFailsWithAMessage) {
  std::ofstream(dir_ / "broken.mqo") << "Metasequoia Document\nhello\n";
  std::ofstream(dir_ / "dark.hdr") << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n"
                                   << std::string(16, '\0');
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {Path("broken.mqo") + " --samples 4 -o " + Path("x.bmp"), 1, "broken.mqo:2:"},
      {Path("none.mqo") + " --samples 4 -o " + Path("x.bmp"), 1, "none.mqo: cannot open"},
      {kCornell + " --samples 4 --camera-pos 1,1,1 --look-at 1,1,1 -o " + Path("x.bmp"), 1,
       "the camera position and the look-at point are the same"},
      {kCornell + " --samples 4 --ibl " + Path("dark.hdr") + " -o " + Path("x.bmp"), 1, "dark.hdr"},
      {kCornell + " --samples 4 -o " + Path("no/such/dir/x.bmp"), 1, "cannot write the image"},
      {kCornell + " --samples 4 --size 64", 2, "--size needs a whole number"},
  };
  for (const Case& c : cases) {
    RunResult r = RunRender(kSmall + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.bmp"));
}

}  // namespace
