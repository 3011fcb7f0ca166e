#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "base/num.h"
#include "base/utf.h"
#include "css/computed_style.h"
#include "paint/device.h"
#include "paint/images.h"
#include "paint/painter.h"

namespace paint {

namespace {

using layout::Rect;

constexpr uint32_t kAccent = 0x1A73E8, kCheckMark = 0xFFFFFF, kControlOutline = 0x767676,
                   kSwatchFrame = 0x777777, kRangeTrack = 0xEFEFEF, kRangeTrackBorder = 0xB2B2B2;

// A fixed control colour with alpha trunc(clamp(opacity) x 255).
uint32_t fixed_colour(uint32_t rgb, float opacity) {
  auto a = base::saturating_cast<uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
  return a << 24 | rgb;
}

raster::Radii all(float r) { return {r, r, r, r}; }

// The text a control's node holds in the page's form values, if any.
const std::string* form_value(const Painter& p, const LayoutBox& box) {
  if (!box.node) return nullptr;
  auto it = p.form_values.find(*box.node);
  return it == p.form_values.end() ? nullptr : &it->second;
}

bool caret_shown(const Painter& p, const LayoutBox& box) {
  return box.node && *box.node == p.focused_node && p.caret != 2 && (p.caret & 1);
}

// Face, size and vertical metrics of a control's text.
struct TextMetrics {
  text::FaceId face = 0;
  float size = 0, ascent = 0, descent = 0;
};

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
  c.a = 120;
  return colour_with_opacity(c, opacity);
}

float centred_baseline(const Rect& content, const TextMetrics& m) {
  return content.y + (content.h - (m.ascent + m.descent)) / 2 + m.ascent;
}

// A caret one device pixel (at least) wide from CSS (x, top), `height` CSS px.
void paint_caret(Painter& p, float x, float top, float height, const css::ComputedStyle& s,
                 float opacity, bool fixed) {
  Point at = p.map_point(x, top, fixed);
  p.surface->fill_rect(at.x, at.y, std::fmax(p.scale, 1.0f), height * p.scale,
                       colour_with_opacity(s.color, opacity));
}

// A straight stroke from a to b, `width` device pixels wide, as a quadrilateral.
void paint_segment(Painter& p, Point a, Point b, float width, uint32_t colour) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float k = width * 0.5f / std::fmax(std::hypot(dx, dy), 0.0001f);
  float nx = -dy * k, ny = dx * k;
  std::pair<float, float> quad[] = {
      {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  p.surface->fill_polygon(quad, colour);
}

void paint_input(Painter& p, const LayoutBox& box, const layout::InputContent& input, bool fixed,
                 float opacity) {
  const css::ComputedStyle& s = *box.style;
  std::string shown = input.text;
  bool placeholder = input.placeholder;
  if (const std::string* value = form_value(p, box)) {
    placeholder = false;
    if (!value->empty() || !input.button) shown = *value;
  }
  if (input.password && !placeholder) {
    size_t count = 0;
    for (size_t i = 0; i < shown.size(); ++count) base::next_utf8(shown, i);
    shown.clear();
    for (size_t i = 0; i < count; ++i) shown += "\u2022";
  }
  TextMetrics m = metrics_of(p, s);
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  float w = p.text->measure(m.face, m.size, shown);
  float x = content.x;
  if (input.button) {
    x += (content.w - w) / 2;
  } else if (w > content.w) {
    x -= w - content.w + 2;  // keep the end 2 px inside the right edge
  }
  float baseline = centred_baseline(content, m);
  float advance =
      p.draw_text(shown, m.face, m.size, x, baseline, text_colour(s, placeholder, opacity), fixed);
  if (caret_shown(p, box) && !input.button) {
    paint_caret(p, placeholder ? content.x : x + advance, baseline - m.ascent,
                m.ascent + m.descent, s, opacity, fixed);
  }
}

// A rounded square ring in the outline colour.
void paint_ring(Painter& p, Point at, float side, float radius, float opacity) {
  float b = std::fmax(p.scale, 1.0f);
  raster::RoundedRect hole{at.x + b, at.y + b, side - 2 * b, side - 2 * b,
                           all(std::fmax(radius - b, 0.0f))};
  p.surface->fill_rounded_rect(at.x, at.y, side, side, all(radius),
                               fixed_colour(kControlOutline, opacity), hole);
}

void paint_check(Painter& p, const LayoutBox& box, const layout::CheckContent& check, bool fixed,
                 float opacity) {
  bool checked = check.checked;
  if (const std::string* value = form_value(p, box)) checked = *value == "on";
  Rect content = content_box(box);
  float side = std::fmin(content.w, content.h) * p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  uint32_t accent = fixed_colour(kAccent, opacity);
  if (check.radio) {
    float r = 0.5f * side;
    if (!checked) return paint_ring(p, at, side, r, opacity);
    p.surface->fill_rounded_rect(at.x, at.y, side, side, all(r), accent);
    auto disc = [&](float radius, uint32_t colour) {
      p.surface->fill_rounded_rect(at.x + r - radius, at.y + r - radius, 2 * radius, 2 * radius,
                                   all(radius), colour);
    };
    disc(0.38f * side, fixed_colour(kCheckMark, opacity));
    disc(0.27f * side, accent);
    return;
  }
  float corner = 2.5f * p.scale;
  if (!checked) return paint_ring(p, at, side, corner, opacity);
  p.surface->fill_rounded_rect(at.x, at.y, side, side, all(corner), accent);
  Point p1{at.x + 0.22f * side, at.y + 0.52f * side};
  Point p2{at.x + 0.42f * side, at.y + 0.72f * side};
  Point p3{at.x + 0.80f * side, at.y + 0.30f * side};
  uint32_t white = fixed_colour(kCheckMark, opacity);
  paint_segment(p, p1, p2, 1.8f * p.scale, white);
  paint_segment(p, p2, p3, 1.8f * p.scale, white);
}

void paint_select(Painter& p, const LayoutBox& box, const layout::SelectContent& select,
                  bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  const std::string* value = form_value(p, box);
  TextMetrics m = metrics_of(p, s);
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  uint32_t colour = colour_with_opacity(s.color, opacity);
  p.draw_text(value ? *value : select.text, m.face, m.size, content.x,
              centred_baseline(content, m), colour, fixed);
  // The drop-down arrow: a chevron pointing down.
  float k = 0.22f * s.font_size * p.scale;
  Point apex = p.map_point(content.x + content.w - 0.6f * s.font_size, content.y + content.h / 2,
                           fixed);
  apex.y += k / 2;
  paint_segment(p, {apex.x - k, apex.y - k}, apex, 1.3f * p.scale, colour);
  paint_segment(p, apex, {apex.x + k, apex.y - k}, 1.3f * p.scale, colour);
}

void paint_colour(Painter& p, const LayoutBox& box, const layout::ColorContent& colour,
                  bool fixed, float opacity) {
  uint32_t rgb = colour.rgb;
  if (const std::string* value = form_value(p, box)) {
    if (auto parsed = layout::parse_hex_rgb(*value)) rgb = *parsed;
  }
  Rect content = content_box(box);
  float u = p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  Rect frame{at.x + 2 * u, at.y + 4 * u, std::fmax(content.w * u - 4 * u, 0.0f),
             std::fmax(content.h * u - 8 * u, 0.0f)};
  p.surface->fill_rect(frame.x, frame.y, frame.w, frame.h, fixed_colour(kSwatchFrame, opacity));
  float b = std::fmax(u, 1.0f);
  p.surface->fill_rect(frame.x + b, frame.y + b, std::fmax(frame.w - 2 * b, 0.0f),
                       std::fmax(frame.h - 2 * b, 0.0f), fixed_colour(rgb & 0xFFFFFF, opacity));
}

void paint_range(Painter& p, const LayoutBox& box, const layout::RangeContent& range, bool fixed,
                 float opacity) {
  Rect content = content_box(box);
  float u = p.scale;
  Point at = p.map_point(content.x, content.y, fixed);
  Rect track{at.x, at.y + (content.h * u - 8 * u) / 2, content.w * u, 8 * u};
  p.surface->fill_rounded_rect(track.x, track.y, track.w, track.h, all(4 * u),
                               fixed_colour(kRangeTrack, opacity));
  raster::RoundedRect hole{track.x + u, track.y + u, track.w - 2 * u, track.h - 2 * u, all(3 * u)};
  p.surface->fill_rounded_rect(track.x, track.y, track.w, track.h, all(4 * u),
                               fixed_colour(kRangeTrackBorder, opacity), hole);
  float thumb_left = track.x + range.frac * std::fmax(track.w - 16 * u, 0.0f);
  uint32_t accent = fixed_colour(kAccent, opacity);
  p.surface->fill_rounded_rect(track.x, track.y, std::fmax(thumb_left - track.x + 8 * u, 0.0f),
                               track.h, all(4 * u), accent);
  float centre_y = at.y + content.h * u / 2;
  p.surface->fill_rounded_rect(thumb_left, centre_y - 8 * u, 16 * u, 16 * u, all(8 * u), accent);
}

void paint_text_area(Painter& p, const LayoutBox& box, const layout::TextAreaContent& area,
                     bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  std::string_view shown = area.text;
  bool placeholder = area.placeholder;
  if (const std::string* value = form_value(p, box)) {
    shown = *value;
    placeholder = false;
  }
  TextMetrics m = metrics_of(p, s);
  float line_height = p.text->line_height(layout::font_style_of(s), m.face);
  float half_leading = std::floor((line_height - (m.ascent + m.descent)) * 0.5f + 0.001f);
  uint32_t colour = text_colour(s, placeholder, opacity);
  Rect content = content_box(box);
  ClipScope clip_scope(*p.surface, rounded_rect(p.device_rect(content, fixed)));
  float baseline = content.y + m.ascent + half_leading, advance = 0;
  for (size_t start = 0, line = 0;; ++line) {
    size_t end = std::min(shown.find('\n', start), shown.size());
    baseline = content.y + m.ascent + half_leading + static_cast<float>(line) * line_height;
    advance = p.draw_text(shown.substr(start, end - start), m.face, m.size, content.x, baseline,
                          colour, fixed);
    if (end == shown.size()) break;
    start = end + 1;
  }
  if (caret_shown(p, box)) {
    paint_caret(p, content.x + advance, baseline - m.ascent - half_leading, line_height, s,
                opacity, fixed);
  }
}

}  // namespace

void Painter::paint_replaced(const LayoutBox& box, bool fixed, float opacity) {
  if (!box.replaced) return;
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
        }
        // Media elements have no player to draw yet: their box shows only its
        // background and borders.
      },
      *box.replaced);
}

}  // namespace paint
