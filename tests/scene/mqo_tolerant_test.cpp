#include "scene/mqo_tolerant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scene/mqo.h"
#include "scene/mqo_text.h"

namespace {

// The corners of the box [-100, 100]^3 and its six sides as quads, counter-
// clockwise seen from outside.
const int kCubeQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

TVector CubeCorner(int i) {
  return {i & 1 ? 100.0f : -100.0f, i & 2 ? 100.0f : -100.0f, i & 4 ? 100.0f : -100.0f};
}

// A quad cube as a modeller writes it: every chunk that the renderer skips,
// the material extras, attributes out of order, CRLF line ends.
std::string QuadCube() {
  std::ostringstream out;
  out << "Metasequoia Document\nFormat Text Ver 1.1\n\n"
      << "Thumbnail 2 2 24 rgb raw 12 {\n\tFFFFFF000000\n\tFFFFFFFFFFFF\n}\n"
      << "IncludeXml \"cube.mqx\"\n"
      << "Scene {\n\tpos 0.0000 0.0000 1500.0000\n\tdirlights 1 {\n\t\tlight {\n"
      << "\t\t\tdir 0.408 0.408 0.816\n\t\t}\n\t}\n}\n"
      << "BackImage {\n\tpers \"back}.bmp\" 0 0 512 512\n}\n"
      << "Material 2 {\n"
      << "\t\"white\" shader(3) vcol(1) dbls(0) col(1.000 1.000 1.000 1.000) dif(0.800) "
         "amb(0.600) emi(0.000) spc(0.000) power(5.00) reflect(0.500) refract(1.500) "
         "amb_col(0.600 0.600 0.600) emi_col(0 0 0) spc_col(0 0 0) proj_type(1) "
         "proj_pos(0 0 0) proj_scale(1 1 1) proj_angle(0 0 0) uid(1)\n"
      << "\t\"lamp\"\tpower(5)  emi(1.0e0) tex(\"Textures\\Lamp.PNG\") col(1 0.5 +.25 1) "
         "dif(8E-1) uid(2)\n"
      << "}\n"
      << "MaterialEx2 {\n\tmaterial 0 {\n\t\tshadername \"glsl\"\n\t}\n}\n"
      << "Object \"cube\" {\n\tuid 1\n\tdepth 0\n\tscale 1 1 1\n\trotation 0 0 0\n"
      << "\ttranslation 0 0 0\n\tpatch 0\n\tsegment 1\n\tvisible 15\n\tlocking 0\n"
      << "\tshading 1\n\tfacet 59.5\n\tcolor 0.898 0.498 0.698\n\tcolor_type 0\n"
      << "\tvertex 8 {\n";
  for (int i = 0; i < 8; ++i) {
    TVector c = CubeCorner(i);
    out << "\t\t" << c.X << " " << c.Y << " " << c.Z << "\n";
  }
  out << "\t}\n\tvertexattr {\n\t\tuid {\n\t\t\t1\n\t\t}\n\t}\n\tface 6 {\n";
  for (int q = 0; q < 6; ++q) {
    const int* v = kCubeQuads[q];
    out << "\t\t4 UID(" << q + 1 << ") UV(0 0 0 1 1 1 1 0) V(" << v[0] << " " << v[1] << " " << v[2]
        << " " << v[3] << ") COL(4294967295 4294967295 4294967295 4294967295) M(" << q % 2 << ")\n";
  }
  out << "\t}\n}\nEof\n";
  return ReplaceAll(out.str(), "\n", "\r\n");
}

TVector Normal(const TMQOObject& obj, const TMQOFace& f) {
  TVector a = obj.Vertices[f.Verts[0]], b = obj.Vertices[f.Verts[1]], c = obj.Vertices[f.Verts[2]];
  return VecCross(VecSub(b, a), VecSub(c, a));
}

TVector Centroid(const TMQOObject& obj, const TMQOFace& f) {
  TVector sum{0, 0, 0};
  for (int32_t v : f.Verts) sum = VecAdd(sum, obj.Vertices[v]);
  return VecScale(sum, 1.0f / 3.0f);
}

// An object chunk from vertex lines and face lines.
std::string Object(const std::string& attributes, const std::vector<std::string>& vertices,
                   const std::vector<std::string>& faces) {
  std::ostringstream out;
  out << "Object \"o\" {\n" << attributes << "\tvertex " << vertices.size() << " {\n";
  for (const std::string& v : vertices) out << "\t\t" << v << "\n";
  out << "\t}\n\tface " << faces.size() << " {\n";
  for (const std::string& f : faces) out << "\t\t" << f << "\n";
  out << "\t}\n}\n";
  return out.str();
}

std::string Document(const std::string& objects) {
  return "Metasequoia Document\nFormat Text Ver 1.1\nMaterial 1 {\n"
         "\t\"m\" col(1 1 1 1) dif(0.8) amb(0.6) emi(0) spc(0) power(5)\n}\n" +
         objects + "Eof\n";
}

}  // namespace

