// Gradient images: a computed CSS gradient laid out over a device rectangle,
// with its colour stops resolved along the gradient line.
#pragma once

#include <span>
#include <vector>

#include "css/gradient.h"
#include "raster/surface.h"

namespace paint {

struct ResolvedGradient {
  raster::GradientGeometry geometry;
  // The value's own stops when it held them resolved; else `owned`.
  const std::vector<css::ResolvedStop>* shared = nullptr;
  std::vector<css::ResolvedStop> owned;

  std::span<const css::ResolvedStop> stops() const {
    return shared ? std::span<const css::ResolvedStop>(*shared) : owned;
  }
};

// Device geometry of `gradient` over the device rectangle (x, y, w, h) at
// `scale` device pixels per CSS pixel. The result may point into `gradient`.
ResolvedGradient resolve_gradient(const css::Gradient& gradient, float x, float y, float w, float h,
                                  float scale);

// Stops as the raster fill takes them: 0xAARRGGBB with the alpha multiplied by
// `opacity` and truncated (negative as 0).
std::vector<raster::GradientStop> raster_stops(std::span<const css::ResolvedStop> stops,
                                               float opacity);

}  // namespace paint
