// Linear, radial and conic gradient fills through a 1024-entry colour table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/pixel.h"
#include "raster/surface.h"

namespace raster {

using namespace detail;

// Finds the first stop at or past p and mixes it with the one before. stops must not be empty; p
// outside them takes the colour of the nearer end. Where two stops share a position, p on it gets
// the first one's colour and a p beyond it starts from the second, which makes a hard edge.
uint32_t gradient_color_at(std::span<const GradientStop> stops, float p) {
  if (p <= stops.front().position) return stops.front().colour;
  size_t i = 1;
  while (i < stops.size() && !(stops[i].position >= p)) ++i;
  if (i == stops.size()) return stops.back().colour;
  const GradientStop& s0 = stops[i - 1];
  const GradientStop& s1 = stops[i];
  float f = s1.position > s0.position ? (p - s0.position) / (s1.position - s0.position) : 1.0f;
  int32_t a0 = static_cast<int32_t>(s0.colour >> 24), a1 = static_cast<int32_t>(s1.colour >> 24);
  float a = static_cast<float>(a1 - a0) * f + static_cast<float>(a0);
  // An alpha that would round to 0 gives 0 outright, which also keeps the division below away from
  // 0.
  if (a < 0.5f) return 0;
  uint32_t out = static_cast<uint32_t>(nearest(a)) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    int32_t c0 = static_cast<int32_t>(s0.colour >> shift & 0xFF);
    int32_t c1 = static_cast<int32_t>(s1.colour >> shift & 0xFF);
    // Colours are mixed weighted by alpha, then divided by it. From opaque red to 0x00000000 at f
    // = 0.2, a is 204 and red is 52020 / 204 = 255; an unweighted mix would darken it to 204.
    float v = (static_cast<float>(c1 * a1 - c0 * a0) * f + static_cast<float>(c0 * a0)) / a;
    out |= static_cast<uint32_t>(std::clamp(nearest(v), 0, 255)) << shift;
  }
  return out;
}

namespace {

// The per-call lookup: the colour table and the geometry's parameter.
class GradientSampler {
 public:
  GradientSampler(const GradientGeometry& g, bool repeating, std::span<const GradientStop> stops,
                  float x, float y, float w, float h)
      : g_(g) {
    float first = stops.front().position, last = stops.back().position;
    // When repeating, the table covers one period, from the first stop to the last; otherwise, or
    // with stops too close together to divide by, it covers 0..1.
    if (repeating && last - first > 0.0001f) {
      start_ = first;
      span_ = last - first;
      wrap_ = true;
    }
    for (int i = 0; i < 1024; ++i) {
      float pos = static_cast<float>(i) * span_ / 1023.0f + start_;
      uint32_t c = gradient_color_at(stops, pos);
      table_[i] = {c & 0x00FFFFFF, c >> 24};
    }
    if (g.kind == 0) {
      float theta = g.p1 * 0.017453292f;
      sin_ = std::sin(theta);
      neg_cos_ = -std::cos(theta);
      // The length at which opposite corners of the box get 0 and 1. For a 200 x 100 box at 45
      // degrees it is about 212.1; the top right corner, (100, -50) from the centre, projects to
      // about 106.07, so t = 0.5 + 0.5 = 1.
      length_ = std::fmax(std::fabs(sin_ * w) + std::fabs(std::cos(theta) * h), 0.001f);
      cx_ = x + w * 0.5f;
      cy_ = y + h * 0.5f;
    } else if (g.kind == 1) {
      rx_ = std::fmax(g.p3, 0.001f);
      ry_ = std::fmax(g.p4, 0.001f);
    } else {
      start_angle_ = g.p3 * 0.017453292f;
    }
  }

  // (RGB, alpha) at the point (px, py).
  std::pair<uint32_t, uint32_t> at(float px, float py) const {
    float t;
    if (g_.kind == 0) {
      t = ((px - cx_) * sin_ + (py - cy_) * neg_cos_) / length_ + 0.5f;
    } else if (g_.kind == 1) {
      t = std::hypot((px - g_.p1) / rx_, (py - g_.p2) / ry_);
    } else {
      // Straight up is 0 and t grows clockwise. With a start angle of 0, a point to the right
      // gives 0.25 and one to the left -0.25, which the next line lifts to 0.75.
      t = std::fmod((std::atan2(px - g_.p1, g_.p2 - py) - start_angle_) / 6.2831855f, 1.0f);
      if (t < 0) t += 1;
    }
    if (wrap_) {
      // Stepping back by a ten-thousandth of the period puts a t on the seam at the period's end,
      // not its start: with start 0.2 and span 0.4, t = 0.6 becomes 0.59996 and 1.1 becomes
      // 0.29996.
      float u = std::fmod(t - start_ - 0.0001f * span_, span_);
      if (u < 0) u += std::fabs(span_);
      t = start_ + u;
    }
    // The limits keep the table index within 0..1023, and fmax turns a NaN t into 0.
    float f = std::fmin(std::fmax((t - start_) / span_, 0.0f), 1.0f);
    return table_[nearest(f * 1023.0f)];
  }

