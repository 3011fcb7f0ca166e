// Tab groups and the rows of the side panel's vertical tab list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace browser {
struct Browser;
struct Tab;
}  // namespace browser

namespace groups {

// One row of the side-panel list in CSS px, before scrolling and scaling.
struct SidePanelRow {
  enum class Kind : uint8_t { Header = 0, Tab = 1 };
  Kind kind = Kind::Tab;
  uint64_t payload = 0;  // the group id of a header, the tab index of a tab row
  float y = 0;
  float height = 0;
};

inline constexpr float kListTop = 132;
inline constexpr float kHeaderHeight = 30;
inline constexpr float kTabRowHeight = 38;
inline constexpr float kRowGap = 3;
inline constexpr float kPinnedRowHeight = 48;

// The number of pinned tabs leading the tab list.
size_t leading_pinned(const std::vector<browser::Tab>& tabs);

std::vector<SidePanelRow> side_panel_rows(const browser::Browser& b);

// Pinned tabs leave their group, group members become contiguous at the place
// of their first member, empty groups go, a rename of a vanished group ends;
// the active tab keeps its identity.
void normalize(browser::Browser& b);

void toggle_collapsed(browser::Browser& b, uint64_t group_id);

// Opens the name editor on the group with its whole name selected.
void begin_rename(browser::Browser& b, uint64_t group_id);

}  // namespace groups
