/*
 * Checks how Metasequoia text becomes a TMesh, and the later steps that work on a finished mesh.
 * Document and CubeObject compose the text, and the MeshFiles fixture writes it to a directory of
 * its own and runs BuildMesh on it, keeping the warnings for the test to read. Map takes a shorter
 * way and turns one material line into a TMaterial without a file. The light, tilt and free tests
 * build their meshes directly with MakeMesh, so they have to fill in materials and counts
 * themselves before calling the step under test.
 */
#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scene/mesh_fixture.h"
#include "scene/mqo.h"

namespace fs = std::filesystem;

namespace {

std::string Document(const std::vector<std::string>& materials, const std::string& objects) {
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.0\n\n";
  // The count written here is taken from the list, so the chunk header agrees with the lines that
  // follow.
  out << "Material " << materials.size() << " {\n";
  for (const std::string& m : materials) out << "\t" << m << "\n";
  out << "}\n" << objects << "Eof\n";
  return out.str();
}

// An axis-aligned cube of side 200 in file units, 12 triangles.
std::string CubeObject(const std::string& facet) {
  std::ostringstream out;
  out << "Object \"cube\" {\n\tfacet " << facet << "\n\tvertex 8 {\n";
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: vertex 5 is (100, -100, 100).
  for (int i = 0; i < 8; ++i)
    out << "\t\t" << (i & 1 ? 100 : -100) << " " << (i & 2 ? 100 : -100) << " "
        << (i & 4 ? 100 : -100) << "\n";
  out << "\t}\n\tface 12 {\n";
  // All six sides wind the same way, which puts the normals of neighbouring sides exactly 90
  // degrees apart, between the facet angles the cube tests use.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    // Both triangles share the diagonal q[0]-q[2], so a side counts twice at those two corners and
    // once at the others. The smoothing test depends on this.
    out << "\t\t3 V(" << q[0] << " " << q[1] << " " << q[2] << ") M(0)\n";
    out << "\t\t3 V(" << q[0] << " " << q[2] << " " << q[3] << ") M(0)\n";
  }
  out << "\t}\n}\n";
  return out.str();
}

const char* const kWhite =
    "\"white\" col(1.000 1.000 1.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
    "power(5.00)";

class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory carries the test's name, which keeps tests that run side by side out of each
    // other's files.
    dir_ = fs::temp_directory_path() /
           ("lumivane_mesh_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A directory left by an interrupted run is no error here.
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // Binary mode keeps the line ends as written, and the temporary stream closes before the path
    // is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // At the default scale 100 file units become 1. A fatal assertion cannot be used in a function
  // that returns a value, so after a failed load the mesh is still returned; tests should assert
  // the counts before they index into it.
  TMesh Build(const std::string& text, float scale = 0.01f) {
    TMesh mesh;
    std::string error;
    EXPECT_TRUE(BuildMesh(Write("scene.mqo", text), scale, mesh, error, warnings_)) << error;
    return mesh;
  }

  fs::path dir_;
  std::vector<std::string> warnings_;
};

// Colours are compared with this too, by passing R, G and B as the three coordinates.
void ExpectVecNear(TVector a, TVector b, float tol = 1e-5f) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

// A material line starts with a quoted name, so one is put in front and the callers write only the
// attributes.
TMaterial Map(const std::string& attributes) {
  TMQOMaterial m;
  ReadMQOMaterial("\"m\" " + attributes, m);
  return MaterialFromMQO(m);
}

}  // namespace

