#include "headless/window.h"

#include "browser/browser.h"
#include "browser/page_link.h"

namespace headless {

void paint(browser::Browser& b) {
  // The chrome and page painters draw into b.surface here once they are part
  // of the build; until then the framebuffer keeps what it holds.
  b.needs_redraw = false;
}

bool wait_once(browser::Browser& b, std::chrono::milliseconds timeout, Clock::time_point& last_outcome,
               std::chrono::milliseconds quiet) {
  if (auto message = b.results->recv_timeout(timeout)) {
    b.apply_outcome(std::move(*message));
    last_outcome = Clock::now();
    if (!b.any_busy()) paint(b);
    return false;
  }
  if (b.any_busy()) return false;
  if (Clock::now() - last_outcome > quiet) {
    browser::Tab* tab = b.active();
    if (!tab || !tab->page || !browser::pagelink::any_unfinished_animation(*tab->page)) return true;
  }
  paint(b);
  return false;
}

DecodedImages decoded_images(browser::Browser& b) {
  DecodedImages total;
  for (const browser::Tab& tab : b.tabs) {
    if (!tab.page) continue;
    auto [count, bytes] = browser::pagelink::decoded_image_totals(*tab.page);
    total.count += count;
    total.bytes += bytes;
  }
  return total;
}

}  // namespace headless
