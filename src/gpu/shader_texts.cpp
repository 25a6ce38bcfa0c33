/*
 * Keeps the GPU programs as literal assembly lines in a table and hands out one as a single string
 * when asked for it by name. ShaderText first settles the names that have no entry of their own:
 * two are built by calling itself for a base text and adding a line, and one is redirected to
 * another entry. Other names go straight to a scan of the table, where SameName does the
 * comparing. The table is built on the first request and then only read, while the joined string
 * is made anew on each call and belongs to the caller.
 */
#include "gpu/shader_texts.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// One table entry. It holds only pointers to string literals, which live as long as the program,
// so nothing here is freed.
struct TText {
  const char* Name;
  // Must not be empty, since ShaderText reads the first element unchecked. That element is the
  // version line, which the assembler expects before any instruction. Keep the comma after each
  // literal: two adjacent literals merge without an error into one line, and if the first holds a
  // // comment the second disappears into it.
  std::vector<const char*> Lines;
};

// Each text as its lines; IBLDepth.vsh is the text of CubeDepth.vsh, and the
// two Depth variants of the irradiance map shaders are made in ShaderText.
const std::vector<TText>& Texts() {
  // The depth writers and the shadow tests that read them must agree. CubeDepth.psh stores 1 /
  // distance, so nearer is larger, and CubeShadow.psh lights a point when its own value minus the
  // stored one plus c4 is not negative: a point at distance 4 behind a blocker at 2 gives 0.25 -
  // 0.5, negative for a small bias, so it is dark. IBLDepth.psh stores the squared depth along c2,
  // where nearer is smaller, so IBLShadow.psh subtracts the other way round: 4 stored against 9
  // gives -5, dark unless c4 makes up for it.
  static const std::vector<TText> texts = {
      {"CubeDepth.vsh",
       {"vs_2_0", "dcl_position0 v0", "m4x4 oPos, v0, c0 // 光源から座標に変換", "mov oT0, v0"}},
      {"CubeDepth.psh",
       {"ps_2_0", "// c0 : Diffuse Color", "// c1 : Light Position", "dcl t0 // Pixel Position",
        "sub r0, t0, c1 // Calc Distance From Light", "dp3 r0, r0, r0", "rsq r0, r0.x",
        "mov oC0, r0"}},
      {"CubeShadow.psh",
       {"ps_2_0",
        "// c0 : Diffuse Color",
        "// c1 : Light Position",
        "// c4 : Depth Bias",
        "def c3, 0.0, 0.0, 0.0, 0.0",
        "def c10, 1.0, 1.0, 1.0, 0.0",
        "def c20, 13.0, 25.0, 0.5, 8.0",
        "dcl t0 // Texture Coordinate",
        "dcl_cube s1 // Depth Buffer",
        "dcl_2d s2 // Position",
        "dcl_2d s3 // Normal",
        "dcl_2d s4 // Color",
        "dcl_2d s5 // Emission",
        "texld r6, t0, s2 // Load HitPoint Info",
        "texld r7, t0, s3",
        "texld r8, t0, s4",
        "texld r9, t0, s5",
        "sub r0, r6, c1 // Calc Distance From Light",
        "dp3 r0, r0, r0",
        "rsq r0, r0.x",
        "sub r2, r6, c1",
        "texld r1, r2, s1 // Load First Hit Point Distance From Light",
        "sub r1, r0, r1",
        "add r1, r1, c4",
        "sub r3, r6, c1      // Light Normal dot Direction Vector",
        "nrm r4, r3",
        "dp3_sat r2, r4, -c2",
        "nrm r5, r7          // Pixel Normal dot Direction Vector",
        "dp3_sat r3, r5, -r4",
        "mov r5, r3",
        "pow r3, r5.r, r8.w",
        "mul r3, r3, r8.wwww",
        "mul r2, r2, r3 // Normal Attenuation",
        "mul r2, r2, r0 // Distance Attenuation",
        "mul r2, r2, r0 // Distance Attenuation",
        "mul r2, r2, r8 // Diffuse",
        "mul r2, r2, c5 // Light Power",
        "cmp r0, r1, r2, c3 // 影判定",
        "add r0, r0, r9 // Emission",
        "mov oC0, r0"}},
      {"IBLDepth.psh",
       {"ps_2_0", "dcl t0 // Pixel Position", "sub r0, c0, t0  // Calc Distance From Light",
        "nrm r1, r0", "dp3 r1, r1, c2", "mul r0, r0, r1", "dp3 r0, r0, r0", "mov oC0, r0"}},
      {"IBLShadow.psh",
       {"ps_2_0",
        "def c3, 0.0, 0.0, 0.0, 0.0",
        "def c20, 13.0, 2.0, 0.5, 8.0",
        "dcl t0 // Texture Coordinate",
        "dcl_2d s1 // Depth Buffer",
        "dcl_2d s2 // Position",
        "dcl_2d s3 // Normal",
        "dcl_2d s4 // Color",
        "dcl_2d s5 // Emission",
        "texld r6, t0, s2",
        "texld r7, t0, s3",
        "texld r8, t0, s4",
        "texld r9, t0, s5",
        "m4x4 r0, r6, c5",
        "m4x4 r1, r0, c9",
        "texld r2, r1, s1",
        "sub r0, c0, r6",
        "nrm r1, r0",
        "dp3 r1, r1, c2",
        "mul r0, r0, r1",
        "dp3 r0, r0, r0",
        "sub r1, r2, r0",
        "add r1, r1, c4",
        "nrm r5, r7",
        "dp3_sat r3, r5, c2",
        "mov r5, r3",
        "pow r3, r5.r, r8.w",
        "mul r3, r3, r8.wwww",
        "mul r3, r3, r8",
        "mul r3, r3, c1",
        "cmp r0, r1, r3, c3",
        "add r0, r0, r9",
        "mov oC0, r0"}},
      {"ParallelDepth.vsh",
       {"vs_2_0", "dcl_position0 v0", "m4x4 r0, v0, c4   // 光源からの座標に変換",
        "mov oPos, r0      // 位置を出力", "m4x4 oT0, r0, c8  // 画面上での位置を出力"}},
      {"ParallelDepth.psh",
       {"ps_2_0", "dcl t0", "dcl_2d s1", "texld r0, t0, s1", "mov r1.xyzw, t0.z",
        "sub r0, r0, r1 // Second Depth Bufferと同じか遠いものは除外", "sub r0, r0, c1",
        "mov r0.xyzw, r0.xxxx", "texkill r0", "mov oC0, r1"}},
      {"IrradianceMap.vsh",
       {"vs_2_0", "dcl_position0 v0", "dcl_texcoord1 v1",
        "m4x4 r0, v0, c4   // 光源からの座標に変換", "mov oPos, r0      // 位置を出力",
        "m4x4 oT0, r0, c8", "mov oT1, v1"}},
      {"IrradianceMap.psh",
       {"ps_2_0", "// c1 : Depth Bias  0.0001", "// c2 : Diffuse Color", "dcl t0", "dcl_2d s0",
        "dcl t1", "texld r0, t0, s0", "mov r1.xyzw, t0.z",
        "sub r0, r0, r1 // Second Depth Bufferと同じか遠いものは除外", "sub r0, r0, c1",
        "mov r0.xyzw, r0.xxxx", "texkill r0", "mul r0, t1, c2", "mov oC0, r0"}},
      {"IrradianceMapTex.vsh",
       {"vs_2_0", "dcl_position0 v0", "dcl_texcoord1 v1", "dcl_texcoord0 v2", "m4x4 r0, v0, c4",
        "mov oPos, r0", "m4x4 oT0, r0, c8", "mov oT1, v1", "mov oT2, v2"}},
      {"IrradianceMapTex.psh",
       {"ps_2_0", "// c1 : Depth Bias  0.0001", "// c2 : Diffuse Color", "dcl t0",
        "dcl_2d s0 // Second Depth Buffer", "dcl_2d s1 // Texture", "dcl t1 // Irradiance",
        "dcl t2 // Texture coordinate", "texld r0, t0, s0", "mov r1.xyzw, t0.z",
        "sub r0, r0, r1 // Second Depth Bufferと同じか遠いものは除外", "sub r0, r0, c1",
        "mov r0.xyzw, r0.xxxx", "texkill r0", "texld r1, t2, s1", "mul r0, t1, r1",
        "mul r0, r0, c2", "mov oC0, r0"}},
      {"IndirectSample.psh",
       {"ps_2_0",
        "def c20, 13.0, 25.0, 0.5, 8.0",
        "dcl t0",
        "dcl_2d s1 // Irradiance",
        "dcl_2d s2 // Depth",
        "dcl_2d s3 // Position",
        "dcl_2d s4 // Normalized Normal",
        "dcl_2d s5 // Color",
        "texld r4, t0, s3",
        "m4x4 r3, r4, c5",
        "m4x4 r4, r3, c9",
        "texld r3, r4, s2",
        "sub r3, r3.zzzz, r4.zzzz",
        "sub r3, r3, c4",
        "mov r3.xyzw, r3.xxxx",
        "texkill r3",
        "texld r0, t0, s4",
        "dp3_sat r1, r0, c1",
        "texld r6, t0, s5",
        "mov r5, r1",
        "pow r1, r5.r, r6.w",
        "mul r1, r1, r6.wwww",
        "mul r1, r1, r6",
        "texld r2, r4, s1",
        "mul r2, r2, r1",
        "mov oC0, r2"}},
      {"Fill.psh", {"ps_2_0", "mov oC0, c0"}},
      {"Accumulate.psh",
       {"ps_2_0", "dcl t0", "dcl_2d s0", "dcl_2d s1", "texld r0, t0, s0", "texld r1, t0, s1",
        "add r0, r0, r1", "mov oC0, r0"}},
      {"Result.psh",
       {"ps_2_0", "// c0 = 1 / SampleNum", "dcl t0", "dcl_2d s0", "texld r0, t0, s0",
        "mul r0, r0, c0", "mov oC0, r0"}},
      {"Gamma.psh",
       {"ps_2_0", "// Gamma調整用", "//def c1, 0.454545, 0.454545, 0.454545, 1.0",
        "//def c1, 1.0, 1.0, 1.0, 1.0", "def c1, 0.5, 0.5, 0.5, 1.0", "// Clamp用",
        "def c2, 1.0, 1.0, 1.0, 1.0", "dcl t0", "dcl_2d s0", "texld r0, t0, s0",
        "pow r1, r0.r, c1.r", "pow r2, r0.g, c1.g", "pow r3, r0.b, c1.b", "mov r0.r, r1.r",
        "mov r0.g, r2.g", "mov r0.b, r3.b", "mov r0.a, c1.a", "min r0, r0, c2", "mov oC0, r0"}},
      {"Simple.vsh", {"vs_2_0", "dcl_position v0", "m4x4 oPos, v0, c0"}},
      {"Simple.psh", {"ps_2_0", "mov r0, c0", "add r0, r0, c1", "mov oC0, r0"}},
      {"SimpleTex.vsh",
       {"vs_2_0", "dcl_position v0", "dcl_texcoord0 v1", "m4x4 oPos, v0, c0", "mov oT0, v1"}},
      {"SimpleTex.psh",
       {"ps_2_0", "dcl_2d s0", "dcl t0", "texld r0, t0, s0", "mul r0, r0, c0", "add r0, r0, c1",
        "mov oC0, r0"}},
      {"GISimple.vsh",
       {"vs_2_0", "dcl_position v0", "dcl_texcoord1 v2", "m4x4 oPos, v0, c0", "mov oT1, v2"}},
      {"GISimple.psh",
       {"ps_2_0", "dcl t1", "def c2, 0.5, 0.5, 0.5, 1.0", "def c3, 1.0, 1.0, 1.0, 1.0",
        "mul r0, c0, t1", "add r0, r0, c1", "pow r1, r0.r, c2.r", "pow r2, r0.g, c2.g",
        "pow r3, r0.b, c2.b", "mov r0.r, r1.r", "mov r0.g, r2.g", "mov r0.b, r3.b",
        "mov r0.a, c2.a", "min r0, r0, c3", "mov oC0, r0"}},
      {"GISimpleTex.vsh",
       {"vs_2_0", "dcl_position v0", "dcl_texcoord0 v1", "dcl_texcoord1 v2", "m4x4 oPos, v0, c0",
        "mov oT0, v1", "mov oT1, v2"}},
      {"GISimpleTex.psh",
       {"ps_2_0", "dcl_2d s0", "dcl t0", "dcl t1", "def c2, 0.5, 0.5, 0.5, 1.0",
        "def c3, 1.0, 1.0, 1.0, 1.0", "texld r0, t0, s0", "mul r0, r0, c0", "mul r0, r0, t1",
        "add r0, r0, c1", "pow r1, r0.r, c2.r", "pow r2, r0.g, c2.g", "pow r3, r0.b, c2.b",
        "mov r0.r, r1.r", "mov r0.g, r2.g", "mov r0.b, r3.b", "mov r0.a, c2.a", "min r0, r0, c3",
        "mov oC0, r0"}},
  };
  return texts;
}

