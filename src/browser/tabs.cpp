// Opening, activating, closing and pinning tabs; stop, reload, back and forward.
#include "browser/browser.h"

#include <algorithm>
#include "browser/groups.h"
#include "browser/popups.h"
#include "js/worker_table.h"
#include "page/page.h"

namespace browser {
namespace {

net::Url new_tab_url() { return *net::Url::parse("about:newtab"); }

bool is_page(const net::Url& url, std::string_view path) { return url.scheme == "about" && url.path == path; }

}  // namespace

// Private tabs all share one client, found through whichever private tab is still open, so they
// see the same cookies and cache among themselves but not those of normal tabs.
std::shared_ptr<net::NetClient> Browser::client_for_new_tab(bool is_private) {
  if (!is_private) return net;
  for (const Tab& t : tabs) {
    if (t.is_private) return t.client;
  }
  // The first private tab gets a fresh client: its own empty cookie jar and cache.
  auto client = std::make_shared<net::NetClient>();
  // The protocol and privacy switches are copied once, when the client is made, so that private
  // tabs start with the normal client's settings.
  client->gpc = net->gpc;
  client->http2 = net->http2;
  client->http3 = net->http3;
  return client;
}

// Inserts a tab and starts its load, returning the index it landed on. The first tab becomes
// active even when `activate` is false.
size_t Browser::open_tab(std::optional<net::Url> url, bool activate, bool is_private,
                         std::shared_ptr<const net::csp::Policies> sandbox) {
  Tab tab;
  tab.id = next_tab_id++;
  tab.sandbox = std::move(sandbox);
  tab.client = client_for_new_tab(is_private);
  tab.nav_started_at = tab.last_active = Clock::now();
  tab.is_private = is_private;

  size_t pinned = 0;
  while (pinned < tabs.size() && tabs[pinned].pinned) ++pinned;
  size_t position = 0;
  if (!tabs.empty()) {
    // Beside the active tab, but not among the pinned ones: with three pinned tabs and index 0
    // active, max(1, 3) gives 3.
    position = std::max(std::min(active_tab + 1, tabs.size()), pinned);
    if (const Tab* current = active(); current && current->group) {
      // A tab opened with an address joins the active tab's group. One without goes ungrouped
      // behind the group's last member, so it does not split the group: with members at 2 to 4 it
      // lands at 5.
      if (url) {
        tab.group = current->group;
      } else {
        size_t last = 0;
        for (size_t i = 0; i < tabs.size(); ++i) {
          if (tabs[i].group == current->group) last = i;
        }
        position = last + 1;
      }
    }
  }
  bool first = tabs.empty();
  tabs.insert(tabs.begin() + ptrdiff_t(position), std::move(tab));
  // An insertion at or before the active tab moves that tab one to the right, so the index follows
  // it.
  if (!first && position <= active_tab) ++active_tab;
  if (activate || first) active_tab = position;

  net::Url target = url ? std::move(*url) : new_tab_url();
  bool newtab = is_page(target, "newtab");
  // The load is addressed by index, so the tab must already be in `tabs`.
  navigate(position, std::move(target), std::nullopt, NavMode::NewEntry);
  if (activate && newtab) {
    address_bar_editing = true;
    address_bar.clear();
  }
  needs_redraw = true;
  return position;
}

void Browser::activate_tab(size_t index) {
  if (index >= tabs.size()) return;
  auto now = Clock::now();
  if (Tab* previous = active()) previous->last_active = now;
  active_tab = index;
  Tab& tab = tabs[index];
  tab.last_active = now;
  // A tab with history but no page, such as one put back by `reopen_closed_tab`, gets its page
  // here, on first being shown. Passing the entry's index asks for that entry rather than a new
  // one.
  if (!tab.page && !tab.busy && tab.history_index < tab.history.size()) {
    navigate(index, tab.history[tab.history_index].url, std::nullopt, NavMode::History, tab.history_index);
  }
  // Editing has to end first, because `sync_address_bar` leaves a field in edit untouched.
  address_bar_editing = false;
  sync_address_bar();
  needs_redraw = true;
}

void Browser::close_tab(size_t index) {
  if (index >= tabs.size()) return;
  // Opened before the tab is taken, so closed after its page: the workers of
  // the page and of all its frames are waited for together.
  js::worker::TeardownBatch together;
  // Told while the tab still sits in `tabs`, before it is moved out.
  popups::tab_closing(*this, tabs[index]);
  Tab closed = std::move(tabs[index]);
  tabs.erase(tabs.begin() + ptrdiff_t(index));
  if (split && (split->left == closed.id || split->right == closed.id)) split.reset();
  // Private tabs leave nothing behind to reopen.
  if (!closed.is_private && !closed.history.empty()) {
    // Stored bodies are released, so the reopen list keeps addresses and positions without holding
    // them.
    for (HistoryEntry& e : closed.history) e.body.reset();
    ClosedTab kept{std::move(closed.history), closed.history_index, index, closed.pinned, std::nullopt};
    if (closed.page && kept.history_index < kept.history.size()) {
      // The live page knows the current scroll position, so it is written into the entry before
      // the page goes.
      kept.history[kept.history_index].scroll_y = closed.page->scroll_y;
    }
    // The whole group is copied, not just its id, so that `reopen_closed_tab` can create it again
    // if it is gone by then.
    auto group = std::ranges::find_if(groups, [&](const TabGroup& g) { return closed.group == g.id; });
    if (group != groups.end()) kept.group = *group;
    closed_tabs.push_back(std::move(kept));
    // Over the limit, the tab closed longest ago is dropped.
    if (closed_tabs.size() > kMaxClosedTabs) closed_tabs.erase(closed_tabs.begin());
  }
  // What was gathered for private browsing lasts until the last private tab closes.
  if (closed.is_private && std::ranges::none_of(tabs, [](const Tab& t) { return t.is_private; })) {
    private_reader_articles.clear();
    private_shields.reset();
  }
  if (!tabs.empty()) {
    // The address field being edited was the closed tab's: the tab returned
    // to shows its own address, not in edit.
    if (index == active_tab) {
      address_bar_editing = false;
      suggestions.clear();
      suggestion_selected.reset();
    }
    // With four tabs and index 3 active, closing tab 1 makes the active index 2, still the same
    // tab. Closing the active tab 3 also gives 2, its left neighbour, while closing an active tab
    // 1 leaves the index at 1, where the next tab has moved in.
    if (index < active_tab || active_tab >= tabs.size()) --active_tab;
    groups::normalize(*this);
    sync_address_bar();
    needs_redraw = true;
  } else {
    active_tab = 0;
    // The window is not left without a tab: closing the last one opens a new tab page.
    open_tab(std::nullopt, true, false);
  }
}

void Browser::reopen_closed_tab(size_t c) {
  if (c >= closed_tabs.size()) return;
  ClosedTab closed = std::move(closed_tabs[c]);
  closed_tabs.erase(closed_tabs.begin() + ptrdiff_t(c));
  if (closed.history.empty()) return;
  Tab tab;
  tab.id = next_tab_id++;
  tab.client = client_for_new_tab(false);
  tab.nav_started_at = tab.last_active = Clock::now();
  // The index is capped to the last entry; the empty check above keeps `size() - 1` from wrapping.
  tab.history_index = std::min<uint64_t>(closed.history_index, closed.history.size() - 1);
  tab.history = std::move(closed.history);
  if (closed.group) {
    auto group = std::ranges::find_if(groups, [&](const TabGroup& g) { return g.id == closed.group->id; });
    // A group that no longer exists is created again from the copy, and in either case it is
    // opened out.
    if (group == groups.end()) group = groups.insert(groups.end(), *closed.group);
    group->collapsed = false;
    tab.group = group->id;
  }
  tab.pinned = closed.pinned;
  uint64_t id = tab.id;
  size_t pinned = groups::leading_pinned(tabs);
  // A pinned tab returns inside the pinned run and another after it: with two pinned among four
  // tabs, an unpinned tab from position 5 lands at clamp(5, 2, 4) = 4.
  size_t position = closed.pinned ? std::min(closed.position, pinned) : std::clamp(closed.position, pinned, tabs.size());
  if (!tabs.empty() && position <= active_tab) ++active_tab;
  tabs.insert(tabs.begin() + ptrdiff_t(position), std::move(tab));
  groups::normalize(*this);
  // Found by id, so the result does not depend on `groups::normalize` keeping positions.
  // Activation also starts the load, as the tab has no page yet.
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == id) activate_tab(i);
  }
}

