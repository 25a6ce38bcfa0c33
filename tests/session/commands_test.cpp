/*
 * Drives the load, run and cancel commands on a small program without a GPU and checks the state
 * they leave: menu flags, view mode, photon flag, captions and reports. The fixture collects
 * captions through the caption handler and errors through the program's Report callback, so a test
 * sees them in the order they were issued. A scene is loaded before a run; the run leads to
 * vmRendering, and a cancel leads back to vmSimple.
 */
#include "session/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/program_state.h"
#include "session/caption.h"

namespace fs = std::filesystem;

namespace {

const std::string kCornell =
    std::string(LUMIVANE_SOURCE_DIR) + "/examples/cornell-diffuse/cornell-diffuse.mqo";

// Expected flags in the order the tests list them in braces: the "running" row {true, false, true,
// false, true, false, false} has only rendering, saveImage and cancel on.
struct MenuRow {
  bool rendering, camera, saveImage, run, cancel, loadScene, renderSetting;
};

void ExpectMenus(const TMenus& m, const MenuRow& row, const char* phase) {
  SCOPED_TRACE(phase);
  EXPECT_EQ(m.Rendering, row.rendering);
  EXPECT_EQ(m.Camera, row.camera);
  EXPECT_EQ(m.SaveImage, row.saveImage);
  EXPECT_EQ(m.Run, row.run);
  EXPECT_EQ(m.Cancel, row.cancel);
  EXPECT_EQ(m.LoadScene, row.loadScene);
  EXPECT_EQ(m.RenderSetting, row.renderSetting);
}

// A small program with few photons, without a GPU, that records its
// captions and reports.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitProgram writes its own defaults, such as GEmit 200000 and GGather 200, so the smaller
    // values below must be set after it.
    InitProgram(program, 24, 16);
    // Sparse photons make the radiance precalculation slow: keep a fair number.
    program.GEmit = 50000;
    program.GGather = 100;
    program.Report = [this](const TReport& r) { reports.push_back(r); };
    SetCaptionHandler([this](const std::string& text) { captions.push_back(text); });
  }
  // The handler captures this fixture, so it has to go before the fixture does; a later caption
  // would otherwise be pushed into a destroyed vector.
  void TearDown() override { SetCaptionHandler({}); }
  bool Saw(const std::string& caption) const {
    for (const std::string& c : captions)
      if (c == caption) return true;
    return false;
  }
  TProgram program;
  std::vector<std::string> captions;
  std::vector<TReport> reports;
};

TEST(ProgramState, StartsWithTheDefaultsAndOnlyLoadSceneReachable) {
  TProgram program;
  // Two values are spoilt first, to show that InitProgram resets a used program and does not lean
  // on freshly constructed members.
  program.PhotonsReady = true;
  program.Scale = 3.0f;
  InitProgram(program, 640, 480);
  EXPECT_EQ(program.GEmit, 200000);
  EXPECT_EQ(program.GGather, 200);
  EXPECT_EQ(program.CEmit, 300000);
  EXPECT_EQ(program.CGather, 300);
  EXPECT_EQ(program.SMBias, 0.003f);
  EXPECT_EQ(program.FGBias, 0.0001f);
  EXPECT_EQ(program.Scale, 1.0f);
  EXPECT_EQ(program.BatchSamples, 2000);
  EXPECT_EQ(program.CameraPos.Z, -13.0f);
  EXPECT_EQ(program.CameraFov, 40.0f);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_FALSE(program.Scene.UseIBL);
  EXPECT_FALSE(program.Scene.UseCaustics);
  EXPECT_EQ(program.Scene.MaxDepth, 10);
  EXPECT_EQ(program.ViewMode, vmSimple);
  EXPECT_FALSE(program.LoopInstalled);
  EXPECT_EQ(program.Camera.HalfWidth, 320);
  EXPECT_EQ(program.Camera.HalfHeight, 240);
  // Run is already on here; what loading a scene changes is the first two flags, Rendering and
  // Camera.
  ExpectMenus(program.Menus, {false, false, false, true, false, true, true}, "start-up");
  EXPECT_TRUE(program.Menus.SimpleChecked);
}

