// Pointer and key input for the active tab's page: hit testing, links, key strings and the navigation guard.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "js/ui_event.h"
#include "layout/layout.h"
#include "page/forms.h"
#include "page/pointer_state.h"

namespace page {

// A window point in the active tab's page: CSS px of the document and of the viewport.
struct PagePoint {
  bool inside = false;
  float doc_x = 0, doc_y = 0, view_x = 0, view_y = 0;
};
PagePoint window_to_page(const browser::Browser& b, float x, float y);

// The laid-out page under a window point; none outside the page or without a layout.
std::optional<layout::HitResult> hit_test_node(const browser::Browser& b, float x, float y);
// A link element's URL on the active page; none without an href and for
// javascript: URLs in any letter case.
std::optional<net::Url> link_url(const browser::Browser& b, uint32_t node);
// Puts the node in the pointer state of the page; the window paints anew
// when that moved.
void point_at(browser::Browser& b, Page& page, std::optional<dom::NodeId> node,
              css::PointerState state = css::PointerState::Hover);

// The focusable elements of a document in tab order: those with a positive
// tabindex by its value, then the others in tree order. Links with an href,
// buttons, inputs other than hidden ones, selects, textareas, summaries and
// elements with a tabindex count; disabled controls and a negative tabindex
// do not.
std::vector<dom::NodeId> tab_order(const dom::Document& doc);

// The DOM key and code of a key (tag and character) with or without Shift.
std::pair<std::string, std::string> dom_key_and_code(uint32_t tag, char32_t character, bool shift);
// A "keydown" (or, as asked, "keyup") for the active page's focused element
// or body; true when its default action was prevented.
bool key_to_page(browser::Browser& b, platform::Key key, platform::Modifiers mods,
                 js::UiEventKind kind = js::UiEventKind::KeyDown);

}  // namespace page

namespace nav {

// Whether the page of the tab may open the URL: web pages open web pages and
// about:blank, never browser pages, local files, data URLs or source views.
bool target_allowed(const browser::Browser& b, size_t tab, const net::Url& url);
// Reports a refused navigation in the tab's console and the status line.
void blocked_navigation_notice(browser::Browser& b, size_t tab, const net::Url& url);

}  // namespace nav
