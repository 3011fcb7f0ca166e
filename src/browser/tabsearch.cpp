// Tab titles, tab-search results, the popup rectangle and choosing a result.
#include "browser/tabsearch.h"

#include <algorithm>
#include <cmath>

#include "browser/groups.h"
#include "page/page.h"

namespace browser {

namespace {

std::string host_of(const net::Url& url) { return url.host; }

}  // namespace

// Falls back step by step: the page's title, its host, the title remembered for a tab without a
// page, the host being loaded, and last a fixed label.
std::string Tab::title() const {
  if (page) {
    if (page->title) return *page->title;
    return page->url.scheme == "about" ? "New Tab" : host_of(page->url);
  }
  if (discarded_title) return *discarded_title;
  if (pending_url) return host_of(*pending_url);
  return "New Tab";
}

bool TabSearch::matches(std::string_view query, std::string_view title, std::string_view url) {
  // An empty query matches everything, so a search just opened already lists tabs.
  if (query.empty()) return true;
  if (history::lower_utf8(title).find(query) != std::string::npos) return true;
  return history::lower_utf8(url).find(query) != std::string::npos;
}

// Computed afresh on each call. The indexes in the results hold only until `tabs` or `closed_tabs`
// changes.
std::vector<TabSearchResult> TabSearch::results(const Browser& b) {
  std::vector<TabSearchResult> out;
  if (!b.tab_search) return out;
  std::string q = history::lower_utf8(history::trim_unicode_space(b.tab_search->query.text));
  for (size_t i = 0; i < b.tabs.size() && out.size() < kMaxResults; ++i) {
    const Tab& tab = b.tabs[i];
    std::string url;
    if (auto u = tab.page_url())
      url = u->serialize();
    else if (tab.pending_url)
      url = tab.pending_url->serialize();
    else if (tab.history_index < tab.history.size())
      url = tab.history[tab.history_index].url.serialize();
    std::string title = tab.title();
    if (matches(q, title, url)) out.push_back({false, i, std::move(title), std::move(url)});
  }
  // Closed tabs fill the places left by open ones, so ten open matches leave none. The decrement
  // sits in the condition so that index 0 is visited without wrapping.
  for (size_t c = b.closed_tabs.size(); c-- > 0 && out.size() < kMaxResults;) {
    const ClosedTab& closed = b.closed_tabs[c];
    if (closed.history.empty()) continue;
    const net::Url& shown = closed.shown().url;
    std::string url = shown.serialize();
    std::string title;
    auto found = history::search_newest_first(b.history.entries(), url, 1);
    // The hit lends its title only when its address is exactly this one; otherwise the host stands
    // in.
    if (!found.empty() && found[0]->url == url && !found[0]->title.empty())
      title = found[0]->title;
    else
      title = host_of(shown);
    if (matches(q, title, url)) out.push_back({true, c, std::move(title), std::move(url)});
  }
  return out;
}

std::optional<Browser::Rect> TabSearch::popup_rect(const Browser& b) {
  if (!b.tab_search) return std::nullopt;
  float s = b.device_scale, W = static_cast<float>(b.surface.width);
  float ax = 0, ay = 0, aw = W;
  if (!b.page_fullscreen && !b.window_fullscreen) {
    float m = std::round(8 * s);
    ax = b.side_panel_open ? std::round(256 * s) : m;
    ay = std::round(52 * s);
    aw = std::fmax(W - ax - m, 1.0f);
  }
  // For a 1000 px window at scale 1 without the side panel, the area starts at 8 and is 984 wide,
  // so the popup is min(560, 960) = 560 wide and starts at 8 + 212 = 220.
  float width = std::fmin(560 * s, aw - 24 * s);
  // An empty list still takes one row's height. Three results give 64 + 44 * 3 = 196 px at scale
  // 1.
  float n = static_cast<float>(std::max<size_t>(results(b).size(), 1));
  return Browser::Rect{ax + (aw - width) / 2, ay + 12 * s, width, (64 + 44 * n) * s};
}

void TabSearch::choose(Browser& b, uint64_t row) {
  // Must run before `tab_search` is reset, since `results` returns nothing without it.
  std::vector<TabSearchResult> list = results(b);
  if (row >= list.size()) return;
  const TabSearchResult& r = list[row];
  b.tab_search.reset();
  b.needs_redraw = true;
  if (!r.closed) {
    size_t t = r.index;
    if (t < b.tabs.size() && b.tabs[t].group) {
      uint64_t g = *b.tabs[t].group;
      auto it = std::find_if(b.groups.begin(), b.groups.end(), [&](const TabGroup& x) { return x.id == g; });
      // A collapsed group is opened before its tab is activated; the check is needed because the
      // call toggles.
      if (it != b.groups.end() && it->collapsed) groups::toggle_collapsed(b, g);
    }
    b.activate_tab(t);
    return;
  }
  b.reopen_closed_tab(r.index);
}

}  // namespace browser