TEST(MqoTolerant, QuadCubeWithEverythingAModellerWrites) {
  TMQOFile file = ParseOk(QuadCube());
  EXPECT_EQ(file.Stats.Version, "1.1");
  ASSERT_EQ(file.MaterialCount, 2);
  const TMQOMaterial& white = file.Materials[0];
  EXPECT_FLOAT_EQ(white.Col.A, 1.0f);
  EXPECT_FLOAT_EQ(white.Dif, 0.8f);
  EXPECT_FLOAT_EQ(white.Power, 5.0f);
  const TMQOMaterial& lamp = file.Materials[1];
  EXPECT_FLOAT_EQ(lamp.Emi, 1.0f);
  EXPECT_FLOAT_EQ(lamp.Dif, 0.8f);
  EXPECT_FLOAT_EQ(lamp.Col.G, 0.5f);
  EXPECT_FLOAT_EQ(lamp.Col.B, 0.25f);
  EXPECT_EQ(lamp.Tex, "Textures\\Lamp.PNG");

  ASSERT_EQ(file.ObjectCount, 1);
  const TMQOObject& cube = file.Objects[0];
  EXPECT_FLOAT_EQ(cube.Facet, 59.5f);
  ASSERT_EQ(cube.FaceCount, 12);
  EXPECT_EQ(file.Stats.SplitFaces, 6);
  EXPECT_EQ(file.Stats.SplitTriangles, 12);
  for (int t = 0; t < 12; ++t) {
    const TMQOFace& f = cube.Faces[t];
    EXPECT_EQ(f.Material, (t / 2) % 2);
    // Outward: the normal points away from the centre.
    EXPECT_GT(VecDot(Normal(cube, f), Centroid(cube, f)), 0.0f) << t;
    // Each corner keeps its own UV: corner k of quad q has UV row k of the face.
    for (int k = 0; k < 3; ++k) {
      int corner = 0;
      while (kCubeQuads[t / 2][corner] != f.Verts[k]) ++corner;
      const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 1, 0};
      EXPECT_EQ(f.U[k], u[corner]);
      EXPECT_EQ(f.V[k], v[corner]);
    }
  }
}

TEST(MqoTolerant, HeaderLinesIgnoreCaseAndTrailingBlanks) {
  std::string text =
      Replace(Replace(Document(""), "Metasequoia Document\n", "METASEQUOIA document \t\r\n"),
              "Format Text Ver 1.1\n", "format TEXT ver 1.2  \r\n");
  EXPECT_EQ(ParseOk(text).Stats.Version, "1.2");
  for (const char* version : {"1.0 ", "1.x", "2.1", "1."}) {
    std::string error = ParseError(Replace(Document(""), "1.1", version));
    EXPECT_NE(error.find("bad.mqo:2: not a Metasequoia text document"), std::string::npos)
        << version << ": " << error;
  }
}

