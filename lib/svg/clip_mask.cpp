/*
 * Combines coverage masks pixel by pixel and keeps their bounds in step, so that pixels outside
 * the bounds have coverage 0. Paths enter through the scan converter, which reports covered spans
 * that are merged as a union, while rendered layers are turned into coverage by luminance.
 */
#include "svg/clip_mask.h"

#include <algorithm>
#include <cmath>

#include "svg/scan.h"

namespace svg::raster {

namespace {

ClipRect unite(const std::optional<ClipRect>& a, const ClipRect& b) {
  if (!a) return b;
  return {std::min(a->x0, b.x0), std::min(a->y0, b.y0), std::max(a->x1, b.x1),
          std::max(a->y1, b.y1)};
}

}  // namespace

void ClipMask::union_with(const ClipMask& b) {
  size_t n = std::min(coverage.size(), b.coverage.size());
  // Keeps the result within 0 to 1: two halves give 0.5 + 0.5 − 0.25 = 0.75, and full coverage
  // stays full.
  for (size_t i = 0; i < n; ++i) coverage[i] = b.coverage[i] + coverage[i] - b.coverage[i] * coverage[i];
  if (b.bounds) bounds = unite(bounds, *b.bounds);
}

void ClipMask::intersect(const ClipMask& b) {
  size_t n = std::min(coverage.size(), b.coverage.size());
  for (size_t i = 0; i < n; ++i) coverage[i] *= b.coverage[i];
  // Pixels that `b` does not have count as uncovered, so intersecting with a 0 × 0 mask clears
  // everything.
  std::fill(coverage.begin() + n, coverage.end(), 0.0f);
  if (!bounds) return;
  if (!b.bounds) {
    bounds.reset();
    return;
  }
  ClipRect r{std::max(bounds->x0, b.bounds->x0), std::max(bounds->y0, b.bounds->y0),
             std::min(bounds->x1, b.bounds->x1), std::min(bounds->y1, b.bounds->y1)};
  if (r.x0 >= r.x1 || r.y0 >= r.y1)
    bounds.reset();
  else
    bounds = r;
}

ClipMask luminance_mask(std::span<const uint32_t> layer, uint32_t width, uint32_t height) {
  ClipMask m(width, height);
  size_t n = std::min(layer.size(), m.coverage.size());
  // Starts as an inverted box, so x0 < x1 holds later only if some pixel was recorded.
  uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = layer[i];
    if (p == 0) continue;
    float l = (0.2125f * float(p >> 16 & 0xFF) + 0.7154f * float(p >> 8 & 0xFF) +
               0.0721f * float(p & 0xFF)) / 255.0f;
    // Opaque black lands here: it covers nothing and does not widen the bounds. Pure red passes
    // with 0.2125.
    if (!(l > 0)) continue;
    m.coverage[i] = std::fmin(l, 1.0f);
    uint32_t x = uint32_t(i % width), y = uint32_t(i / width);
    x0 = std::min(x0, x), y0 = std::min(y0, y);
    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
  }
  if (x0 < x1) m.bounds = ClipRect{x0, y0, x1, y1};
  return m;
}

void fill_mask(Rasterizer& r, ClipMask& mask, const EdgeList& edges, uint8_t rule) {
  if (mask.coverage.size() < size_t{mask.width} * mask.height) return;
  detail::Area a;
  if (!detail::accumulate(r, edges, {0, 0, mask.width, mask.height}, a)) return;
  std::optional<ClipRect> written;
  // Spans arrive relative to the scanned area; its origin turns them into mask coordinates, with
  // exclusive right and bottom edges.
  auto note = [&](uint32_t i, uint32_t c0, uint32_t c1) {
    written = unite(written, {a.ox + c0, a.oy + i, a.ox + c1, a.oy + i + 1});
  };
  auto cell = [&](uint32_t i, uint32_t k) -> float& {
    return mask.coverage[size_t{a.oy + i} * mask.width + a.ox + k];
  };
  detail::integrate(
      r, a, rule != nonzero,
      [&](uint32_t i, uint32_t c0, uint32_t c1, float c) {
        for (uint32_t k = c0; k < c1; ++k) cell(i, k) = c + cell(i, k) - c * cell(i, k);
        note(i, c0, c1);
      },
      [&](uint32_t i, uint32_t c0, uint32_t c1, const float* cov) {
        for (uint32_t k = c0; k < c1; ++k) cell(i, k) = cov[k] + cell(i, k) - cov[k] * cell(i, k);
        note(i, c0, c1);
      });
  if (written) mask.bounds = unite(mask.bounds, *written);
}

}  // namespace svg::raster