TEST(Material, KindsFollowTheMaterialLine) {
  // Reflectance at normal incidence, ((n - 1) / (n + 1))^2, for an index of 1.7: about 0.0672.
  const float r0 = (0.7f / 2.7f) * (0.7f / 2.7f);
  // The alpha of 0.5 decides for glass although emi and spc are both 1, values that make an opaque
  // material an emitter or a mirror.
  TMaterial clear = Map("col(1 1 1 0.5) dif(0.8) amb(0) emi(1) spc(1) power(100)");
  EXPECT_EQ(clear.Kind, mkGlass);
  ExpectVecNear({clear.Diffuse.R, clear.Diffuse.G, clear.Diffuse.B}, {1, 1, 1});
  ExpectVecNear({clear.Sigma.R, clear.Sigma.G, clear.Sigma.B}, {0, 0, 0});
  EXPECT_FLOAT_EQ(clear.Ior, 1.7f);
  EXPECT_FLOAT_EQ(clear.Ior2, 1.7f * 1.7f);
  EXPECT_FLOAT_EQ(clear.InvIor, 1 / 1.7f);
  EXPECT_FLOAT_EQ(clear.Specular.G, r0);

  TMaterial tint = Map("col(0.2 0.4 1 0.5) dif(0.8)");
  // With alpha 0.5 the colour is mixed halfway with white: 0.5 * 0.2 + 0.5 = 0.6.
  ExpectVecNear({tint.Diffuse.R, tint.Diffuse.G, tint.Diffuse.B}, {0.6f, 0.7f, 1.0f});
  // The absorption is the log of the inverse tint, so a path of length 1 lets exactly the tint
  // through: exp(-ln(1 / 0.6)) = 0.6. A channel of 1 absorbs nothing.
  ExpectVecNear({tint.Sigma.R, tint.Sigma.G, tint.Sigma.B},
                {std::log(1 / 0.6f), std::log(1 / 0.7f), 0.0f});

  TMaterial lamp = Map("col(1 1 1 1) dif(0.8) amb(0.6) emi(1.000) spc(0) power(5)");
  EXPECT_EQ(lamp.Kind, mkEmitter);
  // The white colour is scaled by dif, 1 * 0.8, and the diffuse part is zero because a lamp does
  // not reflect.
  ExpectVecNear({lamp.Emission.R, lamp.Emission.G, lamp.Emission.B}, {0.8f, 0.8f, 0.8f});
  EXPECT_EQ(lamp.Diffuse.R, 0.0f);

  struct Case {
    const char* attributes;
    uint8_t kind;
  };
  // The rows sit close to the limits: emi 0.999 does not emit yet, spc strictly between 0 and 1
  // gives a coat, and power separates the sharp kinds from the glossy ones. A negative spc of -1
  // counts as metal like 1.
  const Case kinds[] = {
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0.999) spc(0) power(5)", mkDiffuse},
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0.5) power(60)", mkCoated},
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0.5) power(50)", mkGlossyCoated},
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(1) power(100)", mkMirror},
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(1) power(30)", mkGlossy},
      {"col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(-1) power(30)", mkGlossy},
  };
  for (const Case& c : kinds) EXPECT_EQ(Map(c.attributes).Kind, c.kind) << c.attributes;

  TMaterial coated = Map("col(0.5 0.25 1 1) dif(0.8) amb(0.6) emi(0) spc(0.5) power(60)");
  EXPECT_NEAR(coated.Specular.B, 0.0672f, 1e-4f);
  // The base colour is used without dif, which would have made it 0.25 * 0.8 = 0.2.
  EXPECT_FLOAT_EQ(coated.Diffuse.G, 0.25f);
  TMaterial glossy = Map("col(0.5 0.25 1 1) dif(0.8) amb(0.6) emi(0) spc(0.5) power(50)");
  EXPECT_FLOAT_EQ(glossy.Exponent, 50.0f);
  EXPECT_FLOAT_EQ(glossy.Specular.R, coated.Specular.R);
  TMaterial metal = Map("col(0.5 0.25 1 1) dif(0.8) amb(0.6) emi(0) spc(1) power(30)");
  // Metal reflects with its own colour, not with the small reflectance that an index gives a coat.
  EXPECT_FLOAT_EQ(metal.Specular.G, 0.25f);
  EXPECT_FLOAT_EQ(metal.Exponent, 30.0f);
}

