#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/utf.h"
#include "css/computed_style.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/painter.h"
#include "paint/text_run.h"

namespace paint {

namespace {

using layout::InlineBoxFragment;
using layout::LineBox;
using layout::TextFragment;

constexpr uint8_t kUnderline = 1, kLineThrough = 2, kOverline = 4;

bool holds_atomic(const LineBox& line) {
  for (const auto& f : line.fragments) {
    if (std::holds_alternative<layout::AtomicFragment>(f)) return true;
  }
  return false;
}

// The background and solid borders of one piece of an inline element. Only
// the piece holding the element's start has its left edge and corners, only
// the one holding its end its right edge and corners. An element on one
// line draws its border image over it in place of the border.
// `css_rect` is where the piece lies.
void paint_piece(Painter& p, const InlineBoxFragment& piece, const css::ComputedStyle& s,
                 const layout::Rect& css_rect, bool fixed, float opacity) {
  layout::Rect d = p.device_rect(css_rect, fixed);
  bool first = piece.starts_here != 0, last = piece.ends_here != 0;
  raster::Radii radii = border_radii(s, piece.width, piece.height, p.scale);
  if (!first) radii[0] = radii[3] = 0;
  if (!last) radii[1] = radii[2] = 0;
  if (s.background_color.a != 0) {
    p.surface->fill_rounded_rect(d.x, d.y, d.w, d.h, radii,
                                 colour_with_opacity(s.background_color, opacity));
  }
  if (s.background_gradient) {
    p.paint_gradient_layer(s, *s.background_gradient, css_rect, css_rect, fixed, opacity);
  }
  if (first && last && p.paint_border_image(s, css_rect, s.border_width, fixed, opacity)) return;
  float t = device_border_width(s.border_width[0], p.scale);
  float r = device_border_width(s.border_width[1], p.scale);
  float b = device_border_width(s.border_width[2], p.scale);
  float l = device_border_width(s.border_width[3], p.scale);
  if (t == 0 && r == 0 && b == 0 && l == 0) return;
  auto colour = [&](int side) { return colour_with_opacity(s.border_color[side], opacity); };
  bool rounded = radii[0] > 0 || radii[1] > 0 || radii[2] > 0 || radii[3] > 0;
  if (!rounded) {
    p.surface->fill_rect(d.x, d.y, d.w, t, colour(0));
    p.surface->fill_rect(d.x, d.y + d.h - b, d.w, b, colour(2));
    if (first) p.surface->fill_rect(d.x, d.y, l, d.h, colour(3));
    if (last) p.surface->fill_rect(d.x + d.w - r, d.y, r, d.h, colour(1));
    return;
  }
  if (!first) l = 0;
  if (!last) r = 0;
  raster::Radii inner;
  for (size_t i = 0; i < 4; ++i) inner[i] = std::fmax(radii[i] - t, 0.0f);
  raster::RoundedRect hole{d.x + l, d.y + t, d.w - l - r, d.h - t - b, inner};
  p.surface->fill_rounded_rect(d.x, d.y, d.w, d.h, radii, colour(0), hole);
}

// Underline, line-through and overline of a text piece, in that order. A
// hovered link is underlined in the text colour.
void paint_decorations(Painter& p, const layout::TextItem& item, float x, float css_width,
                       int32_t baseline, float size, uint32_t text_colour, bool hovered, float opacity) {
  uint32_t colour = item.decoration_color && !hovered
                        ? colour_with_opacity(*item.decoration_color, opacity)
                        : text_colour;
  float thickness = std::round(std::fmax(size / 15, 1.0f));
  float width = css_width * p.scale;
  auto line_at = [&](float top) { p.surface->fill_rect(x, top, width, thickness, colour); };
  float base = static_cast<float>(baseline);
  if ((item.decoration_lines & kUnderline) || hovered) {
    line_at(base + std::fmax(std::round(size * 0.11f), 1.0f));
  }
  if (item.decoration_lines & kLineThrough) line_at(base - std::round(size * 0.3f));
  if (item.decoration_lines & kOverline) line_at(base - std::round(size * 0.9f));
}

// Paints a text piece whose start on its baseline is at (x, baseline_y), in
// the style, link and decoration of the item it came from. Glyphs whose
// advance ends right of `cut` (CSS px) or starts left of `cut_left` are left
// out, and the decorations stop where the glyphs kept end.
void paint_text(Painter& p, const TextFragment& text, const layout::TextItem& item, float x, float baseline_y,
                bool fixed, float opacity, float cut = INFINITY, float cut_left = -INFINITY) {
  const css::ComputedStyle& s = *item.style;
  uint32_t colour = colour_with_opacity(s.color, opacity);
  if (s.visibility != 0 || (colour >> 24) == 0) return;
  Point at = p.map_point(x, baseline_y, fixed);
  float size = s.font_size * p.scale;
  const raster::ClipRect& clip = p.surface->clip;
  if (at.x > static_cast<float>(clip.x1) ||
      at.x + text.width * p.scale < static_cast<float>(clip.x0)) {
    return;
  }
  GlyphRun run{*p.surface, *p.text, size, round_px(at.y), colour, item.link};
  size_t pos = 0;
  std::string_view chars = text.text();
  float kept = text.width;
  auto glyphs = text.glyphs();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const text::PositionedGlyph& g = glyphs[i];
    // Right-to-left glyphs stand from the right: those past the cut or
    // the clip are skipped, not the end of what is drawn.
    uint32_t character = pos < chars.size() ? base::next_utf8(chars, pos) : 0xFFFFFFFF;
    if (x + text.glyph_right(i) > cut) {
      if (text.right_to_left) continue;
      kept = g.x;
      break;
    }
    float gx = at.x + g.x * p.scale;
    if (gx > static_cast<float>(clip.x1)) {
      if (text.right_to_left) continue;
      break;
    }
    if (x + g.x < cut_left) [[unlikely]] continue;
    if (gx + size < static_cast<float>(clip.x0) || g.glyph == 0xFFFF) continue;
    if (g.attached()) {
      // A mark where the font attaches it to its base.
      GlyphRun lifted = run;
      lifted.baseline = run.baseline - int32_t(std::lround(g.offset_y() * p.scale));
      draw_glyph(lifted, g.face, g.glyph, character, gx + g.offset_x() * p.scale);
      continue;
    }
    draw_glyph(run, g.face, g.glyph, character, gx);
  }
  bool hovered = item.link && p.hovered_link && *item.link == *p.hovered_link;
  const float hidden = std::clamp(cut_left - x, 0.0f, kept);
  if ((item.decoration_lines != 0 || hovered) && kept > hidden) {
    paint_decorations(p, item, at.x + hidden * p.scale, kept - hidden, run.baseline, size, colour, hovered, opacity);
  }
}

// The lines of `il` that may reach the clip when they lie one under another
// and none is taller than `tallest`: those before go by their tops plus the
// tallest height, those after by their tops, in the sums paint_lines culls
// each line by.
std::span<const LineBox> lines_near(const Painter& p, const layout::PlacedLines& il, float tallest, float m,
                                    bool fixed) {
  const raster::ClipRect& c = p.surface->clip;
  auto above = [&](const LineBox& line) {
    return p.map_point(0, il.top(line) + tallest, fixed).y < static_cast<float>(c.y0) - m;
  };
  auto below = [&](const LineBox& line) { return p.map_point(0, il.top(line), fixed).y > static_cast<float>(c.y1) + m; };
  auto first = std::partition_point(il.lines.begin(), il.lines.end(), above);
  auto last = std::partition_point(first, il.lines.end(), [&](const LineBox& line) { return !below(line); });
  return {first, last};
}

}  // namespace

