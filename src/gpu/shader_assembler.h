#pragma once
// Our own assembler for the vs_2_0 / ps_2_0 subset that the program's shader
// texts use. It translates a text into a GLSL 4.50 program with the same
// register semantics:
// - constant registers c# are the uniform array "c" (a def'd register is a
//   constant of the program instead); temporaries start at zero;
// - vertex inputs v# take the location of their declared usage (InputLocation),
//   texture coordinates oT#/t# pass at location #;
// - pow and rsq work on the absolute value, scalar results are replicated,
//   cmp selects per component on >= 0, texkill discards when any component
//   is below 0, texld does not divide by w and looks cube maps up along xyz.

#include <cstdint>
#include <string>

struct TShaderCode {
  bool Vertex = false;
  std::string Glsl;
  int32_t ConstantCount = 0;  // registers c0 .. ConstantCount - 1 are read
};

// Throws std::runtime_error "Shader <name>, line <n>: <what>" for a text that
// does not assemble.
TShaderCode AssembleShader(const std::string& name, const std::string& text);

// Location of a vertex input of the given declaration usage and usage index,
// -1 for one the programs have no use for.
int InputLocation(uint8_t usage, uint8_t index);

// The vertex program that stands in when pre-transformed (XYZRHW) vertices are
// drawn without a vertex shader: pixel coordinates of the viewport's target,
// with its uniform "lv_viewport" = (X, Y, width, height).
std::string PreTransformedVertexProgram();

// Uniforms of the generated programs, at fixed locations so that the device
// need not look them up: the constant registers from 0 on, and after the
// last of them one vector that depends on the viewport.
constexpr const char* kConstantsUniform = "c";
constexpr int kConstantsLocation = 0;
// (1 / viewport width, -1 / viewport height): moves pixel centres to integer
// window coordinates.
constexpr const char* kPixelFixUniform = "lv_pixel_fix";
// (X, Y, width, height) of the viewport, for pre-transformed vertices.
constexpr const char* kViewportUniform = "lv_viewport";
constexpr int kViewportDependentLocation = 256;
