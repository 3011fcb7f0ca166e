// The X11 title names, written with Xlib on the display SDL opened.
#include "platform/x11_title.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>

namespace platform {

void set_x11_title(SDL_Window* window, const std::string& title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  int length = int(std::min<size_t>(title.size(), INT_MAX));
  XChangeProperty(display, xwindow, net_name, utf8, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, xwindow, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
  XFlush(display);
}

}  // namespace platform
