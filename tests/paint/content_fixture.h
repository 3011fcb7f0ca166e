// Lays out a small page and paints chosen boxes of it into a surface whose
// pixels the content painting tests probe.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "layout/layout_fixture.h"
#include "paint_fixture.h"
#include "paint/painter.h"
#include "raster/image_cache.h"
#include "raster/surface.h"

namespace contenttest {

using painttest::blue;
using painttest::green;
using painttest::red;

// Owns what a painter works on. The painter holds pointers to surface and cache, so the Canvas
// must outlive it and stay in place.
struct Canvas {
  raster::Surface surface;
  raster::ScaledImageCache cache;
  paint::Images images;
  paint::ImageSizes image_sizes;
  paint::FormValues form_values;
  paint::ScrollOffsets scroll_offsets;
  paint::Canvases canvases;
  paint::PaintFrame frames = paint::no_frames();

  // The default white has a zero top byte, so an untouched pixel equals 0xFFFFFF without masking.
  Canvas(size_t w, size_t h, uint32_t background = 0xFFFFFF) : surface(w, h) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), background);
  }
  // Rows are stored one after another: (10, 2) on a 200 wide surface is index 410. Both
  // coordinates must lie inside the surface.
  uint32_t at(int x, int y) const { return surface.pixels[size_t(y) * surface.width + size_t(x)]; }

  // The clip is taken from the surface at this call, so replace the surface first. A larger scale
  // does not enlarge it.
  paint::Painter painter(text::TextContext& text, float scale = 1) {
    return paint::Painter{.surface = &surface,
                          .text = &text,
                          .images = images,
                          .scaled_images = &cache,
                          .form_values = form_values,
                          .scroll_offsets = scroll_offsets,
                          .image_sizes = image_sizes,
                          .canvases = canvases,
                          .clip = surface.bounds(),
                          .paint_frame = frames,
                          .scale = scale};
  }
};

// A w x h image of one premultiplied colour.
inline raster::ImagePtr solid_image(uint32_t w, uint32_t h, uint32_t argb) {
  auto img = std::make_shared<image::Image>();
  img->width = w;
  img->height = h;
  // Widening w first keeps the product from wrapping at 32 bits.
  img->pixels.assign(size_t(w) * h, argb);
  return img;
}

}  // namespace contenttest