TEST(MqoTolerant, NumbersInAnyCFormAndTabs) {
  TMQOFile file = ParseOk(
      Document(Object("\tfacet\t3e1\n", {"1.5e2\t+2E-1  -3.0e+1", ".5 -0. 7", "0 1e-45 1e-50"},
                      {"3\tV(0\t1 2)  M(+0)"})));
  const std::vector<TVector>& v = file.Objects[0].Vertices;
  EXPECT_FLOAT_EQ(file.Objects[0].Facet, 30.0f);
  EXPECT_FLOAT_EQ(v[0].X, 150.0f);
  EXPECT_FLOAT_EQ(v[0].Y, 0.2f);
  EXPECT_FLOAT_EQ(v[0].Z, -30.0f);
  EXPECT_FLOAT_EQ(v[1].X, 0.5f);
  EXPECT_EQ(v[2].Y, std::bit_cast<float>(1u));  // the smallest subnormal
  EXPECT_EQ(v[2].Z, 0.0f);
}

TEST(MqoTolerant, FacesWithoutMaterialShareADefaultWhite) {
  TMQOFile file = ParseOk(
      Document(Object("", {"0 0 0", "1 0 0", "0 1 0"},
                      {"3 V(0 1 2)", "3 V(0 1 2) M(0)", "3 M(-1) V(2 1 0) UV(0 0 1 0 0 1)"})));
  ASSERT_EQ(file.MaterialCount, 2);
  ASSERT_EQ(file.Materials.size(), 2u);
  const TMQOMaterial& white = file.Materials[1];
  EXPECT_EQ(white.Col.R + white.Col.G + white.Col.B + white.Col.A, 4.0f);
  EXPECT_EQ(white.Spc, 0.0f);
  EXPECT_EQ(white.Emi, 0.0f);
  const std::vector<TMQOFace>& faces = file.Objects[0].Faces;
  EXPECT_EQ(faces[0].Material, 1);
  EXPECT_EQ(faces[1].Material, 0);
  EXPECT_EQ(faces[2].Material, 1);
  EXPECT_EQ(faces[2].Verts[0], 2);
  EXPECT_EQ(faces[2].U[1], 1.0f);

  // No face without one: no default material.
  EXPECT_EQ(
      ParseOk(Document(Object("", {"0 0 0", "1 0 0", "0 1 0"}, {"3 V(0 1 2) M(0)"}))).MaterialCount,
      1);
}

TEST(MqoTolerant, LinesAndFacesWithoutAreaAreSkipped) {
  TMQOFile file =
      ParseOk(Document(Object("", {"0 0 0", "1 0 0", "2 0 0", "0 1 0"},
                              {"2 V(0 1) M(0)", "3 V(0 1 2) M(0)", "3 V(0 0 3) M(0)",
                               "4 V(0 1 2 2) M(0)", "3 V(0 1 3) M(0)", "1 V(3) M(0)"})));
  EXPECT_EQ(file.Objects[0].FaceCount, 1);
  EXPECT_EQ(file.Objects[0].Faces[0].Verts[2], 3);
  EXPECT_EQ(file.Stats.SkippedFaces, 5);
}

TEST(MqoTolerant, HiddenObjectsAreNotLoadedAndPatchesWarn) {
  const std::vector<std::string> tri = {"0 0 0", "1 0 0", "0 1 0"};
  TMQOFile file = ParseOk(Document(Object("\tvisible 0\n", tri, {"3 V(0 1 2) M(0)"}) +
                                   Object("\tvisible 15\n\tpatch 3\n", tri, {"3 V(0 1 2) M(0)"})));
  EXPECT_EQ(file.ObjectCount, 1);
  EXPECT_EQ(file.Objects.size(), 1u);
  EXPECT_EQ(file.Stats.HiddenObjects, 1);
  ASSERT_EQ(file.Warnings.size(), 1u);
  EXPECT_EQ(file.Warnings[0],
            "scene.mqo:17: object \"o\" is a curved surface (patch 3); it is rendered as its "
            "control mesh");
}