 private:
  GradientGeometry g_;
  float start_ = 0, span_ = 1;
  bool wrap_ = false;
  std::array<std::pair<uint32_t, uint32_t>, 1024> table_;
  float sin_ = 0, neg_cos_ = 0, length_ = 1, cx_ = 0, cy_ = 0;
  float rx_ = 1, ry_ = 1, start_angle_ = 0;
};

// Radial and conic centres move with a capture's translation.
GradientGeometry translated(GradientGeometry g, int32_t dx, int32_t dy) {
  // For kind 0, p1 is the angle and the centre comes from the box, which the callers move
  // themselves.
  if (g.kind != 0) {
    g.p1 += static_cast<float>(dx);
    g.p2 += static_cast<float>(dy);
  }
  return g;
}

// Brings v into the range from 0 to m, where fmod alone would keep v's sign: wrap(-3, 10) is -3 +
// 10 = 7.
float wrap(float v, float m) {
  float r = std::fmod(v, m);
  return r < 0 ? r + std::fabs(m) : r;
}

}  // namespace

void Surface::fill_gradient(float x, float y, float w, float h, const GradientGeometry& geometry,
                            bool repeating, std::span<const GradientStop> stops,
                            const Radii& radii) {
  if (!(w > 0) || !(h > 0) || stops.empty()) return;
  if (recorder) {
    capture(*this, float_bounds(x, y, w, h), [&](Surface& s, int32_t dx, int32_t dy) {
      s.fill_gradient(x + dx, y + dy, w, h, translated(geometry, dx, dy), repeating, stops, radii);
    });
    return;
  }
  // Edges snap to whole pixels, so 10.4 to 15.4 covers pixels 10 to 14, while the sampler keeps
  // the exact box.
  ClipRect b = intersect({nearest(x), nearest(y), nearest(x + w), nearest(y + h)}, usable_clip());
  if (b.empty()) return;
  Radii r = clamp_radii(radii, w, h);
  bool rounded = std::any_of(r.begin(), r.end(), [](float v) { return v > 0; });
  // On the heap, as the sampler holds its whole table, and built only once the clip has left
  // something to draw.
  auto sampler = std::make_unique<GradientSampler>(geometry, repeating, stops, x, y, w, h);
  for (int32_t row = b.y0; row < b.y1; ++row) {
    float py = static_cast<float>(row) + 0.5f;
    uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    for (int32_t X = b.x0; X < b.x1; ++X) {
      float px = static_cast<float>(X) + 0.5f;
      auto [rgb, alpha] = sampler->at(px, py);
      uint32_t wgt = rounded ? coverage_weight(rounded_rect_coverage(px, py, x, y, w, h, r), alpha)
                             : alpha;
      if (wgt != 0) line[X] = solid_blend(line[X], rgb, expand(wgt));
    }
  }
}

void Surface::fill_gradient_tiles(float x, float y, float w, float h, bool repeat_x,
                                  bool repeat_y, const GradientGeometry& geometry, bool repeating,
                                  std::span<const GradientStop> stops) {
  if (!(w > 0) || !(h > 0) || stops.empty()) return;
  if (recorder) {
    ClipRect fb = float_bounds(x, y, w, h);
    ClipRect bounds{repeat_x ? -1073741824 : fb.x0, repeat_y ? -1073741824 : fb.y0,
                    repeat_x ? 1073741823 : fb.x1, repeat_y ? 1073741823 : fb.y1};
    capture(*this, bounds, [&](Surface& s, int32_t dx, int32_t dy) {
      s.fill_gradient_tiles(x + dx, y + dy, w, h, repeat_x, repeat_y, translated(geometry, dx, dy),
                            repeating, stops);
    });
    return;
  }
  ClipRect c = usable_clip();
  ClipRect b{repeat_x ? c.x0 : nearest(x), repeat_y ? c.y0 : nearest(y),
             repeat_x ? c.x1 : nearest(x + w), repeat_y ? c.y1 : nearest(y + h)};
  b = intersect(b, c);
  if (b.empty()) return;
  auto sampler = std::make_unique<GradientSampler>(geometry, repeating, stops, x, y, w, h);
  for (int32_t row = b.y0; row < b.y1; ++row) {
    float py = static_cast<float>(row) + 0.5f;
    // One sampler serves all tiles, as pixel centres are folded back into the first: with y = 10
    // and h = 30, 75.5 becomes 10 + 5.5 = 15.5. Folding the exact position keeps tiles of
    // fractional size from drifting.
    if (repeat_y) py = y + wrap(py - y, h);
    uint32_t* line = pixels.data() + static_cast<size_t>(row) * width;
    for (int32_t X = b.x0; X < b.x1; ++X) {
      float px = static_cast<float>(X) + 0.5f;
      if (repeat_x) px = x + wrap(px - x, w);
      auto [rgb, alpha] = sampler->at(px, py);
      if (alpha != 0) line[X] = solid_blend(line[X], rgb, expand(alpha));
    }
  }
}

}  // namespace raster
