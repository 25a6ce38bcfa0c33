/*
 * Checks the shader assembler two ways: by running assembled pixel shaders on the device and
 * comparing the colour they write, and by assembling bad text and inspecting the exception. For
 * the first, a table or a test supplies a shader body and constants, Run draws one float pixel
 * with them, and ExpectNear compares the four components read back. The error test needs no device
 * fixture: it calls AssembleShader directly and matches the message. Texture lookups go through
 * the same Run, with a texture passed in.
 */
#include "gpu/shader_assembler.h"

#include <array>
#include <stdexcept>

#include "gpu_fixture.h"

namespace {

using TVec4 = std::array<float, 4>;

struct TInstructionCase {
  const char* Name;
  const char* Body;              // after "ps_2_0"
  // Element i goes to register ci, so a case that reads c4 needs five entries, as the m4x4 case
  // has.
  std::vector<TVec4> Constants;  // c0, c1, ...
  TVec4 Expected;
};

class Instructions : public GpuTest {
 protected:
  // Runs "ps_2_0" + body on one pixel and returns its colour; a killed pixel
  // keeps (0.2, 0.4, 0.6, 0.8).
  TVec4 Run(const std::string& body, const std::vector<TVec4>& constants,
            const TTexture* texture = nullptr) {
    TTexture target;
    // The target is floating point, so results outside 0..1, such as -36 or 90, can be compared
    // unclamped.
    TSurface surface = FloatTarget(target, 1, 1);
    // The fill is ARGB bytes: 0x33, 0x66, 0x99 and 0xCC over 255 give 0.2, 0.4, 0.6 and alpha 0.8,
    // which is what a discarded pixel leaves behind.
    ColorFill(Device(), surface, 0xCC336699);
    for (size_t i = 0; i < constants.size(); ++i)
      SetPixelShaderConstantF(Device(), static_cast<int>(i), constants[i].data(), 1);
    SetPixelShader(Device(), Pixel("ps_2_0\n" + body));
    SetTexture(Device(), 0, texture);
    DrawQuad(0, 0, 1, 1);
    // The pixel has to be read into its own vector before the target is released.
    std::vector<float> rgba = ReadSurface(surface);
    ReleaseTexture(target);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }
};

// The tolerance is absolute near zero and relative for large values: 1e-5 for an expected 0, about
// 4.1e-4 for 40.
void ExpectNear(const TVec4& actual, const TVec4& expected, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-5f * (1 + std::abs(expected[i])))
        << what << ", component " << i;
}