void Browser::set_pinned(size_t index, bool pinned) {
  if (index >= tabs.size() || tabs[index].pinned == pinned) return;
  uint64_t active_id = active() ? active()->id : 0;
  Tab tab = std::move(tabs[index]);
  tabs.erase(tabs.begin() + ptrdiff_t(index));
  tab.pinned = pinned;
  // The tab goes to the end of the pinned run for both directions: unpinning A out of A B C gives
  // B C A.
  size_t position = 0;
  while (position < tabs.size() && tabs[position].pinned) ++position;
  tabs.insert(tabs.begin() + ptrdiff_t(position), std::move(tab));
  // Removal and insertion may both shift indexes, so the active tab is found again by the id saved
  // above.
  active_tab = 0;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == active_id) active_tab = i;
  }
  groups::normalize(*this);
  needs_redraw = true;
}

size_t Browser::open_url_in_new_tab(std::optional<net::Url> url, bool activate) {
  // Only a tab with an address inherits private mode; a blank one opened from a private tab is a
  // normal tab.
  bool is_private = url && active() && active()->is_private;
  return open_tab(std::move(url), activate, is_private);
}

void Browser::open_internal_page(std::string_view text) {
  auto url = net::Url::parse(text);
  if (!url) return;
  if (Tab* tab = active()) {
    auto shown = tab->shown_url();
    // An unused new tab page is replaced in place instead of leaving it behind beside the opened
    // page.
    if (shown && is_page(*shown, "newtab")) {
      navigate(active_tab, std::move(*url), std::nullopt, NavMode::NewEntry);
      return;
    }
  }
  open_tab(std::move(url), true, active() && active()->is_private);
}

