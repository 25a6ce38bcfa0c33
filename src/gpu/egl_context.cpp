/*
 * Opens a display on the surfaceless platform, creates a 4.5 core context and makes it current
 * without any surface, so drawing has to go to framebuffer objects. Once the display is
 * initialised, a failure terminates it before throwing. The handles travel in one record, which
 * DestroyEglContext takes apart in reverse order.
 */
#include "gpu/egl_context.h"

#include <epoxy/egl.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

static_assert(std::is_same_v<EGLDisplay, void*> && std::is_same_v<EGLContext, void*>,
              "the header keeps EGL's handles as void*");

namespace {

// eglGetError reports the thread's latest EGL call and resets the code, so this has to run right
// after the call that failed.
std::string EglError(const char* what) {
  char code[16];
  snprintf(code, sizeof code, "0x%04X", eglGetError());
  return std::string(what) + " (EGL error " + code + ")";
}

}  // namespace

TEglContext CreateEglContext() {
  // Read by Mesa when the display is opened; a user's own choice stands.
  // Mesa tells on stderr of every option set in the environment, unless
  // told to keep quiet: a notice of our own choice is left out.
  if (!getenv("mesa_glthread")) {
    setenv("mesa_glthread", "true", 1);
    // The final 0 keeps a MESA_DEBUG that is already set.
    setenv("MESA_DEBUG", "silent", 0);
  }
  // The platform is a client extension, so it is asked for without a display; the config extension
  // below belongs to the display and needs it initialised.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    throw std::runtime_error(
        "No headless OpenGL: EGL's surfaceless platform (EGL_MESA_platform_surfaceless) is "
        "missing; install Mesa's EGL driver (libegl-mesa0, libgl1-mesa-dri)");
  TEglContext result;
  result.Display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (result.Display == EGL_NO_DISPLAY || !eglInitialize(result.Display, nullptr, nullptr))
    throw std::runtime_error(EglError("No headless OpenGL: the EGL display cannot be opened"));
  if (!epoxy_has_egl_extension(result.Display, "EGL_KHR_no_config_context") ||
      !eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(result.Display);
    throw std::runtime_error("No headless OpenGL: EGL offers no desktop OpenGL without a config");
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  result.Context = eglCreateContext(result.Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (result.Context == EGL_NO_CONTEXT) {
    // The message is built before eglTerminate, which would replace the error code.
    std::string message = EglError("No OpenGL 4.5 core device: EGL cannot create the context");
    eglTerminate(result.Display);
    throw std::runtime_error(message);
  }
  if (!eglMakeCurrent(result.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, result.Context)) {
    std::string message = EglError("No OpenGL 4.5 core device: the context cannot be made current");
    // Both handles are set by now, so the ordinary release serves here.
    DestroyEglContext(result);
    throw std::runtime_error(message);
  }
  return result;
}

void DestroyEglContext(TEglContext& context) {
  if (context.Display == EGL_NO_DISPLAY) return;
  // Unbound first, because EGL puts off destroying a context while it is current on a thread.
  eglMakeCurrent(context.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context.Context != EGL_NO_CONTEXT) eglDestroyContext(context.Display, context.Context);
  eglTerminate(context.Display);
  // Emptying the record makes a second call return at the first test.
  context = {};
}