// A quarter of the box [4, 6] x [4, 6] x [-1, 1]: its outer sides in x >= 5,
// y >= 5; mirrored across x = 5 and y = 5 it closes the box's outer shell.
TEST(MqoTolerant, MirrorsAddEveryCombinationOfTheAxes) {
  const std::vector<std::string> vertices = {"5 5 -1", "6 5 -1", "6 6 -1", "5 6 -1",
                                             "5 5 1",  "6 5 1",  "6 6 1",  "5 6 1"};
  const std::vector<std::string> faces = {"4 V(1 2 6 5) M(0)", "4 V(2 3 7 6) M(0)",
                                          "4 V(4 5 6 7) M(0)", "4 V(0 3 2 1) M(0)"};
  for (int mode : {1, 2}) {
    std::string attributes =
        "\tmirror " + std::to_string(mode) + "\n\tmirror_axis 3\n\ttranslation 5 5 0\n";
    TMQOFile file = ParseOk(Document(Object(attributes, vertices, faces)));
    const TMQOObject& obj = file.Objects[0];
    ASSERT_EQ(obj.FaceCount, 8 * 4) << mode;
    EXPECT_EQ(file.Stats.MirrorPieces, 3);
    std::map<std::tuple<float, float, float>, std::set<int32_t>> indices;
    for (const TMQOFace& f : obj.Faces) {
      TVector c = Centroid(obj, f);
      EXPECT_GT(VecDot(Normal(obj, f), VecSub(c, {5, 5, 0})), 0.0f) << mode;
      for (int32_t v : f.Verts)
        indices[{obj.Vertices[v].X, obj.Vertices[v].Y, obj.Vertices[v].Z}].insert(v);
    }
    // The full shell's corners, mid-edge and mid-side points: 3 x 3 x 2.
    EXPECT_EQ(indices.size(), 18u);
    size_t single = 0;
    for (const auto& [position, used] : indices) single += used.size() == 1;
    // Connected mirrors share the seam vertices; separate ones duplicate them.
    EXPECT_EQ(single, mode == 2 ? 18u : 8u) << mode;
  }
  // One axis: two pieces; no axis set: no copy.
  TMQOFile x = ParseOk(Document(Object("\tmirror 1\n\tmirror_axis 4\n", vertices, faces)));
  EXPECT_EQ(x.Objects[0].FaceCount, 16);
  TMQOFile none = ParseOk(Document(Object("\tmirror 1\n\tmirror_axis 0\n", vertices, faces)));
  EXPECT_EQ(none.Objects[0].FaceCount, 8);
}

// Raw little-endian floats, with bytes that look like line ends, quotes and
// brackets.
TEST(MqoTolerant, BinaryVertices) {
  const uint8_t raw[3][4] = {
      {0x0A, 0x7D, 0x22, 0x41}, {0x0D, 0x0A, 0x5D, 0x42}, {0, 0, 0x80, 0xBF}};
  std::string data;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) data.append(reinterpret_cast<const char*>(raw[(i + k) % 3]), 4);
  auto value = [&](int i, int k) {
    const uint8_t* b = raw[(i + k) % 3];
    return std::bit_cast<float>(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24));
  };
  EXPECT_EQ(value(0, 2), -1.0f);
  for (const std::string& layout : {"\r\n" + data + "\r\n\t\t]", data + "]", "\n" + data + "\n]"}) {
    std::string object = "Object \"b\" {\r\n\tBVertex 3 {\r\n\t\tVector 36 [" + layout +
                         "\r\n\t}\r\n\tface 1 {\r\n\t\t3 V(0 1 2) M(0)\r\n\t}\r\n}\r\n";
    TMQOFile file = ParseOk(Document(object));
    ASSERT_EQ(file.ObjectCount, 1);
    ASSERT_EQ(file.Objects[0].VertexCount, 3);
    EXPECT_EQ(file.Objects[0].FaceCount, 1);
    for (int i = 0; i < 3; ++i) {
      const TVector& v = file.Objects[0].Vertices[i];
      EXPECT_EQ(v.X, value(i, 0));
      EXPECT_EQ(v.Y, value(i, 1));
      EXPECT_EQ(v.Z, value(i, 2));
    }
  }
}

