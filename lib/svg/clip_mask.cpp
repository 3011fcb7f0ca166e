#include "svg/clip_mask.h"

#include <algorithm>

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
  for (size_t i = 0; i < n; ++i) coverage[i] = b.coverage[i] + coverage[i] - b.coverage[i] * coverage[i];
  if (b.bounds) bounds = unite(bounds, *b.bounds);
}

void ClipMask::intersect(const ClipMask& b) {
  size_t n = std::min(coverage.size(), b.coverage.size());
  for (size_t i = 0; i < n; ++i) coverage[i] *= b.coverage[i];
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

void fill_mask(Rasterizer& r, ClipMask& mask, const EdgeList& edges, uint8_t rule) {
  if (mask.coverage.size() < size_t{mask.width} * mask.height) return;
  detail::Area a;
  if (!detail::accumulate(r, edges, {0, 0, mask.width, mask.height}, a)) return;
  std::optional<ClipRect> written;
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
