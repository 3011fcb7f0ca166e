#include "headless/window.h"

#include "browser/browser.h"
#include "browser/chrome/paint.h"
#include "page/jobs.h"
#include "page/page.h"

namespace headless {

namespace {

// Brings a shown page's layout up to date for its viewport and queues the
// image loads it asks for; requests past the per-paint limit wait for the next paint.
void update_page(browser::Browser& b, browser::Tab& tab, const browser::Browser::Rect& area) {
  page::Page& p = *tab.page;
  float z = b.device_scale * tab.zoom;
  std::vector<std::string> urls = p.update(*b.text, area.width / z, area.height / z);
  if (urls.empty()) return;
  page::TabTarget target{b.results, b.waker, tab.id, tab.nav_generation, tab.client};
  page::ScheduledImages scheduled = page::schedule_images(*b.pool, target, *b.shields, p.url, urls, tab.net_log);
  p.queue_image_events(scheduled.settled);
  p.pending_image_urls = std::move(scheduled.deferred);
}

}  // namespace

void paint(browser::Browser& b) {
  for (const browser::Browser::PageViewport& v : b.page_viewports()) {
    if (v.tab < b.tabs.size() && b.tabs[v.tab].page) update_page(b, b.tabs[v.tab], v.rect);
  }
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
