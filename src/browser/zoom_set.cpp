// Browser::set_zoom: the active tab's zoom, remembered per site for normal browsing.
#include "browser/browser.h"
#include "page/page.h"

namespace browser {
namespace {

// The host of the tab's page, else of its current entry; none without either.
std::optional<std::string> site_key(const Tab& tab) {
  if (tab.page) return tab.page->url.host;
  if (tab.history_index < tab.history.size()) return tab.history[tab.history_index].url.host;
  return std::nullopt;
}

}  // namespace

void Browser::set_zoom(float x) {
  Tab* tab = active();
  if (!tab) return;
  tab->zoom = x;
  std::optional<std::string> key = site_key(*tab);
  // A private tab's zoom stays with that tab: it neither reaches the file nor
  // the normal tabs of the same site.
  if (!tab->is_private) {
    if (key && !key->empty()) zoom.remember(*key, x);
    std::string shared = key.value_or("");
    for (Tab& other : tabs) {
      if (!other.is_private && site_key(other) == shared) other.zoom = x;
    }
  }
  status_text = zoom::status_text(x);
  needs_redraw = true;
}

}  // namespace browser
