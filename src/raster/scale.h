// Image resampling for drawing at a given size: 2x2 halving passes, then
// bilinear interpolation with 8-bit weights, optionally of a window only.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace raster {

struct ScaleWindow {
  uint32_t x0, y0, x1, y1;  // half-open, in target-size coordinates
};

// The window's pixels of `source` scaled to target_width x target_height
// (a target side of 0 counts as 1).
image::Image scale_image(const image::Image& source, uint32_t target_width,
                         uint32_t target_height, ScaleWindow window);

}  // namespace raster
