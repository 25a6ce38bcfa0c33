/*
 * Runs LoadSceneMesh on small files written to a temporary folder and checks its result, the
 * polygon count and the one report it sends. A missing texture is only a warning and the scene
 * still loads; a wrong extension, a bad line, a false archive or a missing file is an error and
 * leaves no polygons.
 */
#include "session/scene_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/mesh.h"

namespace fs = std::filesystem;

namespace {

// One triangle whose material names a texture that is not there.
const char* const kTriangle =
    "Metasequoia Document\n"
    "Format Text Ver 1.0\n"
    "Material 1 {\n"
    "\t\"floor\" col(0.8 0.8 0.8 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5) tex(\"gone.bmp\")\n"
    "}\n"
    "Object \"floor\" {\n\tfacet 59.5\n\tvertex 3 {\n"
    "\t\t-100 0 -100\n\t\t100 0 -100\n\t\t100 0 100\n\t}\n"
    "\tface 1 {\n\t\t3 V(0 1 2) M(0)\n\t}\n}\n"
    "Eof\n";

TEST(SceneLoading, ReportsWarningsAndErrorsByTheirSeverity) {
  fs::path dir = fs::temp_directory_path() / "lumivane_scene_loading_test";
  fs::create_directories(dir);
  std::ofstream(dir / "floor.MQO") << kTriangle;
  // The content is a valid scene, so the refusal can only come from the file's extension.
  std::ofstream(dir / "floor.txt") << kTriangle;
  std::ofstream(dir / "floor.MQOZ") << kTriangle;
  // The second line is the bad one, which is why the expected text contains "broken.mqo:2:".
  std::ofstream(dir / "broken.mqo") << "Metasequoia Document\nhello\n";
  struct Case {
    const char* file;
    bool ok;
    int32_t polygons;
    TSeverity severity;
    const char* words;
  } cases[] = {
      {"floor.MQO", true, 1, TSeverity::Warning, "gone.bmp"},
      {"floor.txt", false, 0, TSeverity::Error,
       "floor.txt: not a Metasequoia scene (.mqo or .mqoz)"},
      {"broken.mqo", false, 0, TSeverity::Error, "broken.mqo:2:"},
      // An archive by its name, though this one is none.
      {"floor.MQOZ", false, 0, TSeverity::Error, "floor.MQOZ: cannot open the archive"},
      {"none.mqo", false, 0, TSeverity::Error, "none.mqo: cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Reports and mesh start empty for each case, so a failed load is not judged by the polygons
    // of the case before.
    std::vector<TReport> reports;
    TMesh mesh;
    bool ok = LoadSceneMesh((dir / c.file).string(), mesh,
                            [&](const TReport& r) { reports.push_back(r); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(mesh.PolygonCount, c.polygons);
    // This has to be fatal, because the next lines read reports[0].
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Severity, c.severity);
    EXPECT_NE(reports[0].Text.find(c.words), std::string::npos) << reports[0].Text;
  }
  fs::remove_all(dir);
}

}  // namespace
