// The window title as X11 desktops read it: _NET_WM_NAME and WM_NAME, both UTF-8.
#pragma once

#include <string>

struct SDL_Window;

namespace platform {

// Writes both names of an X11 window as UTF8_STRING, as desktop browsers
// do: SDL converts WM_NAME through the process's locale, which under the C
// locale garbles every character outside ASCII, and leaves _NET_WM_NAME as
// it was when the window was made. Does nothing for a window on another
// video driver.
void set_x11_title(SDL_Window* window, const std::string& title);

}  // namespace platform
