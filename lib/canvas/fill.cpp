// Filling, clearing, clipping and hit testing through the scan converter, and the compositor they draw with.
#include <algorithm>
#include <cmath>

#include "canvas/canvas.h"

namespace canvas {

namespace {

constexpr double kTolerance = 0.2;

struct Rgba {
  float r, g, b, a;
};

Rgba unpack(uint32_t p) {
  return {float((p >> 16) & 255) / 255, float((p >> 8) & 255) / 255, float(p & 255) / 255,
          float(p >> 24) / 255};
}

uint32_t pack(Rgba c) {
  auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  uint32_t a = byte(c.a);
  uint32_t r = std::min(byte(c.r), a), g = std::min(byte(c.g), a), b = std::min(byte(c.b), a);
  return a << 24 | r << 16 | g << 8 | b;
}

// The Porter-Duff operators as factors (Fa, Fb) of result = S·Fa + D·Fb.
// Answers false for the blend modes, which this compositor does not draw.
bool porter_duff(uint8_t op, float as, float ad, float& fa, float& fb) {
  switch (op) {
    case 0: fa = 1, fb = 1 - as; return true;
    case 1: fa = ad, fb = 0; return true;
    case 2: fa = 1 - ad, fb = 0; return true;
    case 3: fa = ad, fb = 1 - as; return true;
    case 4: fa = 1 - ad, fb = 1; return true;
    case 5: fa = 0, fb = as; return true;
    case 6: fa = 0, fb = 1 - as; return true;
    case 7: fa = 1 - ad, fb = as; return true;
    case 8: fa = 1, fb = 1; return true;  // lighter: the sum, clamped on packing
    case 9: fa = 1, fb = 0; return true;
    case 10: fa = 1 - ad, fb = 1 - as; return true;
    default: return false;
  }
}

}  // namespace

bool Canvas::has_shadow() const {
  const DrawState& s = state_;
  return s.shadow_color.a > 0 &&
         (s.shadow_blur > 0 || s.shadow_offset_x != 0 || s.shadow_offset_y != 0);
}

template <typename Cover>
void Canvas::composite(IRect rows, Cover cover, Color color, CompositeOp op, double alpha) {
  float probe_a, probe_b;
  if (!porter_duff(op.value, 0, 0, probe_a, probe_b)) return;
  if (!op.bounded()) rows = {0, 0, int32_t(width_), int32_t(height_)};
  rows.x0 = std::max(rows.x0, 0), rows.y0 = std::max(rows.y0, 0);
  rows.x1 = std::min(rows.x1, int32_t(width_)), rows.y1 = std::min(rows.y1, int32_t(height_));
  if (rows.x0 >= rows.x1 || rows.y0 >= rows.y1) return;
  const float source_a = color.a * float(alpha);
  const float* clip = state_.clip ? state_.clip->values.data() : nullptr;
  const size_t n = size_t(rows.x1 - rows.x0);
  coverage_row_.resize(n);
  bool drew = false;
  for (int32_t y = rows.y0; y < rows.y1; ++y) {
    cover(y, rows.x0, coverage_row_.data(), n);
    if (op.bounded() && std::all_of(coverage_row_.begin(), coverage_row_.end(),
                                    [](float c) { return c <= 0; }))
      continue;
    drew = true;
    uint32_t* row = &pixels_[size_t(y) * width_];
    for (size_t i = 0; i < n; ++i) {
      int32_t x = rows.x0 + int32_t(i);
      float k = clip ? clip[size_t(y) * width_ + size_t(x)] : 1.0f;
      float cov = coverage_row_[i];
      if (k <= 0 || (cov <= 0 && op.bounded())) continue;
      Rgba d = unpack(row[x]);
      float as = source_a * cov;
      Rgba s{color.r * as, color.g * as, color.b * as, as};
      float fa, fb;
      porter_duff(op.value, as, d.a, fa, fb);
      Rgba out{s.r * fa + d.r * fb, s.g * fa + d.g * fb, s.b * fa + d.b * fb, s.a * fa + d.a * fb};
      if (k < 1)
        out = {d.r + (out.r - d.r) * k, d.g + (out.g - d.g) * k, d.b + (out.b - d.b) * k,
               d.a + (out.a - d.a) * k};
      row[x] = pack(out);
    }
  }
  if (drew) ++version_;
}

void Canvas::composite_mask(const Mask& mask, Color color, CompositeOp op, double alpha) {
  composite(IRect{mask.x0, mask.y0, mask.x1, mask.y1},
            [&](int32_t y, int32_t x0, float* out, size_t n) {
              for (size_t i = 0; i < n; ++i) out[i] = mask.at(x0 + int32_t(i), y);
            },
            color, op, alpha);
}

void Canvas::composite_rect(const DeviceRect& r, Color color, CompositeOp op, double alpha) {
  composite(r.pixels,
            [&](int32_t y, int32_t x0, float* out, size_t n) {
              double cy = std::max(0.0, std::min(y + 1.0, r.y1) - std::max(double(y), r.y0));
              for (size_t i = 0; i < n; ++i) {
                double x = x0 + double(i);
                double cx = std::max(0.0, std::min(x + 1, r.x1) - std::max(x, r.x0));
                out[i] = float(cx * cy);
              }
            },
            color, op, alpha);
}

std::optional<DeviceRect> Canvas::device_rect(double x, double y, double w, double h) const {
  const Matrix& m = state_.matrix;
  if (m.b != 0 || m.c != 0) return std::nullopt;
  double ax = m.a * x + m.e, ay = m.d * y + m.f;
  double bx = m.a * (x + w) + m.e, by = m.d * (y + h) + m.f;
  auto lo = [](double p, double q) {
    double v = std::min(p, q);
    return std::isnan(v) ? p : v;
  };
  auto hi = [](double p, double q) {
    double v = std::max(p, q);
    return std::isnan(v) ? p : v;
  };
  DeviceRect r{lo(ax, bx), lo(ay, by), hi(ax, bx), hi(ay, by), {}};
  auto clamp = [](double v, uint32_t limit) {
    return int32_t(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, double(limit)));
  };
  r.pixels = {clamp(std::floor(r.x0), width_), clamp(std::floor(r.y0), height_),
              clamp(std::ceil(r.x1), width_), clamp(std::ceil(r.y1), height_)};
  return r;
}

