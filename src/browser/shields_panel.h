// The Shields panel's data and the per-site and master switches of the content blocker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"

namespace shields {

// The registrable domain of the active tab's http(s) address.
std::optional<std::string> active_site(const browser::Browser& b);
// Hosts refused on the active tab, most refused first, ties by host.
std::vector<std::pair<std::string, uint64_t>> blocked_hosts(const browser::Browser& b);
// The panel under the Shields button while it is open, in window pixels.
std::optional<browser::Browser::Rect> panel_rect(const browser::Browser& b);
// Takes Shields down for the active tab's site, or puts them back up, and reloads the tab.
void toggle_active_site(browser::Browser& b);
// The master switch, kept in the settings.
void set_enabled(browser::Browser& b, bool on);

// "shields-down.txt": the sites sorted, one per line; sites holding a line break are left out.
std::string switch_file_text(const ShieldsState& state);

}  // namespace shields
