// Coverage masks that clip fills: filling a path into a mask, and the union
// and intersection of two masks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "svg/raster.h"

namespace svg::raster {

// Coverage 0…1 per pixel of a width × height target. `bounds` is the box
// outside of which the coverage is 0, absent while nothing was drawn.
struct ClipMask {
  std::optional<ClipRect> bounds;
  std::vector<float> coverage;
  uint32_t width = 0, height = 0;

  ClipMask() = default;
  ClipMask(uint32_t w, uint32_t h) : coverage(size_t{w} * h, 0.0f), width(w), height(h) {}

  // this = b + this − b·this per pixel; the bounds grow by b's.
  void union_with(const ClipMask& b);
  // this = this · b per pixel; the bounds shrink to the overlap of both.
  void intersect(const ClipMask& b);
};

// The luminance of a premultiplied width × height layer as coverage
// (0.2125 R + 0.7154 G + 0.0721 B, on the stored values), bounded by the
// pixels it covers.
ClipMask luminance_mask(std::span<const uint32_t> layer, uint32_t width, uint32_t height);

// Adds the coverage of `edges` (rule: 0 non-zero, other even-odd) into the
// mask as a union, extending its bounds by what was written.
void fill_mask(Rasterizer& r, ClipMask& mask, const EdgeList& edges, uint8_t rule);

}  // namespace svg::raster
