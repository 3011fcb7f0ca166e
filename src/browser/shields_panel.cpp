/*
 * Switches content blocking for the active tab's site or for the whole browser, and supplies the
 * panel with its blocked hosts and its rectangle. Normal tabs use b.shields; a private tab gets
 * its own copy in b.private_shields at its first toggle, and the global switch updates both. The
 * set of switched-off sites is changed under its mutex.
 */
#include "browser/shields_panel.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "adblock/shields.h"
#include "base/file.h"
#include "net/site.h"
#include "page/page.h"
#include "settings/profile.h"

namespace shields {

std::optional<std::string> active_site(const browser::Browser& b) {
  if (b.active_tab >= b.tabs.size()) return std::nullopt;
  auto url = b.tabs[b.active_tab].shown_url();
  if (!url || !browser::is_http_scheme(url->scheme)) return std::nullopt;
  return net::registrable_domain(url->host);
}

std::vector<std::pair<std::string, uint64_t>> blocked_hosts(const browser::Browser& b) {
  std::vector<std::pair<std::string, uint64_t>> hosts;
  if (b.active_tab >= b.tabs.size()) return hosts;
  for (const pool::NetLogEntry& e : b.tabs[b.active_tab].net_log) {
    if (!std::holds_alternative<pool::NetBlocked>(e.outcome)) continue;
    auto url = net::Url::parse(e.url);
    // An address that can't be parsed is counted under its full text.
    std::string host = url ? url->host : e.url;
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h.first == host; });
    if (it == hosts.end()) {
      hosts.emplace_back(std::move(host), 1);
    } else {
      ++it->second;
    }
  }
  // Highest count first, equal counts by name.
  std::stable_sort(hosts.begin(), hosts.end(), [](const auto& x, const auto& y) {
    return x.second != y.second ? x.second > y.second : x.first < y.first;
  });
  return hosts;
}

std::optional<browser::Browser::Rect> panel_rect(const browser::Browser& b) {
  if (!b.shields_panel_open) return std::nullopt;
  float s = b.device_scale;
  size_t n = blocked_hosts(b).size();
  // Room for six hosts at most: at scale 1, three hosts give 174 + 66 = 240, and six or more give
  // 306.
  float height = n > 0 ? (174.0f + 22.0f * float(std::min<size_t>(n, 6))) * s : 150.0f * s;
  // 332 less the width of 320 leaves a right margin of 12.
  return browser::Browser::Rect{float(b.surface.width) - 332.0f * s, 50.0f * s, 320.0f * s, height};
}

std::string switch_file_text(const ShieldsState& state) {
  std::vector<std::string> sites;
  for (const std::string& site : state.switched_off_sites) {
    // The file has one site per line, so a name with a line break would read as two.
    if (site.find_first_of("\r\n") == std::string::npos) sites.push_back(site);
  }
  std::sort(sites.begin(), sites.end());
  std::string text;
  for (const std::string& site : sites) text += site + "\n";
  return text;
}

void toggle_active_site(browser::Browser& b) {
  auto site = active_site(b);
  if (!site) return;
  // A private tab switches its own copy, which writes no file.
  if (b.tabs[b.active_tab].is_private && !b.private_shields) b.private_shields = private_copy(*b.shields);
  ShieldsState& state = *b.shields_for(b.tabs[b.active_tab]);
  // Read before the change, so it holds the old state: true means the site is now being switched
  // off.
  bool active = is_active_for(state, *site);
  if (!site->empty()) {
    // Held through the write, so the file gets the set as just changed.
    std::unique_lock lock(state.switched_off_mutex);
    bool changed = active ? state.switched_off_sites.insert(*site).second : state.switched_off_sites.erase(*site) > 0;
    if (changed && state.switch_off_file) {
      std::string path = state.switch_off_file->string();
      (void)base::write_file_atomic(path, switch_file_text(state), settings::temp_sibling(path));
    }
  }
  b.status_text = (active ? "Shields down for " : "Shields up for ") + *site;
  browser::Tab& tab = b.tabs[b.active_tab];
  if (tab.busy) {
    tab.busy = false;
    ++tab.nav_generation;
    tab.pending_url.reset();
  } else if (tab.page) {
    // Reloads so that the new choice applies to the page's requests.
    b.navigate(b.active_tab, tab.page->url, std::nullopt, browser::NavMode::Reload);
  }
  b.needs_redraw = true;
}

void set_enabled(browser::Browser& b, bool on) {
  // A count of 1 means no other holder, so the state can change in place.
  if (b.shields.use_count() == 1) {
    b.shields->enabled = on;
  } else {
    // Loaders still running keep the state they started with.
    auto fresh = load(settings::data_dir());
    fresh->enabled = on;
    b.shields = std::move(fresh);
  }
  if (b.private_shields) {
    if (b.private_shields.use_count() == 1) {
      b.private_shields->enabled = on;
    } else {
      // Copied from the private state, not loaded, to keep what it holds.
      auto fresh = private_copy(*b.private_shields);
      fresh->enabled = on;
      b.private_shields = std::move(fresh);
    }
  }
  if (b.settings.shields != on) {
    b.settings.shields = on;
    b.settings.save();
  }
  b.needs_redraw = true;
}

}  // namespace shields