TEST_F(Commands, PhaseTableThroughLoadRunCancelAndASecondRun) {
  EXPECT_TRUE(LoadSceneCommand(program, {}));  // a cancelled dialog changes nothing
  EXPECT_FALSE(program.LoopInstalled);
  EXPECT_TRUE(captions.empty());

  ASSERT_TRUE(LoadSceneCommand(program, {kCornell}));
  ExpectMenus(program.Menus, {true, true, false, true, false, true, true}, "loaded");
  EXPECT_EQ(captions.front(), "Loading Scene...");
  EXPECT_EQ(captions.back(), "Ready");
  EXPECT_TRUE(program.LoopInstalled);
  EXPECT_EQ(program.Scene.Mesh.PolygonCount, 36);
  EXPECT_FALSE(program.PhotonsReady);

  captions.clear();
  ASSERT_TRUE(RunCommand(program));
  ExpectMenus(program.Menus, {true, false, true, false, true, false, false}, "running");
  EXPECT_EQ(program.ViewMode, vmRendering);
  EXPECT_TRUE(program.PhotonsReady);
  EXPECT_GT(program.Scene.GridPhotonMap.StoredPhotons, 0);
  EXPECT_TRUE(Saw("Ray Casting..."));
  EXPECT_EQ(captions.back(), "Ray Casting...");
  // The bare photon-ray count comes between emission and precalculation.
  bool number = false;
  // A caption of digits alone is the count. The empty string has to be excluded, because
  // find_first_not_of returns npos for it as well.
  for (const std::string& c : captions)
    number = number || (!c.empty() && c.find_first_not_of("0123456789") == std::string::npos);
  EXPECT_TRUE(number);
  ASSERT_EQ(program.PixelColor.size(), 24u * 16u);
  // Row 8, column 12 of the 24 x 16 image, which is index 204.
  EXPECT_GT(program.PixelColor[8 * 24 + 12].R, 0.0f);  // the back wall at the centre

  CancelCommand(program);  // one scene: everything stays
  ExpectMenus(program.Menus, {true, true, false, true, false, true, true}, "cancelled");
  EXPECT_EQ(program.ViewMode, vmSimple);
  EXPECT_TRUE(program.PhotonsReady);

  captions.clear();
  program.Scale = 2.0f;  // not a photon setting
  ASSERT_TRUE(RunCommand(program));
  // The photons from the first run are still valid, so the whole caption list is the ray casting
  // one: no emission or precalculation was announced again.
  EXPECT_EQ(captions, std::vector<std::string>{"Ray Casting..."});
  EXPECT_TRUE(reports.empty());
}

TEST_F(Commands, RunRefusesACameraAtItsLookAtPoint) {
  ASSERT_TRUE(LoadSceneCommand(program, {kCornell}));
  // Equal points leave no viewing direction. The run must be refused before it switches the view
  // mode or marks photons as ready.
  program.CameraPos = program.CameraLookAt;
  EXPECT_FALSE(RunCommand(program));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].Text.find("the camera position and the look-at point are the same"),
            std::string::npos);
  EXPECT_EQ(reports[0].Severity, TSeverity::Error);
  EXPECT_EQ(program.ViewMode, vmSimple);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_TRUE(program.Menus.Run);
}

TEST_F(Commands, AFileThatCannotBeReadLeavesAnEmptySceneAndSaysWhy) {
  fs::path dir = fs::temp_directory_path() / "lumivane_commands_test";
  fs::create_directories(dir);
  // The second line is not a valid header line, hence the ":2:" looked for in the report.
  std::ofstream(dir / "broken.mqo") << "Metasequoia Document\nhello\n";
  fs::copy_file(kCornell, dir / "ROOM.MQO", fs::copy_options::overwrite_existing);

  // A good scene goes in first, so that a polygon count of 0 after the failed load proves that the
  // old mesh was dropped.
  ASSERT_TRUE(LoadSceneCommand(program, {kCornell}));
  EXPECT_FALSE(LoadSceneCommand(program, {(dir / "broken.mqo").string()}));
  EXPECT_EQ(program.Scene.Mesh.PolygonCount, 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().Text.find("broken.mqo:2:"), std::string::npos) << reports.back().Text;
  EXPECT_EQ(reports.back().Severity, TSeverity::Error);
  EXPECT_TRUE(program.Menus.Rendering);  // the empty scene is loaded all the same

  // The test never creates room.txt; the message it expects is about the extension, not about a
  // missing file.
  EXPECT_FALSE(LoadSceneCommand(program, {(dir / "room.txt").string()}));
  EXPECT_NE(reports.back().Text.find("not a Metasequoia scene (.mqo or .mqoz)"), std::string::npos);

  EXPECT_TRUE(LoadSceneCommand(program, {(dir / "ROOM.MQO").string()}));  // any case
  EXPECT_EQ(program.Scene.Mesh.PolygonCount, 36);
  fs::remove_all(dir);
}

TEST_F(Commands, CancelInABatchReturnsToItsFirstScene) {
  fs::path dir = fs::temp_directory_path() / "lumivane_commands_batch";
  fs::create_directories(dir);
  // A valid document without objects, so the polygon count tells the two scenes apart: 0 here, 36
  // for the first.
  std::ofstream(dir / "empty.mqo") << "Metasequoia Document\nFormat Text Ver 1.0\nEof\n";
  ASSERT_TRUE(LoadSceneCommand(program, {kCornell, (dir / "empty.mqo").string()}));
  ASSERT_TRUE(LoadSceneFile(program, (dir / "empty.mqo").string()));  // as a batch step does
  program.BatchIndex = 1;
  ASSERT_TRUE(RunCommand(program));
  captions.clear();
  CancelCommand(program);
  // 36 polygons mean that the first file was loaded again. The photons belonged to the other
  // scene, so they no longer count as ready.
  EXPECT_EQ(program.Scene.Mesh.PolygonCount, 36);
  EXPECT_EQ(program.BatchIndex, 0);
  EXPECT_FALSE(program.PhotonsReady);
  EXPECT_EQ(program.ViewMode, vmSimple);
  EXPECT_EQ(captions, (std::vector<std::string>{"Loading Scene...", "Ready"}));
  fs::remove_all(dir);
}

}  // namespace
