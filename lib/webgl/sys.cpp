/*
 * Opens EGL and prepares a display and config for OpenGL contexts that need no window or surface.
 * load_wgl runs open_wgl once per thread and keeps the outcome in thread_state, so later calls on
 * that thread return the same library or the same failure. WglLibrary then makes contexts current
 * and looks up GL functions, and the string helpers turn driver strings into valid UTF-8.
 */
#include "webgl/sys.h"

#include <dlfcn.h>

#include <cstring>
#include <optional>

#include "base/result.h"
#include "base/shared_library.h"
#include "base/utf.h"

namespace webgl {
namespace {

constexpr EGLint kEglNone = 0x3038;
constexpr EGLint kEglSurfaceType = 0x3033;
constexpr EGLint kEglRenderableType = 0x3040;
constexpr EGLint kEglOpenglBit = 0x0008;
constexpr EGLint kEglRedSize = 0x3024;
constexpr EGLint kEglGreenSize = 0x3023;
constexpr EGLint kEglBlueSize = 0x3022;
constexpr EGLint kEglAlphaSize = 0x3021;
constexpr EGLint kEglExtensions = 0x3055;
constexpr EGLenum kEglOpenglApi = 0x30A2;
constexpr EGLenum kEglPlatformSurfacelessMesa = 0x31DD;

using GetDisplayFn = EGLDisplay (*)(void*);
using GetPlatformDisplayFn = EGLDisplay (*)(EGLenum, void*, const intptr_t*);
using InitializeFn = EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*);
using BindApiFn = EGLBoolean (*)(EGLenum);
using ChooseConfigFn = EGLBoolean (*)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*);
using QueryStringFn = const char* (*)(EGLDisplay, EGLint);

// The thread's attempt: not tried, or tried with a library (null on failure).
struct ThreadState {
  // Told apart from a null library so that a failed attempt is not repeated on each call.
  bool tried = false;
  base::Rc<WglLibrary> library;
  std::string error;
};

ThreadState& thread_state() {
  thread_local ThreadState state;
  return state;
}

// Compares whole space-separated words, so a name that is only the beginning of a longer extension
// name does not match. A null list, which EGL returns on failure, holds no words.
bool has_word(const char* list, std::string_view word) {
  if (!list) return false;
  std::string_view all(list);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(' ', pos);
    if (end == std::string_view::npos) end = all.size();
    if (all.substr(pos, end - pos) == word) return true;
    pos = end + 1;
  }
  return false;
}

template <class F>
bool take(void* module, const char* name, F& slot, std::string& error) {
  slot = reinterpret_cast<F>(::dlsym(module, name));
  // On failure the error is just the symbol's name; open_wgl stops at the first one and reports
  // it.
  if (!slot) error = name;
  return slot != nullptr;
}

