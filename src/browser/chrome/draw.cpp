// The shared chrome drawing routines.
#include "browser/chrome/draw.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>

#include "base/num.h"
#include "base/utf.h"
#include "browser/browser.h"
#include "image/image.h"

namespace chrome {

// Stacks four translucent rounded rectangles, each larger and fainter than the one before, so the
// overlap is darkest near the box and fades outwards. With shadow 14 the last one reaches 7 pixels
// past each side, starts 2.1 below the box's top and ends 16.1 below its bottom.
void draw_shadow_steps(raster::Surface& surface, float x, float y, float w, float h, float radius, float shadow) {
  for (int m = 1; m <= 4; ++m) {
    float o = static_cast<float>(m) * shadow / 4;
    float factor = std::fmin(std::fmax(static_cast<float>(5 - m) * 0.05f / 4, 0.0f), 1.0f);
    auto alpha = static_cast<uint32_t>(std::floor(factor * 255));
    float r = radius + o;
    surface.fill_rounded_rect(x - o / 2, y + 0.4f * shadow - o / 4, w + o, h + o, {r, r, r, r},
                              (alpha << 24) | 0x101828);
  }
}

}  // namespace chrome

namespace ui {

void draw_raised_box(raster::Surface& surface, float x, float y, float w, float h, float radius, uint32_t fill,
                     uint32_t border, float shadow) {
  // Comes first because the shadow steps also cover the box's own area.
  if (shadow > 0) chrome::draw_shadow_steps(surface, x, y, w, h, radius, shadow);
  surface.fill_rounded_rect(x, y, w, h, {radius, radius, radius, radius}, border);
  // One pixel less than the outer radius keeps both curves concentric, so the border stays even
  // round the corners.
  float inner = std::fmax(radius - 1, 0.0f);
  surface.fill_rounded_rect(x + 1, y + 1, w - 2, h - 2, {inner, inner, inner, inner}, fill);
}

}  // namespace ui

