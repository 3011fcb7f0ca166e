// Icon shapes in icon units about the centre, scaled and filled.
#include "browser/chrome/icons.h"

#include <array>
#include <cmath>
#include <numbers>

#include "browser/chrome/theme.h"
#include "raster/surface.h"

namespace chrome {

using Point = std::pair<float, float>;

// Fills the stroke as a four-cornered polygon, offset by half the width to each side of the line.
// From (0, 0) to (10, 0) at width 2 the corners are (0, 1), (10, 1), (10, -1) and (0, -1). The
// ends are cut square at the endpoints, so strokes that should join must meet or overlap.
void fill_stroke(raster::Surface& surface, float x0, float y0, float x1, float y1, float width, uint32_t colour) {
  float dx = x1 - x0, dy = y1 - y0;
  // The lower bound avoids dividing by zero; two equal endpoints then give a quad without area.
  float len = std::fmax(std::sqrt(dx * dx + dy * dy), 0.0001f);
  float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  const std::array<Point, 4> quad{Point{x0 + nx, y0 + ny}, Point{x1 + nx, y1 + ny}, Point{x1 - nx, y1 - ny},
                                  Point{x0 - nx, y0 - ny}};
  surface.fill_polygon(quad, colour);
}

namespace {

// Draws in icon units about a centre.
struct Pen {
  // Held by reference, so a Pen must not outlive its surface.
  raster::Surface& surface;
  float cx, cy, s;
  uint32_t colour;

  float px(float u) const { return cx + u * s; }
  float py(float v) const { return cy + v * s; }

