#pragma once
// A headless OpenGL 4.5 core context through EGL on Mesa's surfaceless
// platform, for the headless renderer and the tests. The device layer itself
// only needs some current 4.5 core context; the desktop window brings its own.

#include <epoxy/egl.h>

struct TEglContext {
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLContext Context = EGL_NO_CONTEXT;
};

// Creates the context and makes it current on this thread. Throws
// std::runtime_error saying what is missing when no such context can be had.
TEglContext CreateEglContext();

// Releases the context and the display; a released record is left empty.
void DestroyEglContext(TEglContext& context);
