// The side panel: brand, "New tab" row, tab count and search button, the
// scrolling list of pinned tiles, group headers and tab rows, and the footer.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "browser/chrome/frame.h"
#include "browser/groups.h"

namespace chrome {

namespace {

using browser::Tab;
using browser::TabGroup;

// Used in both themes. The length has to agree with the modulus in group_colour.
constexpr std::array<uint32_t, 8> kGroupColours{0xff64748b, 0xff2563eb, 0xff00ad64, 0xffca8a04,
                                                0xffea580c, 0xffd92d20, 0xffdb2777, 0xff7c3aed};

// Returns null for an unknown id. The pointer refers to an element of b.groups, so it must not be
// kept across changes to that container.
const TabGroup* find_group(const browser::Browser& b, uint64_t id) {
  for (const TabGroup& g : b.groups)
    if (g.id == id) return &g;
  return nullptr;
}

// The remainder keeps the index inside the table, so color 10 takes entry 2; a null group takes
// entry 0.
uint32_t group_colour(const TabGroup* g) { return kGroupColours[g ? g->color % 8 : 0]; }

// The colour with its alpha multiplied by `factor`, truncated and capped.
uint32_t fade(uint32_t colour, float factor) {
  // With alpha 0xff a factor of 0.10 gives 25.5, cut to 25 (0x19), so 0xff2563eb becomes
  // 0x192563eb.
  auto a = static_cast<uint32_t>(std::fmin(static_cast<float>(colour >> 24) * factor, 255.0f));
  return (a << 24) | (colour & 0xffffff);
}

// The first fill covers the panel down to the window's bottom, so this has to run before the list
// and the footer are painted.
void paint_header(Frame& f) {
  float s = f.s, P = side_panel_width(s), H = f.c.height();
  const Palette& p = f.p;
  f.c.rect({0, 0, P, H}, p.window_bg);
  Rect tile{16 * s, 14 * s, 26 * s, 26 * s};
  f.c.round(tile, 7 * s, p.inverse);
  float base = baseline(tile.y + tile.h / 2, 15 * s);
  float lw = f.c.measure("L", 15 * s, true);
  f.c.label("L", tile.x + (tile.w - lw) / 2, base, 15 * s, p.accent, tile.w, true);
  f.c.label("Larkspan", 52 * s, base, 15 * s, p.text, 160 * s, true);
  f.button(hover::PANEL_SETTINGS, IconKind::Sun, true, false);

  Rect row{12 * s, 58 * s, 232 * s, 36 * s};
  f.c.round(row, 10 * s, p.border);
  // Inset by one pixel over the border fill, which leaves a one-pixel outline; the radius shrinks
  // by the same pixel to keep the corners parallel.
  f.c.round(inflate(row, -1), 10 * s - 1, f.hovered(hover::NEW_TAB) ? p.hover : p.panel);
  float mid = row.y + row.h / 2;
  draw_icon(f.c.surface, IconKind::Plus, row.x + 18 * s, mid, 0.85f * s, p.text);
  f.c.label("New tab", row.x + 34 * s, baseline(mid, 13 * s), 13 * s, p.text, row.w - 46 * s);
  // Measured first so that the shortcut can end 12 x s before the row's right edge.
  float kw = f.c.measure("Ctrl T", 11.5f * s);
  f.c.label("Ctrl T", row.x + row.w - 12 * s - kw, baseline(mid, 11.5f * s), 11.5f * s, p.placeholder, kw + 1);

  f.c.label("TABS  " + std::to_string(f.b.tabs.size()), 20 * s, 120 * s, 11 * s, p.muted, 180 * s, true);
  Rect search = to_rect(f.b.control_rect(hover::TAB_SEARCH));
  if (f.hovered(hover::TAB_SEARCH)) f.c.round(search, 7 * s, p.hover);
  draw_icon(f.c.surface, IconKind::Search, search.x + search.w / 2, search.y + search.h / 2, 0.8f * s, p.muted);
}

// Keeps the list's scroll offset within its content.
void clamp_scroll(Frame& f, const std::vector<groups::SidePanelRow>& rows) {
  // Content is summed in unscaled units and multiplied by the scale only when max_scroll is worked
  // out.
  float content = groups::kListTop;
  if (!rows.empty()) {
    content = rows.back().y + rows.back().height;
  } else if (size_t pinned = groups::leading_pinned(f.b.tabs); pinned > 0) {
    // Without rows the pinned tiles alone set the height, four to a line: 5 tiles give ceil(1.25)
    // = 2 lines, plus 8 units below them.
    content = groups::kListTop + std::ceil(static_cast<float>(pinned) / 4.0f) * groups::kPinnedRowHeight + 8;
  }
  // Floored at 0, so a list that fits goes back to the top and std::clamp never gets an upper
  // bound below its lower one.
  float max_scroll = std::fmax(0.0f, content * f.s - (f.c.height() - 56 * f.s));
  f.b.tab_list_scroll = std::clamp(f.b.tab_list_scroll, 0.0f, max_scroll);
}

// Takes scaled pixels. At scale 1 in a window 800 high the list spans 128 to 744; a row from 100
// to 134 still counts as visible and is cut by the clip of paint_list. Rectangles without height
// are skipped.
bool outside_list(Frame& f, const Rect& r) {
  return r.h <= 0 || r.y > f.c.height() - 56 * f.s || r.y + r.h < 128 * f.s;
}

// The order of the cases is the precedence: active, then pinned, then hovered. Any other row keeps
// the panel's background.
void paint_row_background(Frame& f, const Tab& tab, const Rect& r, bool active, bool hovered) {
  float s = f.s;
  const Palette& p = f.p;
  if (active) {
    uint32_t fill = tab.is_private ? p.inverse : p.panel;
    uint32_t border = tab.is_private ? p.inverse : p.frame_ring;
    ui::draw_raised_box(f.c.surface, r.x, r.y, r.w, r.h, 10 * s, fill, border, 8 * s);
  } else if (tab.pinned) {
    bool dark = browser::dark_mode;
    uint32_t c = dark ? (hovered ? 0xff2a2a30 : 0xff1e1e23) : (hovered ? 0xffe2e5ea : 0xffeaecf0);
    f.c.round(r, 10 * s, c);
  } else if (hovered) {
    f.c.round(r, 10 * s, p.hover);
  }
}

// The fourth value marks a tab that has history but no page. Unlike `discarded` in paint_tab_row
// it ignores `busy`, which is passed on its own.
TabIconInput icon_input(const Tab& tab) {
  return {tab.busy, tab.nav_started_at, tab.favicon, !tab.page && !tab.history.empty(), tab.title()};
}

void paint_tab_row(Frame& f, size_t i, const Rect& r) {
  const Tab& tab = f.b.tabs[i];
  float s = f.s, mid = r.y + r.h / 2;
  const Palette& p = f.p;
  bool active = i == f.b.active_tab;
  // The close button has its own hover code, so both are tested; with TAB_ROW alone the cross
  // would vanish as soon as the pointer reached it.
  bool hovered = f.hovered(hover::TAB_ROW, i) || f.hovered(hover::TAB_CLOSE, i);
  if (tab.group) f.c.round({10 * s, r.y + 3 * s, 3 * s, r.h - 6 * s}, 1.5f * s, group_colour(find_group(f.b, *tab.group)));
  paint_row_background(f, tab, r, active, hovered);
  if (tab.pinned) {
    draw_tab_icon(f.c, icon_input(tab), r.x + r.w / 2, mid, f.now);
    // Left out on the active tile, whose fill is already p.inverse and would hide the dot.
    if (tab.is_private && !active) f.c.disc(r.x + r.w - 8 * s, r.y + 8 * s, 3 * s, p.inverse);
    return;
  }
  draw_tab_icon(f.c, icon_input(tab), r.x + 21 * s, mid, f.now);
  bool discarded = !tab.page && !tab.busy && !tab.history.empty();
  uint32_t colour = active ? (tab.is_private ? WHITE : p.text) : discarded ? p.placeholder : p.secondary;
  // Keeps 28 x s more free when an icon is drawn at the right end. For a row 232 wide at scale 1
  // the title gets 232 - 46 - 40 = 146 pixels with an icon and 174 without.
  float end = (hovered || active || tab.is_private) ? 18 * s + 28 * s : 18 * s;
  float tx = r.x + 40 * s;
  f.c.label(tab.title(), tx, baseline(mid, 13 * s), 13 * s, colour, std::fmax(r.x + r.w - end - tx, 0.0f), active);
  float cx = r.x + r.w - 18 * s;
  if (active || hovered) {
    bool private_active = active && tab.is_private;
    if (f.hovered(hover::TAB_CLOSE, i)) {
      uint32_t ring = browser::dark_mode ? 0xff3a3a42 : private_active ? 0xff2a2a2a : 0xffe4e7ec;
      f.c.disc(cx, mid, 11 * s, ring);
    }
    draw_icon(f.c.surface, IconKind::Close, cx, mid, 0.7f * s, private_active ? p.placeholder : p.muted);
  } else if (tab.is_private) {
    // Shares its place with the close cross, so it is shown only while the row is neither active
    // nor hovered.
    draw_icon(f.c.surface, IconKind::Private, cx, mid, 0.75f * s, p.muted);
  }
}

// Two strokes meeting at the tip: pointing right while collapsed, down while expanded.
void paint_chevron(Frame& f, float cx, float cy, bool collapsed) {
  float a = 3.5f * f.s, w = 1.5f * f.s;
  uint32_t c = f.p.muted;
  if (collapsed) {
    fill_stroke(f.c.surface, cx - a / 2, cy - a, cx + a / 2, cy, w, c);
    fill_stroke(f.c.surface, cx + a / 2, cy, cx - a / 2, cy + a, w, c);
  } else {
    fill_stroke(f.c.surface, cx - a, cy - a / 2, cx, cy + a / 2, w, c);
    fill_stroke(f.c.surface, cx, cy + a / 2, cx + a, cy - a / 2, w, c);
  }
}

void paint_rename_field(Frame& f, const Rect& r, const browser::TextField& field) {
  float s = f.s, size = 12.5f * s;
  Rect box{r.x + 22 * s, r.y + 4 * s, 180 * s, r.h - 8 * s};
  f.c.round(box, 6 * s, f.p.panel);
  float x = r.x + 26 * s, base = baseline(r.y + r.h / 2, size);
  // Size and weight must equal those of the label below, and all three calls must share `x`, or
  // selection and caret would drift from the letters. The selection goes under the text, the caret
  // over it.
  FieldMarks m = field_marks(f.c, field, size, true);
  paint_selection(f, m, x, r.y + 7 * s, r.h - 14 * s);
  f.c.label(field.text, x, base, size, f.p.text, 172 * s, true);
  paint_caret(f, m, x, r.y + 7 * s, r.h - 14 * s);
}

void paint_group_header(Frame& f, const TabGroup& g, const Rect& r) {
  float s = f.s, mid = r.y + r.h / 2;
  uint32_t colour = group_colour(&g);
  f.c.round(r, 9 * s, fade(colour, f.hovered(hover::GROUP_HEADER, g.id) ? 0.16f : 0.10f));
  f.c.disc(r.x + 14 * s, mid, 4.5f * s, colour);
  if (f.b.group_rename && f.b.group_rename->group == g.id) {
    paint_rename_field(f, r, f.b.group_rename->field);
  } else {
    // Counted anew at each paint. An unnamed group with three tabs reads "3 tabs"; a named one
    // gets the number as a separate label after the name.
    size_t members = std::count_if(f.b.tabs.begin(), f.b.tabs.end(), [&](const Tab& t) { return t.group == g.id; });
    std::string name = g.name.empty() ? std::to_string(members) + " tabs" : g.name;
    float base = baseline(mid, 12.5f * s);
    // The returned width places the count 8 x s behind the name.
    float w = f.c.label(name, r.x + 26 * s, base, 12.5f * s, f.p.text, 160 * s, true);
    if (!g.name.empty())
      f.c.label(std::to_string(members), r.x + 26 * s + w + 8 * s, baseline(mid, 11.5f * s), 11.5f * s, f.p.muted,
                40 * s);
  }
  paint_chevron(f, r.x + 240 * s - 16 * s, mid, g.collapsed);
}

void paint_list(Frame& f) {
  auto rows = groups::side_panel_rows(f.b);
  // Comes before any rectangle is requested, so the loops below work with an offset that is
  // already in range.
  clamp_scroll(f, rows);
  float s = f.s;
  f.c.clip_to({0, 128 * s, side_panel_width(s) - 1, f.c.height() - 56 * s - 128 * s});
  for (size_t i = 0; i < f.b.tabs.size(); ++i) {
    Rect r = to_rect(f.b.tab_rect(i));
    if (!outside_list(f, r)) paint_tab_row(f, i, r);
  }
  for (const TabGroup& g : f.b.groups) {
    // A group without a header rectangle is passed over.
    auto header = f.b.group_header_rect(g.id);
    if (header && !outside_list(f, to_rect(*header))) paint_group_header(f, g, to_rect(*header));
  }
  // The footer lies below this clip and would not show if it stayed set.
  f.c.reset_clip();
}

void paint_footer_button(Frame& f, uint32_t code, const Rect& r, std::string_view label, IconKind icon, bool active) {
  float s = f.s, mid = r.y + r.h / 2;
  const Palette& p = f.p;
  f.c.round(r, 10 * s, active ? p.inverse : p.border);
  f.c.round(inflate(r, -1), 10 * s - 1, active ? p.inverse : f.hovered(code) ? p.hover : p.panel);
  uint32_t glyph = active ? p.accent : p.secondary;
  // An empty label means an icon-only button, with the glyph centred.
  if (label.empty()) {
    draw_icon(f.c.surface, icon, r.x + r.w / 2, mid, 0.85f * s, glyph);
    return;
  }
  draw_icon(f.c.surface, icon, r.x + 17 * s, mid, 0.8f * s, glyph);
  f.c.label(label, r.x + 30 * s, baseline(mid, 12.5f * s), 12.5f * s, p.text, r.w - 34 * s);
}

void paint_footer(Frame& f) {
  float s = f.s, H = f.c.height();
  f.c.rect({12 * s, H - 56 * s, side_panel_width(s) - 24 * s, 1}, f.p.border);
  // The buttons span 12 to 103, 109 to 200 and 206 to 244, times the scale: gaps of 6 and a margin
  // of 12 on both sides of the 256 wide panel.
  paint_footer_button(f, hover::HISTORY, {12 * s, H - 46 * s, 91 * s, 34 * s}, "History", IconKind::Clock, false);
  paint_footer_button(f, hover::SAVED, {109 * s, H - 46 * s, 91 * s, 34 * s}, "Saved", IconKind::Star, false);
  paint_footer_button(f, hover::DEV_TOOLS, {206 * s, H - 46 * s, 38 * s, 34 * s}, "", IconKind::Console,
                      f.b.dev_panel_open);
}

}  // namespace

void paint_side_panel(Frame& f) {
  paint_header(f);
  paint_list(f);
  paint_footer(f);
}

}  // namespace chrome
