#include "scene/mqo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scene/mqo_text.h"

namespace {

// A two-object document in the shape Metasequoia writes, tabs and all.
const char* const kTwoObjects =
    "Metasequoia Document\n"
    "Format Text Ver 1.0\n"
    "\n"
    "Scene {\n"
    "\tpos 0.0000 0.0000 1500.0000\n"
    "}\n"
    "Material 2 {\n"
    "\t\"red\" col(1.000 0.000 0.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
    "power(5.00)\n"
    "\t\"lamp\" col(1.000 1.000 1.000 1.000) dif(0.500) amb(0.600) emi(1.000) spc(0.000) "
    "power(5.00) tex(\"lamp.bmp\")\n"
    "}\n"
    "Object \"first\" {\n"
    "\tvisible 15\n"
    "\tfacet 59.5\n"
    "\tvertex 4 {\n"
    "\t\t0.0000 0.0000 0.0000\n"
    "\t\t100.0000 0.0000 0.0000\n"
    "\t\t100.0000 100.0000 -50.0000\n"
    "\t\t0.0000 100.0000 0.0000\n"
    "\t}\n"
    "\tface 2 {\n"
    "\t\t3 V(0 1 2) M(1) UV(0.00000 0.00000 1.00000 0.00000 1.00000 1.00000)\n"
    "\t\t4 V(0 1 2 3) M(1)\n"
    "\t}\n"
    "}\n"
    "Object \"second\" {\n"
    "\tfacet 30\n"
    "\tvertex 3 {\n"
    "\t\t1.5 2.5 3.5\n"
    "\t\t-1 0 0\n"
    "\t\t0 -1 0\n"
    "\t}\n"
    "\tface 1 {\n"
    "\t\t3 V(2 1 0) M(0)\n"
    "\t}\n"
    "}\n"
    "Eof\n";

TMQOMaterial Material(const std::string& line) {
  TMQOMaterial m;
  ReadMQOMaterial(line, m);
  return m;
}

}  // namespace

TEST(MqoTokens, NumbersFollowTheFixedWidthRules) {
  struct Case {
    const char* text;
    float value;
    const char* rest;
  };
  const Case cases[] = {
      {"0.800) amb", 0.8f, " amb"},  // the separator goes with the token
      {"1.5e2 0 0", 1.5f, "2 0 0"},  // cut at the exponent letter, which is deleted
      {" 5 6", 5.0f, "6"},           // a leading blank joins the token
      {"+2.5 x", 2.5f, "x"},         // the first character is always part of it
      {"-.25)", -0.25f, ""},         //
      {"1.2.3 7", 0.0f, "7"},        // malformed: 0
      {"- 7", 0.0f, "7"},            //
      {"abc", 0.0f, "c"},            // "a" is the token, "b" the separator
      {"", 0.0f, ""},                //
  };
  for (const Case& c : cases) {
    std::string_view s = c.text;
    EXPECT_FLOAT_EQ(ReadFloat(s), c.value) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
  }
  std::string_view s = "12 -3) 4.5 99999999999 ";
  EXPECT_EQ(ReadInt(s), 12);
  EXPECT_EQ(ReadInt(s), -3);
  EXPECT_EQ(ReadInt(s), 0);  // not an integer
  EXPECT_EQ(ReadInt(s), 0);  // out of range
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(IsNumberChar('7') && IsNumberChar('-') && IsNumberChar('.'));
  EXPECT_FALSE(IsNumberChar('+') || IsNumberChar('e') || IsNumberChar(' '));
}

TEST(MqoTokens, QuotedStringsStopAtTheEndOfTheText) {
  std::string_view s = "\"my file.bmp\") rest";
  EXPECT_EQ(ReadQuoted(s), "my file.bmp");
  EXPECT_EQ(s, " rest");
  s = "\"unterminated name col(1 1 1 1)";
  EXPECT_EQ(ReadQuoted(s), "unterminated name col(1 1 1 1)");
  EXPECT_TRUE(s.empty());
}

