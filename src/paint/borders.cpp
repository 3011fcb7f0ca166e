// Borders of block-level boxes and list markers.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <span>

#include "css/computed_style.h"
#include "layout/layout.h"
#include "layout/scrollport.h"
#include "layout/table.h"
#include "paint/box_style.h"
#include "paint/device.h"
#include "paint/painter.h"

namespace paint {

namespace {

enum BorderStyle : uint8_t {
  kSolid = 2, kDashed = 3, kDotted = 4, kDouble = 5, kGroove = 6, kRidge = 7, kInset = 8,
  kOutset = 9,
};

// Two thirds of each colour channel, rounded down; alpha unchanged.
css::Color darken(css::Color c) {
  auto third = [](uint8_t v) { return static_cast<uint8_t>((2u * v * 0x5556u) >> 16); };
  return {third(c.r), third(c.g), third(c.b), c.a};
}

// The two shades of an inset or outset side: the colour scaled so that its
// largest channel gains 0.33 of the full range (light) or loses as much
// (dark). A colour too dark to lose that (black and near it) is drawn
// lighter instead, its dark shade lightened once and its light one twice,
// so that its relief still shows.
struct Shades {
  css::Color light, dark;
};

css::Color scaled(css::Color c, float factor) {
  auto channel = [&](uint8_t v) { return uint8_t(std::fmin(v / 255.0f * factor, 1.0f) * 255.99998f); };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

css::Color lighter(css::Color c) {
  float v = std::max({c.r, c.g, c.b}) / 255.0f;
  if (v == 0) return {0x54, 0x54, 0x54, c.a};
  return scaled(c, std::fmin(1.0f, v + 0.33f) / v);
}

Shades relief_shades(css::Color c) {
  float v = std::max({c.r, c.g, c.b}) / 255.0f;
  css::Color dark = v > 0 ? scaled(c, std::fmax(0.0f, (v - 0.33f) / v)) : c;
  if (dark.r == 0 && dark.g == 0 && dark.b == 0) {
    css::Color once = lighter(c);
    return {lighter(once), once};
  }
  return {lighter(c), dark};
}

// The style a single-colour ring is drawn for, when the sides agree on one.
std::optional<uint8_t> ring_style(const css::ComputedStyle& s, float top_width) {
  const auto& st = s.border_style;
  if (top_width != 0 && !(st[0] == st[1] && st[1] == st[2] && st[2] == st[3])) return std::nullopt;
  return st[0];
}

bool uniform_ring(const css::ComputedStyle& s, float top_width) {
  const auto& c = s.border_color;
  if (!(c[0] == c[1] && c[1] == c[2] && c[2] == c[3])) return false;
  std::optional<uint8_t> style = ring_style(s, top_width);
  return style && (*style == kSolid || (*style >= kDouble && *style <= kOutset));
}

// Side 0 top, 1 right, 2 bottom, 3 left.
uint32_t side_colour(const css::ComputedStyle& s, size_t side, float opacity) {
  uint8_t style = s.border_style[side];
  bool top_left = side == 0 || side == 3;
  if (style == kInset || style == kOutset) {
    Shades shades = relief_shades(s.border_color[side]);
    return colour_with_opacity(top_left == (style == kOutset) ? shades.light : shades.dark, opacity);
  }
  bool dark = ((style == kGroove || style == kInset) && top_left) ||
              ((style == kRidge || style == kOutset) && !top_left);
  css::Color c = s.border_color[side];
  return colour_with_opacity(dark ? darken(c) : c, opacity);
}

struct Side {
  float x, y, length, width;  // the side's rectangle start, length along it, thickness
  bool horizontal;
  bool outer_at_start;  // the outer edge is at across 0 (top and left sides)
};

// Where a side meets a neighbour in a different colour or style at a square
// corner, the two are joined along the line from the outer corner to the
// inner corner of the border box. `start` and `end` are the widths of the
// neighbours at the side's two ends (0: the side keeps its square end).
struct Mitres {
  float start = 0, end = 0;
};

void fill_along(raster::Surface& surface, const Side& side, float from, float length,
                float across, float thickness, uint32_t colour) {
  if (side.horizontal) {
    surface.fill_rect(side.x + from, side.y + across, length, thickness, colour);
  } else {
    surface.fill_rect(side.x + across, side.y + from, thickness, length, colour);
  }
}

using Point2 = std::pair<float, float>;  // (along, across) in the side's frame

// How far a point lies inside both mitre lines, scaled by the width: >= 0 on
// the side's part of each line.
struct MitreTest {
  const Side& side;
  const Mitres& mitres;
  float depth(float across) const {
    return side.outer_at_start ? across : side.width - across;
  }
  float at_start(Point2 p) const { return p.first * side.width - mitres.start * depth(p.second); }
  float at_end(Point2 p) const {
    return (side.length - p.first) * side.width - mitres.end * depth(p.second);
  }
};

// A convex polygon of a few points: a rectangle cut by two lines has at
// most six.
struct SmallPolygon {
  std::array<Point2, 8> points;
  size_t size = 0;
  void add(Point2 p) { points[size++] = p; }
};

// Keeps the part of the convex polygon where `inside` is not negative.
template <class F>
SmallPolygon clip_polygon(const SmallPolygon& in, F inside) {
  SmallPolygon out;
  for (size_t i = 0; i < in.size; ++i) {
    Point2 a = in.points[i], b = in.points[(i + 1) % in.size];
    float da = inside(a), db = inside(b);
    if (da >= 0) out.add(a);
    if ((da < 0) != (db < 0)) {
      float t = da / (da - db);
      out.add({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
    }
  }
  return out;
}

// One rectangle of a side's pattern (along [from, to), across [c0, c1)) cut
// by the mitre lines: a plain rectangle where no line crosses it.
void fill_mitred_piece(raster::Surface& surface, const Side& side, const Mitres& mitres, float from,
                       float to, float c0, float c1, uint32_t colour) {
  if (!(to > from)) return;
  MitreTest test{side, mitres};
  SmallPolygon quad;
  for (Point2 p : {Point2{from, c0}, Point2{to, c0}, Point2{to, c1}, Point2{from, c1}}) quad.add(p);
  bool whole = std::all_of(quad.points.begin(), quad.points.begin() + 4, [&](Point2 p) {
    return test.at_start(p) >= 0 && test.at_end(p) >= 0;
  });
  if (whole) {
    fill_along(surface, side, from, to - from, c0, c1 - c0, colour);
    return;
  }
  SmallPolygon cut = clip_polygon(quad, [&](Point2 p) { return test.at_start(p); });
  cut = clip_polygon(cut, [&](Point2 p) { return test.at_end(p); });
  if (cut.size < 3) return;
  std::array<Point2, 8> device;
  for (size_t i = 0; i < cut.size; ++i) {
    auto [along, across] = cut.points[i];
    device[i] = side.horizontal ? Point2{side.x + along, side.y + across} : Point2{side.x + across, side.y + along};
  }
  surface.fill_polygon(std::span<const Point2>(device.data(), cut.size), colour);
}

// A rectangle of the side's pattern, split where the mitre lines end so that
// only the pieces over a corner are filled as polygons.
void fill_pattern_rect(raster::Surface& surface, const Side& side, const Mitres& mitres,
                       float from, float length, float across, float thickness, uint32_t colour) {
  float to = from + length;
  float a = std::clamp(mitres.start, from, to), b = std::clamp(side.length - mitres.end, from, to);
  if (a > b) std::swap(a, b);
  float c1 = across + thickness;
  fill_mitred_piece(surface, side, mitres, from, a, across, c1, colour);
  fill_mitred_piece(surface, side, mitres, a, b, across, c1, colour);
  fill_mitred_piece(surface, side, mitres, b, to, across, c1, colour);
}

// Calls fill(from, length, across, thickness) for each rectangle of the
// side's style.
template <class Fill>
void side_pattern(const Side& side, uint8_t style, Fill fill) {
  float w = side.width;
  if (style == kDashed || style == kDotted) {
    float d = style == kDotted ? w : std::fmax(3 * w, 3.0f);
    for (float pos = 0; pos < side.length; pos += 2 * d) fill(pos, std::fmin(d, side.length - pos), 0, w);
  } else if (style == kDouble && w >= 3) {
    float u = std::fmax(std::round(w / 3), 1.0f);
    fill(0, side.length, 0, u);
    fill(0, side.length, w - u, u);
  } else {
    fill(0, side.length, 0, w);
  }
}

void paint_side(raster::Surface& surface, const Side& side, const Mitres& mitres, uint8_t style,
                uint32_t colour) {
  if (mitres.start == 0 && mitres.end == 0) {
    side_pattern(side, style, [&](float from, float length, float across, float thickness) {
      fill_along(surface, side, from, length, across, thickness, colour);
    });
  } else {
    side_pattern(side, style, [&](float from, float length, float across, float thickness) {
      fill_pattern_rect(surface, side, mitres, from, length, across, thickness, colour);
    });
  }
}

}  // namespace

// The border is painted around the legend's border box: left of it, right
// of it, and below the top border under it.
void Painter::paint_borders(const LayoutBox& box, bool fixed, float opacity) {
  const LayoutBox* legend = layout::rendered_legend(box);
  if (!legend || box.border[0] <= 0) return paint_border_sides(box, fixed, opacity);
  raster::ClipRect whole = rounded_rect(device_rect(box.rect, fixed));
  raster::ClipRect gap = rounded_rect(device_rect(legend->rect, fixed));
  raster::ClipRect below = rounded_rect(device_rect(box.border_box(), fixed));
  below.y0 += round_px(box.border[0] * scale);
  raster::ClipRect pieces[3] = {{whole.x0, whole.y0, gap.x0, whole.y1},
                                {gap.x1, whole.y0, whole.x1, whole.y1},
                                {gap.x0, below.y0, gap.x1, whole.y1}};
  for (const raster::ClipRect& piece : pieces) {
    if (piece.empty()) continue;
    ClipScope scope(*surface, piece);
    paint_border_sides(box, fixed, opacity);
  }
}

void Painter::paint_border_sides(const LayoutBox& box, bool fixed, float opacity) {
  const css::ComputedStyle& s = *box.style;
  if (paint_border_image(box, fixed, opacity)) return;
  raster::SideWidths widths = device_border_widths(box, scale);
  auto [t, r, b, l] = widths;
  const layout::Rect area = box.border_box();
  layout::Rect d = device_rect(area, fixed);
  raster::RoundedRect outer{d.x, d.y, d.w, d.h, border_radii(s, area.w, area.h, scale)};
  bool uniform = uniform_ring(s, t);
  bool ring_allowed = uniform;
  if (!ring_allowed) {
    ring_allowed = true;
    for (size_t i = 0; i < 4; ++i) ring_allowed &= widths[i] == 0 || s.border_style[i] == kSolid;
  }
  bool rounded = std::any_of(outer.radii.begin(), outer.radii.end(), [](float v) { return v > 0; });
  if (rounded && ring_allowed) {
    raster::RoundedRect inner = inner_border_edge(outer, widths);
    bool relief = s.border_style[0] == kInset || s.border_style[0] == kOutset;
    if (uniform && !relief) {
      surface->fill_rounded_rect(d.x, d.y, d.w, d.h, outer.radii,
                                 colour_with_opacity(s.border_color[0], opacity), inner);
    } else {
      raster::SideColours colours;
      for (size_t i = 0; i < 4; ++i) colours[i] = side_colour(s, i, opacity);
      surface->fill_border_ring(d.x, d.y, d.w, d.h, outer.radii, inner, widths, colours);
    }
    return;
  }
  uint32_t colours[4];
  for (size_t i = 0; i < 4; ++i) colours[i] = widths[i] == 0 ? 0 : side_colour(s, i, opacity);
  // Corner k lies between side k - 1 and side k (top-left: left and top).
  // Its two sides are mitred when both are painted there, the corner is
  // square, and they differ in painted colour or in style; sides alike keep
  // overlapping.
  bool mitred[4];
  bool any_mitre = false;
  for (size_t k = 0; k < 4; ++k) {
    size_t before = (k + 3) % 4;
    mitred[k] = widths[k] > 0 && widths[before] > 0 && !(outer.radii[k] > 0) &&
                (colours[k] != colours[before] || s.border_style[k] != s.border_style[before]);
    any_mitre |= mitred[k];
  }
  if (any_mitre) {
    // The fills round each edge to the nearest pixel; the mitre lines are
    // drawn on those same edges so that the pieces meet them.
    float x0 = std::round(d.x), y0 = std::round(d.y);
    d = {x0, y0, std::round(d.x + d.w) - x0, std::round(d.y + d.h) - y0};
  }
  const Side sides[4] = {{d.x, d.y, d.w, t, true, true},
                         {d.x + d.w - r, d.y, d.h, r, false, false},
                         {d.x, d.y + d.h - b, d.w, b, true, false},
                         {d.x, d.y, d.h, l, false, true}};
  // The corners at each side's start and end: top runs from top-left to
  // top-right, right from top-right to bottom-right, bottom from bottom-left
  // to bottom-right, left from top-left to bottom-left.
  static constexpr size_t kStartCorner[4] = {0, 1, 3, 0};
  static constexpr size_t kEndCorner[4] = {1, 2, 2, 3};
  // The neighbour across corner k from side i.
  auto neighbour = [](size_t i, size_t k) { return k == i ? (i + 3) % 4 : k; };
  // A side painted whole and opaque hides what lies under its half of a
  // corner, so the side painted before it is left square there: the
  // diagonal is then blended once, over the first side's colour instead of
  // twice over the background, and that side needs no cut.
  auto covers = [&](size_t i) {
    uint8_t style = s.border_style[i];
    bool gaps = style == kDashed || style == kDotted || (style == kDouble && widths[i] >= 3);
    return !gaps && (colours[i] >> 24) == 0xFF;
  };
  auto mitre = [&](size_t i, size_t k) -> float {
    size_t other = neighbour(i, k);
    // Sides are painted in index order.
    if (!mitred[k] || (i < other && covers(other))) return 0;
    return widths[other];
  };
  for (size_t i = 0; i < 4; ++i) {
    if (widths[i] == 0) continue;
    Mitres mitres{mitre(i, kStartCorner[i]), mitre(i, kEndCorner[i])};
    paint_side(*surface, sides[i], mitres, s.border_style[i], colours[i]);
  }
}

void Painter::paint_collapsed_borders(const LayoutBox& table, bool fixed, float opacity) {
  const layout::CollapsedBorders& borders = *table.collapsed;
  layout::MergedGrid merged = layout::merged_table_grid(table.children);
  const uint32_t R = borders.rows, C = borders.columns;
  if (merged.grid.rows != R || merged.grid.columns != C) return;
  // The lines between the rows and between the columns, where the rows'
  // and cells' border boxes meet. A right-to-left table's columns run
  // leftward: its lines are found and laid out mirrored (x as -x), so that
  // they run rightward from the first column like a left-to-right one's,
  // and each piece is mirrored back.
  const float mirror = table.style->direction == 1 ? -1.0f : 1.0f;
  auto starts = [&](const layout::Rect& b) { return mirror > 0 ? b.x : -(b.x + b.w); };
  std::vector<float> ys(R + 1, NAN), xs(C + 1, NAN);
  uint32_t r = 0;
  for (const LayoutBox& g : table.children) {
    if (g.kind != layout::BoxKind::RowGroup) continue;
    for (const LayoutBox& row : g.children) {
      if (r >= R) break;
      ys[r] = row.rect.y, ys[r + 1] = row.rect.y + row.rect.h;
      if (std::isnan(xs[0])) xs[0] = starts(row.rect), xs[C] = starts(row.rect) + row.rect.w;
      ++r;
    }
  }
  for (const layout::TableCell& c : merged.grid.cells) {
    const LayoutBox& cell = table.children[c.group].children[c.row].children[c.cell];
    xs[c.column] = starts(cell.rect);
    uint32_t end = std::min<uint32_t>(c.column + c.colspan, C);
    if (std::isnan(xs[end])) xs[end] = starts(cell.rect) + cell.rect.w;
  }
  for (uint32_t k = 1; k <= C; ++k) {
    if (std::isnan(xs[k])) xs[k] = xs[k - 1];
  }
  for (uint32_t k = 1; k <= R; ++k) {
    if (std::isnan(ys[k])) ys[k] = ys[k - 1];
  }
  if (std::isnan(xs[0]) || std::isnan(ys[0])) return;

  struct Piece {
    layout::Rect rect;
    const layout::CollapsedEdge* edge;
    bool horizontal;
  };
  std::vector<Piece> pieces;
  // Where edges meet, the square between them is covered once along each
  // line: an edge reaches back over half the widest edge across its start,
  // and over half the widest across its end only when no edge goes on
  // along its line from there.
  auto across_horizontal = [&](uint32_t row, uint32_t k) {
    float w = 0;
    for (uint32_t rr : {row - 1, row}) {
      if (rr < R) w = std::max(w, borders.left_of(rr, k).width);
    }
    return w / 2;
  };
  auto across_vertical = [&](uint32_t row, uint32_t k) {
    float w = 0;
    for (uint32_t kk : {k - 1, k}) {
      if (kk < C) w = std::max(w, borders.above(row, kk).width);
    }
    return w / 2;
  };
  // Only the rows near the clip are looked at: a long table paints the
  // part on screen.
  float widest = 0;
  for (const layout::CollapsedEdge& e : borders.horizontal) widest = std::max(widest, e.width);
  for (const layout::CollapsedEdge& e : borders.vertical) widest = std::max(widest, e.width);
  auto near_clip = [&](float top, float bottom) {
    layout::Rect d = device_rect({mirror * xs[0], top - widest, 1, bottom - top + 2 * widest}, fixed);
    return d.y + d.h >= float(surface->clip.y0) && d.y <= float(surface->clip.y1);
  };
  for (uint32_t row = 0; row <= R; ++row) {
    if (!near_clip(ys[row], ys[row])) continue;
    for (uint32_t k = 0; k < C; ++k) {
      const layout::CollapsedEdge& e = borders.above(row, k);
      if (!(e.width > 0)) continue;
      float start = xs[k] - across_horizontal(row, k), end = xs[k + 1] - across_horizontal(row, k + 1);
      if (k + 1 == C || !(borders.above(row, k + 1).width > 0)) end = xs[k + 1] + across_horizontal(row, k + 1);
      pieces.push_back({{start, ys[row] - e.width / 2, end - start, e.width}, &e, true});
    }
  }
  for (uint32_t row = 0; row < R; ++row) {
    if (!near_clip(ys[row], ys[row + 1])) continue;
    for (uint32_t k = 0; k <= C; ++k) {
      const layout::CollapsedEdge& e = borders.left_of(row, k);
      if (!(e.width > 0)) continue;
      float start = ys[row] - across_vertical(row, k), end = ys[row + 1] - across_vertical(row + 1, k);
      if (row + 1 == R || !(borders.left_of(row + 1, k).width > 0)) end = ys[row + 1] + across_vertical(row + 1, k);
      pieces.push_back({{xs[k] - e.width / 2, start, e.width, end - start}, &e, false});
    }
  }
  // The weaker edges first: where edges meet, the one that won over the
  // others shows.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return layout::wins_edge(*b.edge, *a.edge); });
  for (Piece& p : pieces) {
    if (mirror < 0) p.rect.x = -(p.rect.x + p.rect.w);
    layout::Rect d = device_rect(p.rect, fixed);
    // Whole device pixels, at least one across.
    float x0 = std::round(d.x), y0 = std::round(d.y), x1 = std::round(d.x + d.w), y1 = std::round(d.y + d.h);
    if (p.horizontal && y1 <= y0) y1 = y0 + 1;
    if (!p.horizontal && x1 <= x0) x1 = x0 + 1;
    if (x1 <= x0 || y1 <= y0) continue;
    uint8_t style = p.edge->style;
    bool dark = style == kGroove || style == kInset;
    uint32_t colour = colour_with_opacity(dark ? darken(p.edge->color) : p.edge->color, opacity);
    Side side = p.horizontal ? Side{x0, y0, x1 - x0, y1 - y0, true, true} : Side{x0, y0, y1 - y0, x1 - x0, false, true};
    paint_side(*surface, side, Mitres{}, style, colour);
  }
}

void Painter::paint_marker(const layout::ListMarker& marker, bool fixed, float opacity) {
  const css::ComputedStyle& ms = *marker.style;
  uint32_t colour = colour_with_opacity(ms.color, opacity);
  float fs = ms.font_size;
  if (marker.bullet == layout::MarkerBullet::Text) {
    text::FaceId face = text->face_for_style(layout::font_style_of(ms));
    draw_text(marker.text, face, fs, marker.x, marker.y, colour, fixed);
    return;
  }
  Point corner = map_point(marker.x, marker.y - marker.bullet_rise, fixed);
  float x = corner.x, y = corner.y, size = marker.bullet_size * scale, radius = size / 2;
  if (marker.bullet == layout::MarkerBullet::Square) {
    surface->fill_rect(x, y, size, size, colour);
    return;
  }
  std::optional<raster::RoundedRect> hole;
  if (marker.bullet == layout::MarkerBullet::Circle) {
    float ir = std::fmax(radius - scale, 0.0f);
    hole = raster::RoundedRect{x + scale, y + scale, 2 * (radius - scale), 2 * (radius - scale),
                               {ir, ir, ir, ir}};
  }
  surface->fill_rounded_rect(x, y, size, size, {radius, radius, radius, radius}, colour, hole);
}

}  // namespace paint
