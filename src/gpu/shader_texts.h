#pragma once
// The program's shader texts: 8 vertex and 16 pixel programs in the vs_2_0 /
// ps_2_0 assembly, reached by 27 file-like names (IBLDepth.vsh shares the
// text of CubeDepth.vsh; IrradianceMapDepth.psh and IrradianceMapTexDepth.psh
// are IrradianceMap.psh and IrradianceMapTex.psh with a line more). The
// comments stay as written, Japanese ones in UTF-8.

#include <string>

constexpr int kShaderCount = 27;

// The names in the order start-up loads them.
extern const char* const kShaderNames[kShaderCount];

// The text of a name compared without regard to case, its lines joined by
// "\r\n" with no line end after the last; empty for an unknown name.
std::string ShaderText(const std::string& name);
