/*
 * Writes small Metasequoia scenes and textures to a folder, runs lumivane-render --info and looks
 * for pieces of the report in its output. The scenes are short enough to count by hand, so the
 * expected polygon, material and texture figures follow from the text of the two documents. The
 * expected strings include the padding after each label, which makes the layout of the report part
 * of what is checked. SetUp writes the same files anew for each test, in a folder named after the
 * test.
 */
#include <gtest/gtest.h>

#include "cli/run_render.h"

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A floor quad lit by an emitting quad, with one texture that exists and one
// that does not, and a pentagon kept as a placeholder face.
const char* const kRoom =
    "Metasequoia Document\n"
    "Format Text Ver 1.0\n"
    "Material 3 {\n"
    "\t\"floor\" col(0.8 0.8 0.8 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5) tex(\"floor.bmp\")\n"
    "\t\"lamp\" col(1 1 1 1) dif(1) amb(0) emi(1) spc(0) power(5)\n"
    "\t\"glass\" col(1 1 1 0.2) dif(0.8) amb(0.6) emi(0) spc(0) power(5) tex(\"gone.jpg\")\n"
    "}\n"
    "Object \"floor\" {\n\tfacet 59.5\n\tvertex 5 {\n"
    "\t\t-100 0 -100\n\t\t100 0 -100\n\t\t100 0 100\n\t\t-100 0 100\n\t\t0 0 150\n\t}\n"
    "\tface 3 {\n\t\t3 V(0 1 2) M(0)\n\t\t3 V(0 2 3) M(0)\n\t\t5 V(0 1 2 3 4) M(0)\n\t}\n}\n"
    "Object \"lamp\" {\n\tfacet 59.5\n\tvertex 4 {\n"
    "\t\t-50 200 -50\n\t\t-50 200 50\n\t\t50 200 50\n\t\t50 200 -50\n\t}\n"
    "\tface 2 {\n\t\t3 V(0 1 2) M(1)\n\t\t3 V(0 2 3) M(1)\n\t}\n}\n"
    "Eof\n";

// A mirrored half in Ver 1.1: a quad, a pentagon and a line; a hidden object;
// a texture named as Windows wrote it and a bump map that is missing.
const char* const kHalf =
    "Metasequoia Document\r\n"
    "Format Text Ver 1.1\r\n"
    "Material 1 {\r\n"
    "\t\"floor\" col(0.8 0.8 0.8 1) dif(0.8) tex(\"Maps\\Floor.BMP\") bump(\"gone.png\")\r\n"
    "}\r\n"
    "Object \"half\" {\r\n\tmirror 1\r\n\tmirror_axis 1\r\n\tvertex 9 {\r\n"
    "\t\t0 0 0\r\n\t\t100 0 0\r\n\t\t100 0 100\r\n\t\t0 0 100\r\n"
    "\t\t0 50 0\r\n\t\t100 50 0\r\n\t\t150 50 50\r\n\t\t100 50 100\r\n\t\t0 50 100\r\n\t}\r\n"
    "\tface 3 {\r\n\t\t4 V(0 1 2 3) M(0)\r\n\t\t5 V(4 5 6 7 8) M(0)\r\n\t\t2 V(0 1) M(0)\r\n"
    "\t}\r\n}\r\n"
    "Object \"spare\" {\r\n\tvisible 0\r\n\tvertex 3 {\r\n\t\t0 0 0\r\n\t\t1 0 0\r\n\t\t0 1 0\r\n"
    "\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2) M(0)\r\n\t}\r\n}\r\n"
    "Eof\r\n";

class RenderInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("lumivane_render_info_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Width and height differ, so a report that swapped them would not match the "4 x 2" looked
    // for later. If saving fails, the ASSERT in SetUp keeps the test body from running.
    QImage floor(4, 2, QImage::Format_RGB32);
    floor.fill(Qt::gray);
    ASSERT_TRUE(floor.save(QString::fromStdString((dir_ / "floor.bmp").string()), "BMP"));
    // Binary mode keeps the \r\n line ends of kHalf as they are, whatever the platform does to
    // text files.
    std::ofstream(dir_ / "room.mqo", std::ios::binary) << kRoom;
    std::ofstream(dir_ / "half.mqo", std::ios::binary) << kHalf;
    // The scene asks for Maps\Floor.BMP, so finding this file takes both turning the backslash and
    // ignoring case.
    fs::create_directories(dir_ / "maps");
    ASSERT_TRUE(floor.save(QString::fromStdString((dir_ / "maps" / "floor.bmp").string()), "BMP"));
    std::ofstream(dir_ / "broken.mqo", std::ios::binary) << "Metasequoia Document\nhello\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

// The 5 polygons are two floor triangles, two lamp triangles and the pentagon, which stays one
// placeholder face. The missing gone.jpg does not change the zero status. For the load time, which
// varies, only the label is looked for.
TEST_F(RenderInfo, DescribesALoadedScene) {
  RunResult r = RunRender("--info " + (dir_ / "room.mqo").string());
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* expected : {
           "polygons:     5 (1 placeholder faces)",
           "objects:      2",
           "materials:    3",
           "0 diffuse",
           "1 emitter",
           "2 glass",
           // A lamp of 1 x 1 scene units (two triangles) at emission 1: 256.
           "lights:       2 emitting polygons, total power (256, 256, 256)",
           "floor.bmp (4 x 2)",
           "gone.jpg (not loaded)",
           "warning: ",
           "grid:         ",
           "bounding box: (-1",
           "load time:    ",
       })
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

// The quad gives 2 triangles and the pentagon 3, and the mirror doubles these 5 to 10. The n-gon
// and skipped counts leave the mirrored copies out, so they stay at 5 and 1; the hidden object's
// triangle is in none of these figures.
TEST_F(RenderInfo, TellsWhatTheReaderDidWithAVer11Document) {
  RunResult r = RunRender("--info " + (dir_ / "half.mqo").string());
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* expected : {
           "format:       Ver 1.1",
           "polygons:     10 (0 placeholder faces)",  // (2 + 3) x 2 mirror pieces
           "objects:      1 (1 hidden, not loaded)",
           "mirrored:     1 pieces added",
           "n-gons:       2 faces split into 5 polygons",
           "skipped:      1 faces (lines, zero area)",
           "maps/floor.bmp (4 x 2)",
           "gone.png (not loaded)",
           "not found:    1 textures",
       })
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST_F(RenderInfo, FailsClearlyOnBrokenFilesAndBadArguments) {
  // The status is for the whole call: one broken file of the two makes it 1.
  RunResult broken =
      RunRender("--info " + (dir_ / "room.mqo").string() + " " + (dir_ / "broken.mqo").string());
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("broken.mqo:2: not a Metasequoia text document"), std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find("objects:      2"), std::string::npos);  // the good one still prints

  RunResult missing = RunRender("--info " + (dir_ / "none.mqo").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none.mqo: cannot open"), std::string::npos) << missing.out;

  // Status 2 marks a command line that cannot be used, as against 1 for files that cannot be read;
  // --help alone needs no scene and gives 0.
  RunResult usage = RunRender("");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.out.find("no scene given"), std::string::npos) << usage.out;
  EXPECT_NE(usage.out.find("Try 'lumivane-render --help'."), std::string::npos) << usage.out;
  EXPECT_EQ(RunRender("--help").status, 0);
}