void Painter::paint_lines(const LayoutBox& box, bool fixed, float opacity) {
  if (box.style->visibility != 0 || !box.inline_layout) return;
  layout::PlacedLines il = box.placed_lines();
  // Glyphs stand out of a line shorter than their font: a line goes only when farther off than any ink reaches.
  float m = std::fmax(4.0f, cull ? cull->reach * scale : 0.0f);
  std::span<const LineBox> lines = il.lines;
  if (cull) {
    if (auto it = cull->stacked_lines.find(&box); it != cull->stacked_lines.end())
      lines = lines_near(*this, il, it->second, m, fixed);
  }
  for (const LineBox& line : lines) {
    if (line.fragments.empty()) continue;
    if (!holds_atomic(line)) {
      float top = map_point(0, il.top(line), fixed).y;
      float bottom = map_point(0, il.top(line) + line.height, fixed).y;
      const raster::ClipRect& c = surface->clip;
      if (bottom < static_cast<float>(c.y0) - m || top > static_cast<float>(c.y1) + m) continue;
    }
    for (const auto& f : line.fragments) {
      if (auto* piece = std::get_if<InlineBoxFragment>(&f)) {
        paint_piece(*this, *piece, il.style(*piece), il.rect(*piece), fixed, opacity);
      }
    }
    // Layout worked out where text-overflow: ellipsis cuts the line.
    float cut = il.cut(line), cut_left = il.cut_left(line);
    for (const auto& f : line.fragments) {
      if (auto* text = std::get_if<TextFragment>(&f)) {
        paint_text(*this, *text, il.item(*text), il.x(*text), il.baseline_y(*text), fixed, opacity, cut, cut_left);
      }
    }
    if (cut != INFINITY || cut_left != -INFINITY) {
      const css::ComputedStyle& s = *box.style;
      const layout::InlineLayout& layout = *box.inline_layout;
      draw_text(layout.ellipsis_text, layout.ellipsis_face, s.font_size, il.ellipsis_x(line), il.baseline(line),
                colour_with_opacity(s.color, opacity), fixed);
    }
  }
}

}  // namespace paint
