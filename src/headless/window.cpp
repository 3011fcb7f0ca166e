#include "headless/window.h"

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "browser/features.h"
#include "page/page.h"

namespace headless {

void paint(browser::Browser& b) {
  chrome::paint(b);
  b.needs_redraw = false;
}

namespace {

page::Page* active_page(browser::Browser& b) {
  browser::Tab* tab = b.active();
  return tab ? tab->page.get() : nullptr;
}

// A running animation that will come to an end keeps the page unsettled.
bool animating(browser::Browser& b) {
  page::Page* page = active_page(b);
  if (!page) return false;
  auto state = page->render->borrow();
  return state->animations->borrow()->any_unfinished();
}

}  // namespace

bool wait_once(browser::Browser& b, std::chrono::milliseconds timeout, Clock::time_point& last_outcome,
               std::chrono::milliseconds quiet) {
  b.service_frames();
  if (auto message = b.results->recv_timeout(timeout)) {
    b.apply_outcome(std::move(*message));
    last_outcome = Clock::now();
    if (!b.any_busy()) paint(b);
    return false;
  }
  // A frame still loading keeps the page unsettled.
  if (b.frames_busy()) last_outcome = Clock::now();
  if (b.any_busy() || b.frames_busy()) return false;
  if (Clock::now() - last_outcome > quiet && !animating(b)) return true;
  paint(b);
  // The page-feature service and the active page's due work, as the window's event loop runs them.
  features::tick(b);
  features::tick_active_page(b);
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