TEST(MqoTolerant, BrokenDocumentsAreRefusedWithFileAndLine) {
  const std::vector<std::string> tri = {"0 0 0", "1 0 0", "0 1 0"};
  const std::string good = Document(Object("", tri, {"3 V(0 1 2) M(0) UV(0 0 1 0 0 1)"}));
  // Lines: 6 Object, 7 vertex, 11 face, 12 the face line.
  std::string bvertex =
      "Object \"b\" {\n\tBVertex 3 {\n\t\tVector 35 [\n" + std::string(36, 'x') + "\n]\n\t}\n}\n";
  std::string short_data =
      "Object \"b\" {\n\tBVertex 3 {\n\t\tVector 36 [\n" + std::string(20, 'x') + "\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {Replace(good, "V(0 1 2)", "V(0 3 2)"),
       "bad.mqo:13: vertex index 3 is out of range (the object has 3 vertices)"},
      {Replace(good, "M(0)", "M(1)"),
       "bad.mqo:13: material index 1 is out of range (the file has 1 materials)"},
      {Replace(good, "V(0 1 2)", "V(0 1)"),
       "bad.mqo:13: V( holds 2 indices for a face of 3 corners"},
      {Replace(good, "UV(0 0 1 0 0 1)", "UV(0 0 1 0 0)"),
       "bad.mqo:13: UV( holds 5 numbers for a face of 3 corners"},
      {Replace(good, "UV(0 0 1 0 0 1)", "UV(0 0 1 0 0 1"),
       "bad.mqo:13: \"UV(\" is not closed on its line"},
      {Replace(good, "3 V(0 1 2)", "3 M(0)"), "bad.mqo:13: the face has no V( corner list"},
      {Replace(good, "3 V(0 1 2)", "0 V()"), "bad.mqo:13: a face needs at least one corner"},
      {Replace(good, "0 1 0", "0 1"), "bad.mqo:10: a vertex line needs three numbers"},
      {Replace(good, "1 0 0", "1 nan 0"), "bad.mqo:9: \"nan\" is not a number"},
      {Replace(good, "1 0 0", "1 1e40 0"), "bad.mqo:9: \"1e40\" is not a number"},
      {Replace(good, "1 0 0", "1.2.3 0 0"), "bad.mqo:9: \"1.2.3\" is not a number"},
      {Replace(good, "vertex 3", "vertex 4"),
       "bad.mqo:11: the vertex chunk ends after 3 of the 4 entries it announces"},
      {Replace(good, "face 1", "face 0"),
       "bad.mqo:13: the face chunk holds more than the 0 entries it announces"},
      {Replace(good, "face 1", "face 99999"), "bad.mqo:12: face count 99999 does not fit the "},
      {Replace(good, "vertex 3", "vertex -1"), "bad.mqo:7: vertex count -1 does not fit the "},
      {Replace(good, "Material 1", "Material 2"),
       "bad.mqo:5: the Material chunk ends after 1 of the 2 entries it announces"},
      {good.substr(0, good.find("\t\t3 V")),
       "bad.mqo:13: the file ends inside the \"face\" chunk begun on line 12"},
      {good.substr(0, good.size() - 4), "bad.mqo:16: unexpected end of file (no \"Eof\" line)"},
      {Replace(good, "Eof", "}\nEof"), "bad.mqo:16: \"}\" without a chunk to close"},
      {Replace(good, "\"m\" col", "\"m col"), "bad.mqo:4: the material name has no closing quote"},
      {Replace(good, "col(1 1 1 1)", "col(1 1 1)"), "bad.mqo:4: \"col(\" needs 4 numbers"},
      {Replace(good, "power(5)", "power(5) tex(\"a.bmp)"),
       "bad.mqo:4: \"tex(\" is not closed on its line"},
      {Document(bvertex),
       "bad.mqo:8: the Vector data holds 35 bytes for 3 vertices (36 are needed)"},
      {Document(short_data), "bad.mqo:8: the Vector data is not 36 bytes followed by \"]\""},
      {Replace(good, "Object \"o\" {", "Object \"o\" {\n\tScene {\n"),
       "bad.mqo:19: the file ends inside the object \"o\" chunk begun on line 6"},
  };
  for (const Case& c : cases) {
    std::string error = ParseError(c.text);
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error << "\n" << c.message;
  }
  ParseOk(Replace(good, " M(0)", ""));  // a face without M( is fine
}