void Canvas::fill_polylines(const std::vector<Polyline>& lines, FillRule rule, const Paint& paint) {
  // The shadow pass comes before the main pass once shadows are drawn.
  Mask mask = raster::rasterize(lines, rule, {0, 0, int32_t(width_), int32_t(height_)});
  if (mask.empty() && state_.composite.bounded()) return;
  composite_mask(mask, paint.color, state_.composite, state_.global_alpha);
}

void Canvas::fill(FillRule rule) {
  fill_polylines(flatten(path_.commands, kTolerance), rule, state_.fill);
}

namespace {
std::vector<Polyline> rect_polygon(const Matrix& m, double x, double y, double w, double h) {
  Polyline p;
  p.points = {m.map(x, y), m.map(x + w, y), m.map(x + w, y + h), m.map(x, y + h)};
  p.closed = p.has_segments = true;
  return {p};
}
bool all_finite(double x, double y, double w, double h) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}
}  // namespace

void Canvas::fill_rect(double x, double y, double w, double h) {
  if (!all_finite(x, y, w, h)) return;
  if (!has_shadow()) {
    if (std::optional<DeviceRect> r = device_rect(x, y, w, h)) {
      composite_rect(*r, state_.fill.color, state_.composite, state_.global_alpha);
      return;
    }
  }
  fill_polylines(rect_polygon(state_.matrix, x, y, w, h), FillRule::NonZero, state_.fill);
}

void Canvas::clear_rect(double x, double y, double w, double h) {
  if (!all_finite(x, y, w, h)) return;
  const Color black{0, 0, 0, 1};
  const CompositeOp out{6};
  std::optional<DeviceRect> r = state_.clip ? std::nullopt : device_rect(x, y, w, h);
  if (r) {
    auto whole = [](double v) { return v == std::floor(v); };
    if (!(whole(r->x0) && whole(r->y0) && whole(r->x1) && whole(r->y1)))
      return composite_rect(*r, black, out, 1.0);
    for (int32_t row = r->pixels.y0; row < r->pixels.y1; ++row)
      std::fill_n(&pixels_[size_t(row) * width_ + size_t(r->pixels.x0)],
                  std::max(0, r->pixels.x1 - r->pixels.x0), 0u);
    ++version_;
    return;
  }
  Mask mask = raster::rasterize(rect_polygon(state_.matrix, x, y, w, h), FillRule::NonZero,
                                {0, 0, int32_t(width_), int32_t(height_)});
  composite_mask(mask, black, out, 1.0);
}

void Canvas::clip(FillRule rule) {
  Mask mask = raster::rasterize(flatten(path_.commands, kTolerance), rule,
                                {0, 0, int32_t(width_), int32_t(height_)});
  ClipMask next;
  next.values.assign(size_t(width_) * height_, 0.0f);
  for (int32_t y = mask.y0; y < mask.y1; ++y)
    for (int32_t x = mask.x0; x < mask.x1; ++x) next.values[size_t(y) * width_ + size_t(x)] = mask.at(x, y);
  if (state_.clip)
    for (size_t i = 0; i < next.values.size(); ++i) next.values[i] *= state_.clip->values[i];
  state_.clip = base::Rc<ClipMask>::make(std::move(next));
}

bool Canvas::is_point_in_path(double x, double y, FillRule rule) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  return polylines_contain(flatten(path_.commands, kTolerance), x, y, rule);
}

}  // namespace canvas