TEST(MqoMaterial, ReadsTheAttributesInTheirOrder) {
  TMQOMaterial m = Material(
      "\t\"mat\" col(1.000 0.500 0.000 1.000) dif(0.800) amb(0.600) emi(0.000) spc(0.000) "
      "power(5.00)  ");
  EXPECT_FLOAT_EQ(m.Col.R, 1.0f);
  EXPECT_FLOAT_EQ(m.Col.G, 0.5f);
  EXPECT_FLOAT_EQ(m.Col.B, 0.0f);
  EXPECT_FLOAT_EQ(m.Col.A, 1.0f);
  EXPECT_FLOAT_EQ(m.Dif, 0.8f);
  EXPECT_FLOAT_EQ(m.Amb, 0.6f);
  EXPECT_FLOAT_EQ(m.Emi, 0.0f);
  EXPECT_FLOAT_EQ(m.Spc, 0.0f);
  EXPECT_FLOAT_EQ(m.Power, 5.0f);
  EXPECT_TRUE(m.Tex.empty() && m.Aplane.empty() && m.Bump.empty());

  const std::string base =
      "\"m\" col(0.2 0.4 0.6 1.0) dif(0.8) amb(0.6) emi(0.0) spc(0.5) power(30.0)";
  m = Material(base + " tex(\"wood\\grain.jpg\") aplane(\"a.bmp\") bump(\"b.bmp\")");
  EXPECT_EQ(m.Tex, "wood\\grain.jpg");
  EXPECT_EQ(m.Aplane, "a.bmp");
  EXPECT_EQ(m.Bump, "b.bmp");
  m = Material(base + " aplane(\"a.bmp\") bump(\"b.bmp\")");
  EXPECT_TRUE(m.Tex.empty());
  EXPECT_EQ(m.Aplane, "a.bmp");
  EXPECT_EQ(m.Bump, "b.bmp");
  m = Material(base + " bump(\"b.bmp\")");
  EXPECT_EQ(m.Bump, "b.bmp");

  TMQOMaterial shader = Material(
      "\"m\" shader(3) col(0.2 0.4 0.6 1.0) dif(0.8) amb(0.6) emi(0.0) spc(0.5) power(30.0)");
  EXPECT_FLOAT_EQ(shader.Col.G, 0.4f);
  EXPECT_FLOAT_EQ(shader.Spc, 0.5f);
  EXPECT_FLOAT_EQ(shader.Power, 30.0f);
}

TEST(MqoMaterial, AMissingAttributeLosesTheFollowingOnes) {
  TMQOMaterial m =
      Material("\"m\" col(1 1 1 1) amb(0.600) emi(1.000) spc(0.000) power(5.00) tex(\"t.bmp\")");
  EXPECT_FLOAT_EQ(m.Col.R, 1.0f);
  EXPECT_EQ(m.Amb, 0.0f);
  EXPECT_EQ(m.Emi, 0.0f);
  EXPECT_EQ(m.Power, 0.0f);
  EXPECT_TRUE(m.Tex.empty());
}

TEST(MqoMaterial, LinesWithoutColOrClosingQuoteEndAtTheLineEnd) {
  for (const char* line : {"\"m\" dif(0.8) amb(0.6)", "\"never closed col(1 1 1 1) dif(1)", ""}) {
    TMQOMaterial m = Material(line);
    EXPECT_EQ(m.Col.R, 0.0f) << line;
    EXPECT_EQ(m.Col.A, 0.0f) << line;
    EXPECT_EQ(m.Dif, 0.0f) << line;
  }
}

