/*
 * Checks that the current OpenGL context is recent enough before a device is built in it, and
 * turns shader names into programs. Both loaders share one helper, which finds the text, assembles
 * it and rejects the wrong kind, so only GLSL of the expected stage goes on to be compiled.
 * Failures here are thrown as std::runtime_error.
 */
#include "gpu/direct3d.h"

#include <epoxy/gl.h>

#include <stdexcept>

#include "gpu/shader_assembler.h"
#include "gpu/shader_texts.h"

namespace {

TShaderCode Assemble(const std::string& name, bool vertex) {
  std::string text = ShaderText(name);
  if (text.empty()) throw std::runtime_error("Unknown shader " + name);
  TShaderCode code = AssembleShader(name, text);
  // The kind is known only once the text is assembled; a pixel shader's name given to
  // LoadVertexShader stops here, before any program is created.
  if (code.Vertex != vertex)
    throw std::runtime_error("Shader " + name + " is not a " + (vertex ? "vertex" : "pixel") +
                             " shader");
  return code;
}

}  // namespace

TVertexElement MakeVertexElement(uint16_t stream, uint16_t offset, uint8_t type, uint8_t method,
                                 uint8_t usage, uint8_t usageIndex) {
  return {stream, offset, type, method, usage, usageIndex};
}

std::array<TVertexElement, 5> MeshVertexElements() {
  // Each offset is the sum of the sizes before it: 12 + 12 + 8 bytes put the radiance at 32, and
  // its 12 bytes end the vertex at 44.
  return {MakeVertexElement(0, 0, declFloat3, 0, usagePosition, 0),
          MakeVertexElement(0, 12, declFloat3, 0, usageNormal, 0),
          MakeVertexElement(0, 24, declFloat2, 0, usageTexCoord, 0),
          MakeVertexElement(0, 32, declFloat3, 0, usageTexCoord, 1),
          MakeVertexElement(0xFF, 0, declUnused, 0, 0, 0)};
}

std::unique_ptr<TDevice> CreateD3DDevice(int32_t width, int32_t height) {
  const GLubyte* version = glGetString(GL_VERSION);
  if (!version) throw std::runtime_error("No graphics device: there is no current OpenGL context");
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 4.5 gives 45 and passes; 4.4 gives 44 and throws.
  if (major * 10 + minor < 45) {
    const GLubyte* renderer = glGetString(GL_RENDERER);
    throw std::runtime_error(std::string("No OpenGL 4.5 device: the context offers OpenGL ") +
                             reinterpret_cast<const char*>(version) + " on " +
                             (renderer ? reinterpret_cast<const char*>(renderer) : "?"));
  }
  return CreateDevice(width, height);
}

TVertexShader LoadVertexShader(const std::string& name, TDevice&) {
  TShaderCode code = Assemble(name, true);
  return CreateVertexShader(name, code.Glsl, code.ConstantCount);
}

TPixelShader LoadPixelShader(const std::string& name, TDevice&) {
  TShaderCode code = Assemble(name, false);
  return CreatePixelShader(name, code.Glsl, code.ConstantCount);
}