// Inputs are picked so that a likely mistake changes the result. For nrm, (3, 0, 4, 10) has xyz
// length 5 and w is scaled too, giving 10 / 5 = 2. In cmp the third component is 0 and takes c1,
// so the test is >= 0. In m4x4 the rows c1 to c4 are each dotted with c0: (1, 2, 3, 1) with (1, 1,
// 1, 1) gives 7.
const TInstructionCase kCases[] = {
    {"mov", "mov r0, c0\nmov oC0, r0", {{1, -2, 3, -4}}, {1, -2, 3, -4}},
    {"add", "add oC0, c0, c1", {{1, 2, 3, 4}, {10, 20, 30, 40}}, {11, 22, 33, 44}},
    {"sub", "sub oC0, c0, c1", {{1, 2, 3, 4}, {10, 20, 30, 40}}, {-9, -18, -27, -36}},
    {"mul", "mul oC0, c0, c1", {{1, 2, 3, 4}, {10, -20, 30, 0.5f}}, {10, -40, 90, 2}},
    {"min", "min oC0, c0, c1", {{1, 2, -3, 4}, {0, 5, 3, -4}}, {0, 2, -3, -4}},
    {"negated source", "add oC0, -c0, c1", {{1, 2, 3, 4}, {10, 20, 30, 40}}, {9, 18, 27, 36}},
    {"dp3 replicates", "dp3 oC0, c0, c1", {{1, 2, 3, 100}, {4, 5, 6, 100}}, {32, 32, 32, 32}},
    {"dp3_sat below 0", "dp3_sat oC0, c0, c1", {{1, 2, 3, 0}, {-1, 0, 0, 0}}, {0, 0, 0, 0}},
    {"dp3_sat above 1", "dp3_sat oC0, c0, c1", {{1, 2, 3, 0}, {1, 1, 0, 0}}, {1, 1, 1, 1}},
    {"mov_sat", "mov_sat oC0, c0", {{-1, 0.5f, 2, 1}}, {0, 0.5f, 1, 1}},
    {"rsq of |x|", "rsq oC0, c0.y", {{9, -4, 0, 0}}, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"nrm", "nrm r0, c0\nmov oC0, r0", {{3, 0, 4, 10}}, {0.6f, 0, 0.8f, 2}},
    {"nrm of zero", "nrm r0, c0\nmov oC0, r0", {{0, 0, 0, 5}}, {0, 0, 0, 0}},
    {"pow of |x|", "pow oC0, c0.x, c1.w", {{-8, 0, 0, 0}, {0, 0, 0, 1.0f / 3}}, {2, 2, 2, 2}},
    {"pow(0, 0)", "pow oC0, c0.x, c0.y", {{0, 0, 0, 0}}, {1, 1, 1, 1}},
    {"cmp per component",
     "cmp oC0, c0, c1, c2",
     {{1, -1, 0, -0.5f}, {10, 20, 30, 40}, {-10, -20, -30, -40}},
     {10, -20, 30, -40}},
    {"m4x4 rows",
     "m4x4 oC0, c0, c1",
     {{1, 2, 3, 1}, {1, 0, 0, 0}, {0, 2, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 5}},
     {1, 4, 7, 5}},
    {"write masks",
     "mov r0, c0\nmov r0.yw, c1\nmov r0.b, c2\nmov oC0, r0",
     {{1, 2, 3, 4}, {10, 20, 30, 40}, {7, 8, 9, 6}},
     {1, 20, 9, 40}},
    {"swizzle", "mov oC0, c0.wzyx", {{1, 2, 3, 4}}, {4, 3, 2, 1}},
    {"short swizzle repeats its last", "mov oC0, c0.xy", {{1, 2, 3, 4}}, {1, 2, 2, 2}},
    {"rgba swizzle", "mov oC0, c0.b", {{1, 2, 3, 4}}, {3, 3, 3, 3}},
    {"def wins over the register",
     "def c0, 1.5, -2, 3e1, +4\nmov oC0, c0",
     {{9, 9, 9, 9}},
     {1.5f, -2, 30, 4}},
    {"temporaries start at zero", "add oC0, r5, c0", {{1, 2, 3, 4}}, {1, 2, 3, 4}},
    {"comments", "// コメント\n  mov oC0, c0 ; trailing\n// 影判定", {{1, 2, 3, 4}}, {1, 2, 3, 4}},
};

}  // namespace

TEST_F(Instructions, MatchTheirCpuValues) {
  for (const TInstructionCase& c : kCases) ExpectNear(Run(c.Body, c.Constants), c.Expected, c.Name);
}

// texkill discards the pixel when any of the four components is below zero.
TEST_F(Instructions, TexkillTestsAllFourComponents) {
  // The kept colour differs from the fill in every component, so a wrong kill decision can't pass.
  const TVec4 kept = {5, 6, 7, 8}, untouched = {0.2f, 0.4f, 0.6f, 0.8f};
  // All zeros must survive, as the comparison is strictly below zero; the last row shows that w
  // counts as well.
  const struct {
    TVec4 Source;
    bool Killed;
  } cases[] = {{{0, 0, 0, 0}, false},
               {{-1, 1, 1, 1}, true},
               {{1, 1, -0.01f, 1}, true},
               {{1, 1, 1, -1}, true}};
  for (const auto& c : cases)
    ExpectNear(Run("texkill c0\nmov oC0, c1", {c.Source, kept}), c.Killed ? untouched : kept,
               "texkill");
}

