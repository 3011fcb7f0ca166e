// Find in page: the match highlights over the active page and the find bar
// in its top-right corner.
#include <algorithm>
#include <cmath>
#include <string>

#include "browser/chrome/frame.h"
#include "browser/find.h"
#include "page/page.h"

namespace chrome {

namespace {

// Maps each match from page units to surface pixels: take off the inner boxes' and the page's
// scroll, multiply by z, add the viewport's corner. At scale 2 and zoom 1.5, z is 3, so a match at
// y = 100 with the page scrolled by 40 and v.y = 80 lands at 260.
void paint_matches(Frame& f, const browser::Tab& tab, const Rect& v) {
  float z = f.s * tab.zoom;
  float sx = tab.page ? tab.page->scroll_x : 0, sy = tab.page ? tab.page->scroll_y : 0;
  f.c.clip_to(v);
  for (size_t i = 0; i < f.b.find_matches.size(); ++i) {
    const browser::FindMatch& m = f.b.find_matches[i];
    // A match inside scrolled boxes moved with them.
    auto [ex, ey] = tab.page ? find::scrolled_by(*tab.page, m) : std::pair{0.0f, 0.0f};
    float y = (m.y - ey - sy) * z + v.y, h = m.height * z;
    // Skips only matches wholly above or below; the clip cuts those off to the side.
    if (y > v.y + v.h || y + h < v.y) continue;
    Rect r{(m.x - ex - sx) * z + v.x - 1, y, m.width * z + 2, h};
    f.c.round(r, 3 * f.s, i == f.b.find_current ? FIND_CURRENT : FIND_OTHER);
  }
  f.c.reset_clip();
}

// A dir of 1 puts the tip below the centre, -1 above it.
void paint_chevron(Frame& f, float cx, float cy, float dir) {
  float s = f.s;
  fill_stroke(f.c.surface, cx - 4 * s, cy - 2 * s * dir, cx, cy + 2 * s * dir, 1.6f * s, f.p.secondary);
  fill_stroke(f.c.surface, cx + 4 * s, cy - 2 * s * dir, cx, cy + 2 * s * dir, 1.6f * s, f.p.secondary);
}

}  // namespace

void paint_find(Frame& f) {
  const browser::Tab* tab = f.active();
  if (!tab) return;
  // Matches follow the page's layout as it changes.
  find::search_page(f.b);
  Rect v = to_rect(f.b.tab_viewport(f.b.active_tab));
  paint_matches(f, *tab, v);
  float s = f.s;
  const Palette& p = f.p;
  // The 24 * s is the 14 * s right margin plus at least 10 * s on the left: a viewport 300 wide at
  // scale 1 gives a box of 276.
  float bw = std::fmin(400 * s, v.w - 24 * s);
  Rect box{v.x + v.w - bw - 14 * s, v.y + 10 * s, bw, 44 * s};
  float mid = box.y + box.h / 2, right = box.x + box.w;
  bool focused = f.b.find_field_focused;
  ui::draw_raised_box(f.c.surface, box.x, box.y, box.w, box.h, 12 * s, p.panel, focused ? p.text : p.border, 14 * s);
  draw_icon(f.c.surface, IconKind::Search, box.x + 20 * s, mid, 0.9f * s, p.muted);

  const browser::TextField& field = f.b.find_field;
  std::string counter;
  uint32_t counter_colour = p.muted;
  // The counter speaks of a search that ran for the text shown, never of one still to come.
  bool searched = f.b.find_last && f.b.find_last->query == field.text;
  if (!field.text.empty() && searched) {
    if (f.b.find_matches.empty()) {
      counter = "No results";
      counter_colour = p.error;
    } else {
      // find_current counts from zero, so index 2 of 12 shows as "3/12".
      counter = std::to_string(f.b.find_current + 1) + "/" + std::to_string(f.b.find_matches.size());
    }
  }
  float cw = counter.empty() ? 0 : f.c.measure(counter, 12.5f * s);
  // Laid out from the right: buttons, counter, then what is left for the text, so a longer counter
  // narrows the field, though not below 20 * s.
  float cx = right - 100 * s - 10 * s - cw;
  float fx = box.x + 38 * s, fw = std::fmax(cx - 8 * s - fx, 20 * s);

  f.c.clip_to({fx, box.y, fw, box.h}, true);
  float size = 14 * s, base = baseline(mid, size);
  FieldMarks m = field_marks(f.c, field, size);
  // Goes beneath the text, while the caret goes on top. The text is drawn with no width limit and
  // the clip cuts it at the field's edge.
  paint_selection(f, m, fx, box.y + 12 * s, 20 * s);
  if (field.text.empty())
    f.c.label("Find in page", fx, base, size, p.placeholder, fw);
  else
    f.c.label(field.text, fx, base, size, p.text, INFINITY);
  if (focused) paint_caret(f, m, fx, box.y + 12 * s, 20 * s);
  f.c.reset_clip();

  if (!counter.empty()) f.c.label(counter, cx, baseline(mid, 12.5f * s), 12.5f * s, counter_colour, cw + 1);
  // Each offset runs from the box's right edge to a button's left one. In units of s, buttons are
  // 28 wide with 4 between them and 8 left at the end.
  const std::pair<uint32_t, float> buttons[] = {{hover::FIND_PREVIOUS, 100}, {hover::FIND_NEXT, 68}, {hover::FIND_CLOSE, 36}};
  for (auto [code, offset] : buttons) {
    Rect r{right - offset * s, box.y + 8 * s, 28 * s, 28 * s};
    if (f.hovered(code)) f.c.round(r, 7 * s, p.hover);
    float bx = r.x + r.w / 2, by = r.y + r.h / 2;
    if (code == hover::FIND_PREVIOUS)
      paint_chevron(f, bx, by, -1);
    else if (code == hover::FIND_NEXT)
      paint_chevron(f, bx, by, 1);
    else
      draw_icon(f.c.surface, IconKind::Close, bx, by, 0.8f * s, p.secondary);
  }
}

}  // namespace chrome
