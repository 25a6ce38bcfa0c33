// lumivane-render as a user runs it: a batch writes every image next to its
// scene, and what cannot render ends with a clear message and a failure.

#include <gtest/gtest.h>

#include "cli/run_render.h"

#include <OpenImageIO/imageio.h>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kCornell =
    std::string(LUMIVANE_SOURCE_DIR) + "/examples/cornell-diffuse/cornell-diffuse.mqo";
const std::string kSmall = " --size 32 24 --gemit 50000 --ggather 100 ";

// Gives each test an empty folder named after it. Path turns a name inside that folder into the
// text used on the command line and repeated by the expected messages; nothing quotes it, so the
// shell needs it free of blanks.
class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_render_e2e_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name is the same on every run, so images left by a run that ended before TearDown
    // would upset the checks on which files exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The capitals are part of the test: second.MQO must give second.bmp. There is no -o, since a
// batch takes its image names from the scenes.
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
  // c.mqo comes after broken.mqo in this shard, so its image proves that the run went on; a.mqo
  // belongs to the other shard.
  EXPECT_TRUE(fs::exists(dir_ / "out/c.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "out/a.bmp"));

  // This text is no image, yet it counts as finished: --skip-existing goes by the file being
  // there. Its 15 bytes must remain, and a run of skips and successes ends with 0.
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
  // The first newline after the name ends that material's line, so the texture becomes its last
  // attribute. No gone.bmp is created, and its absence must not cost the render or the zero
  // status.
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
  // A 2 x 2 Radiance picture: 4 pixels of 4 zero bytes make the 16 bytes, all black, so as a probe
  // it holds no light.
  std::ofstream(dir_ / "dark.hdr") << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n"
                                   << std::string(16, '\0');
  // Status 1 is for a scene, probe or view that turns out unusable, status 2 for a command line
  // that is refused. The message is a fragment to look for; "broken.mqo:2:" also fixes the
  // reported line number.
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
      {kCornell + " --samples 4 --size 64", 2, "--size needs a whole number"},
      // Refused before anything is loaded or rendered.
      {kCornell + " --samples 4 -o " + Path("no/such/dir/x.bmp"), 2, "there is no folder"},
      {kCornell + " --samples 4 -o " + Path("old.jpg"), 2, "not an image format"},
      {kCornell + " " + kCornell + " --samples 4 --format jpeg", 2, "--format jpeg"},
  };
  // Made before the runs, to show that a refused -o does not empty or replace the file already
  // there.
  std::ofstream(dir_ / "old.jpg") << "old";
  for (const Case& c : cases) {
    RunResult r = RunRender(kSmall + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    if (c.status == 2) {
      EXPECT_EQ(r.out.find("Ray Casting"), std::string::npos) << r.out;
    }
  }
  // The four cases with status 1 all name this file, so one look after the loop covers them.
  EXPECT_FALSE(fs::exists(dir_ / "x.bmp"));
  std::ifstream old(dir_ / "old.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

TEST_F(RenderCommand, ABatchWithFormatExrWritesTheLinearImagesNextToItsScenes) {
  fs::copy_file(kCornell, dir_ / "first.mqo");
  fs::copy_file(kCornell, dir_ / "second.mqo");
  RunResult r = RunRender(kSmall + "--samples 8 --format exr --float " + Path("first.mqo") + " " +
                          Path("second.mqo"));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"first.exr", "second.exr"}) {
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(Path(name));
    ASSERT_TRUE(in) << name << " was not written\n" << r.out;
    const OIIO::ImageSpec& spec = in->spec();
    EXPECT_EQ(std::string(in->format_name()), "openexr");
    EXPECT_EQ(spec.format, OIIO::TypeDesc::FLOAT) << name << ": --float";
    EXPECT_EQ(spec.width, 32);
    EXPECT_EQ(spec.height, 24);
    EXPECT_EQ(spec.get_string_attribute("DocumentName"),
              name == std::string("first.exr") ? "first.mqo" : "second.mqo");
    // get_int_attribute gives 0 for a missing attribute, so a file without it fails here too.
    EXPECT_EQ(spec.get_int_attribute("Lumivane:Samples"), 8);
    // Three floats a pixel, row after row: the green of pixel (16, 12) is at (12 * 32 + 16) * 3 +
    // 1 = 1201, and the limit below comes to about 0.025.
    std::vector<float> rgb(32 * 24 * 3);
    ASSERT_TRUE(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::FLOAT, rgb.data()));
    // The back wall is lit: as bright in linear terms as the .bmp test asks
    // of its shown byte, 40 of 255 under the display's square root.
    EXPECT_GT(rgb[(12 * 32 + 16) * 3 + 1], (40.0f / 255) * (40.0f / 255)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "first.bmp"));
}

// A write that fails half-way (here the file size limit, as a full disk
// would) ends with the reason and a failure, and leaves the earlier image.
TEST_F(RenderCommand, AFailedWriteLeavesTheEarlierImageAndFails) {
  std::ofstream(dir_ / "box.png") << "the earlier image";
  // With XFSZ ignored, a setting that exec passes on, a write past the limit returns an error
  // instead of killing the program, which can then report it. The second --size matters: 32 x 24
  // pixels hold 2304 bytes of colour, 128 x 128 hold 49152, far more than the two blocks allowed.
  RunResult r =
      RunRender(kSmall + "--size 128 128 " + kCornell + " --samples 4 -o " + Path("box.png"),
                "trap '' XFSZ; ulimit -f 2; exec ");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(Path("box.png") + ": File too large"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("wrote "), std::string::npos) << r.out;
  std::ifstream old(dir_ / "box.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the earlier image");
  // box.png is the only entry allowed, so a partly written file under another name must be gone
  // too. The scene is read from the source folder and does not count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

}  // namespace
