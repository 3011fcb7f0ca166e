#include "headless/window.h"

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "page/page.h"

namespace headless {

void paint(browser::Browser& b) {
  chrome::paint(b);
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
  // Pages run no animations yet, so a quiet page is a settled one.
  if (Clock::now() - last_outcome > quiet) return true;
  paint(b);
  return false;
}

DecodedImages decoded_images(browser::Browser& b) {
  DecodedImages total;
  for (const browser::Tab& tab : b.tabs) {
    if (!tab.page) continue;
    for (const auto& [url, image] : tab.page->decoded_images) {
      if (!image) continue;
      ++total.count;
      total.bytes += uint64_t(image->width) * image->height * 4;
    }
  }
  return total;
}

}  // namespace headless