void Browser::stop_or_reload() {
  Tab* tab = active();
  if (!tab) return;
  if (tab->busy) {
    tab->busy = false;
    // Moving the generation on means the stopped load no longer carries the tab's current number.
    ++tab->nav_generation;
    tab->pending_url.reset();
    needs_redraw = true;
  } else if (auto url = tab->page_url()) {
    navigate(active_tab, std::move(*url), std::nullopt, NavMode::Reload);
  }
}

void Browser::go_back() {
  Tab* tab = active();
  if (!tab || tab->history_index == 0 || tab->history.empty()) return;
  uint64_t target = tab->history_index - 1;
  if (target >= tab->history.size()) return;
  // `history_index` is not changed here; the target entry is handed to `navigate` with the
  // request.
  navigate(active_tab, tab->history[target].url, std::nullopt, NavMode::History, target);
}

void Browser::go_forward() {
  Tab* tab = active();
  if (!tab || tab->history_index + 1 >= tab->history.size()) return;
  uint64_t target = tab->history_index + 1;
  navigate(active_tab, tab->history[target].url, std::nullopt, NavMode::History, target);
}

void Browser::sync_address_bar() {
  // What the user is typing is kept, so callers that want the address shown must clear the flag
  // first.
  if (address_bar_editing) return;
  std::string text;
  if (const Tab* tab = active()) {
    // Blank and new tab pages show an empty field instead of their internal address.
    if (auto url = tab->shown_url(); url && !is_page(*url, "blank") && !is_page(*url, "newtab")) {
      text = url->serialize();
    }
  }
  address_bar.set_text(text);
}

}  // namespace browser
