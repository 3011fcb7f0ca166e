// The browser window's frame painter: pages first, then the chrome around
// and over them, into the browser's framebuffer.
#pragma once

namespace browser {
struct Browser;
}

namespace chrome {

// Paints one complete frame of the window into `b.surface`.
void paint(browser::Browser& b);

}  // namespace chrome
