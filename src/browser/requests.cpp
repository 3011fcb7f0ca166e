// The navigation guard for requests a tab's page queues for the browser.
#include "browser/features.h"
#include "browser/page_input.h"
#include "page/page.h"

namespace nav {

// Judges a target by the scheme of the page asking. A tab without a page has no scheme and is
// treated like one of the browser's own about: pages. From an https page, about:blank passes but
// about:reader does not, and a scheme not listed here is refused whoever asks.
bool target_allowed(const browser::Browser& b, size_t tab, const net::Url& url) {
  std::optional<std::string> from;
  if (tab < b.tabs.size() && b.tabs[tab].page) from = b.tabs[tab].page->url.scheme;
  const std::string& s = url.scheme;
  if (s == "http" || s == "https") return true;
  if (s == "about" && url.path == "blank") return true;
  if (s == "file") return !from || *from == "about" || *from == "file";
  if (s == "data" || s == "about" || s == "view-source") return !from || *from == "about";
  return false;
}

void blocked_navigation_notice(browser::Browser& b, size_t tab, const net::Url& url) {
  // Addresses such as data: ones can be very long, so the notice shows at most 120 characters.
  std::string shown(ui::char_prefix(url.serialize(), 120));
  if (tab < b.tabs.size()) {
    b.tabs[tab].console.push_back({"Blocked: this page tried to open " + shown +
                                       ". Web pages can't open browser pages or local files.",
                                   1});
  }
  b.status_text = "Blocked a page from opening a browser page or local file";
  b.needs_redraw = true;
}

}  // namespace nav

namespace browser {

void Browser::pump_page_requests(size_t index) { features::handle_page_requests(*this, index); }

}  // namespace browser
