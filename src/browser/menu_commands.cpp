// What the rows of the context menus do.
#include <algorithm>

#include "base/utf.h"
#include "browser/groups.h"
#include "browser/markdown_page.h"
#include "browser/menu.h"
#include "browser/nav.h"
#include "browser/page_input.h"
#include "history/history.h"
#include "page/page.h"

namespace menu {
namespace {

using browser::Browser;
using browser::MenuCommand;
using browser::MenuTag;

std::optional<size_t> index_of(const Browser& b, uint64_t id) {
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    if (b.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

uint64_t active_id(const Browser& b) { return b.active_tab < b.tabs.size() ? b.tabs[b.active_tab].id : 0; }

void activate_by_id(Browser& b, uint64_t id) {
  // Falls back to the first tab when the id is gone. The address bar has to follow, as active_tab
  // is set here directly.
  b.active_tab = index_of(b, id).value_or(0);
  b.sync_address_bar();
}

// A URL a page offered (a link or an image) opens only where that page may go.
bool page_may_open(Browser& b, const net::Url& url) {
  if (nav::target_allowed(b, b.active_tab, url)) return true;
  nav::blocked_navigation_notice(b, b.active_tab, url);
  return false;
}

void close_other_tabs(Browser& b, uint64_t keep) {
  // A tab that closed meanwhile keeps nothing open: every unpinned tab stays.
  if (!index_of(b, keep)) return;
  // Walks from the back, so a closed tab does not shift the ones still to be checked. Closing may
  // change the active tab, which is why the kept one is activated afterwards.
  for (size_t i = b.tabs.size(); i-- > 0;) {
    if (!b.tabs[i].pinned && b.tabs[i].id != keep) b.close_tab(i);
  }
  activate_by_id(b, keep);
}

void split_with(Browser& b, size_t t) {
  if (b.tabs.size() < 2) return;
  // The active tab pairs with the one after it, or the one before when it is last: of three tabs,
  // 0 pairs with 1 and 2 with 1. The size check above guarantees that t - 1 exists. The partner
  // takes the left pane, t the right.
  size_t partner = t == b.active_tab ? (t + 1 < b.tabs.size() ? t + 1 : t - 1) : b.active_tab;
  b.split = browser::SplitView{b.tabs[partner].id, b.tabs[t].id, 0.5f};
  b.activate_tab(t);
}

std::string group_name_for(const browser::Tab& tab) {
  auto url = tab.shown_url();
  if (!url || url->host.empty()) return "Group";
  std::string_view host = url->host;
  while (host.starts_with("www.")) host.remove_prefix(4);
  return std::string(host);
}

void new_group_with(Browser& b, size_t t) {
  if (b.tabs[t].pinned) return;
  uint64_t id = b.next_group_id++;
  // Cycles through 1 to 7 and leaves 0 to be chosen by hand: with no groups yet the colour is 1,
  // and with seven it is 1 again.
  auto colour = uint8_t(b.groups.size() % 7 + 1);
  b.groups.push_back({group_name_for(b.tabs[t]), id, colour, false});
  b.tabs[t].group = id;
  groups::normalize(b);
  groups::begin_rename(b, id);
}

bool group_exists(const Browser& b, uint64_t g) {
  return std::any_of(b.groups.begin(), b.groups.end(), [g](const browser::TabGroup& x) { return x.id == g; });
}

// Takes tab t out and puts it back after the last tab of `g` (or at `fallback`).
void move_next_to_group(Browser& b, size_t t, std::optional<uint64_t> g, std::optional<uint64_t> new_group,
                        size_t fallback) {
  // The active tab is remembered by id because the erase and insert below shift indices.
  uint64_t keep = active_id(b);
  browser::Tab tab = std::move(b.tabs[t]);
  b.tabs.erase(b.tabs.begin() + ptrdiff_t(t));
  tab.group = new_group;
  // Clamped after the erase, when the list is one shorter: AddToGroup passes the old size, which
  // then means the end.
  size_t at = std::min(fallback, b.tabs.size());
  // Searches from the back for the last member of g. With A and C in g among A B C D E, adding E
  // gives A B C E D. A tab leaving its group goes behind the remaining members, or back to its own
  // place when it was the only one.
  for (size_t i = b.tabs.size(); i-- > 0;) {
    if (g && b.tabs[i].group == g) {
      at = i + 1;
      break;
    }
  }
  b.tabs.insert(b.tabs.begin() + ptrdiff_t(at), std::move(tab));
  activate_by_id(b, keep);
  b.needs_redraw = true;
  groups::normalize(b);
}

void group_command(Browser& b, const MenuCommand& c, std::optional<size_t> t) {
  uint64_t g = c.value;
  switch (c.tag) {
    case MenuTag::NewGroupWithTab:
      if (t) new_group_with(b, *t);
      break;
    case MenuTag::AddToGroup:
      // The group may be gone by the time its row is chosen, and pinned tabs stay out of groups,
      // so both are checked again here.
      if (t && !b.tabs[*t].pinned && group_exists(b, g)) move_next_to_group(b, *t, g, g, b.tabs.size());
      break;
    case MenuTag::RemoveFromGroup:
      // The old group is passed by value, so it stays readable after the tab has been moved out of
      // the list.
      if (t && b.tabs[*t].group) move_next_to_group(b, *t, b.tabs[*t].group, std::nullopt, *t);
      break;
    case MenuTag::RenameGroup: groups::begin_rename(b, g); break;
    case MenuTag::SetGroupColour:
      for (browser::TabGroup& x : b.groups) {
        if (x.id == g) x.color = uint8_t(c.extra % 8);
      }
      break;
    case MenuTag::ToggleGroupCollapsed: groups::toggle_collapsed(b, g); break;
    case MenuTag::Ungroup:
      for (browser::Tab& tab : b.tabs) {
        if (tab.group == g) tab.group.reset();
      }
      groups::normalize(b);
      break;
    case MenuTag::CloseGroup:
      for (;;) {
        // Searches anew after each close, because closing shifts the indices. The loop ends once
        // no member is left, so it relies on close_tab taking the tab out.
        auto it = std::find_if(b.tabs.begin(), b.tabs.end(), [g](const browser::Tab& x) { return x.group == g; });
        if (it == b.tabs.end()) break;
        b.close_tab(size_t(it - b.tabs.begin()));
      }
      groups::normalize(b);
      break;
    default: break;
  }
}

void address_clipboard(Browser& b, MenuTag tag) {
  browser::TextField& field = b.address_bar;
  if (tag == MenuTag::Cut || tag == MenuTag::Copy) {
    // Without a selection the whole address is taken. The Cut row is enabled only with a
    // selection, which the backspace then removes.
    b.set_clipboard_text(field.selected_text().value_or(field.text));
    if (tag == MenuTag::Cut) field.backspace(false);
    return;
  }
  std::string trimmed(history::trim_unicode_space(b.clipboard_text().value_or("")));
  b.address_bar_editing = true;
  if (tag == MenuTag::Paste) {
    field.insert(trimmed);
    return;
  }
  // Paste and go replaces the whole text, where Paste inserts into it. If the text gives no URL,
  // it stays in the field with editing still on.
  field.set_text(trimmed);
  if (auto url = nav::text_to_url(trimmed, browser::search_engine)) {
    b.address_bar_editing = false;
    b.suggestions.clear();
    b.navigate(b.active_tab, std::move(*url), std::nullopt, browser::NavMode::NewEntry);
  }
}

void tab_command(Browser& b, const MenuCommand& c, size_t t) {
  browser::Tab& tab = b.tabs[t];
  switch (c.tag) {
    case MenuTag::ReloadTab:
      if (auto url = tab.page_url()) b.navigate(t, std::move(*url), std::nullopt, browser::NavMode::Reload);
      break;
    case MenuTag::DuplicateTab:
      // The copy of a private tab is opened private too.
      if (auto url = tab.shown_url()) b.open_tab(std::move(*url), true, tab.is_private);
      break;
    case MenuTag::CloseTab: b.close_tab(t); break;
    case MenuTag::CloseOtherTabs: close_other_tabs(b, tab.id); break;
    case MenuTag::SplitWith: split_with(b, t); break;
    case MenuTag::TogglePin: b.set_pinned(t, !tab.pinned); break;
    default: group_command(b, c, t); break;
  }
}

// Decides which commands have their tab looked up by id first. A group command for a single tab,
// if left out of this list, would reach group_command without an index and do nothing.
bool is_tab_command(MenuTag tag) {
  switch (tag) {
    case MenuTag::ReloadTab:
    case MenuTag::DuplicateTab:
    case MenuTag::CloseTab:
    case MenuTag::CloseOtherTabs:
    case MenuTag::SplitWith:
    case MenuTag::TogglePin:
    case MenuTag::NewGroupWithTab:
    case MenuTag::AddToGroup:
    case MenuTag::RemoveFromGroup: return true;
    default: return false;
  }
}

void navigate_entry(Browser& b, uint64_t entry) {
  browser::Tab* tab = b.active();
  if (!tab || entry >= tab->history.size()) return;
  // The index goes along with the URL because several entries can hold the same address.
  b.navigate(b.active_tab, tab->history[entry].url, std::nullopt, browser::NavMode::History, entry);
}

}  // namespace

void toggle_bookmark(Browser& b) {
  auto page = b.bookmarkable_page();
  if (!page) return;
  auto [url, title] = *page;
  if (b.bookmarks.contains(url)) {
    b.bookmarks.remove_url(url);
    b.bookmarks.save();
    b.status_text = "Removed from bookmarks";
  } else {
    // Tabs and line breaks become spaces in what is stored, so neither field can spread over
    // several lines or columns.
    auto flat = [](std::string t) {
      std::replace_if(t.begin(), t.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
      return t;
    };
    b.bookmarks.add(flat(url), flat(title), history::unix_now());
    b.bookmarks.save();
    b.status_text = "Saved to bookmarks: " + title;
  }
  b.needs_redraw = true;
}

void run_command(Browser& b, const MenuCommand& c) {
  // Destroys the open menu, so c must not refer to a command inside it; mouse_down passes a copy.
  b.context_menu.reset();
  b.needs_redraw = true;
  if (is_tab_command(c.tag)) {
    // Rows name their tab by id: a tab that closed or moved meanwhile is
    // found again, or the command does nothing.
    if (auto t = index_of(b, c.tab)) tab_command(b, c, *t);
    return;
  }
  browser::Tab* tab = b.active();
  switch (c.tag) {
    case MenuTag::Back: b.go_back(); break;
    case MenuTag::Forward: b.go_forward(); break;
    case MenuTag::Reload: b.stop_or_reload(); break;
    case MenuTag::OpenInNewTab:
    case MenuTag::OpenInBackgroundTab:
      if (c.url && page_may_open(b, *c.url)) {
        b.open_tab(*c.url, c.tag == MenuTag::OpenInNewTab, tab && tab->is_private);
      }
      break;
    case MenuTag::CopyText: b.set_clipboard_text(c.text); break;
    case MenuTag::ViewSource:
      if (auto u = c.url ? net::Url::parse("view-source:" + c.url->serialize()) : std::nullopt) {
        b.open_tab(std::move(*u), true, tab && tab->is_private);
      }
      break;
    case MenuTag::ShowHistory: b.open_history(); break;
    case MenuTag::ToggleDevPanel: b.dev_panel_open = !b.dev_panel_open; break;
    case MenuTag::ForgetSite:
      // Nothing is deleted here: the active tab goes to the history page with the host, encoded,
      // as its site parameter.
      if (auto u = net::Url::parse("about:history?site=" + net::url::form_urlencode(c.text))) {
        b.navigate(b.active_tab, std::move(*u), std::nullopt, browser::NavMode::NewEntry);
      }
      break;
    case MenuTag::Cut:
    case MenuTag::Copy:
    case MenuTag::Paste:
    case MenuTag::PasteAndGo: address_clipboard(b, c.tag); break;
    case MenuTag::SelectAll:
      b.address_bar_editing = true;
      b.address_bar.select_all();
      break;
    case MenuTag::ToggleBookmark: toggle_bookmark(b); break;
    case MenuTag::SaveMarkdown: markdown::save_page_as_markdown(b); break;
    case MenuTag::CloseSplit: b.split.reset(); break;
    case MenuTag::SwapPanes:
      // The ratio is the left pane's share, so it is turned round with the tabs and each keeps its
      // width: 0.3 becomes 0.7.
      if (b.split) *b.split = {b.split->right, b.split->left, 1 - b.split->ratio};
      break;
    case MenuTag::SaveUrl:
      if (c.url && page_may_open(b, *c.url)) b.download_url(*c.url);
      break;
    case MenuTag::GoToEntry:
      // An entry index has meaning only in the history it was read from, so the command is dropped
      // when another tab has become active.
      if (tab && tab->id == c.tab) navigate_entry(b, c.value);
      break;
    case MenuTag::NewPrivateTab: b.open_tab(std::nullopt, true, true); break;
    case MenuTag::NewTab: b.open_tab(std::nullopt, true, false); break;
    case MenuTag::OpenPasswords: b.open_internal_page("about:passwords"); break;
    case MenuTag::FillPassword: passwords::fill_login(b, c.tab, c.extra, c.value); break;
    case MenuTag::Inspect: browser::ElementsPanel::select_node(b, dom::NodeId(c.value)); break;
    case MenuTag::Print: print::open_preview(b, b.active_tab); break;
    // Commands on a whole group carry its id in value and need no tab.
    default: group_command(b, c, std::nullopt); break;
  }
}

}  // namespace menu
