// Overlays over the page area: drop zones, rounded page frames, the load
// progress bar, split-view rings and divider, the link status bubble and
// the full-screen hint.
#include <chrono>
#include <cmath>
#include <utility>

#include "browser/chrome/frame.h"
#include "browser/select.h"
#include "page/page.h"

namespace chrome {

// Marks the half of the content area under the pointer. With an area from x 100, 800 wide, and the
// pointer at 450, the left half is taken, and at scale 1 the zone runs from 110 to 490. Outside
// the area nothing is drawn.
void paint_drop_zones(Frame& f) {
  browser::Browser& b = f.b;
  Rect area = content_area({f.s, f.c.width(), f.c.height(), b.side_panel_open, b.dev_panel_open, b.dev_panel_height});
  float px = b.pointer[0], py = b.pointer[1], s = f.s;
  if (!area.contains(px, py)) return;
  bool left = px < area.x + area.w / 2;
  float half = area.w / 2, zx = left ? area.x : area.x + half;
  Rect zone{zx + 10 * s, area.y + 10 * s, half - 20 * s, area.h - 20 * s};
  f.c.round(zone, 12 * s, DROP_ZONE);
  f.c.ring(zone, 12 * s, inflate(zone, -2 * s), 10 * s, DEEP_GREEN);
  std::string_view text = left ? "Drop to open on the left" : "Drop to open on the right";
  float t = f.c.measure(text, 15 * s, true);
  // The box is centred on the half and not on the zone's text start: 18 units of padding on each
  // side make up the 36 added to its width.
  float bx = zx + half / 2 - t / 2 - 18 * s, by = area.y + area.h / 2 - 22 * s;
  ui::draw_raised_box(f.c.surface, bx, by, t + 36 * s, 44 * s, 12 * s, f.p.inverse, f.p.inverse, 12 * s);
  f.c.label(text, zx + half / 2 - t / 2, baseline(by + 22 * s, 15 * s), 15 * s, f.p.accent, t + 1, true);
}

void paint_page_selection(Frame& f) {
  const browser::PageSelection& sel = f.b.page_selection;
  const browser::Tab* tab = f.active();
  if (!tab || !tab->page || !selection::of_active_page(f.b) || !sel.anchor || !sel.focus || *sel.anchor == *sel.focus || sel.runs.empty()) return;
  // Ordering the two ends makes a selection dragged backwards paint like one dragged forwards.
  browser::TextPosition start = std::min(*sel.anchor, *sel.focus), end = std::max(*sel.anchor, *sel.focus);
  Rect v = to_rect(f.b.tab_viewport(f.b.active_tab));
  float z = f.s * tab->zoom;
  float sx = tab->page->scroll_x, sy = tab->page->scroll_y;
  f.c.clip_to(v);
  for (size_t i = start.run; i <= end.run && i < sel.runs.size(); ++i) {
    const browser::TextRun& r = sel.runs[i];
    // Only the first and last run are cut; those between are taken whole. The indices are held to
    // the run's length.
    size_t from = i == start.run ? std::min(start.index, r.characters.size()) : 0;
    size_t to = i == end.run ? std::min(end.index, r.characters.size()) : r.characters.size();
    if (from >= to) continue;
    // An index past the last offset means the run's right end. In a run of 5 characters with 5
    // offsets, 2 to 5 spans offsets[2] to the width.
    float x0 = from < r.offsets.size() ? r.offsets[from] : r.width, x1 = to < r.offsets.size() ? r.offsets[to] : r.width;
    if (x1 < x0) std::swap(x0, x1);  // right-to-left text
    // Scroll is taken off before scaling. With r.x 100, x0 20, scroll 50, z 2 and v.x 10 the band
    // starts at (100 + 20 - 50) * 2 + 10 = 150.
    Rect band{(r.x + x0 - sx) * z + v.x, (r.y - sy) * z + v.y, (x1 - x0) * z, r.height * z};
    if (band.y > v.y + v.h || band.y + band.h < v.y) continue;
    f.c.rect(band, PAGE_SELECTION);
  }
  f.c.reset_clip();
}

void paint_page_frames(Frame& f) {
  float s = f.s;
  for (const auto& v : f.b.page_viewports()) {
    Rect r = to_rect(v.rect);
    // Pages are painted with square corners. This ring, square outside and round inside, covers
    // the corners with the window's colour, so it must come after the pages; the thin frame line
    // then goes on top.
    f.c.ring({r.x - 1, r.y - 1, r.w + 2, r.h + 2}, 0, r, 12 * s, f.p.window_bg);
    f.c.ring(r, 12 * s, inflate(r, -1), 12 * s - 1, f.p.frame_ring);
  }
}

void paint_progress(Frame& f) {
  const browser::Tab* tab = f.active();
  if (!tab || !tab->busy) return;
  Rect v = to_rect(f.b.tab_viewport(f.b.active_tab));
  // The bar follows time, not bytes received: 0.1 at the start, about 0.61 after 2 seconds, and
  // below 0.9 for as long as the tab is busy. A start not before this frame's time counts as 0
  // seconds.
  double t = f.now > tab->nav_started_at ? std::chrono::duration<double>(f.now - tab->nav_started_at).count() : 0.0;
  auto p = static_cast<float>((1 - std::exp(-t / 2)) * 0.8 + 0.1);
  float s = f.s;
  f.c.round({v.x + 9 * s, v.y + 1, std::fmax((v.w - 18 * s) * p, 1.0f), 2.5f * s}, 1.25f * s, f.p.success);
}

void paint_split(Frame& f) {
  auto views = f.b.page_viewports();
  if (views.size() < 2) return;
  float s = f.s;
  for (const auto& v : views) {
    bool active = v.tab == f.b.active_tab;
    float w = active ? 2 * s : 1;
    Rect r = to_rect(v.rect);
    // The ring grows outwards from the viewport, so a wider one for the active view takes nothing
    // from the page.
    f.c.ring(inflate(r, w), 12 * s + w, r, 12 * s, active ? f.p.text : f.p.strong_border);
  }
  Rect l = to_rect(views[0].rect), r = to_rect(views[1].rect);
  // Centred in the gap between the first two views: if one ends at 400 and the next starts at 410,
  // the handle spans 403 to 407 at scale 1.
  Rect handle{l.x + l.w + (r.x - l.x - l.w) / 2 - 2 * s, l.y + l.h / 2 - 18 * s, 4 * s, 36 * s};
  bool lit = f.hovered(hover::SPLIT_DIVIDER) || f.b.split_divider_drag;
  f.c.round(handle, 2 * s, lit ? f.p.text : f.p.strong_border);
}

// The caller must check that one of the two texts is set, as paint_normal does; the status text
// wins over the notice.
void paint_status_bubble(Frame& f) {
  const std::string& text = f.b.status_text ? *f.b.status_text : *f.b.lasting_notice;
  Rect v = to_rect(f.b.tab_viewport(f.b.active_tab));
  float s = f.s;
  // Long texts are held to 60% of the viewport's width.
  float t = std::fmin(f.c.measure(text, 12 * s), 0.6f * v.w);
  Rect box{v.x + 10 * s, v.y + v.h - 36 * s, t + 22 * s, 26 * s};
  ui::draw_raised_box(f.c.surface, box.x, box.y, box.w, box.h, 8 * s, f.p.panel, f.p.border, 8 * s);
  f.c.label(text, v.x + 21 * s, baseline(box.y + box.h / 2, 12 * s), 12 * s, f.p.secondary, t);
}

void paint_fullscreen_hint(Frame& f) {
  // Element full screen is tested first, so its key is named even if the window is full screen
  // too.
  std::string_view text = f.b.page_fullscreen ? "Press Esc to exit full screen" : "Press F11 to exit full screen";
  float s = f.s, t = f.c.measure(text, 14 * s);
  float w = 40 * s + t, x = (f.c.width() - w) / 2, y = 24 * s;
  f.c.round({x, y, w, 44 * s}, 22 * s, FULLSCREEN_PILL);
  f.c.label(text, x + 20 * s, baseline(y + 22 * s, 14 * s), 14 * s, WHITE, t + 1);
}

}  // namespace chrome
