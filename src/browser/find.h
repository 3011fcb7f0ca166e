// Find in page: matches of the find bar's query in the active page's laid-out text, and the bar's geometry.
#pragma once

#include <array>

#include "browser/browser.h"
#include "page/render/snapshot.h"

namespace browser {

// Scrolls every scroll container around the node (an element, or text),
// innermost first, as little as shows the rectangle `r` (document CSS px,
// where layout put it) in it; answers where `r` then lies on the page.
render::ElementRect scroll_boxes_to_show(page::Page& p, dom::NodeId node, render::ElementRect r);

}  // namespace browser

namespace find {

// Brings the match list up to date for the active tab; a search with the
// same query, tab, navigation and layout reuses the last list.
void search_page(browser::Browser& b);
// How far the scroll containers around a match have moved it.
std::pair<float, float> scrolled_by(const page::Page& p, const browser::FindMatch& m);
// Scrolls the scroll containers around the current match and the active
// page so that the match sits in view.
void show_current(browser::Browser& b);
// Searches, moves to the next (or previous) match, wrapping, and shows it.
void step(browser::Browser& b, bool forward);
// Hides the bar: no focus, no matches.
void close(browser::Browser& b);

browser::Browser::Rect bar_rect(const browser::Browser& b);
// The previous, next and close buttons.
std::array<browser::Browser::Rect, 3> button_rects(const browser::Browser& b);

}  // namespace find