namespace chrome {

void draw_soft_shadow(raster::Surface& surface, float s, const Rect& r) {
  float W = static_cast<float>(surface.width), H = static_cast<float>(surface.height);
  raster::ClipRect entry = surface.clip;
  // Above, below, left and right of the page. The bands only touch, since translucent steps
  // painted twice over one area would come out darker.
  const std::array<Rect, 4> bands{Rect{0, 0, W, r.y}, Rect{0, r.y + r.h, W, H - (r.y + r.h)},
                                  Rect{0, r.y, r.x, r.h}, Rect{r.x + r.w, r.y, W - (r.x + r.w), r.h}};
  for (const Rect& band : bands) {
    if (!(band.w > 0 && band.h > 0)) continue;
    // Intersects with the clip found on entry, not with the previous band's, which shares no area
    // with this one.
    surface.clip = raster::intersect(to_clip(band), entry);
    if (!surface.clip.empty()) draw_shadow_steps(surface, r.x, r.y, r.w, r.h, 12 * s, 6 * s);
  }
  surface.clip = entry;
}

void draw_toolbar_button(Canvas& c, const Rect& r, bool hovered, IconKind icon, bool enabled, bool active) {
  const Palette& p = c.pal();
  if (active)
    c.round(r, 8 * c.s, p.hover);
  else if (hovered && enabled)
    c.round(r, 8 * c.s, p.window_bg);
  draw_icon(c.surface, icon, r.x + r.w / 2, r.y + r.h / 2, c.s, enabled ? p.secondary : p.strong_border);
}

bool ChoiceId::operator==(const ChoiceId& o) const {
  if (tag != o.tag) return false;
  // Payloads of other tags are ignored, so {2, 7} equals {2, 9}.
  bool has_payload = tag <= 5 && tag != 2;
  return !has_payload || payload == o.payload;
}

void draw_choice_row(const ChoiceRow& row, Canvas& c, float y, std::vector<ChoiceHit>& hits) {
  const Palette& p = c.pal();
  float s = c.s, W = row.width;
  c.label(row.caption, row.x, y + 14 * s, 12 * s, p.muted, W);
  float T = y + 22 * s;
  c.round({row.x, T, W, 30 * s}, 9 * s, p.window_bg);
  // Leaves an empty track and adds no hits; the division below needs at least one option.
  if (row.options.empty()) return;
  float E = W / static_cast<float>(row.options.size());
  for (size_t k = 0; k < row.options.size(); ++k) {
    const ChoiceOption& opt = row.options[k];
    float X = row.x + static_cast<float>(k) * E;
    Rect seg{X + 2 * s, T + 2 * s, E - 4 * s, 26 * s};
    uint32_t colour = p.secondary;
    // Selection wins over hover. The test for tag 255 matters because two such ids compare equal,
    // so an option with a default id would otherwise light up whenever nothing is hovered.
    if (opt.selected) {
      c.round(seg, 7 * s, p.accent);
      c.round(inflate(seg, -1), std::fmax(7 * s - 1, 0.0f), p.accent);
      colour = 0xff0d0d0d;
    } else if (opt.id == row.hovered && row.hovered.tag != 255) {
      c.round(seg, 7 * s, p.hover);
    }
    float size = 12.5f * s;
    // Capped so that a label too long for its segment starts 4 * s in from the left edge instead
    // of further left.
    float t = std::fmin(c.measure(opt.label, size, opt.selected), E - 8 * s);
    c.label(opt.label, X + (E - t) / 2, T + 15 * s + 0.36f * size, size, colour, E - 8 * s, opt.selected);
    // The hit covers the whole segment without the 2 * s inset, leaving no dead gaps. Hits are
    // appended, so one list can serve several rows.
    hits.push_back({{X, T, E, 30 * s}, opt.id});
  }
}

// Counts 6 * s of padding at top and bottom, 30 * s a row and 9 * s more for a separator. This
// must agree with context_menu_rows: at scale 1 a plain and a separated item give 12 + 30 + 39 =
// 81.
float context_menu_height(const browser::ContextMenu& menu, float s) {
  float h = 12 * s;
  for (const browser::ContextMenuItem& item : menu.items) h += item.separator_above ? 39 * s : 30 * s;
  return h;
}

std::vector<Rect> context_menu_rows(const browser::ContextMenu& menu, float s) {
  std::vector<Rect> rows;
  float y = menu.y + 6 * s;
  for (const browser::ContextMenuItem& item : menu.items) {
    if (item.separator_above) y += 9 * s;
    rows.push_back({menu.x + 6 * s, y, 240 * s, 30 * s});
    y += 30 * s;
  }
  return rows;
}

void paint_context_menu(const browser::ContextMenu& menu, Canvas& c) {
  const Palette& p = c.pal();
  float s = c.s;
  ui::draw_raised_box(c.surface, menu.x, menu.y, 252 * s, context_menu_height(menu, s), 10 * s, p.panel, p.border,
                      14 * s);
  std::vector<Rect> rows = context_menu_rows(menu, s);
  for (size_t i = 0; i < rows.size(); ++i) {
    const browser::ContextMenuItem& item = menu.items[i];
    const Rect& r = rows[i];
    // Centres the one-pixel line in the 9 * s gap and keeps it off the border on both sides.
    if (item.separator_above) c.rect({menu.x + 1, r.y - 4.5f * s - 0.5f, 252 * s - 2, 1}, p.hover);
    if (menu.highlighted == i && item.enabled) c.round(r, 6 * s, item.danger ? p.error_bg : p.window_bg);
    // Disabled is tested first, so a disabled dangerous item looks disabled.
    uint32_t colour = !item.enabled ? p.placeholder : item.danger ? p.error : p.text;
    float base = r.y + 15 * s + 0.36f * 13 * s;
    c.label(item.label, r.x + 10 * s, base, 13 * s, colour, item.shortcut.empty() ? 220 * s : 150 * s);
    if (!item.shortcut.empty()) {
      float t = c.measure(item.shortcut, 12 * s);
      c.label(item.shortcut, r.x + 240 * s - t - 10 * s, base, 12 * s, p.placeholder, t + 1);
    }
  }
}

namespace {

bool badge_character(char32_t ch) {
  if (ch < 0x80) return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  if (ch < 0xAA) return false;
  auto c = static_cast<UChar32>(ch);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  int8_t type = u_charType(c);
  // Decimal digits are not alphabetic in Unicode, so they need their own test; this also accepts
  // characters such as the one-half sign.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string badge_letter(std::string_view title) {
  size_t pos = 0;
  while (pos < title.size()) {
    char32_t ch = base::next_utf8(title, pos);
    if (!badge_character(ch)) continue;
    if (ch < 0x80) return std::string(1, static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
    icu::UnicodeString u(static_cast<UChar32>(ch));
    u.toUpper(icu::Locale::getRoot());
    // Upper case can be longer than one character, as "ß" becomes "SS", so the result is a string.
    std::string out;
    u.toUTF8String(out);
    return out;
  }
  return "\u2022";
}

void draw_tab_icon(Canvas& c, const TabIconInput& tab, float cx, float cy, Instant now) {
  float s = c.s;
  if (tab.busy) {
    double t = now > tab.load_start ? std::chrono::duration<double>(now - tab.load_start).count() : 0.0;
    auto a = static_cast<float>(6 * t);
    // Alpha rises with k, so the opaque disc leads the turn and the fainter ones trail it. At 6
    // radians a second a turn takes about a second.
    const std::array<uint32_t, 3> colours{0x59004f32, 0xac004f32, 0xff004f32};
    for (size_t k = 0; k < 3; ++k) {
      float theta = a + 2.1f * static_cast<float>(k);
      c.disc(cx + 5 * s * std::cos(theta), cy + 5 * s * std::sin(theta), 1.8f * s, colours[k]);
    }
    return;
  }
  if (tab.favicon) {
    const image::Image& img = *tab.favicon;
    // A favicon keeps its own pixel size whatever the scale. Rounding puts it on whole pixels: a
    // width of 17 at cx = 20 gives 11.5, drawn at 12.
    auto x = base::saturating_cast<int32_t>(std::round(cx - static_cast<float>(img.width) / 2));
    auto y = base::saturating_cast<int32_t>(std::round(cy - static_cast<float>(img.height) / 2));
    c.surface.draw_image(tab.favicon, x, y, tab.unloaded ? 0.45f : 1.0f);
    return;
  }
  const Palette& p = c.pal();
  c.round({cx - 9 * s, cy - 9 * s, 18 * s, 18 * s}, 6 * s, p.inverse);
  std::string letter = badge_letter(tab.title);
  float w = c.measure(letter, 10 * s, true);
  c.label(letter, cx - w / 2, cy + 3.6f * s, 10 * s, p.accent, 16 * s, true);
}

std::string format_number(float value) {
  float v = std::round(value * 100) / 100;
  // Tests the rounded value, so 7.999 prints as "8" while 3.14159 goes on to print "3.14". NaN and
  // infinities also end here and never reach to_chars.
  if (std::isnan(v) || v == std::trunc(v)) return std::to_string(base::saturating_cast<int64_t>(v));
  std::array<char, 32> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), res.ptr);
}

std::string node_label(const dom::Document& doc, dom::NodeId node) {
  const dom::NodeData& data = doc.node(node).data;
  switch (data.kind()) {
    case dom::NodeKind::Element: {
      const dom::ElementData& e = *data.element();
      std::string out = e.name;
      if (e.id) out += "#" + *e.id;
      // Stops after three classes, so a div with classes a to e reads "div.a.b.c".
      for (size_t i = 0; i < e.classes.size() && i < 3; ++i) out += "." + e.classes[i];
      return out;
    }
    case dom::NodeKind::Text:
      return "#text";
    case dom::NodeKind::ShadowRoot:
      return "#shadow-root";
    default:
      return "";
  }
}

}  // namespace chrome
