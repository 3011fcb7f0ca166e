// The address bar's suggestion list and the commands of the keyboard and
// toolbar that open and close views.
#include <algorithm>
#include <unordered_set>

#include "browser/input.h"
#include "browser/nav.h"
#include "browser/select.h"
#include "history/history.h"
#include "settings/settings.h"

namespace suggest {

std::pair<bool, uint32_t> match_rank(std::string_view query, std::string_view url, std::string_view title) {
  std::string_view site = url;
  if (size_t scheme = site.find("://"); scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
  site = site.substr(0, site.find('/'));
  while (site.starts_with("www.")) site.remove_prefix(4);
  if (history::lower_utf8(site).starts_with(query)) return {true, 0};
  if (history::lower_utf8(title).find(query) != std::string::npos) return {true, 1};
  if (history::lower_utf8(url).find(query) != std::string::npos) return {true, 2};
  return {false, uint32_t(query.size())};
}

}  // namespace suggest

namespace input {
namespace {

constexpr size_t kMaxRows = 7;
constexpr size_t kHistoryScan = 3000;
// Compared with `>` before an entry is considered, so the history scan ends once 41 candidates are
// held; bookmarks are not held to it.
constexpr size_t kMaxCandidates = 40;

struct Candidate {
  uint32_t score = 0;
  browser::Suggestion row;
};

}  // namespace

void update_suggestions(browser::Browser& b) {
  b.suggestions.clear();
  b.suggestion_selected.reset();
  std::string_view text = history::trim_unicode_space(b.address_bar.text);
  if (text.empty() || !b.address_bar_editing) return;
  std::string query = history::lower_utf8(text);
  std::optional<std::string> typed;
  if (auto url = nav::text_to_url(text, browser::search_engine)) {
    // Kept in serialized form so that the final loop can drop a bookmark or history row repeating
    // this first one.
    typed = url->serialize();
    bool search = std::any_of(settings::kSearchEngines.begin(), settings::kSearchEngines.end(),
                              [&](const settings::SearchEngine& e) { return typed->starts_with(e.query_prefix); });
    if (search) {
      b.suggestions.push_back({"Search for \u201c" + std::string(text) + "\u201d", *typed, 1});
    } else {
      b.suggestions.push_back({*typed, *typed, 0});
    }
  }
  std::vector<Candidate> candidates;
  std::unordered_set<std::string> taken;
  // Bookmarks are passed in before history, so an address found in both keeps its bookmark row.
  // `taken` is filled after the match and the parse, so a refused entry does not block a later one
  // with the same address and a title that matches.
  auto consider = [&](std::string_view url, std::string_view title, uint8_t kind, uint32_t bonus) {
    auto [matched, rank] = suggest::match_rank(query, url, title);
    if (!matched || !net::Url::parse(url) || !taken.insert(std::string(url)).second) return;
    // History entries carry a bonus of 1: a history host match scores 0 + 1 and ties with a
    // bookmark's title match.
    candidates.push_back({rank + bonus, {std::string(title), std::string(url), kind}});
  };
  for (const bookmarks::Bookmark& m : b.bookmarks.entries) consider(m.url, m.title, 2, 0);
  const auto& entries = b.history.entries();
  size_t scanned = 0;
  for (auto it = entries.rbegin(); it != entries.rend() && scanned < kHistoryScan; ++it, ++scanned) {
    if (candidates.size() > kMaxCandidates) break;
    consider(it->url, it->title, 3, 1);
  }
  // The sort is stable, so on equal scores bookmarks stay ahead of history rows.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.score < y.score; });
  for (Candidate& c : candidates) {
    if (b.suggestions.size() >= kMaxRows) break;
    if (typed && c.row.url == *typed) continue;
    b.suggestions.push_back(std::move(c.row));
  }
}

void accept_suggestion(browser::Browser& b, size_t row) {
  if (row >= b.suggestions.size()) return;
  // Parsed before the list is cleared, as the row goes with it.
  auto url = net::Url::parse(b.suggestions[row].url);
  b.address_bar_editing = false;
  b.suggestions.clear();
  b.suggestion_selected.reset();
  if (url) b.navigate(b.active_tab, std::move(*url), std::nullopt, browser::NavMode::NewEntry);
  b.needs_redraw = true;
}

void select_all_page_text(browser::Browser& b) {
  selection::refresh_text_runs(b);
  browser::PageSelection& sel = b.page_selection;
  if (sel.runs.empty()) return;
  sel.anchor = browser::TextPosition{0, 0};
  sel.focus = browser::TextPosition{sel.runs.size() - 1, sel.runs.back().characters.size()};
  b.needs_redraw = true;
}

void toggle_split_view(browser::Browser& b) {
  auto index_of = [&](uint64_t id) -> std::optional<size_t> {
    for (size_t i = 0; i < b.tabs.size(); ++i) {
      if (b.tabs[i].id == id) return i;
    }
    return std::nullopt;
  };
  b.needs_redraw = true;
  if (b.split && !b.page_fullscreen && !b.window_fullscreen) {
    auto l = index_of(b.split->left), r = index_of(b.split->right);
    // Only a split with the active tab in one of its panes is taken down; otherwise the code below
    // replaces it with a new one.
    if (l && r && *l != *r && (b.active_tab == *l || b.active_tab == *r)) {
      b.split.reset();
      return;
    }
  }
  if (b.tabs.size() < 2 || b.active_tab >= b.tabs.size()) return;
  // The next tab, or the previous one when the last is active: with three tabs and index 2 active
  // the partner is 1. The size check above keeps the subtraction from going under zero.
  size_t partner = b.active_tab + 1 < b.tabs.size() ? b.active_tab + 1 : b.active_tab - 1;
  b.split = browser::SplitView{b.tabs[partner].id, b.tabs[b.active_tab].id, 0.5f};
  b.activate_tab(b.active_tab);
}

void toggle_shields_panel(browser::Browser& b) {
  b.shields_panel_open = !b.shields_panel_open;
  b.context_menu.reset();
  b.needs_redraw = true;
}

void open_tab_search(browser::Browser& b) {
  b.tab_search = browser::TabSearchState{};
  b.address_bar_editing = false;
  b.context_menu.reset();
  b.needs_redraw = true;
}

}  // namespace input
