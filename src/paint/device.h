// Device-pixel helpers of the content painters: rounding to whole pixels and a
// scope that narrows the surface clip and restores it.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/num.h"
#include "layout/layout.h"
#include "raster/surface.h"

namespace paint {

// Nearest integer, halves away from zero, saturated (NaN gives 0).
inline int32_t round_px(float v) { return base::saturating_cast<int32_t>(std::round(v)); }

// A device rectangle with each edge rounded.
inline raster::ClipRect rounded_rect(const layout::Rect& r) {
  return {round_px(r.x), round_px(r.y), round_px(r.x + r.w), round_px(r.y + r.h)};
}

// The content box of a box in CSS px: its border box less borders and
// padding, sizes clamped at 0.
inline layout::Rect content_box(const layout::LayoutBox& box) {
  const layout::Sides& b = box.border;
  const layout::Sides& p = box.padding;
  const layout::Rect r = box.border_box();
  return {r.x + b[3] + p[3], r.y + b[0] + p[0], std::fmax(r.w - b[1] - b[3] - p[1] - p[3], 0.0f),
          std::fmax(r.h - b[0] - b[2] - p[0] - p[2], 0.0f)};
}

// Intersects the surface clip with `r` for the life of the scope.
class ClipScope {
 public:
  ClipScope(raster::Surface& s, const raster::ClipRect& r) : s_(s), saved_(s.clip) {
    s.clip = raster::intersect(s.clip, r);
  }
  ~ClipScope() { s_.clip = saved_; }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  raster::Surface& s_;
  raster::ClipRect saved_;
};

}  // namespace paint
