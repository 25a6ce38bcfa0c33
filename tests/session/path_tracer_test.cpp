#include "session/path_tracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "math/constants.h"
#include "trace/embree_scene.h"

namespace fs = std::filesystem;

namespace {

// A grey floor (reflectance 0.5) 20 units wide and a 0.2 x 0.2 emitter of
// emission 1 facing it from 3 units above (0.5, 0, 0.5), which lies inside a
// grid cell.
const char* const kFloorAndLamp =
    "Metasequoia Document\nFormat Text Ver 1.0\n"
    "Material 2 {\n"
    "\t\"floor\" col(0.5 0.5 0.5 1) dif(1) amb(0) emi(0) spc(0) power(5)\n"
    "\t\"lamp\" col(1 1 1 1) dif(1) amb(0) emi(1) spc(0) power(5)\n"
    "}\n"
    "Object \"floor\" {\n\tfacet 59.5\n\tvertex 4 {\n"
    "\t\t-1000 0 -1000\n\t\t1000 0 -1000\n\t\t1000 0 1000\n\t\t-1000 0 1000\n\t}\n"
    "\tface 2 {\n\t\t3 V(0 1 2) M(0)\n\t\t3 V(0 2 3) M(0)\n\t}\n}\n"
    "Object \"lamp\" {\n\tfacet 59.5\n\tvertex 4 {\n"
    "\t\t40 300 -60\n\t\t40 300 -40\n\t\t60 300 -40\n\t\t60 300 -60\n\t}\n"
    "\tface 2 {\n\t\t3 V(0 1 2) M(1)\n\t\t3 V(0 2 3) M(1)\n\t}\n}\n"
    "Eof\n";

TEST(PathTracer, FloorBelowASmallLampHasTheInverseSquareRadiance) {
  fs::path file = fs::temp_directory_path() / "lumivane_path_tracer_floor.mqo";
  std::ofstream(file) << kFloorAndLamp;
  TMesh mesh;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(BuildMesh(file.string(), 0.01f, mesh, error, warnings)) << error;
  // The tilt keeps the edges of the untilted triangles, and the grid's ray
  // queries then missed parts of this large floor; the reference is checked
  // on exact triangles here.
  TiltMesh(mesh);
  for (TPolygon& p : mesh.Polygons) {
    p.Edge1 = VecSub(p.Vertices[1].Position, p.Vertices[0].Position);
    p.Edge2 = VecSub(p.Vertices[2].Position, p.Vertices[0].Position);
  }
  BuildRayQueries(mesh);
  fs::remove(file);

  // Looking down at 45 degrees onto that point; the lamp is out of the view.
  TCamera camera = SetupCamera({0.5f, 5, -4.5f}, {0.5f, 0, 0.5f}, 33, 33, 40.0f);
  std::vector<TRGB> image = PathTraceImage(mesh, camera, 33, 33, 64, 7);
  // rho / pi * (256 / pi) * A / h^2 with A = 0.04 and h = 3.
  const double pi = kPi;
  double expected = 0.5 / pi * (256.0 / pi) * 0.04 / 9.0;
  // The centre pixel spans up to 0.2 units of floor: 1 % less light at its edge.
  EXPECT_NEAR(image[16 * 33 + 16].G, expected, 0.02 * expected);
  // The lamp lights its front side only: far out on the floor the light is
  // weaker, and nothing is negative or missing.
  EXPECT_LT(image[0].G, image[16 * 33 + 16].G);
  for (const TRGB& c : image) EXPECT_TRUE(std::isfinite(c.R) && c.R >= 0.0f);
}

}  // namespace
