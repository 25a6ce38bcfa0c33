#pragma once
// A headless OpenGL 4.5 core context through EGL on Mesa's surfaceless
// platform, for the headless renderer and the tests. The device layer itself
// only needs some current 4.5 core context; the desktop window brings its own.

// EGL's display and context, untyped so that the users of a context need no
// EGL header; null for none.
struct TEglContext {
  void* Display = nullptr;
  void* Context = nullptr;
};

// Creates the context and makes it current on this thread. Mesa's GL thread
// is asked for (mesa_glthread=true) unless the environment already says
// otherwise: the software device does the vertex work of every draw on the
// thread that calls OpenGL, and the GL thread takes it off the caller's.
// Throws std::runtime_error saying what is missing when no such context can
// be had.
TEglContext CreateEglContext();

// Releases the context and the display; a released record is left empty.
void DestroyEglContext(TEglContext& context);
