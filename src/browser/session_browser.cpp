// The session of a windowed run: the browser's tabs written at the end and opened again at the next start.
#include <algorithm>

#include "browser/browser.h"
#include "browser/groups.h"
#include "browser/session.h"
#include "page/page.h"
#include "settings/profile.h"

namespace session {

Session of_browser(const browser::Browser& b) {
  Session s;
  // Kept by id because skipped tabs make positions in the browser and in the session differ.
  uint64_t active_id = b.active_tab < b.tabs.size() ? b.tabs[b.active_tab].id : 0;
  for (const browser::TabGroup& g : b.groups) s.groups.push_back({g.name, g.id, g.color, g.collapsed});
  for (const browser::Tab& tab : b.tabs) {
    if (tab.is_private) continue;
    auto url = tab.shown_url();
    if (!url) continue;
    // The size before the push is this tab's saved index: with a private tab at 0 and the active
    // tab at 2, it is 1. If the active tab is itself skipped, the index stays 0.
    if (tab.id == active_id) s.active = s.tabs.size();
    s.tabs.push_back({std::move(*url), tab.pinned, tab.pinned ? std::nullopt : tab.group});
  }
  return s;
}

void save_browser(const browser::Browser& b) {
  if (auto dir = settings::data_dir()) save(*dir, of_browser(b));
}

void restore(browser::Browser& b) {
  auto dir = settings::data_dir();
  std::optional<Session> s = dir ? load(*dir) : std::nullopt;
  if (!s || s->tabs.empty()) {
    b.open_tab(std::nullopt, true, false);
    return;
  }
  uint64_t largest = 0;
  for (const Group& g : s->groups) largest = std::max(largest, g.id);
  // New groups must not reuse a restored id: ids 2 and 5 make the next one at least 6.
  b.next_group_id = s->groups.empty() ? std::max<uint64_t>(b.next_group_id, 1) : std::max(b.next_group_id, largest + 1);
  b.groups.clear();
  for (const Group& g : s->groups) b.groups.push_back({g.title, g.id, uint8_t(g.color % 8), g.collapsed});
  for (TabEntry& entry : s->tabs) {
    size_t at = b.open_tab(entry.url, false, false);
    // Moved to the end whatever position open_tab chose, so tabs keep their saved order.
    browser::Tab tab = std::move(b.tabs[at]);
    b.tabs.erase(b.tabs.begin() + ptrdiff_t(at));
    // Erasing a tab before the active one shifts the active one down.
    if (at < b.active_tab) --b.active_tab;
    tab.group = entry.group;
    b.tabs.push_back(std::move(tab));
    if (entry.pinned) b.set_pinned(b.tabs.size() - 1, true);
  }
  groups::normalize(b);
  // The index comes from the file, so it is capped at the last tab.
  b.activate_tab(std::min<size_t>(b.tabs.size() - 1, size_t(s->active)));
}

}  // namespace session
