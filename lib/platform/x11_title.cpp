// The X11 title names, written with Xlib on the display SDL opened.
#include "platform/x11_title.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// The three Xlib calls, looked up in the Xlib that SDL's X11 driver has
// already loaded, so the program itself imports no X11 library.
struct Xlib {
  decltype(&::XInternAtom) intern_atom = nullptr;
  decltype(&::XChangeProperty) change_property = nullptr;
  decltype(&::XFlush) flush = nullptr;
};

const Xlib* xlib() {
  static const Xlib calls = [] {
    Xlib x;
    void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return x;
    x.intern_atom = reinterpret_cast<decltype(x.intern_atom)>(::dlsym(handle, "XInternAtom"));
    x.change_property = reinterpret_cast<decltype(x.change_property)>(::dlsym(handle, "XChangeProperty"));
    x.flush = reinterpret_cast<decltype(x.flush)>(::dlsym(handle, "XFlush"));
    return x;
  }();
  return calls.intern_atom && calls.change_property && calls.flush ? &calls : nullptr;
}

}  // namespace

void set_x11_title(SDL_Window* window, const std::string& title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const Xlib* x = xlib();
  if (!x) return;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  Atom utf8 = x->intern_atom(display, "UTF8_STRING", False);
  Atom net_name = x->intern_atom(display, "_NET_WM_NAME", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  int length = int(std::min<size_t>(title.size(), INT_MAX));
  x->change_property(display, xwindow, net_name, utf8, 8, PropModeReplace, bytes, length);
  x->change_property(display, xwindow, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
  x->flush(display);
}

}  // namespace platform
