// Tab group invariants, collapsing, renaming and the side-panel rows.
#include "browser/groups.h"

#include <algorithm>
#include <cmath>

#include "browser/browser.h"

namespace groups {

using browser::Browser;
using browser::Tab;
using browser::TabGroup;

// Stops at the first unpinned tab, so a pinned tab after it is not counted.
size_t leading_pinned(const std::vector<Tab>& tabs) {
  size_t n = 0;
  while (n < tabs.size() && tabs[n].pinned) ++n;
  return n;
}

namespace {

// The pointer refers into `b.groups` and is good only until that vector changes.
TabGroup* find_group(Browser& b, uint64_t id) {
  auto it = std::find_if(b.groups.begin(), b.groups.end(), [&](const TabGroup& g) { return g.id == id; });
  return it == b.groups.end() ? nullptr : &*it;
}

}  // namespace

std::vector<SidePanelRow> side_panel_rows(const Browser& b) {
  std::vector<SidePanelRow> rows;
  size_t pinned = leading_pinned(b.tabs);
  // Pinned tabs sit four to a row: five take two rows, so the list starts at 132 + 8 + 96 = 236.
  float y = pinned == 0 ? kListTop
                        : kListTop + 8 + kPinnedRowHeight * std::ceil(static_cast<float>(pinned) / 4.0f);
  auto emit = [&](SidePanelRow::Kind kind, uint64_t payload, float height) {
    rows.push_back({kind, payload, y, height});
    y += height + kRowGap;
  };
  for (size_t i = pinned; i < b.tabs.size(); ++i) {
    const Tab& tab = b.tabs[i];
    if (!tab.group) {
      emit(SidePanelRow::Kind::Tab, i, kTabRowHeight);
      continue;
    }
    uint64_t g = *tab.group;
    // A header opens wherever the group differs from the previous tab's. This relies on
    // `normalize` keeping members together; a split group would get two headers.
    if (i == pinned || b.tabs[i - 1].group != tab.group) emit(SidePanelRow::Kind::Header, g, kHeaderHeight);
    auto it = std::find_if(b.groups.begin(), b.groups.end(), [&](const TabGroup& x) { return x.id == g; });
    // A collapsed group keeps its header but its tabs get no rows.
    if (it != b.groups.end() && it->collapsed) continue;
    emit(SidePanelRow::Kind::Tab, i, kTabRowHeight);
  }
  return rows;
}

void normalize(Browser& b) {
  for (Tab& t : b.tabs)
    if (t.pinned) t.group.reset();
  // Indices shift during the regrouping, so the active tab is remembered by id and looked up again
  // at the end.
  std::optional<uint64_t> active_id;
  if (b.active_tab < b.tabs.size()) active_id = b.tabs[b.active_tab].id;

  std::vector<Tab> old = std::move(b.tabs);
  std::vector<bool> taken(old.size(), false);
  b.tabs.clear();
  b.tabs.reserve(old.size());
  // Each group is gathered at its first member: tabs A1, x, A2 become A1, A2, x. `taken` marks
  // tabs already moved out, which must not be read or pushed again.
  for (size_t i = 0; i < old.size(); ++i) {
    if (taken[i]) continue;
    std::optional<uint64_t> g = old[i].group;
    b.tabs.push_back(std::move(old[i]));
    if (!g) continue;
    for (size_t j = i + 1; j < old.size(); ++j) {
      if (taken[j] || old[j].group != g) continue;
      taken[j] = true;
      b.tabs.push_back(std::move(old[j]));
    }
  }

  // Runs after the tabs are back in `b.tabs`, since a group survives only if one of them names it.
  // The rename check in turn needs the pruned list.
  std::erase_if(b.groups, [&](const TabGroup& g) {
    return std::none_of(b.tabs.begin(), b.tabs.end(), [&](const Tab& t) { return t.group == g.id; });
  });
  if (b.group_rename && !find_group(b, b.group_rename->group)) b.group_rename.reset();
  if (active_id) {
    auto it = std::find_if(b.tabs.begin(), b.tabs.end(), [&](const Tab& t) { return t.id == *active_id; });
    b.active_tab = it == b.tabs.end() ? 0 : static_cast<size_t>(it - b.tabs.begin());
  }
  b.needs_redraw = true;
}

void toggle_collapsed(Browser& b, uint64_t group_id) {
  TabGroup* g = find_group(b, group_id);
  if (!g) return;
  g->collapsed = !g->collapsed;
  // The active tab would lose its row, so the first tab outside the group, ungrouped ones
  // included, is activated. If the group holds every tab, the active one stays.
  if (g->collapsed && b.active_tab < b.tabs.size() && b.tabs[b.active_tab].group == group_id) {
    auto it = std::find_if(b.tabs.begin(), b.tabs.end(), [&](const Tab& t) { return t.group != group_id; });
    if (it != b.tabs.end()) b.activate_tab(static_cast<size_t>(it - b.tabs.begin()));
  }
  b.needs_redraw = true;
}

void begin_rename(Browser& b, uint64_t group_id) {
  TabGroup* g = find_group(b, group_id);
  if (!g) return;
  browser::GroupRename rename{group_id, {}};
  rename.field.set_text(g->name);
  rename.field.anchor = 0;
  b.group_rename = std::move(rename);
  // Ends address editing, so that the two fields are not being edited at once.
  b.address_bar_editing = false;
  b.needs_redraw = true;
}

}  // namespace groups
