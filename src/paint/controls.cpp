/*
 * Draws form controls, list boxes and media elements on the painter's surface.
 * Painter::paint_replaced picks a paint function by the type of content a box holds; that function
 * takes the content box in CSS px, maps it to device px and fills shapes or draws text there. What
 * the user has entered lives in the painter's form_values, keyed by node, and wins over the
 * content that layout stored. Focus, caret, selection and scroll offsets are also read from the
 * painter. Opacity is passed down and folded into the colours, so a new shape has to apply it
 * itself. Video frames go through a scaled copy kept in their MediaEntry.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/num.h"
#include "base/utf.h"
#include "css/computed_style.h"
#include "paint/device.h"
#include "paint/field_text.h"
#include "paint/images.h"
#include "paint/painter.h"
#include "raster/scale.h"

namespace paint {

namespace {

using layout::Rect;

// These are 0xRRGGBB with an empty top byte. fixed_colour puts the alpha there, so they are not
// ready to hand to the surface as they stand.
constexpr uint32_t kAccent = 0x1A73E8, kCheckMark = 0xFFFFFF, kDarkMark = 0x3B3B3B, kControlOutline = 0x767676,
                   kSwatchFrame = 0x777777, kRangeTrack = 0xEFEFEF, kRangeTrackBorder = 0xB2B2B2;
constexpr uint8_t kAppearanceNone = 1;

// A fixed control colour with alpha trunc(clamp(opacity) x 255).
uint32_t fixed_colour(uint32_t rgb, float opacity) {
  // Opacity is clamped before it is scaled, so a value outside 0 to 1 cannot leave the byte range.
  // An opacity of 0.5 gives 127.5, hence alpha 127.
  auto a = base::saturating_cast<uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
  // The parts are joined with OR, so rgb must have its top byte clear; bits set there would mix
  // into the alpha.
  return a << 24 | rgb;
}

raster::Radii all(float r) { return {r, r, r, r}; }

// The colours a checked control is drawn with: its accent (accent-color, or
// the built-in blue for auto) and a mark that stands out on it, dark on a
// light accent (one whose contrast with white is under 3:1, counting its
// alpha over white), white otherwise.
struct AccentColours {
  // Both colours already carry their alpha and go to the surface unchanged. The flag below is kept
  // because paint_track also picks its track colour by it.
  uint32_t accent, mark;
  bool light;
};

// Relative luminance of an sRGB colour laid over white, from 0 for black to 1 for white. The three
// weights add up to 1, which keeps the result in that range.
float luminance(css::Color c) {
  // Undoes the sRGB transfer curve, since the weights hold for linear light. Small values take the
  // straight part of the curve.
  auto channel = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  float a = c.a / 255.0f;
  // The blend with white comes before the curve is undone, on the encoded values. At alpha 0 each
  // channel becomes 1, so a fully transparent accent counts as white and gets the dark mark.
  auto over_white = [&](uint8_t x) { return channel((x / 255.0f) * a + (1 - a)); };
  return 0.2126f * over_white(c.r) + 0.7152f * over_white(c.g) + 0.0722f * over_white(c.b);
}

AccentColours accent_colours(const css::ComputedStyle& s, float opacity) {
  // The built-in accent skips the contrast test and takes the white mark and the light-coloured
  // track.
  if (s.accent_color_auto) return {fixed_colour(kAccent, opacity), fixed_colour(kCheckMark, opacity), false};
  const css::Color c = s.accent_color;
  // White has luminance 1, so 1.05 is its side of the contrast ratio, and the test holds once the
  // accent's luminance passes 0.30. Pure yellow, about 0.93, gives 1.07 and counts as light; pure
  // blue, about 0.07, gives 8.6 and does not.
  bool light = 1.05f / (luminance(c) + 0.05f) < 3.0f;
  // The accent's own alpha is multiplied by the opacity: 128 at opacity 0.5 becomes 64. The mark
  // takes the opacity alone, so it stays solid on a translucent accent.
  auto a = base::saturating_cast<uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * c.a);
  uint32_t accent = a << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  return {accent, fixed_colour(light ? kDarkMark : kCheckMark, opacity), light};
}

// The text a control's node holds in the page's form values, if any.
const std::string* form_value(const Painter& p, const LayoutBox& box) {
  // Null means that nothing is stored for the control, which is not the same as a stored empty
  // string: callers fall back on layout's content for null but treat an empty string as a value.
  // The pointer leads into form_values, so it must not be kept past a change to that entry.
  if (!box.node) return nullptr;
  auto it = p.form_values.find(*box.node);
  return it == p.form_values.end() ? nullptr : &it->second;
}

// The lowest bit of p.caret turns the caret on and off. An even value such as 0 hides the caret
// but leaves a selection visible, while 2 makes paint_field_marks draw neither.
bool caret_shown(const Painter& p, const LayoutBox& box) {
  return box.node && *box.node == p.focused_node && p.caret != 2 && (p.caret & 1);
}

// Face, size and vertical metrics of a control's text.
struct TextMetrics {
  text::FaceId face = 0;
  float size = 0, ascent = 0, descent = 0;
};

// Size, ascent and descent stay in CSS px, to be added to layout coordinates; the scale comes in
// when a point is mapped or text is drawn.
TextMetrics metrics_of(Painter& p, const css::ComputedStyle& s) {
  TextMetrics m;
  m.face = p.text->face_for_style(layout::font_style_of(s));
  m.size = s.font_size;
  std::tie(m.ascent, m.descent) = p.text->ascent_descent(m.face, m.size);
  return m;
}

// Text in the control's colour; a placeholder with alpha trunc(120 x opacity).
uint32_t text_colour(const css::ComputedStyle& s, bool placeholder, float opacity) {
  if (!placeholder) return colour_with_opacity(s.color, opacity);
  css::Color c = s.color;
  // The alpha is replaced, not multiplied, so a placeholder is equally faint whatever alpha the
  // text colour has.
  c.a = 120;
  return colour_with_opacity(c, opacity);
}

// Centres the ascent plus descent in the box and returns the baseline within it. A box at y 10 of
// height 30 with ascent 12 and descent 4 leaves 14 px spare, so the baseline is 10 + 7 + 12 = 29.
// Text taller than the box sticks out equally above and below.
float centred_baseline(const Rect& content, const TextMetrics& m) {
  return content.y + (content.h - (m.ascent + m.descent)) / 2 + m.ascent;
}

// A caret one device pixel (at least) wide from CSS (x, top), `height` CSS px.
void paint_caret(Painter& p, float x, float top, float height, const css::ComputedStyle& s,
                 float opacity, bool fixed) {
  Point at = p.map_point(x, top, fixed);
  // The width has a floor of one device pixel so that the caret does not thin out at scales below
  // 1. The height simply follows the scale.
  p.surface->fill_rect(at.x, at.y, std::fmax(p.scale, 1.0f), height * p.scale,
                       colour_with_opacity(s.color, opacity));
}

// A straight stroke from a to b, `width` device pixels wide, as a quadrilateral.
void paint_segment(Painter& p, Point a, Point b, float width, uint32_t colour) {
  float dx = b.x - a.x, dy = b.y - a.y;
  // Half the stroke width over the segment's length, so that turning (dx, dy) by 90 degrees and
  // multiplying by k gives an offset of half the width. From (0, 0) to (10, 0) at width 2, k is
  // 0.1 and the offset is (0, 1). The floor on the length avoids dividing by zero when both ends
  // meet; the quadrilateral then shrinks to a point.
  float k = width * 0.5f / std::fmax(std::hypot(dx, dy), 0.0001f);
  float nx = -dy * k, ny = dx * k;
  // The corners run round the outline, one side forwards and the other back; another order would
  // make the shape cross itself. The ends are cut square at a and b.
  std::pair<float, float> quad[] = {
      {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  p.surface->fill_polygon(quad, colour);
}

// The characters of UTF-8 text wholly before its `units`-th UTF-16 code unit.
size_t chars_before_unit(std::string_view text, size_t units) {
  // Selections count UTF-16 units while field_place is given character counts, so this converts
  // between them. For "a", U+1F600, "b", 3 units give 2 characters; 2 units fall inside the
  // surrogate pair and give 1. SIZE_MAX counts the whole text.
  size_t chars = 0, used = 0;
  for (size_t at = 0; at < text.size();) {
    // next_utf8 moves `at` on to the next character, which is why the loop has no step of its own.
    // Characters above U+FFFF take two UTF-16 units.
    used += base::next_utf8(text, at) > 0xFFFF ? 2 : 1;
    if (used > units) break;
    ++chars;
  }
  return chars;
}

// The focused field's selection overlaid on its text and its caret, which
// shows only while nothing is selected; `value` is what the selection counts in.
void paint_field_marks(Painter& p, const LayoutBox& box, const FieldText& field, std::string_view value,
                       bool fixed, float opacity) {
  if (!box.node || *box.node != p.focused_node || p.caret == 2) return;
  // With no stored selection both ends rest at the end of the value, so the caret stands after the
  // last character.
  size_t length = chars_before_unit(value, SIZE_MAX);
  size_t focus = length, anchor = length;
  if (p.field_selection) {
    focus = chars_before_unit(value, p.field_selection->focus);
    anchor = chars_before_unit(value, p.field_selection->anchor);
  }
  // Equal ends mean an empty selection. They are compared after conversion, so two offsets that
  // round down to the same character also count as empty.
  if (focus == anchor) {
    if (!caret_shown(p, box)) return;
    FieldPlace at = field_place(*p.text, field, focus);
    const FieldLine& line = field.lines[at.line];
    paint_caret(p, at.x, line.top, line.height, *box.style, opacity, fixed);
    return;
  }
  // The anchor may lie after the focus when a selection was made backwards; sorting them lets the
  // loop below run from first line to last.
  FieldPlace from = field_place(*p.text, field, std::min(focus, anchor));
  FieldPlace to = field_place(*p.text, field, std::max(focus, anchor));
  // The highlight's own alpha is scaled by the opacity, so it fades along with the field and still
  // lets the text under it show.
  auto alpha = base::saturating_cast<uint32_t>(float(kSelectedTextColour >> 24) * std::clamp(opacity, 0.0f, 1.0f));
  uint32_t colour = alpha << 24 | (kSelectedTextColour & 0xFFFFFF);
  // The first line is marked from the selection's start and the last up to its end; lines between
  // them are marked over their full text. On a single line both limits apply at once.
  for (size_t i = from.line; i <= to.line; ++i) {
    const FieldLine& line = field.lines[i];
    float x0 = i == from.line ? from.x : line.x;
    // The width is measured on field.shown, the text as drawn, because line.begin and line.end
    // index into that string and not into `value`.
    float x1 = i == to.line ? to.x : line.x + p.text->measure(field.face, field.size,
                                                                std::string_view(field.shown).substr(line.begin, line.end - line.begin));
    Point a = p.map_point(x0, line.top, fixed), b = p.map_point(x1, line.top + line.height, fixed);
    // An empty line inside the selection has no width and gets no mark.
    if (b.x > a.x) p.surface->fill_rect(a.x, a.y, b.x - a.x, b.y - a.y, colour);
  }
}

// ---- date and time fields, file choosers ----

// A calendar in the square at `at` of side `k` device px: a frame with a
// filled top band and two rings standing on it.
void paint_calendar(Painter& p, Point at, float k, uint32_t colour) {
  // The stroke grows with the icon but is never thinner than one CSS px or one device pixel,
  // whichever is larger. At k = 16 and scale 1 it is 1.36.
  float stroke = std::fmax(0.085f * k, std::fmax(p.scale, 1.0f)), r = 0.08f * k;
  float x = at.x + 0.11f * k, y = at.y + 0.17f * k, w = 0.78f * k, h = 0.75f * k;
  // The frame is an outer shape with this hole left out. The hole's size stops at 0, so that a
  // tiny icon turns solid instead of getting a hole of negative size.
  raster::RoundedRect hole{x + stroke, y + stroke, std::fmax(w - 2 * stroke, 0.0f), std::fmax(h - 2 * stroke, 0.0f),
                           all(std::fmax(r - stroke, 0.0f))};
  p.surface->fill_rounded_rect(x, y, w, h, all(r), colour, hole);
  p.surface->fill_rect(x, y, w, 0.16f * k, colour);
  // The rings begin at 0.08k, above the frame's top edge at 0.17k, and end at 0.20k inside the
  // band, so they join it without a gap.
  for (float tab : {0.27f, 0.64f}) p.surface->fill_rect(at.x + tab * k, at.y + 0.08f * k, 0.09f * k, 0.12f * k, colour);
}

// A clock in the square at `at` of side `k` device px: a ring, the hour hand
// up and the minute hand to the lower right.
void paint_clock(Painter& p, Point at, float k, uint32_t colour) {
  // The ring's diameter is 0.82 of the square, and the rest is shared equally around it: at k = 20
  // it is 16.4 wide and starts 1.8 in.
  float stroke = std::fmax(0.08f * k, std::fmax(p.scale, 1.0f)), d = 0.82f * k;
  float x = at.x + (k - d) / 2, y = at.y + (k - d) / 2;
  raster::RoundedRect hole{x + stroke, y + stroke, d - 2 * stroke, d - 2 * stroke, all(d / 2 - stroke)};
  p.surface->fill_rounded_rect(x, y, d, d, all(d / 2), colour, hole);
  Point c{at.x + k / 2, at.y + k / 2};
  // The hour hand starts half a stroke below the centre, which fills the corner where the two
  // square-ended hands meet.
  paint_segment(p, {c.x, c.y + stroke / 2}, {c.x, c.y - 0.26f * k}, stroke, colour);
  paint_segment(p, c, {c.x + 0.2f * k, c.y + 0.16f * k}, stroke, colour);
}

// A date or time field: its parts from the start of the content box (clipped
// before the icon), the picker icon at its end, centred across it.
void paint_date_field(Painter& p, const LayoutBox& box, const layout::InputContent& input, bool fixed,
                      float opacity) {
  const css::ComputedStyle& s = *box.style;
  const std::string* value = form_value(p, box);
  std::string_view text = value ? std::string_view(*value) : std::string_view(input.text);
  // The finer of the two details wins, so a stored value with more detail than the field was laid
  // out with still shows all of it.
  layout::TimeDetail detail = std::max(input.detail, layout::time_detail(text, ""));
  Rect content = content_box(box);
  TextMetrics m = metrics_of(p, s);
  uint32_t colour = colour_with_opacity(s.color, opacity);
  layout::DateIcon icon = layout::date_icon(input.date, s.font_size);
  // In a field narrower than its icon, the icon starts at the left edge and the content clip cuts
  // its end; it never moves out to the left.
  float icon_x = std::fmax(content.x + content.w - icon.outer(), content.x);
  {
    Rect fields{content.x, content.y, std::fmax(icon_x - icon.gap - content.x, 0.0f), content.h};
    // This clip lives only in the inner block. It has to end before the icon is drawn, because it
    // stops icon.gap short of the icon and would cut it away.
    ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(fields, fixed)));
    float x = content.x, baseline = centred_baseline(content, m);
    for (const layout::DatePart& part : layout::date_parts(input.date, text, detail)) {
      // Parts marked as fields get room on both sides; the text between them follows without any.
      // The space after a part is added together with the width that draw_text returns.
      float pad = part.field ? layout::kDateFieldPadding : 0;
      x += pad;
      x += p.draw_text(part.text, m.face, m.size, x, baseline, colour, fixed) + pad;
    }
  }
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  Point at = p.map_point(icon_x + icon.padding, content.y + (content.h - icon.side) / 2, fixed);
  if (icon.clock) {
    paint_clock(p, at, icon.side * p.scale, colour);
  } else {
    paint_calendar(p, at, icon.side * p.scale, colour);
  }
}

// A file chooser: its button with the native face, then "No file chosen"
// (no file can be chosen in the page), on one line centred across it.
void paint_file_chooser(Painter& p, const LayoutBox& box, const layout::InputContent& input, bool fixed,
                        float opacity) {
  const css::ComputedStyle& s = *box.style;
  Rect content = content_box(box);
  // Button and label are drawn at their natural widths, so in a narrow control this clip is what
  // keeps them inside the content box.
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  layout::FileChooserLine line = layout::file_chooser_line(*p.text, s);
  float top = content.y + (content.h - line.height) / 2, baseline = top + line.baseline;
  text::FaceId button_face = p.text->face_for_style(layout::file_button_font(s));
  float label = p.text->measure(button_face, s.font_size, input.text);
  // The width is rounded up to a whole px, less a small allowance so that rounding noise does not
  // add one: a label of 80.0004 stays 80, one of 80.3 becomes 81. Padding and border are then
  // added for both sides.
  float bw = std::ceil(label - 1e-3f) + 2 * (layout::kFileButtonPadX + layout::kFileButtonBorder);
  Rect d = p.device_rect({content.x, top + line.button_top, bw, line.button_height}, fixed);
  float radius = 2 * p.scale, b = std::fmax(p.scale, 1.0f);
  p.surface->fill_rounded_rect(d.x, d.y, d.w, d.h, all(radius), fixed_colour(0xEFEFEF, opacity));
  raster::RoundedRect hole{d.x + b, d.y + b, std::fmax(d.w - 2 * b, 0.0f), std::fmax(d.h - 2 * b, 0.0f),
                           all(std::fmax(radius - b, 0.0f))};
  // The outline goes over the fill as a second shape with a hole. Its inner radius is the outer
  // one less the line's width, which keeps the line even round the corners.
  p.surface->fill_rounded_rect(d.x, d.y, d.w, d.h, all(radius), fixed_colour(kControlOutline, opacity), hole);
  // The label is centred by its measured width in the rounded-up button, so the fraction gained by
  // rounding is split between both sides.
  p.draw_text(input.text, button_face, s.font_size, content.x + (bw - label) / 2, baseline, fixed_colour(0, opacity),
              fixed);
  TextMetrics m = metrics_of(p, s);
  p.draw_text("No file chosen", m.face, m.size, content.x + bw + layout::kFileButtonGap, baseline,
              colour_with_opacity(s.color, opacity), fixed);
}

void paint_input(Painter& p, const LayoutBox& box, const layout::InputContent& input, bool fixed,
                 float opacity) {
  // Date fields and file choosers are settled first because they draw their own parts; the code
  // after them assumes one run of text.
  if (input.date != layout::DateKind::None) return paint_date_field(p, box, input, fixed, opacity);
  if (input.file) return paint_file_chooser(p, box, input, fixed, opacity);
  const css::ComputedStyle& s = *box.style;
  std::string shown = input.text;
  bool placeholder = input.placeholder;
  if (const std::string* value = form_value(p, box)) {
    // A stored value ends the placeholder state even when it is empty, so a field the user has
    // cleared stays blank and does not show the placeholder again.
    placeholder = false;
    // A button with an empty stored value keeps its label from layout; a text field shows the
    // emptiness.
    if (!value->empty() || !input.button) shown = *value;
  }
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  uint32_t colour = text_colour(s, placeholder, opacity);
  // Button labels and placeholders are not editable text, so they are measured and drawn directly
  // instead of going through lay_out_field.
  if (input.button || placeholder) {
    TextMetrics m = metrics_of(p, s);
    float w = p.text->measure(m.face, m.size, shown);
    float x = content.x;
    if (input.button) {
      x += (content.w - w) / 2;
    } else if (w > content.w) {
      x -= w - content.w + 2;  // keep the end 2 px inside the right edge
    }
    p.draw_text(shown, m.face, m.size, x, centred_baseline(content, m), colour, fixed);
    // The marks are laid out for an empty text, not for the placeholder. Both selection ends are
    // then 0, so at most a caret appears, at the place an empty field gives it.
    if (!input.button) paint_field_marks(p, box, lay_out_field(*p.text, box, {}, false), {}, fixed, opacity);
    return;
  }
  // From here the text is the user's own. The drawn string is field.shown, while the marks below
  // get `shown`, the value itself, because selection offsets count in that.
  FieldText field = lay_out_field(*p.text, box, shown, input.password);
  // A single-line field uses its first line alone, and this relies on lay_out_field returning at
  // least one line even for empty text.
  const FieldLine& line = field.lines.front();
  p.draw_text(field.shown, field.face, field.size, line.x, line.baseline, colour, fixed);
  paint_field_marks(p, box, field, shown, fixed, opacity);
}

// A rounded square ring in the outline colour.
void paint_ring(Painter& p, Point at, float side, float radius, float opacity) {
  float b = std::fmax(p.scale, 1.0f);
  // The hole is inset by the line's width on each side. Its radius shrinks by the same amount, so
  // both edges share their corner centres; for a radio button, with half the side as radius, the
  // result is a circle.
  raster::RoundedRect hole{at.x + b, at.y + b, side - 2 * b, side - 2 * b,
                           all(std::fmax(radius - b, 0.0f))};
  p.surface->fill_rounded_rect(at.x, at.y, side, side, all(radius),
                               fixed_colour(kControlOutline, opacity), hole);
}

void paint_check(Painter& p, const LayoutBox& box, const layout::CheckContent& check, bool fixed,
                 float opacity) {
  // appearance: none leaves the control to the page's own backgrounds and
  // borders (custom checkboxes and switches draw the mark themselves).
  if (box.style->appearance == kAppearanceNone) return;
  bool checked = check.checked;
  // Any stored value other than exactly "on" means unchecked, and it overrides the state from
  // layout even when the markup had the control checked.
  if (const std::string* value = form_value(p, box)) checked = *value == "on";
  Rect content = content_box(box);
  // The control stays square: it takes the shorter side of the content box and sits at its top
  // left corner, not centred in the spare room.
  float side = std::fmin(content.w, content.h) * p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  auto [accent, mark, light] = accent_colours(*box.style, opacity);
  if (check.radio) {
    float r = 0.5f * side;
    if (!checked) return paint_ring(p, at, side, r, opacity);
    p.surface->fill_rounded_rect(at.x, at.y, side, side, all(r), accent);
    auto disc = [&](float radius, uint32_t colour) {
      p.surface->fill_rounded_rect(at.x + r - radius, at.y + r - radius, 2 * radius, 2 * radius,
                                   all(radius), colour);
    };
    // Three stacked discs make the rings: the accent out to 0.5 of the side, the mark out to 0.38,
    // and the accent again out to 0.27. At side 13 the radii are 6.5, 4.94 and 3.51. The order
    // matters, since each disc covers the middle of the one before.
    disc(0.38f * side, mark);
    disc(0.27f * side, accent);
    return;
  }
  float corner = 2.5f * p.scale;
  if (!checked) return paint_ring(p, at, side, corner, opacity);
  p.surface->fill_rounded_rect(at.x, at.y, side, side, all(corner), accent);
  // The tick's three points are fractions of the side, so it keeps its shape at any size. The
  // stroke width follows the page scale instead and stays the same for larger boxes.
  Point p1{at.x + 0.22f * side, at.y + 0.52f * side};
  Point p2{at.x + 0.42f * side, at.y + 0.72f * side};
  Point p3{at.x + 0.80f * side, at.y + 0.30f * side};
  paint_segment(p, p1, p2, 1.8f * p.scale, mark);
  paint_segment(p, p2, p3, 1.8f * p.scale, mark);
}

// ---- list boxes ----

constexpr uint32_t kChosenRow = 0xCECECE, kChosenRowFocused = 0x1967D2, kChosenRowFocusedText = 0xFFFFFF,
                   kDisabledRowText = 0x808080, kGutterTrack = 0xFCFCFC, kGutterMarks = 0x8B8B8B;

// Which rows of a list box are chosen: in a multiple one the options whose
// state is "on", or without a state those with a "selected" attribute; in
// a single one the first option whose text its state names, or without a
// state its last marked option.
std::vector<bool> chosen_rows(const Painter& p, const LayoutBox& box, const layout::SelectContent& select) {
  std::vector<bool> chosen(select.rows.size(), false);
  if (select.multiple) {
    for (size_t k = 0; k < select.rows.size(); ++k) {
      const layout::ListRow& row = select.rows[k];
      // Rows without an option node cannot be chosen, but they keep their place in the result, so
      // that its indices match select.rows.
      if (!row.option) continue;
      auto state = p.form_values.find(*row.option);
      chosen[k] = state == p.form_values.end() ? row.marked : state->second == "on";
    }
    return chosen;
  }
  const std::string* value = form_value(p, box);
  // Going backwards serves both rules. With a value, each earlier match replaces the later one:
  // for rows a, b, a and the value "a", row 2 is set first and row 0 remains. Without one, the
  // first marked row met is the last in order, and the loop stops there. The test before the
  // decrement also copes with no rows at all. A value that matches no row leaves nothing chosen.
  for (size_t k = select.rows.size(); k-- > 0;) {
    const layout::ListRow& row = select.rows[k];
    if (!row.option) continue;
    if (value ? row.text == *value : row.marked) {
      std::fill(chosen.begin(), chosen.end(), false);
      chosen[k] = true;
      if (!value) break;
    }
  }
  return chosen;
}

// The scrollbar of a list box in its gutter: a track with an arrow button
// at either end and, when the rows overflow, a thumb between them.
void paint_list_gutter(Painter& p, const LayoutBox& box, const layout::SelectContent& select, float scroll,
                       bool fixed, float opacity) {
  // The gutter lies just inside the right border and between the top and bottom ones; borders are
  // indexed top, right, bottom, left.
  Rect gutter{box.rect.x + box.rect.w - box.border[1] - layout::kListBoxGutter, box.rect.y + box.border[0],
              layout::kListBoxGutter, std::fmax(box.rect.h - box.border[0] - box.border[2], 0.0f)};
  // A box too narrow for the gutter gets no scrollbar at all, as it would run over the left
  // border.
  if (gutter.x < box.rect.x + box.border[3]) return;
  Rect d = p.device_rect(gutter, fixed);
  p.surface->fill_rect(d.x, d.y, d.w, d.h, fixed_colour(kGutterTrack, opacity));
  uint32_t marks = fixed_colour(kGutterMarks, opacity);
  // Each button is 15 CSS px tall, or half the gutter when that is less, so the two never overlap
  // in a short box.
  float u = p.scale, button = std::fmin(15 * u, d.h / 2);
  float cx = d.x + 7.5f * u;
  for (bool up : {true, false}) {
    // The tip lies 2 px beyond the button's middle and the base 4 px back from the tip, which
    // centres the 4 px tall arrow in its button.
    float tip = up ? d.y + button / 2 - 2 * u : d.y + d.h - button / 2 + 2 * u;
    float base = up ? tip + 4 * u : tip - 4 * u;
    std::pair<float, float> arrow[] = {{cx, tip}, {cx + 4 * u, base}, {cx - 4 * u, base}};
    p.surface->fill_polygon(arrow, marks);
  }
  float total = float(select.rows.size()) * select.row_height, shown = layout::list_box_rows_area(box).h;
  float track = d.h - 2 * button;
  // Half a px of tolerance keeps rounding in the row heights from producing a thumb when the rows
  // in fact fit. The arrows stay either way; only the thumb is left out.
  if (!(total > shown + 0.5f) || track < 8 * u) return;
  // The thumb takes the visible share of the track, with a floor that keeps it visible in long
  // lists. With a track of 70, 100 px shown and 200 in total, it is 35 long.
  float length = std::fmax(track * shown / total, 15 * u);
  float max = layout::list_box_max_scroll(box, select);
  // The thumb travels over the track less its own length, so it touches the lower button exactly
  // at the greatest scroll. In the example above, scrolling halfway moves it 17.5 down. With
  // nothing to scroll it rests at the top, and no division takes place.
  float top = d.y + button + (track - length) * (max > 0 ? std::clamp(scroll / max, 0.0f, 1.0f) : 0.0f);
  p.surface->fill_rounded_rect(d.x + 3 * u, top, 8 * u, length, all(4 * u), marks);
}

// A list box: its rows from the scroll offset on, the chosen ones
// highlighted (in the focus colours while it has the focus), and its
// scrollbar.
void paint_list_box(Painter& p, const LayoutBox& box, const layout::SelectContent& select, bool fixed,
                    float opacity) {
  Rect area = layout::list_box_rows_area(box);
  float scroll = 0;
  if (auto it = box.node ? p.scroll_offsets.find(*box.node) : p.scroll_offsets.end(); it != p.scroll_offsets.end()) {
    // The stored offset is limited to the present range, because it may date from a time when the
    // list had more rows or a shorter box.
    scroll = std::clamp(it->second.second, 0.0f, layout::list_box_max_scroll(box, select));
  }
  // The gutter is painted before the clip below is set, since that clip is meant for the rows.
  paint_list_gutter(p, box, select, scroll, fixed, opacity);
  // The clip takes in the padding, so rows that are partly scrolled out show through it up to the
  // border's inner edge.
  Rect view{area.x - box.padding[3], area.y - box.padding[0], area.w + box.padding[3] + box.padding[1],
            area.h + box.padding[0] + box.padding[2]};
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(view, fixed)));
  bool focused = box.node && *box.node == p.focused_node;
  std::vector<bool> chosen = chosen_rows(p, box, select);
  for (size_t k = 0; k < select.rows.size(); ++k) {
    float top = area.y + float(k) * select.row_height - scroll;
    // Rows wholly outside the view are skipped, including those that only touch its edge. With
    // rows of 20, scroll 30 and both area and view at y 0, row 0 ends at -10 and is skipped, while
    // row 1 spans -10 to 10 and is drawn clipped.
    if (top + select.row_height <= view.y || top >= view.y + view.h) continue;
    const layout::ListRow& row = select.rows[k];
    const css::ComputedStyle& s = *row.style;
    // An option's own background (an option:checked one too) is drawn
    // over the whole row in place of the chosen rows' colours, as a page's
    // colours override the browser's.
    bool own_background = row.option && s.background_color.a > 0;
    Rect d = p.device_rect({area.x, top, area.w, select.row_height}, fixed);
    if (own_background) {
      p.surface->fill_rect(d.x, d.y, d.w, d.h, colour_with_opacity(s.background_color, opacity));
    } else if (chosen[k]) {
      p.surface->fill_rect(d.x, d.y, d.w, d.h, fixed_colour(focused ? kChosenRowFocused : kChosenRow, opacity));
    }
    // A colour of the option's own stays on its chosen row too.
    bool own_colour = row.option && !(s.color == box.style->color);
    uint32_t colour = colour_with_opacity(s.color, opacity);
    // Disabled comes first and overrides even a colour of the option's own. The white focus text
    // is used only where the focus highlight is really behind it and the page has set no colour
    // for the option.
    if (row.disabled) colour = fixed_colour(kDisabledRowText, opacity);
    else if (chosen[k] && focused && !own_background && !own_colour) colour = fixed_colour(kChosenRowFocusedText, opacity);
    TextMetrics m = metrics_of(p, s);
    text::FontStyle font = layout::font_style_of(s);
    // The style's own kind of line height is set aside here, so that it has no part in centring
    // the text within the row.
    font.line_height_kind = 0;
    float line = p.text->line_height(font, m.face);
    // row.text_y leads to the top of the text's line within the row; the line's spare height is
    // then split above and below the glyphs.
    float baseline = top + row.text_y + (line - (m.ascent + m.descent)) / 2 + m.ascent;
    p.draw_text(row.text, m.face, m.size, area.x + row.text_x, baseline, colour, fixed);
  }
}

void paint_select(Painter& p, const LayoutBox& box, const layout::SelectContent& select,
                  bool fixed, float opacity) {
  // A select with a list size is drawn as an open list; the rest of this function handles the
  // closed, one-line form.
  if (select.list_size) return paint_list_box(p, box, select, fixed, opacity);
  const css::ComputedStyle& s = *box.style;
  const std::string* value = form_value(p, box);
  TextMetrics m = metrics_of(p, s);
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  uint32_t colour = colour_with_opacity(s.color, opacity);
  p.draw_text(value ? *value : select.text, m.face, m.size, content.x,
              centred_baseline(content, m), colour, fixed);
  // The drop-down arrow: a chevron pointing down, unless the page draws
  // its own (appearance: none with a background image).
  if (s.appearance == kAppearanceNone) return;
  // k is half the chevron's width and also its height: at a font size of 16 and scale 1 it is
  // 3.52, so the arrow is about 7 wide. Sizes and position follow the font, not the box.
  float k = 0.22f * s.font_size * p.scale;
  Point apex = p.map_point(content.x + content.w - 0.6f * s.font_size, content.y + content.h / 2,
                           fixed);
  // The apex moves down by half the chevron's height, which centres the whole shape on the middle
  // of the box.
  apex.y += k / 2;
  paint_segment(p, {apex.x - k, apex.y - k}, apex, 1.3f * p.scale, colour);
  paint_segment(p, apex, {apex.x + k, apex.y - k}, 1.3f * p.scale, colour);
}

void paint_colour(Painter& p, const LayoutBox& box, const layout::ColorContent& colour,
                  bool fixed, float opacity) {
  uint32_t rgb = colour.rgb;
  if (const std::string* value = form_value(p, box)) {
    // A stored value that does not parse as a hex colour is ignored, and the swatch keeps the
    // colour from layout.
    if (auto parsed = layout::parse_hex_rgb(*value)) rgb = *parsed;
  }
  Rect content = content_box(box);
  float u = p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  // The swatch is inset by 2 CSS px at the sides and 4 at top and bottom, so a content box of 44 x
  // 23 gives 40 x 15 at scale 1. Boxes smaller than the insets give a size of 0, not a negative
  // one.
  Rect frame{at.x + 2 * u, at.y + 4 * u, std::fmax(content.w * u - 4 * u, 0.0f),
             std::fmax(content.h * u - 8 * u, 0.0f)};
  p.surface->fill_rect(frame.x, frame.y, frame.w, frame.h, fixed_colour(kSwatchFrame, opacity));
  float b = std::fmax(u, 1.0f);
  // The mask clears the top byte before fixed_colour adds the alpha there by OR.
  p.surface->fill_rect(frame.x + b, frame.y + b, std::fmax(frame.w - 2 * b, 0.0f),
                       std::fmax(frame.h - 2 * b, 0.0f), fixed_colour(rgb & 0xFFFFFF, opacity));
}

// The rounded track of a slider or progress bar, 8 px tall across the
// middle of the content box; a light accent runs over a dark track.
Rect paint_track(Painter& p, const Rect& content, Point at, const AccentColours& colours, float opacity) {
  // Returns the track in device px, which the callers then fill with the accent. In a content box
  // 16 CSS px tall at scale 2, the track is 16 device px tall and starts 8 down.
  float u = p.scale;
  Rect track{at.x, at.y + (content.h * u - 8 * u) / 2, content.w * u, 8 * u};
  p.surface->fill_rounded_rect(track.x, track.y, track.w, track.h, all(4 * u),
                               colours.light ? colours.mark : fixed_colour(kRangeTrack, opacity));
  raster::RoundedRect hole{track.x + u, track.y + u, track.w - 2 * u, track.h - 2 * u, all(3 * u)};
  p.surface->fill_rounded_rect(track.x, track.y, track.w, track.h, all(4 * u),
                               colours.light ? colours.mark : fixed_colour(kRangeTrackBorder, opacity), hole);
  return track;
}

void paint_range(Painter& p, const LayoutBox& box, const layout::RangeContent& range, bool fixed,
                 float opacity) {
  Rect content = content_box(box);
  float u = p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  AccentColours colours = accent_colours(*box.style, opacity);
  Rect track = paint_track(p, content, at, colours, opacity);
  float frac = range.frac;
  // The range test guards the division below: with equal or reversed limits, the fraction from
  // layout is kept.
  if (const std::string* value = form_value(p, box); value && range.min < range.max) {
    char* end = nullptr;
    float v = std::strtof(value->c_str(), &end);
    // strtof leaves `end` at the start when it finds no number, and the fraction from layout then
    // stands. Otherwise the value is limited to the range: 50 between 0 and 200 gives 0.25, and
    // 300 gives 1.
    if (end != value->c_str()) frac = std::clamp((v - range.min) / (range.max - range.min), 0.0f, 1.0f);
  }
  // The thumb is 16 px wide and moves over the track less that width, so it stays inside at both
  // ends. On a track of 116 px, a fraction of 0.25 puts its left edge at 25.
  float thumb_left = track.x + frac * std::fmax(track.w - 16 * u, 0.0f);
  // The fill runs to the middle of the thumb, 8 px past its left edge, so its rounded end is
  // hidden when the thumb is drawn on top.
  p.surface->fill_rounded_rect(track.x, track.y, std::fmax(thumb_left - track.x + 8 * u, 0.0f),
                               track.h, all(4 * u), colours.accent);
  float centre_y = at.y + content.h * u / 2;
  p.surface->fill_rounded_rect(thumb_left, centre_y - 8 * u, 16 * u, 16 * u, all(8 * u), colours.accent);
}

// A progress bar: the track, filled in the accent colour as far as the
// value goes (an indeterminate bar shows the track alone).
void paint_progress(Painter& p, const LayoutBox& box, const layout::ProgressContent& progress, bool fixed,
                    float opacity) {
  if (box.style->appearance == kAppearanceNone) return;
  Rect content = content_box(box);
  Point at = p.map_point(content.x, content.y, fixed);
  AccentColours colours = accent_colours(*box.style, opacity);
  Rect track = paint_track(p, content, at, colours, opacity);
  // Zero and negative fractions both leave the track bare.
  if (progress.frac <= 0) return;
  p.surface->fill_rounded_rect(track.x, track.y, track.w * progress.frac, track.h, all(4 * p.scale),
                               colours.accent);
}

void paint_text_area(Painter& p, const LayoutBox& box, const layout::TextAreaContent& area,
                     bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  std::string_view shown = area.text;
  bool placeholder = area.placeholder;
  if (const std::string* value = form_value(p, box)) {
    // This is a view into the string held in form_values, so that entry must stay unchanged until
    // painting is done.
    shown = *value;
    placeholder = false;
  }
  uint32_t colour = text_colour(s, placeholder, opacity);
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  FieldText field = lay_out_field(*p.text, box, shown, false);
  for (const FieldLine& line : field.lines) {
    // Each line is a byte range of field.shown with its own start and baseline, so wrapping and
    // alignment are settled by lay_out_field and not here.
    p.draw_text(std::string_view(field.shown).substr(line.begin, line.end - line.begin), field.face, field.size,
                line.x, line.baseline, colour, fixed);
  }
  if (placeholder) {
    // Over a placeholder the caret follows its last line.
    if (!caret_shown(p, box)) return;
    // The count is taken over field.shown, as there is no value to count in. A placeholder thus
    // gets a caret but no selection.
    FieldPlace end = field_place(*p.text, field, chars_before_unit(field.shown, SIZE_MAX));
    const FieldLine& line = field.lines[end.line];
    paint_caret(p, end.x, line.top, line.height, s, opacity, fixed);
  } else {
    paint_field_marks(p, box, field, shown, fixed, opacity);
  }
}

}  // namespace

// The face fills the border box with the control's background colour and
// a one-pixel grey frame, both with corners of radius 2; the sheet's outset
// or inset border only sets the room it takes.
void Painter::paint_native_face(const LayoutBox& box, bool fixed, float opacity) {
  const Rect d = device_rect(box.border_box(), fixed);
  // Written as a negated test so that a NaN size is turned away along with empty ones.
  if (!(d.w > 0 && d.h > 0)) return;
  float radius = 2 * scale, b = std::fmax(scale, 1.0f);
  // A fully transparent background needs no fill, but the frame below is drawn regardless.
  if (box.style->background_color.a != 0) {
    surface->fill_rounded_rect(d.x, d.y, d.w, d.h, all(radius), colour_with_opacity(box.style->background_color, opacity));
  }
  raster::RoundedRect hole{d.x + b, d.y + b, std::fmax(d.w - 2 * b, 0.0f), std::fmax(d.h - 2 * b, 0.0f),
                           all(std::fmax(radius - b, 0.0f))};
  surface->fill_rounded_rect(d.x, d.y, d.w, d.h, all(radius), fixed_colour(kControlOutline, opacity), hole);
}

void Painter::paint_replaced(const LayoutBox& box, bool fixed, float opacity) {
  if (!box.replaced) return;
  // The type of the content is tested at compile time. A type without a branch draws nothing and
  // causes no error, so a new kind of replaced content needs its own branch here.
  std::visit(
      [&](const auto& content) {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, layout::ImageContent>) {
          paint_image_content(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::InputContent>) {
          paint_input(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::CheckContent>) {
          paint_check(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::SelectContent>) {
          paint_select(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::ColorContent>) {
          paint_colour(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::RangeContent>) {
          paint_range(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::TextAreaContent>) {
          paint_text_area(*this, box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::EmbedContent>) {
          paint_embed_content(*this, box, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::MediaContent>) {
          paint_media(box, content, fixed, opacity);
        } else if constexpr (std::is_same_v<T, layout::ProgressContent>) {
          paint_progress(*this, box, content, fixed, opacity);
        }
      },
      *box.replaced);
}

// ---- media elements ----

namespace {

constexpr uint32_t kVideoBar = 0x101114, kAudioBar = 0x1F2125, kBarSymbol = 0xF1F3F4, kBarAccent = 0xC6FE1E,
                   kBarTrack = 0xFFFFFF;
constexpr float kBarHeight = 36;

// Whole seconds as "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(double seconds) {
  // NaN, infinite and negative times all count as 0 and read "0:00". The test has to come before
  // the cast, since converting such values to an unsigned integer is undefined.
  uint64_t n = std::isfinite(seconds) && seconds > 0 ? static_cast<uint64_t>(std::floor(seconds)) : 0;
  char buf[48];
  // Fractions have been dropped by now: 75.9 gives "1:15", 3599 gives "59:59" and 3600 gives
  // "1:00:00".
  if (n <= 3599) {
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(n / 60 % 60),
                  static_cast<unsigned long long>(n % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(n / 3600),
                  static_cast<unsigned long long>(n / 60 % 60), static_cast<unsigned long long>(n % 60));
  }
  return buf;
}

// Here alpha is given on the 0 to 255 scale, unlike the opacity: 179 at opacity 0.5 becomes 89.
uint32_t scaled_alpha(uint32_t rgb, float alpha, float opacity) {
  auto a = base::saturating_cast<uint32_t>(alpha * std::clamp(opacity, 0.0f, 1.0f));
  return a << 24 | rgb;
}

}  // namespace


// Returns the entry's current frame at w x h and keeps the result in the entry, so repainting an
// unchanged frame at the same size scales nothing. The entry must hold a frame, since it is
// dereferenced without a test.
std::shared_ptr<const image::Image> Painter::scaled_video_frame(MediaEntry& entry, uint32_t w, uint32_t h) {
  MediaEntry::Scaled& slot = entry.scaled;
  if (slot.image && slot.serial == entry.frame_serial && slot.width == w && slot.height == h) return slot.image;
  // A size of 0 is scaled as 1, but the slot records the size that was asked for, so the same
  // request finds it again.
  uint32_t tw = std::max(w, 1u), th = std::max(h, 1u);
  const image::Image& f = *entry.frame;
  // A frame is never changed once shown, so one drawn at its own size is shared, not copied.
  slot.image = tw == f.width && th == f.height
                   ? entry.frame
                   : std::make_shared<const image::Image>(raster::scale_image(f, tw, th, {0, 0, tw, th}));
  // A frame is counted the first time it is scaled, not again when only its size changes. The
  // comparison has to come before the serial is overwritten on the next line.
  if (slot.serial != entry.frame_serial) ++entry.frames_drawn;
  slot.serial = entry.frame_serial;
  slot.width = w;
  slot.height = h;
  return slot.image;
}

void Painter::paint_media(const LayoutBox& box, const layout::MediaContent& media, bool fixed, float opacity) {
  Rect content = content_box(box);
  if (content.w <= 0 || content.h <= 0) return;
  raster::ClipRect area = rounded_rect(device_rect(content, fixed));
  ClipScope clip_scope(*surface, area);
  // Nothing of the element is visible through the clips in force, so the work of scaling a frame
  // is spared.
  if (surface->clip.empty()) return;
  MediaEntry* entry = nullptr;
  if (box.node) {
    auto it = media_frames.find(*box.node);
    if (it != media_frames.end()) entry = it->second.get();
  }
  float u = scale;
  if (!media.audio) {
    bool drawn = false;
    if (entry && entry->frame) {
      Rect fit = object_fit_rect(box.style->object_fit, content, static_cast<float>(entry->frame->width),
                                 static_cast<float>(entry->frame->height));
      float w = std::round(fit.w * u), h = std::round(fit.h * u);
      // The size is checked before it is cast to an integer, which also limits how large an image
      // can be made. A picture outside these limits is not drawn, and the black fill takes its
      // place.
      if (w >= 1 && h >= 1 && w <= 10'000 && h <= 10'000) {
        auto picture = scaled_video_frame(*entry, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        Point at = map_point(fit.x, fit.y, fixed);
        surface->draw_image(picture, round_px(at.x), round_px(at.y), opacity);
        drawn = true;
      }
    } else if (media.poster && scaled_images) {
      // The poster is looked at only while there is no frame. If it has not been loaded or has no
      // size, `drawn` stays false and the area turns black.
      auto it = images.find(*media.poster);
      if (it != images.end() && it->second) {
        auto [iw, ih] = image_size(image_sizes, *media.poster, it->second->width, it->second->height);
        if (iw > 0 && ih > 0) {
          Rect fit = object_fit_rect(box.style->object_fit, content, iw, ih);
          float w = std::round(fit.w * u), h = std::round(fit.h * u);
          if (w >= 1 && h >= 1 && w <= 10'000 && h <= 10'000) {
            Point at = map_point(fit.x, fit.y, fixed);
            draw_image_url(*surface, *scaled_images, *media.poster, it->second, static_cast<uint32_t>(w),
                           static_cast<uint32_t>(h), round_px(at.x), round_px(at.y), opacity);
            drawn = true;
          }
        }
      }
    }
    if (!drawn) {
      layout::Rect d = device_rect(content, fixed);
      surface->fill_rect(d.x, d.y, d.w, d.h, fixed_colour(0x000000, opacity));
    }
  }
  if (!media.controls) return;
  Rect bar_css = content;
  // On a video taller than 36 px the bar takes the bottom 36; on a shorter one, and for audio, it
  // fills the content box.
  if (!media.audio && content.h > kBarHeight) bar_css = {content.x, content.y + content.h - kBarHeight, content.w, kBarHeight};
  layout::Rect bar = device_rect(bar_css, fixed);
  float bx = bar.x, by = bar.y, bw = bar.w, bh = bar.h;
  if (media.audio) {
    // Half the shorter side as radius gives the audio bar fully round ends without the corners
    // overlapping.
    float r = std::fmin(bh * 0.5f, bw * 0.5f);
    surface->fill_rounded_rect(bx, by, bw, bh, all(r), fixed_colour(kAudioBar, opacity), std::nullopt);
  } else {
    surface->fill_rect(bx, by, bw, bh, scaled_alpha(kVideoBar, 179, opacity));
  }
  uint32_t symbol = fixed_colour(kBarSymbol, opacity), accent = fixed_colour(kBarAccent, opacity);
  float px = bx + 20 * u, py = by + bh / 2;
  // Without an entry the element counts as paused and shows the play triangle.
  if (entry && !entry->paused) {
    surface->fill_rect(px - 6 * u, py - 7 * u, 3.5f * u, 14 * u, symbol);
    surface->fill_rect(px + 2.5f * u, py - 7 * u, 3.5f * u, 14 * u, symbol);
  } else {
    std::pair<float, float> triangle[] = {{px - 4.9f * u, py - 7 * u}, {px + 7 * u, py}, {px - 4.9f * u, py + 7 * u}};
    surface->fill_polygon(triangle, symbol);
  }
  // The speaker hangs from X, its left edge 26 CSS px from the bar's right end, and is drawn in
  // units of k, which is 5 CSS px.
  float vx = bx + bw - 20 * u, X = vx - 6 * u, k = 5 * u;
  std::pair<float, float> speaker[] = {{X, py - 0.55f * k},          {X + 0.7f * k, py - 0.55f * k},
                                       {X + 1.6f * k, py - 1.3f * k}, {X + 1.6f * k, py + 1.3f * k},
                                       {X + 0.7f * k, py + 0.55f * k}, {X, py + 0.55f * k}};
  surface->fill_polygon(speaker, symbol);
  // The sound mark or the muted cross starts 11 CSS px right of X, 3 px clear of the speaker's
  // right edge. The cross is 7 px wide and so ends 8 px from the bar's end.
  float S = X + 2.2f * k;
  if (entry && entry->muted) {
    paint_segment(*this, {S, py - 0.7f * k}, {S + 1.4f * k, py + 0.7f * k}, 1.6f * u, accent);
    paint_segment(*this, {S, py + 0.7f * k}, {S + 1.4f * k, py - 0.7f * k}, 1.6f * u, accent);
  } else {
    paint_segment(*this, {S, py - 0.5f * k}, {S + 0.4f * k, py}, 1.4f * u, symbol);
    paint_segment(*this, {S + 0.4f * k, py}, {S, py + 0.5f * k}, 1.4f * u, symbol);
  }
  bool full_screen_symbol = !media.audio && content.w >= 160;
  if (full_screen_symbol) {
    // The sign turns the corner brackets round. The corners lie 6 px from the centre; with -1
    // their arms run inwards to 2.5 px and outline a frame, with 1 they run outwards to 9.5 px, as
    // shown in full screen.
    float fx = bx + bw - 60 * u, s = entry && entry->fullscreen ? 1.0f : -1.0f;
    for (auto [dx, dy] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
      Point c{fx + 6 * u * dx, py + 6 * u * dy};
      paint_segment(*this, c, {c.x + s * dx * 3.5f * u, c.y}, 1.8f * u, symbol);
      paint_segment(*this, c, {c.x, c.y + s * dy * 3.5f * u}, 1.8f * u, symbol);
    }
  }
  // NaN stands for an unknown duration: clock_text turns it into "0:00", and the progress below
  // stays at 0.
  double t = entry ? entry->current_time : 0, d = entry ? entry->duration : std::nan("");
  bool time_shown = content.w >= 240;
  if (time_shown) {
    text::FaceId face = text->face_for_style(layout::font_style_of(*box.style));
    auto [ascent, descent] = text->ascent_descent(face, 12);
    // This stays in CSS px and uses bar_css, not the device px bar, because draw_text applies the
    // mapping itself.
    float baseline = bar_css.y + (bar_css.h - (ascent + descent)) / 2 + ascent;
    draw_text(clock_text(t) + " / " + clock_text(d), face, 12, content.x + 40, baseline, kBarSymbol | 0xFF000000u,
              fixed);
  }
  // The 40 px are for the play button, 96 for the time and 8 for a gap; at the right end, the
  // sound and full screen symbols take 80 px or 40. A video 400 wide has its track from 144 to
  // 312.
  float start = content.x + 40 + (time_shown ? 96 : 0) + 8;
  float end = content.x + content.w - (full_screen_symbol ? 80 : 40) - 8;
  // Too short a track is left out, and the knob with it. At a width of 240 the time leaves a video
  // only 8 px, so there is none; at 239 the time is hidden and 103 px remain.
  if (end - start < 20) return;
  Point a = map_point(start, 0, fixed), b = map_point(end, 0, fixed);
  float track_w = b.x - a.x;
  surface->fill_rounded_rect(a.x, py - 2 * u, track_w, 4 * u, all(2 * u), scaled_alpha(kBarTrack, 89, opacity),
                             std::nullopt);
  // The division takes place only for a finite, positive duration; with an unknown or endless one
  // the knob rests at the start. A time past the end is held at 1.
  double f = std::isfinite(d) && d > 0 ? std::clamp(t / d, 0.0, 1.0) : 0.0;
  if (f > 0) {
    surface->fill_rounded_rect(a.x, py - 2 * u, static_cast<float>(f) * track_w, 4 * u, all(2 * u), accent,
                               std::nullopt);
  }
  // The knob is centred on the end of the filled part, so at either extreme it reaches 6 px past
  // the track, within the 8 px gaps left there.
  float knob_x = a.x + static_cast<float>(f) * track_w, r = 6 * u;
  surface->fill_rounded_rect(knob_x - r, py - r, 2 * r, 2 * r, all(r), accent, std::nullopt);
}

}  // namespace paint
