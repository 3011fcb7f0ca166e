// The chrome layout: toolbar controls, address bar, side-panel tab list,
// page viewports, split view and the developer panel, in window pixels.
#include <algorithm>
#include <cmath>

#include "browser/browser.h"
#include "browser/groups.h"
#include "page/page.h"

namespace browser {

namespace {

float rnd(float v) { return std::round(v); }

// The quantities every toolbar rectangle derives from.
struct Bar {
  float s, W, H, P, R, A, AW, AE;
};

Bar bar(const Browser& b) {
  Bar k{};
  k.s = b.device_scale;
  k.W = static_cast<float>(b.surface.width);
  k.H = static_cast<float>(b.surface.height);
  k.P = b.side_panel_open ? rnd(256 * k.s) : 0;
  k.R = b.downloads_button_shown() ? 164 * k.s : 128 * k.s;
  k.A = 158 * k.s + k.P;
  k.AW = std::fmax(k.W - k.P - 158 * k.s - k.R, 40 * k.s);
  k.AE = k.A + k.AW;
  return k;
}

// The page area without split view.
Browser::Rect default_page_rect(const Browser& b) {
  float s = b.device_scale, W = static_cast<float>(b.surface.width), H = static_cast<float>(b.surface.height);
  if (b.page_fullscreen || b.window_fullscreen) return {0, 0, W, H};
  float m = rnd(8 * s);
  float left = b.side_panel_open ? rnd(256 * s) : m;
  float top = rnd(52 * s);
  float dev = b.dev_panel_open ? rnd(std::fmin(s * b.dev_panel_height, 0.7f * H)) + m : 0;
  return {left, top, std::fmax(W - left - m, 1.0f), std::fmax(H - top - m - dev, 1.0f)};
}

std::optional<size_t> index_of_id(const Browser& b, uint64_t id) {
  for (size_t i = 0; i < b.tabs.size(); ++i)
    if (b.tabs[i].id == id) return i;
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> Browser::bookmarkable_page() const {
  if (active_tab >= tabs.size()) return std::nullopt;
  const Tab& tab = tabs[active_tab];
  auto url = tab.page_url();
  if (!url || (url->scheme != "http" && url->scheme != "https" && url->scheme != "file")) return std::nullopt;
  return std::pair{url->serialize(), tab.title()};
}

bool Browser::reader_button_shown() const {
  if (active_tab >= tabs.size()) return false;
  const Tab& tab = tabs[active_tab];
  auto url = tab.shown_url();
  if (url && url->scheme == "about" && url->path.starts_with("reader")) return true;
  return tab.reader_state == 1;
}

Browser::Rect Browser::control_rect(uint32_t code) const {
  Bar k = bar(*this);
  float s = k.s;
  switch (code) {
    case 9: return {k.P + 10 * s, 10 * s, 32 * s, 32 * s};
    case 4: return {k.P + 48 * s, 10 * s, 32 * s, 32 * s};
    case 5: return {k.P + 82 * s, 10 * s, 32 * s, 32 * s};
    case 6: return {k.P + 116 * s, 10 * s, 32 * s, 32 * s};
    case 7: return {k.A, 8 * s, k.AW, 36 * s};
    case 22: return {k.W - 152 * s, 10 * s, 32 * s, 32 * s};
    case 13: return {k.W - 116 * s, 10 * s, 32 * s, 32 * s};
    case 8: return {k.W - 78 * s, 10 * s, 66 * s, 32 * s};
    case 18: return {k.AE - 36 * s, 11 * s, 32 * s, 30 * s};
    case 19: return {k.AE - 70 * s, 11 * s, 32 * s, 30 * s};
    case 26: return {k.AE - (can_bookmark() ? 104 : 70) * s, 11 * s, 32 * s, 30 * s};
    case 23: return {212 * s, 11 * s, 32 * s, 32 * s};
    case 25: return {214 * s, 102 * s, 28 * s, 26 * s};
    case 12: return {12 * s, k.H - 46 * s, 91 * s, 34 * s};
    default: return {};
  }
}

float Browser::address_bar_button_x() const {
  if (reader_button_shown()) return control_rect(26).x;
  Bar k = bar(*this);
  return k.AE - (can_bookmark() ? 70 : 36) * k.s;
}

std::optional<Browser::Rect> Browser::zoom_badge_rect() const {
  if (active_tab >= tabs.size() || std::fabs(tabs[active_tab].zoom - 1) < 0.001f) return std::nullopt;
  float s = device_scale;
  return Rect{address_bar_button_x() - 68 * s, 13 * s, 64 * s, 26 * s};
}

std::vector<Browser::PageViewport> Browser::page_viewports() const {
  Rect r = default_page_rect(*this);
  if (page_fullscreen || window_fullscreen) return {{active_tab, r}};
  if (split) {
    auto i = index_of_id(*this, split->left), j = index_of_id(*this, split->right);
    if (i && j && *i != *j && (active_tab == *i || active_tab == *j)) {
      float g = rnd(8 * device_scale);
      float lw = rnd(split->ratio * (r.width - g));
      return {{*i, {r.x, r.y, lw, r.height}}, {*j, {r.x + lw + g, r.y, r.width - g - lw, r.height}}};
    }
  }
  return {{active_tab, r}};
}

std::optional<size_t> Browser::viewport_at(float x, float y) const {
  for (const PageViewport& v : page_viewports())
    if (v.rect.contains(x, y)) return v.tab;
  return std::nullopt;
}

Browser::Rect Browser::tab_viewport(size_t index) const {
  for (const PageViewport& v : page_viewports())
    if (v.tab == index) return v.rect;
  return default_page_rect(*this);
}

std::optional<Browser::Rect> Browser::split_divider_rect() const {
  auto v = page_viewports();
  if (v.size() < 2) return std::nullopt;
  const Rect& l = v[0].rect;
  const Rect& r = v[1].rect;
  return Rect{l.x + l.width, l.y, r.x - (l.x + l.width), l.height};
}

Browser::Rect Browser::dev_panel_rect() const {
  float s = device_scale, W = static_cast<float>(surface.width), H = static_cast<float>(surface.height);
  float m = rnd(8 * s);
  float left = side_panel_open ? rnd(256 * s) : m;
  float g = rnd(std::fmin(s * dev_panel_height, 0.7f * H));
  return {left, H - g - m, std::fmax(W - left - m, 1.0f), g};
}

std::pair<float, float> Browser::active_page_css_height() const {
  float zoom = active_tab < tabs.size() ? tabs[active_tab].zoom : 1.0f;
  float z = device_scale * zoom;
  return {tab_viewport(active_tab).height / z, z};
}

bool Browser::active_page_scrollable() const {
  if (active_tab >= tabs.size() || !tabs[active_tab].page) return false;
  const page::Page& p = *tabs[active_tab].page;
  return user_scrolls(p, false) && document_height(p) > active_page_css_height().first + 1;
}

bool Browser::active_page_scrolls_across() const {
  if (active_tab >= tabs.size() || !tabs[active_tab].page) return false;
  float z = active_page_css_height().second;
  const page::Page& p = *tabs[active_tab].page;
  return user_scrolls(p, true) && document_width(p) > tab_viewport(active_tab).width / z + 1;
}

Browser::Rect Browser::tab_rect(size_t index) const {
  float s = device_scale;
  size_t pinned = groups::leading_pinned(tabs);
  if (index < pinned) {
    float col = static_cast<float>(index % 4), row = static_cast<float>(index / 4);
    return {(col * 61.5f + 8) * s, (row * 48 + 132) * s - tab_list_scroll, 55.5f * s, 42 * s};
  }
  for (const groups::SidePanelRow& r : groups::side_panel_rows(*this)) {
    if (r.kind != groups::SidePanelRow::Kind::Tab || r.payload != index) continue;
    float indent = tabs[index].group ? 10 : 0;
    return {(8 + indent) * s, r.y * s - tab_list_scroll, (240 - indent) * s, r.height * s};
  }
  return {8 * s, -1000000, 240 * s, 0};
}

std::optional<Browser::Rect> Browser::group_header_rect(uint64_t group_id) const {
  float s = device_scale;
  for (const groups::SidePanelRow& r : groups::side_panel_rows(*this))
    if (r.kind == groups::SidePanelRow::Kind::Header && r.payload == group_id)
      return Rect{8 * s, r.y * s - tab_list_scroll, 240 * s, r.height * s};
  return std::nullopt;
}

}  // namespace browser
