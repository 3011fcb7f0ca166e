// Commands of the keyboard and the mouse that act on the browser: address-bar suggestions, split view, popups, select-all.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "browser/browser.h"

namespace input {

// Rebuilds the suggestion list under the address bar from its text.
void update_suggestions(browser::Browser& b);
// Navigates the active tab to the row's URL; a row past the list does nothing.
void accept_suggestion(browser::Browser& b, size_t row);
// Selects all text of the active page.
void select_all_page_text(browser::Browser& b);
// Split view with the neighbouring tab, or back to one page.
void toggle_split_view(browser::Browser& b);
void toggle_shields_panel(browser::Browser& b);
void open_tab_search(browser::Browser& b);

}  // namespace input

namespace suggest {

// How an entry matches a trimmed, lower-cased query: (matched, rank) with
// rank 0 for its site, 1 for its title, 2 for its URL.
std::pair<bool, uint32_t> match_rank(std::string_view query, std::string_view url, std::string_view title);

}  // namespace suggest