// The lengths are compared first because std::equal takes its count from a alone and would read
// past the end of a shorter b.
bool SameName(const std::string& a, const char* b) {
  // Holds b unchanged; the case is folded character by character in the comparison below.
  std::string lower_b(b);
  return a.size() == lower_b.size() &&
         std::equal(a.begin(), a.end(), lower_b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above 127
           // can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Each name here must resolve in ShaderText, either to a table entry or to one of its special
// cases, so a new shader needs both places and a new kShaderCount. Surplus names fail to compile,
// but missing ones leave null pointers at the end. The extern declaration in the header gives this
// const array its external linkage.
const char* const kShaderNames[kShaderCount] = {
    "CubeDepth.vsh",
    "CubeDepth.psh",
    "CubeShadow.psh",
    "IBLDepth.vsh",
    "IBLDepth.psh",
    "IBLShadow.psh",
    "ParallelDepth.vsh",
    "ParallelDepth.psh",
    "IndirectSample.psh",
    "IrradianceMap.vsh",
    "IrradianceMap.psh",
    "IrradianceMapTex.vsh",
    "IrradianceMapTex.psh",
    "IrradianceMapDepth.psh",
    "IrradianceMapTexDepth.psh",
    "Result.psh",
    "Accumulate.psh",
    "Fill.psh",
    "Gamma.psh",
    "Simple.vsh",
    "Simple.psh",
    "SimpleTex.vsh",
    "SimpleTex.psh",
    "GISimple.vsh",
    "GISimple.psh",
    "GISimpleTex.vsh",
    "GISimpleTex.psh",
};

// The recursion goes one level deep, because a base name with .psh never matches a Depth name. The
// added line needs its own leading line break, as the base text ends without one, and it reads t0,
// which both base texts declare. It also comes after their texkill, so a rejected pixel writes
// neither target.
std::string ShaderText(const std::string& name) {
  // The layer radiance shaders that also write the layer's depth, as
  // ParallelDepth.psh does, to a second target.
  for (const char* base : {"IrradianceMap", "IrradianceMapTex"})
    if (SameName(name, (std::string(base) + "Depth.psh").c_str()))
      return ShaderText(std::string(base) + ".psh") + "\r\nmov oC1, t0.z // depth";
  // Both depth passes need the same vertex work: the position through the matrix at c0, and the
  // untransformed position handed on in oT0. An edit to CubeDepth.vsh therefore changes both.
  std::string key = SameName(name, "IBLDepth.vsh") ? "CubeDepth.vsh" : name;
  // The first match wins, so a second entry whose name differs only in case would never be
  // reached.
  for (const TText& text : Texts()) {
    if (!SameName(key, text.Name)) continue;
    std::string joined = text.Lines[0];
    // The break goes before each further line, which leaves none at the end: Fill.psh becomes
    // "ps_2_0\r\nmov oC0, c0". The breaks also end the // comments inside the texts; joined with
    // spaces, the first comment would swallow the rest of the program.
    for (size_t i = 1; i < text.Lines.size(); ++i) joined += std::string("\r\n") + text.Lines[i];
    return joined;
  }
  // Cannot be confused with a real text, since each of those starts with its version line.
  return "";
}
