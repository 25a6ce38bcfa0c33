#pragma once
// The OpenGL object behind a device handle, and the handle of one. For the
// device's own code and its white-box tests; nothing above the GPU layer
// includes this.

#include <epoxy/gl.h>

#include "gpu/device.h"

inline GLuint GlName(TTextureId id) {
  return static_cast<GLuint>(id);
}
inline GLuint GlName(TDepthBufferId id) {
  return static_cast<GLuint>(id);
}
inline GLuint GlName(TBufferId id) {
  return static_cast<GLuint>(id);
}
inline GLuint GlName(TProgramId id) {
  return static_cast<GLuint>(id);
}
inline GLuint GlName(TQueryId id) {
  return static_cast<GLuint>(id);
}

// The handle of an OpenGL name: Handle<TTextureId>(name).
template <class THandle>
THandle Handle(GLuint name) {
  return static_cast<THandle>(name);
}