TEST(MqoFile, ReadsMaterialsObjectsAndFaces) {
  TMQOFile file = ParseOk(kTwoObjects);
  ASSERT_EQ(file.MaterialCount, 2);
  ASSERT_EQ(file.Materials.size(), 2u);
  EXPECT_FLOAT_EQ(file.Materials[1].Emi, 1.0f);
  EXPECT_EQ(file.Materials[1].Tex, "lamp.bmp");
  ASSERT_EQ(file.ObjectCount, 2);
  ASSERT_EQ(file.Objects.size(), 2u);

  const TMQOObject& a = file.Objects[0];
  EXPECT_FLOAT_EQ(a.Facet, 59.5f);
  ASSERT_EQ(a.VertexCount, 4);
  EXPECT_FLOAT_EQ(a.Vertices[2].Z, -50.0f);
  ASSERT_EQ(a.FaceCount, 2);
  const TMQOFace& uv = a.Faces[0];
  EXPECT_EQ(uv.Verts[0], 0);
  EXPECT_EQ(uv.Verts[1], 1);
  EXPECT_EQ(uv.Verts[2], 2);
  EXPECT_EQ(uv.Material, 1);
  EXPECT_FLOAT_EQ(uv.U[1], 1.0f);
  EXPECT_FLOAT_EQ(uv.U[2], 1.0f);
  EXPECT_FLOAT_EQ(uv.V[1], 0.0f);
  EXPECT_FLOAT_EQ(uv.V[2], 1.0f);
  const TMQOFace& quad = a.Faces[1];  // placeholder
  EXPECT_EQ(quad.Verts[0] | quad.Verts[1] | quad.Verts[2] | quad.Material, 0);
  EXPECT_EQ(quad.U[1], 0.0f);

  const TMQOObject& b = file.Objects[1];
  EXPECT_FLOAT_EQ(b.Facet, 30.0f);
  EXPECT_FLOAT_EQ(b.Vertices[0].Y, 2.5f);
  ASSERT_EQ(b.FaceCount, 1);
  EXPECT_EQ(b.Faces[0].Verts[0], 2);
  EXPECT_EQ(b.Faces[0].Material, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Faces[0].U[k] + b.Faces[0].V[k], 0.0f);
}

TEST(MqoFile, HeaderIsComparedWholeIgnoringCase) {
  ParseOk(Replace(Replace(kTwoObjects, "Metasequoia Document", "metasequoia document"),
                  "Format Text Ver 1.0", "FORMAT TEXT VER 1.0"));
  EXPECT_EQ(ParseError(Replace(kTwoObjects, "Metasequoia Document", "Metasequoia Document ")),
            "bad.mqo:1: not a Metasequoia text document (line 1 must read \"Metasequoia "
            "Document\")");
  EXPECT_NE(ParseError(Replace(kTwoObjects, "Ver 1.0", "Ver 2.0")).find("bad.mqo:2: not a"),
            std::string::npos);
  EXPECT_NE(ParseError("").find("not a Metasequoia text document"), std::string::npos);
}

TEST(MqoFile, ExponentNotationIsMisread) {
  TMQOFile file = ParseOk(Replace(kTwoObjects, "1.5 2.5 3.5", "1.5e2 0 0"));
  const TVector& v = file.Objects[1].Vertices[0];
  EXPECT_FLOAT_EQ(v.X, 1.5f);
  EXPECT_FLOAT_EQ(v.Y, 2.0f);
}

TEST(MqoFile, WindowsAndOldMacLineEndsReadTheSame) {
  TMQOFile lf = ParseOk(kTwoObjects);
  for (const char* eol : {"\r\n", "\r"}) {
    TMQOFile other = ParseOk(ReplaceAll(kTwoObjects, "\n", eol));
    ASSERT_EQ(other.Objects.size(), lf.Objects.size()) << int(eol[1]);
    EXPECT_EQ(other.Materials[1].Tex, lf.Materials[1].Tex);
    EXPECT_EQ(other.Materials[0].Power, lf.Materials[0].Power);
    for (size_t o = 0; o < lf.Objects.size(); ++o) {
      const TMQOObject& x = lf.Objects[o];
      const TMQOObject& y = other.Objects[o];
      ASSERT_EQ(x.Faces.size(), y.Faces.size());
      EXPECT_EQ(x.Facet, y.Facet);
      for (size_t f = 0; f < x.Faces.size(); ++f) {
        EXPECT_EQ(x.Faces[f].Material, y.Faces[f].Material);
        EXPECT_EQ(x.Faces[f].U[2], y.Faces[f].U[2]);
        EXPECT_EQ(x.Faces[f].V[2], y.Faces[f].V[2]);
      }
    }
  }
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd").size(), 5u);
}

