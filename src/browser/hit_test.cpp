// Which chrome element lies under a window point; the first rule that
// matches decides.
#include <cmath>

#include "browser/find.h"
#include "browser/groups.h"
#include "browser/menu.h"
#include "browser/shields_panel.h"
#include "browser/tabsearch.h"

namespace browser {
namespace {

using Hit = ChromeHit;

bool in(const Browser::Rect& r, float x, float y) { return r.contains(x, y); }

// The popup tests here share one convention: no value means the point is outside and testing goes
// on, while code 0 means a blank spot of the popup, which keeps the point from reaching what lies
// beneath.
std::optional<Hit> shields_panel_hit(const Browser& b, float x, float y) {
  auto panel = shields::panel_rect(b);
  if (!panel || !in(*panel, x, y)) return std::nullopt;
  float s = b.device_scale;
  const Browser::Rect& p = *panel;
  if (in({p.x + p.width - 62 * s, p.y + 22 * s, 44 * s, 26 * s}, x, y)) return Hit{28, 0};
  if (in({p.x + 12 * s, p.y + p.height - 40 * s, p.width - 24 * s, 30 * s}, x, y)) return Hit{29, 0};
  return Hit{0, 0};
}

std::optional<Hit> tab_search_hit(const Browser& b, float x, float y) {
  auto popup = TabSearch::popup_rect(b);
  if (!popup || !in(*popup, x, y)) return std::nullopt;
  float s = b.device_scale;
  const Browser::Rect& p = *popup;
  // Rows start 56 px below the popup's top and are 44 px high: at scale 1, a point 150 px down
  // gives floor(94 / 44) = row 2. Below the last result the popup counts as blank.
  if (y >= p.y + 56 * s) {
    auto row = uint64_t(std::floor((y - p.y - 56 * s) / (44 * s)));
    if (row < TabSearch::results(b).size()) return Hit{30, row};
  }
  return Hit{0, 0};
}

// `A` and `AE` are the left and right edges of the address field, which the list shares.
std::optional<Hit> suggestion_hit(const Browser& b, float x, float y, float A, float AE) {
  size_t n = b.suggestions.size();
  if (!b.address_bar_editing || n == 0 || x < A || x >= AE) return std::nullopt;
  float s = b.device_scale, top = 50 * s;
  if (y >= top + 6 * s) {
    auto row = uint64_t(std::floor((y - top - 6 * s) / (38 * s)));
    if (row < n) return Hit{20, row};
  }
  // The list's full height includes 6 px of padding at each end: three rows make 126 px. Points in
  // the padding are blank.
  if (y >= top && y < top + (float(n) * 38 + 12) * s) return Hit{0, 0};
  return std::nullopt;
}

Hit side_panel_hit(const Browser& b, float x, float y) {
  float s = b.device_scale, H = float(b.surface.height);
  if (in(b.control_rect(23), x, y)) return {23, 0};
  if (in(b.control_rect(25), x, y)) return {25, 0};
  if (in({12 * s, 58 * s, 232 * s, 36 * s}, x, y)) return {3, 0};
  if (in(b.control_rect(12), x, y)) return {12, 0};
  if (in({109 * s, H - 46 * s, 91 * s, 34 * s}, x, y)) return {21, 0};
  if (in({206 * s, H - 46 * s, 38 * s, 34 * s}, x, y)) return {13, 0};
  // Rows can be scrolled under the controls above and below the list, so points outside the list's
  // band must not reach the row tests.
  if (y < 132 * s - 4 || y >= H - 56 * s) return {0, 0};
  for (const TabGroup& g : b.groups) {
    if (auto r = b.group_header_rect(g.id); r && in(*r, x, y)) return {24, g.id};
  }
  for (size_t i = 0; i < b.tabs.size(); ++i) {
    Browser::Rect r = b.tab_rect(i);
    if (!in(r, x, y)) continue;
    float right = r.x + r.width;
    // The last 30 px of a row close the tab. A pinned tab has no such zone and is selected there
    // instead.
    bool close_zone = x >= right - 30 * s && x < right;
    return {close_zone && !b.tabs[i].pinned ? 2u : 1u, i};
  }
  return {0, 0};
}

// Tests what lies over the page before the page itself. The find buttons come before the bar that
// contains them, and their codes 32 to 34 follow the order of `button_rects`.
Hit page_band_hit(const Browser& b, float x, float y) {
  float s = b.device_scale;
  if (b.find_bar_open) {
    auto buttons = find::button_rects(b);
    for (uint32_t i = 0; i < 3; ++i) {
      if (in(buttons[i], x, y)) return {32 + i, 0};
    }
    if (in(find::bar_rect(b), x, y)) return {31, 0};
  }
  // The divider is widened by 2 px on both sides to make it easier to grab.
  if (auto d = b.split_divider_rect(); d && in({d->x - 2 * s, d->y, d->width + 4 * s, d->height}, x, y)) {
    return {17, 0};
  }
  if (b.dev_panel_open) {
    Browser::Rect p = b.dev_panel_rect();
    if (x >= p.x && x < p.x + p.width) {
      // The resize strip reaches 3 px to either side of the panel's top edge. It has to be tested
      // before the body, which would otherwise claim its lower half.
      if (y >= p.y - 3 * s && y < p.y + 3 * s) return {15, 0};
      if (y >= p.y && y < p.y + p.height) return {14, 0};
    }
  }
  Browser::Rect v = b.tab_viewport(b.active_tab);
  // The right-hand strip is tested first, so the corner it shares with the bottom strip belongs to
  // it.
  if (y >= v.y && x >= v.x + v.width - 12 * s) return {b.active_page_scrollable() ? 11u : 10u, 0};
  if (y >= v.y + v.height - 12 * s && y < v.y + v.height && b.active_page_scrolls_across()) return {36, 0};
  return {10, 0};
}

Hit toolbar_hit(const Browser& b, float x, float y) {
  if (b.can_bookmark()) {
    if (in(b.control_rect(18), x, y)) return {18, 0};
    if (in(b.control_rect(19), x, y)) return {19, 0};
  }
  if (b.reader_button_shown() && in(b.control_rect(26), x, y)) return {26, 0};
  if (b.key_button && b.key_button->contains(x, y)) return {35, 0};
  if (auto z = b.zoom_badge_rect(); z && in(*z, x, y)) return {27, 0};
  for (uint32_t code : {9u, 4u, 5u, 6u, 7u, 13u, 8u}) {
    if (in(b.control_rect(code), x, y)) return {code, 0};
  }
  if (b.downloads_button_shown() && in(b.control_rect(22), x, y)) return {22, 0};
  return {0, 0};
}

}  // namespace

// The order follows what covers what. An open context menu takes every point, even those outside
// it; in fullscreen every other point belongs to the page. The bubble, panel and lists can hang
// over the page, so they precede the areas beneath them.
ChromeHit Browser::hit_test(float x, float y) const {
  if (context_menu) {
    auto row = menu::item_at(*context_menu, x, y, device_scale);
    return row ? Hit{16, *row} : Hit{0, 0};
  }
  if (page_fullscreen || window_fullscreen) return {10, 0};
  if (auto bubble = passwords::bubble_layout(*this); bubble && bubble->box.contains(x, y)) {
    if (bubble->close.contains(x, y)) return {39, 0};
    if (bubble->primary.contains(x, y)) return {37, 0};
    if (bubble->never.contains(x, y)) return {38, 0};
    return {0, 0};
  }
  if (auto h = shields_panel_hit(*this, x, y)) return *h;
  if (auto h = tab_search_hit(*this, x, y)) return *h;
  Browser::Rect address = control_rect(7);
  if (auto h = suggestion_hit(*this, x, y, address.x, address.x + address.width)) return *h;
  float s = device_scale;
  // The side panel takes the full height of its strip, so it is tested before the split into
  // toolbar and page at 52 px. Both limits are rounded to whole device pixels.
  if (side_panel_open && x < std::round(256 * s)) return side_panel_hit(*this, x, y);
  if (y >= std::round(52 * s)) return page_band_hit(*this, x, y);
  return toolbar_hit(*this, x, y);
}

}  // namespace browser
