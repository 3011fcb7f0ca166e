// The page area of a tab while the chrome's own layout is not part of this
// build: the whole framebuffer, as in full screen.
#include "browser/browser.h"

namespace browser {

Browser::Rect Browser::tab_viewport(size_t) const {
  return {0.0f, 0.0f, float(surface.width), float(surface.height)};
}

}  // namespace browser
