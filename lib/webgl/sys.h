// sys: the per-thread EGL state that every WebGL context of a thread shares.
#pragma once

#include <cstdint>
#include <string>

#include "base/rc.h"

namespace webgl {

using EGLDisplay = void*;
using EGLContext = void*;
using EGLConfig = void*;
using EGLSurface = void*;
using EGLBoolean = unsigned int;
using EGLint = int32_t;
using EGLenum = unsigned int;

// One thread's OpenGL access: the EGL library opened at run time, one
// initialised surfaceless display, a config for OpenGL contexts and the
// entry points used to create, switch and destroy contexts. `current` names
// the context that is current on the thread (0: none, or the last switch
// failed). The entry points are plain fields so a test can stand in for
// the driver.
class WglLibrary {
 public:
  uint64_t current = 0;
  uint64_t next_serial = 1;

  EGLDisplay display = nullptr;
  EGLConfig config = nullptr;
  void* module = nullptr;
  bool robustness = false;

  EGLContext (*create_context)(EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
  EGLBoolean (*delete_context)(EGLDisplay, EGLContext) = nullptr;
  EGLBoolean (*make_current_raw)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
  void* (*get_proc_address)(const char*) = nullptr;

  // Makes `context` current without a surface (null releases the thread's
  // current context); false when the driver refuses.
  bool make_current(EGLContext context) const;
  // The entry point `name`, from eglGetProcAddress or else from the library
  // itself; null when neither has it.
  void* resolve(const char* name) const;
};

namespace sys {

// The thread's library, opened on the first call of the thread; null when
// that failed (then and on every later call of the thread).
base::Rc<WglLibrary> load_wgl();
// Empty when load_wgl answers a library, otherwise why it could not.
std::string init_error();
bool gl_available();

// The driver's string for name (VENDOR, RENDERER, EXTENSIONS …) as UTF-8
// with invalid bytes replaced; empty when the entry is missing or answers
// null.
std::string gl_string(const unsigned char* (*get_string)(uint32_t), uint32_t name);
// The same for one entry of an indexed string list.
std::string gl_string_i(const unsigned char* (*get_stringi)(uint32_t, uint32_t), uint32_t name,
                        uint32_t index);

}  // namespace sys
}  // namespace webgl