  // A stroke whose width is already in pixels.
  void segment_px(Point p, Point q, float width) const {
    fill_stroke(surface, px(p.first), py(p.second), px(q.first), py(q.second), width, colour);
  }
  // Takes the width in icon units, unlike segment_px, and multiplies it by s here, once.
  void segment(Point p, Point q, float width) const { segment_px(p, q, width * s); }
  template <size_t N>
  void polyline_px(const std::array<Point, N>& pts, float width) const {
    for (size_t i = 1; i < N; ++i) segment_px(pts[i - 1], pts[i], width);
  }
  template <size_t N>
  void polyline(const std::array<Point, N>& pts, float width) const {
    polyline_px(pts, width * s);
  }
  void rect(float x, float y, float w, float h) const { surface.fill_rect(px(x), py(y), w * s, h * s, colour); }
  void rounded(float x, float y, float w, float h, float r) const {
    surface.fill_rounded_rect(px(x), py(y), w * s, h * s, {r * s, r * s, r * s, r * s}, colour);
  }
  // A square whose corner radius is half its side is a circle.
  void disc(float u, float v, float r) const { rounded(u - r, v - r, 2 * r, 2 * r, r); }
  // The first five values are the outer shape, the h-prefixed ones the hole, all in icon units.
  // One fill with a hole leaves what is already inside it showing, so no background colour is
  // needed.
  void ring(float x, float y, float w, float h, float r, float hx, float hy, float hw, float hh, float hr) const {
    float hrs = hr * s;
    surface.fill_rounded_rect(px(x), py(y), w * s, h * s, {r * s, r * s, r * s, r * s}, colour,
                              raster::RoundedRect{px(hx), py(hy), hw * s, hh * s, {hrs, hrs, hrs, hrs}});
  }
  template <size_t N>
  void polygon(const std::array<Point, N>& pts) const {
    std::array<Point, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = {px(pts[i].first), py(pts[i].second)};
    surface.fill_polygon(out, colour);
  }
};

void draw_reload(const Pen& pen) {
  std::array<Point, 19> arc;
  for (size_t i = 0; i < arc.size(); ++i) {
    // Eighteen steps between 19 points sweep 5 radians, from -1.2 to 3.8, leaving a gap of about
    // 74 degrees beside the arrowhead at arc[0].
    float theta = -1.2f + 5.0f * static_cast<float>(i) / 18.0f;
    arc[i] = {5.5f * std::cos(theta), 5.5f * std::sin(theta)};
  }
  pen.polyline(arc, 1.6f);
  auto [x, y] = arc[0];
  pen.polygon(std::array<Point, 3>{Point{x + 3.2f, y - 3.6f}, Point{x + 3.8f, y + 1.8f}, Point{x - 1.6f, y + 0.4f}});
}

void draw_lock(const Pen& pen) {
  pen.rounded(-4.2f, -0.5f, 8.4f, 6, 1.2f);
  std::array<Point, 11> shackle;
  // Starts the left leg inside the body, whose top is at -0.5, so the two join without a gap. The
  // loop therefore skips k = 0 and ends at an angle of 2 pi, on the body's top edge at the right.
  shackle[0] = {-2.8f, 0};
  for (size_t k = 1; k <= 10; ++k) {
    float theta = std::numbers::pi_v<float> + static_cast<float>(k) * std::numbers::pi_v<float> / 10;
    shackle[k] = {2.8f * std::cos(theta), -0.5f + 2.8f * std::sin(theta)};
  }
  pen.polyline(shackle, 1.4f);
}

void draw_sun(const Pen& pen) {
  pen.ring(-4.6f, -4.6f, 9.2f, 9.2f, 4.6f, -3, -3, 6, 6, 3);
  for (int k = 0; k < 8; ++k) {
    float phi = static_cast<float>(k) * std::numbers::pi_v<float> / 4;
    float c = std::cos(phi), sn = std::sin(phi);
    // The rays start on the ring's outer radius of 4.6, one every 45 degrees.
    pen.segment({4.6f * c, 4.6f * sn}, {7 * c, 7 * sn}, 2.24f);
  }
}

void draw_reader(const Pen& pen) {
  for (float x : {-6.5f, 0.5f}) {
    pen.ring(x, -4.5f, 6, 9, 1.5f, x + 1.6f, -2.9f, 2.8f, 5.8f, 0.5f);
    // Leaves 0.2 units between the lines and the sides of the page's hole, which runs from x + 1.6
    // to x + 4.4.
    float l = x + 1.8f, r = x + 4.2f;
    pen.segment({l, -1.5f}, {r, -1.5f}, 1.12f);
    pen.segment({l, 1.2f}, {r, 1.2f}, 1.12f);
  }
}

void draw_markdown(const Pen& pen) {
  float s = pen.s;
  // Keeps the frame at least one pixel thick: at scale 0.5 it would be 0.65 and is raised to 1.
  // The strokes below have the same minimum, which is why they use the _px variants.
  float t = std::fmax(1.3f * s, 1.0f);
  float outer = 2.5f * s, inner = std::fmax(2.5f * s - t, 0.0f);
  float x = pen.px(-9.5f), y = pen.py(-6), w = 19 * s, h = 12 * s;
  pen.surface.fill_rounded_rect(x, y, w, h, {outer, outer, outer, outer}, pen.colour,
                                raster::RoundedRect{x + t, y + t, w - 2 * t, h - 2 * t, {inner, inner, inner, inner}});
  float width = std::fmax(1.4f * s, 1.0f);
  pen.polyline_px(std::array<Point, 5>{Point{-6, 3}, Point{-6, -3}, Point{-3, 0.5f}, Point{0, -3}, Point{0, 3}}, width);
  pen.segment_px({4.5f, -3}, {4.5f, 3}, width);
  pen.polyline_px(std::array<Point, 3>{Point{1.9f, 0.4f}, Point{4.5f, 3.2f}, Point{7.1f, 0.4f}}, width);
}

void draw_private(const Pen& pen) {
  pen.ring(-7.2f, -1, 6, 6, 3, -5.6f, 0.6f, 2.8f, 2.8f, 1.4f);
  pen.ring(1.2f, -1, 6, 6, 3, 2.8f, 0.6f, 2.8f, 2.8f, 1.4f);
  // Reaches 0.2 units into each lens ring, whose near edges are at -1.2 and 1.2, so the bridge
  // touches both.
  pen.segment({-1.4f, 1.5f}, {1.4f, 1.5f}, 1.44f);
  pen.segment({-7.5f, -2.5f}, {7.5f, -2.5f}, 1.6f);
  pen.rect(-4, -6.5f, 8, 4);
}

}  // namespace

void draw_icon(raster::Surface& surface, IconKind kind, float cx, float cy, float s, uint32_t colour) {
  const Pen pen{surface, cx, cy, s, colour};
  switch (kind) {
    case IconKind::Back:
      pen.polyline(std::array<Point, 3>{Point{2.5f, -5}, Point{-2.5f, 0}, Point{2.5f, 5}}, 1.6f);
      break;
    case IconKind::Forward:
      pen.polyline(std::array<Point, 3>{Point{-2.5f, -5}, Point{2.5f, 0}, Point{-2.5f, 5}}, 1.6f);
      break;
    case IconKind::Reload:
      draw_reload(pen);
      break;
    case IconKind::Stop:
      pen.segment({-5, -5}, {5, 5}, 1.6f);
      pen.segment({-5, 5}, {5, -5}, 1.6f);
      break;
    case IconKind::Plus:
      pen.segment({-5.5f, 0}, {5.5f, 0}, 1.6f);
      pen.segment({0, -5.5f}, {0, 5.5f}, 1.6f);
      break;
    case IconKind::Close:
      pen.segment({-4, -4}, {4, 4}, 1.6f);
      pen.segment({-4, 4}, {4, -4}, 1.6f);
      break;
    case IconKind::Shield:
      pen.polygon(std::array<Point, 6>{Point{0, -8}, Point{6.5f, -4.96f}, Point{5.98f, 1.2f}, Point{0, 8},
                                       Point{-5.98f, 1.2f}, Point{-6.5f, -4.96f}});
      break;
    case IconKind::Lock:
      draw_lock(pen);
      break;
    case IconKind::SidePanel:
      pen.ring(-7, -5.5f, 14, 11, 2, -5.6f, -4.1f, 11.2f, 8.2f, 1);
      pen.rect(-2.45f, -5.5f, 1.4f, 11);
      break;
    case IconKind::Globe:
      pen.ring(-6, -6, 12, 12, 6, -4.4f, -4.4f, 8.8f, 8.8f, 4.4f);
      pen.segment({-6, 0}, {6, 0}, 1.28f);
      pen.segment({0, -6}, {0, 6}, 1.28f);
      break;
    case IconKind::Clock:
      pen.ring(-6.5f, -6.5f, 13, 13, 6.5f, -4.9f, -4.9f, 9.8f, 9.8f, 4.9f);
      pen.segment({0, 0}, {0, -3.575f}, 1.44f);
      pen.segment({0, 0}, {2.925f, 1.625f}, 1.44f);
      break;
    case IconKind::Console:
      pen.polyline(std::array<Point, 3>{Point{-6, -4}, Point{-1.5f, 0}, Point{-6, 4}}, 1.6f);
      pen.rect(1, 3.2f, 6, 1.6f);
      break;
    case IconKind::Search:
      pen.ring(-6.1f, -6.1f, 9.2f, 9.2f, 4.6f, -4.5f, -4.5f, 6, 6, 3);
      // The ring is centred on (-1.5, -1.5) with radius 4.6; the handle starts just inside its
      // outer edge so the two meet.
      pen.segment({1.72f, 1.72f}, {6, 6}, 1.76f);
      break;
    case IconKind::Star:
      // draw_star takes its outline colour from the palette, so the colour passed to draw_icon has
      // no effect on this icon.
      draw_star(surface, cx, cy, 6.5f * s, false, s);
      break;
    case IconKind::Download:
      pen.segment({0, -6.5f}, {0, 2}, 1.6f);
      pen.segment({-4, -2}, {0, 2}, 1.6f);
      pen.segment({0, 2}, {4, -2}, 1.6f);
      pen.segment({-6.5f, 6}, {6.5f, 6}, 1.6f);
      break;
    case IconKind::Sun:
      draw_sun(pen);
      break;
    case IconKind::Reader:
      draw_reader(pen);
      break;
    case IconKind::Markdown:
      draw_markdown(pen);
      break;
    case IconKind::Private:
      draw_private(pen);
      break;
  }
}

// Goes clockwise from the top tip, with even indices on the outer radius and odd ones at 0.45 of
// it. At radius 10, index 0 is (cx, cy - 10) and index 1 lies 4.5 from the centre. The end index
// is exclusive: 0 to 10 gives the whole star, and first >= end gives no points.
std::vector<std::pair<float, float>> star_points(float radius, float cx, float cy, uint32_t first, uint32_t end) {
  std::vector<std::pair<float, float>> out;
  for (uint32_t i = first; i < end; ++i) {
    float alpha = static_cast<float>(i) * std::numbers::pi_v<float> / 5 - std::numbers::pi_v<float> / 2;
    float rho = i % 2 == 0 ? radius : 0.45f * radius;
    out.emplace_back(cx + rho * std::cos(alpha), cy + rho * std::sin(alpha));
  }
  return out;
}

void draw_star(raster::Surface& surface, float cx, float cy, float radius, bool filled, float s) {
  if (filled) {
    // The larger star must go down first; the smaller one on top leaves a green rim, 1.6 * s deep
    // at the tips.
    surface.fill_polygon(star_points(radius + 1.2f * s, cx, cy, 0, 10), DEEP_GREEN);
    surface.fill_polygon(star_points(radius - 0.4f * s, cx, cy, 0, 10), 0xffc6fe1e);
    return;
  }
  auto pts = star_points(radius, cx, cy, 0, 10);
  uint32_t colour = palette().secondary;
  for (size_t i = 0; i < pts.size(); ++i) {
    auto [x0, y0] = pts[i];
    // The remainder wraps from the last point to the first, closing the outline.
    auto [x1, y1] = pts[(i + 1) % pts.size()];
    fill_stroke(surface, x0, y0, x1, y1, 1.4f * s, colour);
  }
}

void draw_key(raster::Surface& surface, float cx, float cy, float s, uint32_t colour, uint32_t background) {
  const Pen pen{surface, cx, cy, s, colour};
  pen.disc(-4, 0, 4.2f);
  const Pen eye{surface, cx, cy, s, background};
  // Paints the eye over the bow instead of cutting a hole, so it must follow the bow and
  // `background` must match what lies under the key.
  eye.disc(-4, 0, 2.5f);
  // Starts inside the bow, which ends at 0.2, but clear of the eye, which ends at -1.5.
  pen.segment({-0.3f, 0}, {7.5f, 0}, 1.7f);
  pen.segment({3.5f, 0}, {3.5f, 3.2f}, 1.7f);
  pen.segment({6.5f, 0}, {6.5f, 2.6f}, 1.7f);
}

}  // namespace chrome