// Opens EGL, one surfaceless display and an OpenGL config; the Linux
// counterpart of the hidden window with its pixel format.
base::Result<base::Rc<WglLibrary>> open_wgl() {
  void* module = base::open_library("libEGL.so.1", "LARKSPAN_EGL_LIBRARY_DIR");
  if (!module) return base::fail("libEGL.so.1 not found");
  WglLibrary lib;
  lib.module = module;
  std::string missing;
  GetDisplayFn get_display = nullptr;
  InitializeFn initialize = nullptr;
  BindApiFn bind_api = nullptr;
  ChooseConfigFn choose_config = nullptr;
  QueryStringFn query_string = nullptr;
  if (!take(module, "eglCreateContext", lib.create_context, missing) ||
      !take(module, "eglDestroyContext", lib.delete_context, missing) ||
      !take(module, "eglMakeCurrent", lib.make_current_raw, missing) ||
      !take(module, "eglGetProcAddress", lib.get_proc_address, missing) ||
      !take(module, "eglGetDisplay", get_display, missing) ||
      !take(module, "eglInitialize", initialize, missing) ||
      !take(module, "eglBindAPI", bind_api, missing) ||
      !take(module, "eglChooseConfig", choose_config, missing) ||
      !take(module, "eglQueryString", query_string, missing))
    return base::fail(missing);

  // Mesa's surfaceless platform needs no window system at all; other
  // drivers fall back to their default display.
  const char* client_ext = query_string(nullptr, kEglExtensions);
  EGLDisplay display = nullptr;
  auto get_platform = reinterpret_cast<GetPlatformDisplayFn>(lib.get_proc_address("eglGetPlatformDisplayEXT"));
  // Both tests are needed: eglGetProcAddress may return a pointer for a function that is not
  // supported, so the pointer alone proves nothing.
  if (get_platform && has_word(client_ext, "EGL_MESA_platform_surfaceless"))
    display = get_platform(kEglPlatformSurfacelessMesa, nullptr, nullptr);
  if (!display) display = get_display(nullptr);
  if (!display) return base::fail("no EGL display");
  EGLint major = 0, minor = 0;
  if (!initialize(display, &major, &minor)) return base::fail("eglInitialize failed");
  // EGL keeps the bound API per thread, and contexts created later on this thread are OpenGL ones
  // because of this call.
  if (!bind_api(kEglOpenglApi)) return base::fail("no OpenGL API in EGL");

  // A surface type of 0 asks for no kind of surface, so configs without window or pbuffer support
  // also match. The colour sizes are minimums.
  const EGLint config_attribs[] = {kEglSurfaceType, 0, kEglRenderableType, kEglOpenglBit,
                                   kEglRedSize, 8, kEglGreenSize, 8, kEglBlueSize, 8,
                                   kEglAlphaSize, 8, kEglNone};
  EGLint count = 0;
  // eglChooseConfig can succeed and still find nothing, hence the test of count.
  if (!choose_config(display, config_attribs, &lib.config, 1, &count) || count < 1)
    return base::fail("no OpenGL pixel format");

  const char* ext = query_string(display, kEglExtensions);
  // make_current passes no surfaces, which EGL allows only with this extension.
  if (!has_word(ext, "EGL_KHR_surfaceless_context"))
    return base::fail("EGL_KHR_surfaceless_context not supported");
  // EGL 1.5 has versioned context creation built in; an older one needs the extension, so 1.4
  // without it fails here.
  if (!(major > 1 || minor >= 5) && !has_word(ext, "EGL_KHR_create_context"))
    return base::fail("EGL_KHR_create_context not supported (OpenGL 3.3 needed)");
  lib.robustness = has_word(ext, "EGL_EXT_create_context_robustness");
  lib.display = display;
  return base::Rc<WglLibrary>::make(std::move(lib));
}

}  // namespace

bool WglLibrary::make_current(EGLContext context) const {
  if (!make_current_raw) return false;
  // Null stands for both the draw and the read surface. With a null context too, the thread's
  // current context is released.
  return make_current_raw(display, nullptr, nullptr, context) != 0;
}

void* WglLibrary::resolve(const char* name) const {
  void* p = get_proc_address ? get_proc_address(name) : nullptr;
  auto bits = reinterpret_cast<intptr_t>(p);
  // Values 0 to 3 and -1 count as "not found" and not as addresses; the name is then looked up in
  // the EGL library itself, and the result may still be null.
  if ((bits >= 0 && bits <= 3) || bits == -1) p = module ? ::dlsym(module, name) : nullptr;
  return p;
}

namespace sys {

base::Rc<WglLibrary> load_wgl() {
  ThreadState& state = thread_state();
  if (!state.tried) {
    state.tried = true;
    auto opened = open_wgl();
    if (opened) {
      state.library = std::move(*opened);
    } else {
      state.error = opened.error();
    }
  }
  return state.library;
}

std::string init_error() {
  // Calls load_wgl first, so the error is filled in even when nothing has tried to open the
  // library on this thread yet.
  if (load_wgl()) return {};
  return thread_state().error;
}

bool gl_available() { return static_cast<bool>(load_wgl()); }

std::string gl_string(const unsigned char* (*get_string)(uint32_t), uint32_t name) {
  if (!get_string) return {};
  const unsigned char* s = get_string(name);
  // glGetString returns null on an error, for instance with a bad name, and a std::string cannot
  // be built from null.
  if (!s) return {};
  return base::sanitize_utf8(reinterpret_cast<const char*>(s));
}

std::string gl_string_i(const unsigned char* (*get_stringi)(uint32_t, uint32_t), uint32_t name,
                        uint32_t index) {
  if (!get_stringi) return {};
  const unsigned char* s = get_stringi(name, index);
  if (!s) return {};
  return base::sanitize_utf8(reinterpret_cast<const char*>(s));
}

}  // namespace sys
}  // namespace webgl