TEST(Material, FresnelSchlickRisesTowardsGrazing) {
  // The blue of the coat is 0, which leaves only the rising term (1 - cos)^5 in that channel.
  TMaterial m = MakeCoated(RGBSet(1, 1, 1), RGBSet(1, 0.5f, 0), 1.7f);
  TVector n = VecSet(0, 0, 1);
  TRGB head_on = FresnelSchlick(m, VecSet(0, 0, 1), n);
  EXPECT_FLOAT_EQ(head_on.R, m.Specular.R);
  EXPECT_FLOAT_EQ(head_on.B, 0.0f);
  TRGB half = FresnelSchlick(m, VecSet(0.8660254f, 0, 0.5f), n);
  // At 60 degrees the cosine is 0.5, and 0.5^5 = 1/32.
  EXPECT_NEAR(half.B, 1.0f / 32.0f, 1e-6f);
  // A direction behind the surface and one that is not a number must both count as grazing, with
  // weight 1. Unclamped, a cosine of -1 would give 2^5 = 32.
  for (TVector d : {VecSet(0, 0, -1), VecSet(NAN, 0, 0)}) {
    TRGB behind = FresnelSchlick(m, d, n);
    EXPECT_FLOAT_EQ(behind.G, 1.0f);
    EXPECT_FLOAT_EQ(behind.B, 1.0f);
  }
}

TEST_F(MeshFiles, CubeKeepsHardEdgesBelowNinetyDegrees) {
  // Sides meet at 90 degrees, so neither angle joins them. The two triangles of one side may be
  // averaged without effect, as they have the same normal.
  for (const char* facet : {"59.5", "0"}) {
    TMesh mesh = Build(Document({kWhite}, CubeObject(facet)));
    ASSERT_EQ(mesh.PolygonCount, 12);
    for (const TPolygon& p : mesh.Polygons)
      for (const TVertex& v : p.Vertices) ExpectVecNear(v.Normal, p.FaceNormal);
  }
}

TEST_F(MeshFiles, CubeSmoothsEveryTriangleAtAVertexAboveNinetyDegrees) {
  TMesh mesh = Build(Document({kWhite}, CubeObject("91")));
  ASSERT_EQ(mesh.PolygonCount, 12);
  for (const TPolygon& p : mesh.Polygons)
    for (const TVertex& v : p.Vertices) {
      // The expected normal is the plain sum over all triangles that touch the position, not
      // weighted by area or angle. Vertex 1 of the file lies on two sides with one triangle each
      // and on the x side with two, so its normal leans towards x as (2, 1, 1) does. Positions can
      // be compared exactly because they come from the same file numbers.
      TVector sum{0, 0, 0};
      for (const TPolygon& q : mesh.Polygons)
        for (const TVertex& w : q.Vertices)
          if (w.Position.X == v.Position.X && w.Position.Y == v.Position.Y &&
              w.Position.Z == v.Position.Z)
            sum = VecAdd(sum, q.FaceNormal);
      ExpectVecNear(v.Normal, VecNormalize(sum));
    }
}

