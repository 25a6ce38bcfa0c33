#pragma once
// The OpenGL object behind a device handle, and the handle of a new one. For
// the device's own code and its white-box tests; nothing above the GPU layer
// includes this.
//
// A handle holds the object's name in its low 32 bits and, above them, the
// count of objects of its kind made up to it: no two objects share a handle,
// even where the driver gives a released object's name to a new one.

#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>

#include "gpu/device.h"

template <class THandle>
GLuint GlName(THandle handle) {
  return static_cast<GLuint>(static_cast<uint64_t>(handle));
}

// The handle of an object just made; None for the name 0.
template <class THandle>
THandle NewHandle(GLuint name) {
  static std::atomic<uint32_t> made{0};
  if (name == 0) return THandle::None;
  return static_cast<THandle>(uint64_t{++made} << 32 | name);
}
