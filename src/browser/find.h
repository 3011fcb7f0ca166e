// Find in page: matches of the find bar's query in the active page's laid-out text, and the bar's geometry.
#pragma once

#include <array>

#include "browser/browser.h"

namespace find {

// Brings the match list up to date for the active tab; a search with the
// same query, tab, navigation and layout reuses the last list.
void search_page(browser::Browser& b);
// Scrolls the active page so that the current match sits in view.
void show_current(browser::Browser& b);
// Searches, moves to the next (or previous) match, wrapping, and shows it.
void step(browser::Browser& b, bool forward);
// Hides the bar: no focus, no matches.
void close(browser::Browser& b);

browser::Browser::Rect bar_rect(const browser::Browser& b);
// The previous, next and close buttons.
std::array<browser::Browser::Rect, 3> button_rects(const browser::Browser& b);

}  // namespace find
