// The address field in the toolbar and its suggestion dropdown.
#include <algorithm>
#include <cmath>
#include <string>

#include "browser/chrome/frame.h"
#include "page/page.h"

namespace chrome {

namespace {

// Paints the address field and the suggestion list under it, taking text, hover and tab state from
// the Frame and multiplying sizes by its scale. paint_address_field runs from back to front: the
// background, then the markers, whose returned x is where the text begins, then either the text
// being edited or the resting address. The clip is narrowed only after the markers are drawn and
// is reset at the end. paint_suggestions is separate but takes its left edge and width from the
// same control rectangle, so the list lines up with the field.
void paint_field_background(Frame& f, const Rect& r, bool focused) {
  float s = f.s;
  if (focused) {
    // Three nested fills, largest first, so each later one leaves only a rim of the one before: a
    // halo 3 * s wide, then an outline one pixel wide at any scale. Each radius changes by the
    // same amount as its rectangle (10 + 3 = 13), which keeps the rims even around the corners.
    f.c.round(inflate(r, 3 * s), 13 * s, f.p.accent);
    f.c.round(r, 10 * s, f.p.text);
    f.c.round(inflate(r, -1), 10 * s - 1, f.p.focused_field);
  } else {
    f.c.round(r, 10 * s, f.hovered(hover::ADDRESS_BAR) ? f.p.strong_border : f.p.border);
    f.c.round(inflate(r, -1), 10 * s - 1, f.p.panel);
  }
}

// Whether the tab shows the error page of a load whose server certificate
// was refused: an https address then has no private connection behind it.
bool certificate_refused(const browser::Tab* tab) { return tab && tab->page && tab->page->certificate_refused; }

// Draws the private pill and the scheme marker; returns where text starts.
float paint_markers(Frame& f, const browser::Tab* tab, float x, float cy) {
  float s = f.s;
  // The pill starts 4 * s left of x, and x then moves on by the returned width plus 6 * s, so a
  // following "Not secure" pill stands 6 * s clear of this one.
  if (tab && tab->is_private) x += f.c.pill("Private", x - 4 * s, cy, 11 * s, f.p.accent, f.p.inverse) + 6 * s;
  auto url = tab ? tab->shown_url() : std::nullopt;
  // This is a view into url, so url has to stay alive and unchanged while scheme is in use.
  // Without a tab or URL it is empty and the search icon is drawn.
  std::string_view scheme = url ? std::string_view(url->scheme) : std::string_view();
  // Tested before https, so a page with a refused certificate gets the warning pill instead of the
  // lock.
  if (scheme == "http" || certificate_refused(tab)) {
    return x + f.c.pill("Not secure", x - 4 * s, cy, 11 * s, f.p.error, f.p.error_bg) + 6 * s;
  }
  if (scheme == "https")
    draw_icon(f.c.surface, IconKind::Lock, x + 6 * s, cy, 0.95f * s, f.p.success);
  else if (scheme == "file")
    draw_icon(f.c.surface, IconKind::Globe, x + 6 * s, cy, 0.8f * s, f.p.muted);
  else
    draw_icon(f.c.surface, IconKind::Search, x + 6 * s, cy, 0.9f * s, f.p.muted);
  return x + 22 * s;
}

void paint_focused_text(Frame& f, const Rect& r, float x, float base) {
  float s = f.s, size = 13.5f * s;
  // The marks are measured at the same size as the label below; a different size would put caret
  // and selection out of step with the letters. The selection goes under the text and the caret
  // over it.
  FieldMarks m = field_marks(f.c, f.b.address_bar, size);
  paint_selection(f, m, x, r.y + 8 * s, 36 * s - 16 * s);
  f.c.label(f.b.address_bar.text, x, base, size, f.p.text, INFINITY);
  paint_caret(f, m, x, r.y + 9 * s, 36 * s - 18 * s);
}

void paint_address_text(Frame& f, const browser::Tab* tab, const Rect& r, float x, float base) {
  float s = f.s, size = 13.5f * s;
  // The text stops at whichever comes first: 8 * s before the button or 44 * s before the field's
  // right edge. At scale 1 with x 134, a button at 660 and a right edge at 700, that is min(518,
  // 522) = 518.
  float w = std::fmin(f.b.address_bar_button_x() - x - 8 * s, r.x + r.w - x - 44 * s);
  auto url = tab ? tab->shown_url() : std::nullopt;
  const std::string& text = f.b.address_bar.text;
  if (text.empty()) {
    f.c.label("Search or enter address", x, base, size, f.p.placeholder, w);
    return;
  }
  if (!url) {
    f.c.label(text, x, base, size, f.p.text, w);
    return;
  }
  // With a URL, the drawn text comes from the URL and not from the field's own text, which only
  // decides about the placeholder. A file URL that leaves "/tmp/a" has its slash at 0, so the host
  // is empty and the whole path is muted. "about:blank" keeps its scheme and, having no slash, is
  // drawn entirely as host.
  std::string shown = url->serialize();
  std::string prefix = url->scheme + "://";
  if (shown.starts_with(prefix)) shown.erase(0, prefix.size());
  size_t slash = shown.find('/');
  std::string_view host = std::string_view(shown).substr(0, slash);
  std::string_view rest = slash == std::string::npos ? std::string_view() : std::string_view(shown).substr(slash);
  float drawn = f.c.label(host, x, base, size, f.p.text, w);
  if (!rest.empty()) f.c.label(rest, x + drawn, base, size, f.p.muted, std::fmax(w - drawn, 0.0f));
}

}  // namespace

void paint_address_field(Frame& f) {
  Rect r = to_rect(f.b.control_rect(hover::ADDRESS_BAR));
  bool focused = f.b.address_bar_editing;
  paint_field_background(f, r, focused);
  float s = f.s, cy = r.y + 18 * s;
  const browser::Tab* tab = f.b.active();
  float x = paint_markers(f, tab, r.x + 12 * s, cy);
  // Intersecting keeps a partial repaint inside its changed area.
  f.c.clip_to({r.x, r.y, r.w - 6 * s, r.h}, true);
  float base = baseline(cy, 13.5f * s);
  if (focused)
    paint_focused_text(f, r, x, base);
  else
    paint_address_text(f, tab, r, x, base);
  f.c.reset_clip();
}

void paint_suggestions(Frame& f) {
  const auto& list = f.b.suggestions;
  if (list.empty()) return;
  float s = f.s;
  Rect field = to_rect(f.b.control_rect(hover::ADDRESS_BAR));
  float n = static_cast<float>(list.size());
  // Each row is 38 * s high, with 6 * s of padding above and below: three rows give 114 + 12 = 126
  // * s. The first row therefore starts at 56 * s.
  Rect box{field.x, 50 * s, field.w, 38 * s * n + 12 * s};
  ui::draw_raised_box(f.c.surface, box.x, box.y, box.w, box.h, 12 * s, f.p.panel, f.p.border, 16 * s);
  for (size_t i = 0; i < list.size(); ++i) {
    const browser::Suggestion& item = list[i];
    float y = 56 * s + 38 * s * static_cast<float>(i);
    // Once a selection is set, hover is ignored, so the two never light different rows.
    bool lit = f.b.suggestion_selected ? *f.b.suggestion_selected == i : f.hovered(hover::SUGGESTION, i);
    if (lit) f.c.round({field.x + 6 * s, y, field.w - 12 * s, 38 * s}, 8 * s, f.p.window_bg);
    float ix = field.x + 26 * s, iy = y + 19 * s;
    switch (item.kind) {
      case 0: draw_icon(f.c.surface, IconKind::Globe, ix, iy, 0.85f * s, f.p.muted); break;
      case 2: draw_star(f.c.surface, ix, iy, 6.5f * s, true, s); break;
      case 3: draw_icon(f.c.surface, IconKind::Clock, ix, iy, 0.85f * s, f.p.muted); break;
      default: draw_icon(f.c.surface, IconKind::Search, ix, iy, 0.85f * s, f.p.muted); break;
    }
    float base = baseline(y + 19 * s, 13.5f * s), tx = field.x + 46 * s;
    const std::string& main = item.title.empty() ? item.url : item.title;
    // The cap of 55% of the field leaves room for the address that kinds 2 and 3 draw after it.
    float drawn = f.c.label(main, tx, base, 13.5f * s, f.p.text, 0.55f * field.w);
    if (item.kind != 2 && item.kind != 3) continue;
    size_t sep = item.url.find("://");
    std::string second = "\u2014 " + (sep == std::string::npos ? item.url : item.url.substr(sep + 3));
    float x2 = tx + drawn + 10 * s;
    f.c.label(second, x2, base, 12.5f * s, f.p.muted, std::fmax(box.x + box.w - 16 * s - x2, 0.0f));
  }
}

}  // namespace chrome