TEST_F(MeshFiles, PositionsFaceDataAndPlaceholders) {
  const std::string objects =
      "Object \"a\" {\n\tfacet 59.5\n\tvertex 4 {\n"
      "\t\t100 0 50\n\t\t300 0 50\n\t\t100 200 50\n\t\t7 8 9\n\t}\n"
      "\tface 2 {\n\t\t3 V(0 1 2) M(0) UV(0.25 0.5 1 0.5 0.25 1)\n\t\t4 V(0 1 2 3) M(1)\n\t}\n}\n";
  TMesh mesh = Build(
      Document({kWhite, "\"lamp\" col(1 1 1 1) dif(1) amb(0) emi(1) spc(0) power(5)"}, objects));
  // The four-cornered face still takes up a place, so polygon indices match the order of faces in
  // the file.
  ASSERT_EQ(mesh.PolygonCount, 2);
  const TPolygon& p = mesh.Polygons[0];
  // 100 * 0.01 = 1, and z changes sign on loading: 50 becomes -0.5.
  ExpectVecNear(p.Vertices[0].Position, {1, 0, -0.5f});
  ExpectVecNear(p.Vertices[1].Position, {3, 0, -0.5f});
  ExpectVecNear(p.Edge2, {0, 2, 0});
  ExpectVecNear(p.FaceNormal, {0, 0, 1});
  ExpectVecNear(p.Vertices[1].TexCoord, {1, 0.5f, 0});
  EXPECT_EQ(p.FaceTangent.X, 0.0f);  // no bump map
  EXPECT_EQ(p.Vertices[0].Tangent.X, 0.0f);

  const TPolygon& quad = mesh.Polygons[1];
  EXPECT_EQ(quad.Material, 0);  // placeholders take material 0
  // All three corners fall on one point, so the placeholder has no area and its normal must be
  // zero rather than the result of a division by zero.
  for (const TVertex& v : quad.Vertices) ExpectVecNear(v.Position, {1, 0, -0.5f});
  ExpectVecNear(quad.FaceNormal, {0, 0, 0});
  // The lamp material was used only by the quad, and its placeholder went to material 0, so
  // nothing emits.
  EXPECT_EQ(mesh.LightCount, 0);
}

TEST_F(MeshFiles, ImageSlotsPerMaterialAndTextureWarnings) {
  QImage texel(1, 1, QImage::Format_RGB32);
  texel.fill(QColor(255, 0, 0));
  // The upper-case extension must be recognised as a bitmap as well.
  ASSERT_TRUE(texel.save(QString::fromStdString((dir_ / "wood.BMP").string()), "BMP"));
  fs::create_directories(dir_ / "maps");
  ASSERT_TRUE(texel.save(QString::fromStdString((dir_ / "maps" / "bump.bmp").string()), "BMP"));
  const std::string base = "col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5)";
  TMesh mesh = Build(Document(
      {"\"a\" " + base + " tex(\"wood.BMP\")",
       "\"b\" " + base + " tex(\"wood.BMP\") aplane(\"alpha.png\")",
       "\"c\" " + base + " tex(\"missing.jpg\") bump(\"maps\\bump.bmp\")", "\"d\" " + base},
      ""));
  // Slots go by material and not by file name: wood.BMP is used twice and takes slots 0 and 1, and
  // the missing file still takes slot 2.
  ASSERT_EQ(mesh.TextureCount, 3);
  EXPECT_EQ(mesh.AlphaTextureCount, 1);
  EXPECT_EQ(mesh.BumpTextureCount, 1);
  EXPECT_EQ(mesh.Materials[0].TexIndex, 0);
  EXPECT_EQ(mesh.Materials[1].TexIndex, 1);
  EXPECT_EQ(mesh.Materials[1].AlphaIndex, 0);
  EXPECT_EQ(mesh.Materials[2].TexIndex, 2);
  EXPECT_EQ(mesh.Materials[2].BumpIndex, 0);
  EXPECT_EQ(mesh.Materials[3].TexIndex, -1);
  EXPECT_EQ(mesh.Materials[3].BumpIndex, -1);
  EXPECT_EQ(mesh.TextureNames[1], (dir_ / "wood.BMP").string());
  EXPECT_EQ(mesh.Textures[0].Width, 1);
  EXPECT_FLOAT_EQ(mesh.Textures[1].Pixels[0][0].R, 1.0f);
  // A missing file leaves an empty image in its slot, which keeps the indices of the other
  // materials valid, and the build succeeds with a warning.
  EXPECT_EQ(mesh.Textures[2].Width, 0);       // missing file
  EXPECT_EQ(mesh.AlphaTextures[0].Width, 0);  // missing file
  EXPECT_EQ(mesh.BumpTextures[0].Width, 1);   // backslash folders resolve
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_NE(warnings_[0].find("alpha.png: texture not found"), std::string::npos) << warnings_[0];
  EXPECT_NE(warnings_[1].find("missing.jpg: texture not found"), std::string::npos) << warnings_[1];
}

