// The browser window's frame painter: pages first, then the chrome around
// and over them, into the browser's framebuffer.
#pragma once

#include <cstddef>

namespace browser {
struct Browser;
}

namespace chrome {

// Paints one complete frame of the window into `b.surface`. With
// `pages_only` (nothing but what the pages show changed since the last
// frame) and the chrome as the last full frame left it, the chrome's pixels
// stay and only the page viewports are painted again, with the chrome drawn
// over them: the same pixels as a full frame.
void paint(browser::Browser& b, bool pages_only = false);

// The bytes of the pixels kept for the page viewports between frames: none
// until a viewport is painted a second time.
size_t kept_layer_bytes(const browser::Browser& b);

}  // namespace chrome
