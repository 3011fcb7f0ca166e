// Context menus: builders per chrome element, placement, and the commands.
#include "browser/menu.h"

#include <cmath>

#include "base/utf.h"
#include "browser/groups.h"
#include "browser/markdown_page.h"
#include "browser/nav.h"
#include "browser/page_input.h"
#include "browser/select.h"
#include "history/history.h"
#include "page/page.h"
#include "page/queries.h"

namespace menu {
namespace {

using browser::Browser;
using browser::ContextMenuItem;
using browser::MenuCommand;
using browser::MenuTag;

// Counts rows listed, not groups looked at: tab_rows skips the tab's own group without using one
// up.
constexpr size_t kMaxGroupRows = 6;
constexpr size_t kMaxHistoryRows = 15;
// Indexed by a group's colour number. group_rows sends the index as the command's extra value, so
// the order here decides which number a name stands for.
constexpr const char* kColourNames[8] = {"Grey", "Blue", "Green", "Yellow", "Orange", "Red", "Pink", "Purple"};

struct Rows {
  std::vector<ContextMenuItem> items;
  // The returned reference lets a caller set separator_above or danger on the new row. It holds
  // only until the next add, because push_back may move the items.
  ContextMenuItem& add(std::string label, MenuCommand command, std::string shortcut = {}, bool enabled = true) {
    items.push_back({std::move(label), std::move(shortcut), std::move(command), enabled, false, false});
    return items.back();
  }
};

MenuCommand cmd(MenuTag tag) { return MenuCommand{tag}; }
MenuCommand with_url(MenuTag tag, net::Url url) {
  MenuCommand c{tag};
  c.url = std::move(url);
  return c;
}
MenuCommand with_text(MenuTag tag, std::string text) {
  MenuCommand c{tag};
  c.text = std::move(text);
  return c;
}
// The command carries the tab's id, not its index, so run_command can look the tab up again after
// tabs have moved. The second value depends on the tag: a group id for AddToGroup, a history index
// for GoToEntry.
MenuCommand for_tab(MenuTag tag, uint64_t id, uint64_t value = 0) {
  MenuCommand c{tag};
  c.tab = id;
  c.value = value;
  return c;
}
// Puts the group id in value, where group_command reads it, and a colour number in extra. The
// Inspect row borrows the same shape to carry a node id.
MenuCommand for_group(MenuTag tag, uint64_t group, uint64_t extra = 0) {
  MenuCommand c{tag};
  c.value = group;
  c.extra = extra;
  return c;
}

std::optional<size_t> index_of(const Browser& b, uint64_t id) {
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

const browser::TabGroup* group_by_id(const Browser& b, uint64_t id) {
  for (const browser::TabGroup& g : b.groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

std::string first_chars(std::string_view text, size_t n) { return std::string(ui::char_prefix(text, n)); }

bool split_shown(const Browser& b) {
  if (!b.split || b.page_fullscreen || b.window_fullscreen) return false;
  // The split names its tabs by id, so both must still exist, differ, and include the active tab;
  // with another tab active the split is kept but not on screen.
  auto l = index_of(b, b.split->left), r = index_of(b, b.split->right);
  return l && r && *l != *r && (b.active_tab == *l || b.active_tab == *r);
}

void tab_rows(const Browser& b, Rows& rows, size_t t) {
  const browser::Tab& tab = b.tabs[t];
  uint64_t id = tab.id;
  rows.add("Reload tab", for_tab(MenuTag::ReloadTab, id), "Ctrl+R");
  rows.add("Duplicate tab", for_tab(MenuTag::DuplicateTab, id));
  rows.add(tab.pinned ? "Unpin tab" : "Pin tab", for_tab(MenuTag::TogglePin, id));
  // Pinned tabs get no group rows, in line with group_command, which refuses to put a pinned tab
  // into a group.
  if (!tab.pinned) {
    rows.add("Add tab to new group", for_tab(MenuTag::NewGroupWithTab, id)).separator_above = true;
    size_t listed = 0;
    for (const browser::TabGroup& g : b.groups) {
      if (listed == kMaxGroupRows) break;
      if (tab.group == g.id) continue;
      std::string name = g.name.empty() ? "unnamed group" : g.name;
      rows.add("Add to group \u201c" + name + "\u201d", for_tab(MenuTag::AddToGroup, id, g.id));
      ++listed;
    }
    if (tab.group) rows.add("Remove from group", for_tab(MenuTag::RemoveFromGroup, id));
  }
  if (b.split && (b.split->left == id || b.split->right == id)) {
    rows.add("Close split view", cmd(MenuTag::CloseSplit)).separator_above = true;
  } else {
    // Follows split_with: the active tab is paired with a neighbour, another tab with the active
    // one. With a single tab there is no partner, so the row is disabled.
    std::string label = t == b.active_tab ? "Split with next tab" : "Open in split view";
    rows.add(label, for_tab(MenuTag::SplitWith, id), "Ctrl+\\", b.tabs.size() >= 2).separator_above = true;
  }
  rows.add("Close tab", for_tab(MenuTag::CloseTab, id), "Ctrl+W").separator_above = true;
  rows.add("Close other tabs", for_tab(MenuTag::CloseOtherTabs, id), "", b.tabs.size() >= 2);
}

std::string history_label(const Browser& b, const net::Url& url) {
  std::string text = url.serialize();
  std::string label = text;
  // The title counts only when the match found has exactly this address; otherwise the label is
  // host and path, or the whole address when there is no host.
  auto found = history::search_newest_first(b.history.entries(), text, 1);
  if (!found.empty() && found[0]->url == text && !found[0]->title.empty()) {
    label = found[0]->title;
  } else if (!url.host.empty()) {
    label = url.host + url.path;
  }
  return first_chars(label, 60);
}

void history_rows(const Browser& b, Rows& rows, bool back) {
  if (b.active_tab >= b.tabs.size()) return;
  const browser::Tab& tab = b.tabs[b.active_tab];
  size_t c = tab.history_index;
  for (size_t k = 1; k <= kMaxHistoryRows; ++k) {
    // Testing k > c first keeps the unsigned c - k from wrapping below zero. At index 3 of 5
    // entries, Back lists 2, 1, 0 and Forward lists 4, nearest first.
    if (back ? k > c : c + k >= tab.history.size()) break;
    size_t entry = back ? c - k : c + k;
    rows.add(history_label(b, tab.history[entry].url), for_tab(MenuTag::GoToEntry, tab.id, entry));
  }
  // Leaving the rows empty keeps open_context_menu from opening a menu that holds nothing but the
  // history link.
  if (rows.items.empty()) return;
  rows.add("Show full history", cmd(MenuTag::ShowHistory)).separator_above = true;
}

void edit_rows(const Browser& b, Rows& rows) {
  // An anchor equal to the cursor is an empty selection, so Cut is disabled. Copy stays enabled,
  // because address_clipboard then takes the whole text.
  bool selection = b.address_bar_editing && b.address_bar.anchor && *b.address_bar.anchor != b.address_bar.cursor;
  rows.add("Cut", cmd(MenuTag::Cut), "Ctrl+X", selection);
  rows.add("Copy", cmd(MenuTag::Copy), "Ctrl+C");
  rows.add("Paste", cmd(MenuTag::Paste), "Ctrl+V");
  rows.add("Paste and go", cmd(MenuTag::PasteAndGo));
  rows.add("Select all", cmd(MenuTag::SelectAll), "Ctrl+A").separator_above = true;
}

void group_rows(const Browser& b, Rows& rows, uint64_t g) {
  const browser::TabGroup* group = group_by_id(b, g);
  bool collapsed = group && group->collapsed;
  uint8_t colour = group ? group->color : 0;
  rows.add("Rename group", for_group(MenuTag::RenameGroup, g));
  rows.add(collapsed ? "Expand group" : "Collapse group", for_group(MenuTag::ToggleGroupCollapsed, g));
  for (uint8_t k = 0; k < 8; ++k) {
    // The row of the current colour is disabled, which also marks it as the one in use.
    auto& row = rows.add(std::string("Colour: ") + kColourNames[k], for_group(MenuTag::SetGroupColour, g, k), "",
                         k != colour);
    row.separator_above = k == 0;
  }
  rows.add("Ungroup", for_group(MenuTag::Ungroup, g)).separator_above = true;
  rows.add("Close group", for_group(MenuTag::CloseGroup, g)).danger = true;
}

// The "Search for" row's text: 24 characters, an ellipsis for more, line feeds as spaces.
std::string search_label(std::string_view selected) {
  std::string t = first_chars(selected, 24);
  if (browser::char_count(selected) > 24) t += "\u2026";
  for (char& c : t) {
    if (c == '\n') c = ' ';
  }
  return "Search for \u201c" + t + "\u201d";
}

// Rows are gathered from the most specific to the most general: selection, link, image, then
// navigation, page, split view and tools. Several can apply at once, as for an image inside a
// link.
void page_rows(Browser& b, Rows& rows, float x, float y) {
  if (auto selected = selection::selected_text(b)) {
    rows.add("Copy", with_text(MenuTag::CopyText, *selected), "Ctrl+C");
    if (auto u = nav::search_url(*selected, browser::search_engine)) {
      rows.add(search_label(*selected), with_url(MenuTag::OpenInNewTab, std::move(*u)));
    }
  }
  auto hit = page::hit_test_node(b, x, y);
  browser::Tab* tab = b.active();
  if (hit && hit->link) {
    if (auto link = page::link_url(b, *hit->link)) {
      bool web = browser::is_http_scheme(link->scheme);
      rows.add("Open link in new tab", with_url(MenuTag::OpenInNewTab, *link));
      rows.add("Open link in background tab", with_url(MenuTag::OpenInBackgroundTab, *link));
      if (web) rows.add("Save link as\u2026", with_url(MenuTag::SaveUrl, *link));
      rows.add("Copy link address", with_text(MenuTag::CopyText, link->serialize()));
      auto here = tab ? tab->page_url() : std::nullopt;
      // On the history page a web link also offers to forget its host. The row carries just the
      // host; ForgetSite turns it into an about:history address.
      if (web && here && here->scheme == "about" && here->path.starts_with("history")) {
        rows.add("Delete all history from " + link->host, with_text(MenuTag::ForgetSite, link->host)).danger = true;
      }
    }
  }
  if (hit && hit->node && tab && tab->page) {
    auto doc = tab->page->document->borrow();
    const dom::ElementData* e = doc->element(*hit->node);
    auto src = e && e->name == "img" ? page::attr_value(e->attrs, "src") : std::nullopt;
    // A relative src is resolved against the page's base URL; an img without src, or one that does
    // not resolve, adds no rows.
    if (auto image = src ? tab->page->base_url.join(*src) : std::nullopt) {
      bool had = !rows.items.empty();
      rows.add("Open image in new tab", with_url(MenuTag::OpenInNewTab, *image)).separator_above = had;
      if (browser::is_http_scheme(image->scheme) || image->scheme == "data") {
        rows.add("Save image as\u2026", with_url(MenuTag::SaveUrl, *image));
      }
      rows.add("Copy image address", with_text(MenuTag::CopyText, image->serialize()));
    }
  }
  bool had = !rows.items.empty();
  bool back = tab && tab->history_index != 0;
  // With three entries at index 1 both directions are enabled. Written as index + 1 < size, the
  // test also holds for an empty history.
  bool forward = tab && tab->history_index + 1 < tab->history.size();
  rows.add("Back", cmd(MenuTag::Back), "Alt+Left", back).separator_above = had;
  rows.add("Forward", cmd(MenuTag::Forward), "Alt+Right", forward);
  rows.add("Reload", cmd(MenuTag::Reload), "Ctrl+R");
  if (auto url = tab ? tab->shown_url() : std::nullopt; url && browser::is_http_scheme(url->scheme)) {
    std::string text = url->serialize();
    const char* label = b.bookmarks.contains(text) ? "Remove bookmark" : "Bookmark this page";
    rows.add(label, cmd(MenuTag::ToggleBookmark), "Ctrl+D").separator_above = true;
    rows.add("Copy page address", with_text(MenuTag::CopyText, text));
    rows.add("View page source", with_url(MenuTag::ViewSource, *url), "Ctrl+U");
    rows.add("Save page as Markdown", cmd(MenuTag::SaveMarkdown));
    rows.add("Print\u2026", cmd(MenuTag::Print), "Ctrl+P");
  }
  if (split_shown(b)) {
    rows.add("Swap panes", cmd(MenuTag::SwapPanes)).separator_above = true;
    rows.add("Close split view", cmd(MenuTag::CloseSplit), "Ctrl+\\");
  }
  rows.add("History", cmd(MenuTag::ShowHistory), "Ctrl+H").separator_above = true;
  rows.add("Passwords", cmd(MenuTag::OpenPasswords));
  rows.add("Developer console", cmd(MenuTag::ToggleDevPanel), "F12");
  if (hit) {
    std::optional<uint32_t> node = !hit->path.empty() ? std::optional(hit->path.back()) : hit->node;
    if (node) rows.add("Inspect", for_group(MenuTag::Inspect, *node), "Ctrl+Shift+C");
  }
}

}  // namespace

std::optional<size_t> item_at(const browser::ContextMenu& m, float x, float y, float s) {
  // Repeats the geometry open_context_menu measures: 6 of padding, 30 per row, 9 more above a
  // separated row. At scale 1 with the menu at y 100, a plain first row covers 106 to 136 and a
  // separated second one 145 to 175; a point at 140 hits nothing. Change both functions together.
  float row_y = m.y + 6 * s, row_x = m.x + 6 * s;
  for (size_t i = 0; i < m.items.size(); ++i) {
    if (m.items[i].separator_above) row_y += 9 * s;
    if (Browser::Rect{row_x, row_y, 240 * s, 30 * s}.contains(x, y)) return i;
    row_y += 30 * s;
  }
  return std::nullopt;
}

void open_context_menu(Browser& b, float x, float y) {
  browser::ChromeHit hit = b.hit_test(x, y);
  Rows rows;
  switch (hit.code) {
    case 1:
    case 2:
      if (hit.index < b.tabs.size()) tab_rows(b, rows, size_t(hit.index));
      break;
    case 3:
      rows.add("New tab", cmd(MenuTag::NewTab), "Ctrl+T");
      rows.add("New private tab", cmd(MenuTag::NewPrivateTab), "Ctrl+Shift+N");
      break;
    case 4:
    case 5: history_rows(b, rows, hit.code == 4); break;
    case 7: edit_rows(b, rows); break;
    case 10: page_rows(b, rows, x, y); break;
    case 24: group_rows(b, rows, hit.index); break;
    default: break;
  }
  if (rows.items.empty()) return;
  float s = b.device_scale, W = float(b.surface.width), H = float(b.surface.height);
  float width = 252 * s, height = 12 * s;
  // Must be summed before the rows are moved into the menu. 39 is a row of 30 plus the 9 of its
  // separator, and the 12 at the start is the padding above and below.
  for (const ContextMenuItem& item : rows.items) height += (item.separator_above ? 39 : 30) * s;
  browser::ContextMenu m;
  // Near the right edge the menu flips to the left of the pointer; near the bottom it slides up
  // just enough. In a 1000 by 600 window at scale 1, a click at x 900 puts the left edge at 648,
  // and a menu 312 high clicked at y 500 starts at 284. The floor of 4 keeps its top left corner
  // in view when the window is too small.
  m.x = x + width <= W - 4 ? x : std::fmax(x - width, 4.0f);
  m.y = y + height <= H - 4 ? y : std::fmax(H - height - 4, 4.0f);
  m.items = std::move(rows.items);
  b.context_menu = std::move(m);
  b.status_text.reset();
  b.needs_redraw = true;
}

}  // namespace menu