// The tangent runs along the lines of constant u: Edge1 (u2 - u0) - Edge2 (u1 - u0).
TEST_F(MeshFiles, BumpMaterialsGetTangentsFromTheUCoordinates) {
  QImage texel(1, 1, QImage::Format_RGB32);
  ASSERT_TRUE(texel.save(QString::fromStdString((dir_ / "b.bmp").string()), "BMP"));
  // A unit square in two coplanar triangles whose u grows with x. For the first, Edge1 = (1, 0,
  // 0), Edge2 = (1, 1, 0) and u = 0, 1, 1, so the tangent is (1, 0, 0) - (1, 1, 0) = (0, -1, 0).
  // The second, with u = 0, 1, 0, gives the same.
  const std::string objects =
      "Object \"a\" {\n\tfacet 80\n\tvertex 4 {\n"
      "\t\t0 0 0\n\t\t100 0 0\n\t\t100 100 0\n\t\t0 100 0\n\t}\n"
      "\tface 2 {\n\t\t3 V(0 1 2) M(0) UV(0 1 1 1 1 0)\n\t\t3 V(0 2 3) M(0) UV(0 1 1 0 0 0)\n"
      "\t}\n}\n";
  TMesh mesh = Build(Document({"\"m\" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5) "
                               "bump(\"b.bmp\")"},
                              objects));
  ASSERT_EQ(mesh.PolygonCount, 2);
  for (const TPolygon& p : mesh.Polygons) {
    ExpectVecNear(p.FaceNormal, {0, 0, 1});
    ExpectVecNear(p.FaceTangent, {0, -1, 0});
    // The binormal is the normal crossed with the tangent, in that order; swapping them would give
    // (-1, 0, 0).
    ExpectVecNear(p.FaceBinormal, {1, 0, 0});
    for (const TVertex& v : p.Vertices) {
      ExpectVecNear(v.Tangent, {0, -1, 0});
      ExpectVecNear(v.Binormal, {1, 0, 0});
    }
  }
}

TEST_F(MeshFiles, UnreadableFilesLeaveTheMeshEmpty) {
  // The mesh starts out filled, so the checks below also show that a failed build discards what
  // was there before.
  TMesh mesh = MakeMesh(BoxTriangles({0, 0, 0}, {1, 1, 1}));
  std::string error;
  // The cut falls inside the vertex list. The material chunk is complete by then, and it too must
  // be gone from the result.
  std::string path = Write("broken.mqo", Document({kWhite}, CubeObject("30")).substr(0, 300));
  EXPECT_FALSE(BuildMesh(path, 0.01f, mesh, error, warnings_));
  EXPECT_NE(error.find(path + ":"), std::string::npos) << error;
  EXPECT_TRUE(mesh.Polygons.empty());
  EXPECT_EQ(mesh.PolygonCount, 0);
  EXPECT_TRUE(mesh.Materials.empty());
}