// texld uses xy (2-D) or xyz (cube) of its coordinate and never divides by w.
TEST_F(Instructions, TexldNeitherProjectsNorIgnoresTheCubeDirection) {
  TTexture flat = CreateTexture(Device(), 2, 2, 1, fmtA32B32G32R32F);
  TLockedRect rect = LockRect(flat, true);
  // Red numbers the texels 1 to 4 row by row, so the value read back tells which texel was
  // sampled.
  const float texels[16] = {1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0, 1};
  std::memcpy(rect.Bits, texels, sizeof texels);
  UnlockRect(flat);
  const char* lookup = "dcl_2d s0\nmov r1, c0\ntexld r0, r1, s0\nmov oC0, r0";
  // (0.75, 0.25) is texel (1, 0); divided by w = 2 it would be texel (0, 0).
  EXPECT_EQ(Run(lookup, {{0.75f, 0.25f, 0, 2}}, &flat)[0], 2.0f);
  // This is texel (0, 1), value 3; divided by w = 2 the coordinate (0.125, 0.375) would fall in
  // texel (0, 0), value 1.
  EXPECT_EQ(Run(lookup, {{0.25f, 0.75f, 0, 2}}, &flat)[0], 3.0f);

  TTexture cube = CreateCubeTexture(Device(), 4, 1, fmtA16B16G16R16F);
  // Red is 40 for face 0 up to 240 for face 5, which still fits a byte and keeps neighbouring
  // faces 40 / 255 apart, far beyond the 1e-3 tolerance below.
  for (int f = 0; f < 6; ++f)
    ColorFill(Device(), GetCubeMapSurface(cube, f), 0xFF000000 | (uint32_t(f + 1) * 40) << 16);
  const char* cubeLookup = "dcl_cube s0\nmov r1, c0\ntexld r0, r1, s0\nmov oC0, r0";
  // The component of largest magnitude and its sign choose the face: -2 in x gives face 1, -3 in y
  // face 3, +1 in z face 4. Dividing the last direction by its w of -1 would flip it to the
  // opposite face.
  const struct {
    TVec4 Direction;
    int Face;
  } cases[] = {{{-2, 0.5f, 0.3f, 7}, 1}, {{0.1f, -3, 0.2f, 0}, 3}, {{0.4f, 0.2f, 1, -1}, 4}};
  for (const auto& c : cases)
    EXPECT_NEAR(Run(cubeLookup, {c.Direction}, &cube)[0], (c.Face + 1) * 40 / 255.0f, 1e-3)
        << "face " << c.Face;
  ReleaseTexture(flat);
  ReleaseTexture(cube);
}

TEST(ShaderAssembler, ErrorsNameTheShaderAndTheLine) {
  const struct {
    const char* Text;
    // Counted from 1 with the version line first; blank and comment lines count too. An output
    // that is never written is reported at the last line of the text.
    int Line;
    const char* What;
  } cases[] = {
      {"xs_3_0\nmov oC0, c0", 1, "expected vs_2_0 or ps_2_0"},
      {"ps_2_0\n\nfoo r0, c0", 3, "unknown instruction 'foo'"},
      {"ps_2_0\n// コメント\nmov oC0, c32", 3, "out of range"},
      {"ps_2_0\nmov oC0, t0", 2, "t0 is not declared"},
      {"ps_2_0\ndcl t0\ntexld r0, t0, s2\nmov oC0, r0", 3, "sampler 's2' is not declared"},
      {"ps_2_0\nrsq r0, c0\nmov oC0, r0", 2, "one-component swizzle"},
      {"ps_2_0\nadd r0, c0\nmov oC0, r0", 2, "takes 3 operands"},
      {"ps_2_0\nmov oC0, c0.xq", 2, "bad swizzle"},
      {"ps_2_0\nmov oC0.yx, c0", 2, "bad write mask"},
      {"ps_2_0\ndef c1, 1, 2, x, 4\nmov oC0, c1", 2, "'x' is not a number"},
      {"ps_2_0\nmov r0, c0", 2, "oC0 is never written"},
      {"ps_2_0\nmov oC1, c0", 2, "oC0 is never written"},
      {"ps_2_0\nmov oC0, c0\nmov oC2, c0", 3, "out of range"},
      {"vs_2_0\ndcl_position v0\nmov oT0, v0", 3, "oPos is never written"},
      {"vs_2_0\ndcl_blendweight v0\nmov oPos, v0", 2, "unsupported declaration"},
      {"vs_2_0\nmov oPos, c0\ntexkill c0", 3, "unknown instruction 'texkill'"},
  };
  for (const auto& c : cases) {
    try {
      AssembleShader("Bad.psh", c.Text);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "assembled: " << c.Text;
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      std::string prefix = "Shader Bad.psh, line " + std::to_string(c.Line) + ": ";
      // Searching backwards from position 0 can match only at the start, so the result is 0
      // exactly when the message begins with the prefix.
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      EXPECT_NE(message.find(c.What), std::string::npos) << message;
    }
  }
}