TEST(MqoFile, BVertexChunksHideObjectLinesAndAreRefused) {
  const std::string bvertex =
      "\tBVertex 1 {\n"
      "Object \"not an object\"\n"
      "\t\tVector 12 [\n"
      "\t}\n";
  std::string text = Replace(kTwoObjects, "\tvertex 3 {", bvertex + "\tvertex 3 {");
  EXPECT_EQ(CountMQOObjects(SplitLines(text)), 2);
  std::string binary =
      Replace(kTwoObjects, "\tvertex 3 {\n\t\t1.5 2.5 3.5\n\t\t-1 0 0\n\t\t0 -1 0\n\t}\n", bvertex);
  EXPECT_EQ(ParseError(binary), "bad.mqo:27: binary vertex chunks (BVertex) are not supported");
}

TEST(MqoFile, BrokenFilesAreRefusedWithFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string no_eof = kTwoObjects;
  const Case cases[] = {
      {no_eof.substr(0, no_eof.size() - 4),
       "bad.mqo:35: unexpected end of file while looking for \"Eof\""},
      {Replace(kTwoObjects, "\tvertex 3 {", "\tvertex 2000000000 {"),
       "bad.mqo:27: vertex count 2000000000 does not fit the 9 lines left in the file"},
      {Replace(kTwoObjects, "\tface 1 {", "\tface 9 {"),
       "bad.mqo:32: face count 9 does not fit the 4 lines left in the file"},
      {Replace(kTwoObjects, "Material 2 {", "Material -1 {"),
       "bad.mqo:7: material count -1 does not fit the 29 lines left in the file"},
      {Replace(kTwoObjects, "\tfacet 30\n", ""),
       "bad.mqo:35: unexpected end of file while looking for \"facet\""},
      {Replace(kTwoObjects, "3 V(2 1 0)", "3 V(2 3 0)"),
       "bad.mqo: object 2, face 1: vertex index 3 is out of range (the object has 3 vertices)"},
      {Replace(kTwoObjects, "M(1) UV", "M(2) UV"),
       "bad.mqo: object 1, face 1: material index 2 is out of range (the file has 2 "
       "materials)"},
      // A placeholder face needs vertex 0 and material 0 to exist.
      {Replace(Replace(kTwoObjects, "Material 2 {", "Material 0 {"), "}\nObject \"first\"",
               "Object \"first\""),
       "bad.mqo: object 1, face 1: material index 1 is out of range (the file has 0 "
       "materials)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.message);
}

TEST(MqoFile, LoadNamesTheFileItCannotOpen) {
  TMQOFile file;
  std::string error;
  EXPECT_FALSE(LoadMQO("/nonexistent/dir/scene.mqo", file, error));
  EXPECT_EQ(error.rfind("/nonexistent/dir/scene.mqo: cannot open", 0), 0u) << error;

  auto path = std::filesystem::temp_directory_path() / "lumivane_mqo_test_crlf.mqo";
  std::ofstream(path, std::ios::binary) << ReplaceAll(kTwoObjects, "\n", "\r\n");
  ASSERT_TRUE(LoadMQO(path.string(), file, error)) << error;
  EXPECT_EQ(file.Objects.size(), 2u);
  std::filesystem::remove(path);
}