TEST(Lights, CdfAndPowerFromEmittingAreas) {
  // The emitting triangles have areas 0.5, 1.5 and 0; the second triangle has the diffuse material
  // and is left out.
  TMesh mesh = MakeMesh({MakeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1),
                         MakeTriangle({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, 0),
                         MakeTriangle({0, 0, 0}, {3, 0, 0}, {0, 1, 0}, 1),
                         MakeTriangle({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, 1)});
  mesh.Materials = {MakeDiffuse(RGBSet(1, 1, 1)), MakeEmitter(RGBSet(1, 1, 1))};
  mesh.MaterialCount = 2;
  SetupLights(mesh);
  ASSERT_EQ(mesh.LightCount, 3);  // the point polygon is listed but has no area
  EXPECT_EQ(mesh.LightPolygons[0], 0);
  EXPECT_EQ(mesh.LightPolygons[1], 2);
  // The table accumulates area over the total of 2: 0.5 / 2 = 0.25, then 2 / 2 = 1.
  EXPECT_FLOAT_EQ(mesh.LightCdf[0], 0.25f);
  EXPECT_FLOAT_EQ(mesh.LightCdf[1], 1.0f);
  EXPECT_FLOAT_EQ(mesh.LightPower[1].G, 512.0f);
  // Power is indexed by material, not by light or polygon: entry 0 is the diffuse material,
  // although polygon 0 emits.
  EXPECT_EQ(mesh.LightPower[0].G, 0.0f);
  // The tables have room for every polygon, so LightCount and not their size tells how many
  // entries are in use.
  EXPECT_EQ(mesh.LightPolygons.size(), 4u);
  EXPECT_EQ(mesh.LightCdf.size(), 4u);

  // Only zero-area emitters: no distribution, no power.
  mesh.Polygons.erase(mesh.Polygons.begin(), mesh.Polygons.begin() + 3);
  // Erasing from the vector does not touch the separate count, which has to be set before
  // SetupLights runs again.
  mesh.PolygonCount = 1;
  SetupLights(mesh);
  EXPECT_EQ(mesh.LightCount, 1);
  // With a total area of 0 the table must hold 0, not the undefined result of 0 / 0.
  EXPECT_EQ(mesh.LightCdf[0], 0.0f);
  EXPECT_EQ(mesh.LightPower[1].R, 0.0f);
}

TEST(Tilt, FlatTrianglesGetExtentAndKeepTheirNormal) {
  // The triangle lies in the plane y = 0, so its bounding box has no thickness until it is tilted.
  TMesh mesh = MakeMesh({MakeTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0})});
  TPolygon before = mesh.Polygons[0];
  TiltMesh(mesh);
  const TPolygon& p = mesh.Polygons[0];
  float ymin =
      std::min({p.Vertices[0].Position.Y, p.Vertices[1].Position.Y, p.Vertices[2].Position.Y});
  float ymax =
      std::max({p.Vertices[0].Position.Y, p.Vertices[1].Position.Y, p.Vertices[2].Position.Y});
  EXPECT_GT(ymax - ymin, 0.0f);
  EXPECT_LT(ymax - ymin, 1e-4f);
  // The normal is compared exactly: it must be the one from before the tilt, since one worked out
  // from the moved corners could be slightly off.
  EXPECT_EQ(p.FaceNormal.X, 0.0f);
  EXPECT_EQ(p.FaceNormal.Y, 1.0f);
  EXPECT_EQ(p.FaceNormal.Z, 0.0f);
  EXPECT_EQ(p.Edge1.Z, before.Edge1.Z);
  EXPECT_NEAR(p.Vertices[2].Position.X, 1.0f, 1e-6f);
}

TEST(Mesh, FreeMeshLeavesNothing) {
  TMesh mesh = MakeMesh(BoxTriangles({0, 0, 0}, {1, 1, 1}));
  mesh.Textures.resize(2);
  mesh.TextureCount = 2;
  // The grid is filled by hand, as no ray query structure is built here, to show that it is
  // emptied along with the lists.
  mesh.Voxel.CellStart = {0, 3};
  FreeMesh(mesh);
  EXPECT_TRUE(mesh.Polygons.empty() && mesh.Textures.empty() && mesh.Voxel.CellStart.empty());
  // The counts are kept apart from the vectors and need their own reset; none is negative, so a
  // sum of 0 means each is 0.
  EXPECT_EQ(mesh.PolygonCount + mesh.TextureCount + mesh.MaterialCount, 0);
}
