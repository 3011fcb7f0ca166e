// The tab-search popup and the Shields popup.
#include <cmath>
#include <string>

#include "adblock/shields.h"
#include "browser/chrome/frame.h"
#include "browser/elements.h"
#include "browser/shields_panel.h"
#include "browser/tabsearch.h"
#include "image/image.h"

namespace chrome {

namespace {

using browser::Browser;

std::string after_scheme(std::string_view url) {
  size_t at = url.find("://");
  return std::string(at == std::string_view::npos ? url : url.substr(at + 3));
}

void result_icon(Frame& f, const browser::TabSearchResult& r, float cx, float cy) {
  float s = f.s;
  // Closed results leave here, before r.index is used to look up an open tab.
  if (r.closed) return draw_icon(f.c.surface, IconKind::Clock, cx, cy, 0.8f * s, f.p.muted);
  // The index is checked against the current tab list, and an index past its end falls through to
  // the globe, as does a tab whose favicon is absent or has no width.
  const browser::Tab* tab = r.index < f.b.tabs.size() ? &f.b.tabs[r.index] : nullptr;
  if (tab && tab->favicon && tab->favicon->width > 0) {
    const image::Image& img = *tab->favicon;
    // The favicon is drawn at its own pixel size, not scaled by s, and centred: one 16 pixels wide
    // at cx = 50 starts at 42.
    f.c.surface.draw_image(img, int32_t(std::round(cx - float(img.width) / 2)),
                           int32_t(std::round(cy - float(img.height) / 2)), 1.0f);
    return;
  }
  draw_icon(f.c.surface, IconKind::Globe, cx, cy, 0.85f * s, f.p.muted);
}

}  // namespace

void paint_tab_search(Frame& f) {
  Browser& b = f.b;
  auto popup = browser::TabSearch::popup_rect(b);
  if (!popup || !b.tab_search) return;
  Rect R = to_rect(*popup);
  float s = f.s;
  f.c.rect(content_area({s, f.c.width(), f.c.height(), b.side_panel_open, b.dev_panel_open, b.dev_panel_height}),
           TAB_SEARCH_DIM);
  ui::draw_raised_box(f.c.surface, R.x, R.y, R.w, R.h, 14 * s, f.p.panel, f.p.border, 18 * s);
  f.c.reset_clip();
  draw_icon(f.c.surface, IconKind::Search, R.x + 24 * s, R.y + 32 * s, s, f.p.muted);
  const browser::TextField& query = b.tab_search->query;
  float size = 15 * s, line = baseline(R.y + 32 * s, size);
  if (query.text.empty()) {
    f.c.label("Search tabs", R.x + 44 * s, line, size, f.p.placeholder, R.w - 60 * s);
  } else {
    f.c.label(query.text, R.x + 44 * s, line, size, f.p.text, R.w - 60 * s);
  }
  if (b.caret_on) {
    // The caret is an offset from the start of the text, so it needs the same size and the same
    // 44-unit inset as the label above. It is drawn for an empty query too, in front of the
    // placeholder.
    float caret = field_marks(f.c, query, size).caret;
    f.c.rect({R.x + 44 * s + caret, R.y + 22 * s, std::fmax(1.5f * s, 1.0f), 20 * s}, f.p.text);
  }
  f.c.rect({R.x + 12 * s, R.y + 56 * s, R.w - 24 * s, std::fmax(s, 1.0f)}, f.p.border);
  auto results = browser::TabSearch::results(b);
  if (results.empty()) {
    f.c.label("No matching tabs", R.x + 44 * s, baseline(R.y + 78 * s, 13 * s), 13 * s, f.p.muted, R.w - 60 * s);
    return;
  }
  size_t selected = b.tab_search->selected;
  bool hovering = f.hovered(hover::TAB_SEARCH_ROW);
  for (size_t i = 0; i < results.size(); ++i) {
    const browser::TabSearchResult& r = results[i];
    // Rows are 44 units high and begin at the divider: at s = 1, row 2 has its top at R.y + 144
    // and its middle at R.y + 166. Nothing here stops at the box's bottom edge, so the number of
    // results has to agree with the height from popup_rect.
    float top = R.y + 56 * s + 44 * s * float(i), mid = top + 22 * s;
    Rect lit{R.x + 8 * s, top + 2 * s, R.w - 16 * s, 40 * s};
    // The keyboard selection is tested first, so a row that is both selected and hovered keeps the
    // selection colour.
    if (i == selected) {
      f.c.round(lit, 9 * s, f.p.hover);
    } else if (hovering && b.hover_index == i) {
      f.c.round(lit, 9 * s, f.p.window_bg);
    }
    result_icon(f, r, R.x + 26 * s, mid);
    f.c.label(elements::display_text(r.title, 300), R.x + 44 * s, mid - 3 * s, 13.5f * s, f.p.text, 0.62f * R.w);
    // Closed is tested first, so the index is compared with the active tab only for results that
    // are still open.
    std::string prefix = r.closed ? "Recently closed \u00b7 " : r.index == b.active_tab ? "Current tab \u00b7 " : "";
    f.c.label(prefix + elements::display_text(after_scheme(r.url), 300), R.x + 44 * s, mid + 13 * s, 11.5f * s,
              f.p.muted, R.w - 60 * s);
  }
}

// The site decides the title, the subtitle and whether there is a switch, while `up` decides the
// body text. With no site, the panel can therefore say "Shields" above a count of blocked
// requests.
void paint_shields_panel(Frame& f) {
  Browser& b = f.b;
  auto panel = shields::panel_rect(b);
  if (!panel) return;
  Rect R = to_rect(*panel);
  float s = f.s;
  ui::draw_raised_box(f.c.surface, R.x, R.y, R.w, R.h, 14 * s, f.p.panel, f.p.border, 18 * s);
  f.c.reset_clip();
  auto site = shields::active_site(b);
  // As on the toolbar button: without a site the master switch decides.
  const auto& state = b.active() ? b.shields_for(*b.active()) : b.shields;
  // The order of the tests matters: state is checked before it is read, and the per-site question
  // is asked only when there is a site to ask about.
  bool up = state && state->enabled && (!site || shields::is_active_for(*state, *site));
  std::string_view title = !site ? "Shields" : up ? "Shields are UP" : "Shields are DOWN";
  f.c.label(title, R.x + 18 * s, R.y + 36 * s, 15 * s, f.p.text, R.w - 36 * s, true);
  std::string subtitle = site ? "for " + elements::display_text(*site, 200) : "Shields work on websites";
  f.c.label(subtitle, R.x + 18 * s, R.y + 56 * s, 12.5f * s, f.p.muted, R.w - 100 * s);
  if (site) {
    Rect track{R.x + R.w - 62 * s, R.y + 22 * s, 44 * s, 26 * s};
    f.c.round(track, 13 * s, up ? f.p.inverse : f.p.strong_border);
    // The knob is 20 units wide and keeps a 3-unit margin at either end of the 44-unit track: its
    // left edge is at 44 - 23 = 21 when on and at 3 when off.
    float kx = up ? track.x + track.w - 23 * s : track.x + 3 * s;
    f.c.round({kx, track.y + 3 * s, 20 * s, 20 * s}, 10 * s, up ? f.p.accent : f.p.panel);
  }
  auto hosts = shields::blocked_hosts(b);
  uint64_t n = 0;
  // Sums the count of each host, not the number of hosts: two hosts with 3 and 2 give 5.
  for (const auto& h : hosts) n += h.second;
  float size = 13 * s;
  if (!up) {
    f.c.label("Nothing is blocked on this site", R.x + 18 * s, R.y + 92 * s, size, f.p.muted, R.w - 36 * s);
  } else {
    std::string line = n == 1 ? "1 tracker or ad blocked on this page"
                               : std::to_string(n) + " trackers & ads blocked on this page";
    f.c.label(line, R.x + 18 * s, R.y + 92 * s, size, DEEP_GREEN, R.w - 36 * s);
  }
  if (up) {
    // At most six hosts are listed, though the total above includes those left out. At s = 1 the
    // baselines run from R.y + 116 to R.y + 226.
    for (size_t i = 0; i < hosts.size() && i < 6; ++i) {
      float y = R.y + 116 * s + 22 * s * float(i), hs = 12.5f * s;
      f.c.label(elements::display_text(hosts[i].first, 200), R.x + 18 * s, y, hs, f.p.secondary, R.w - 80 * s);
      std::string count = std::to_string(hosts[i].second);
      float t = f.c.measure(count, hs);
      // Counts are right-aligned by their measured width; the extra pixel is slack so that the
      // label's width limit is not exactly the text's own width.
      f.c.label(count, R.x + R.w - 18 * s - t, y, hs, f.p.muted, t + 1);
    }
  }
  // Anchored to the panel's bottom edge, so this row does not move with the length of the host
  // list.
  Rect settings{R.x + 12 * s, R.y + R.h - 40 * s, R.w - 24 * s, 30 * s};
  if (f.hovered(hover::GLOBAL_SHIELDS)) f.c.round(settings, 8 * s, f.p.hover);
  f.c.label("Global Shields settings", R.x + 18 * s, baseline(settings.y + settings.h / 2, 12.5f * s), 12.5f * s,
            f.p.secondary, settings.w - 12 * s);
}

}  // namespace chrome
