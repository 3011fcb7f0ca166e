// Lays out a small page and paints chosen boxes of it into a surface whose
// pixels the content painting tests probe.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "layout/layout_fixture.h"
#include "paint/painter.h"
#include "raster/image_cache.h"
#include "raster/surface.h"

namespace painttest {

struct Canvas {
  raster::Surface surface;
  raster::ScaledImageCache cache;
  paint::Images images;
  paint::ImageSizes image_sizes;
  paint::FormValues form_values;
  paint::Canvases canvases;

  Canvas(size_t w, size_t h, uint32_t background = 0xFFFFFF) : surface(w, h) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), background);
  }
  uint32_t at(int x, int y) const { return surface.pixels[size_t(y) * surface.width + size_t(x)]; }

  paint::Painter painter(text::TextContext& text, float scale = 1) {
    return paint::Painter{.hovered_link = std::nullopt,
                          .focused_node = 0,
                          .caret = 2,
                          .surface = &surface,
                          .text = &text,
                          .images = images,
                          .scaled_images = &cache,
                          .form_values = form_values,
                          .scroll_offsets = paint::no_scroll_offsets(),
                          .svg_documents = paint::no_svg_documents(),
                          .image_sizes = image_sizes,
                          .canvases = canvases,
                          .media_frames = paint::no_media_frames(),
                          .clip = surface.bounds(),
                          .paint_frame = paint::no_frames(),
                          .scale = scale,
                          .scroll = {},
                          .origin = {},
                          .offset = {},
                          .layer_budget = raster::LayerBudget()};
  }
};

// Channels of a 0x00RRGGBB pixel.
inline int red(uint32_t p) { return int(p >> 16 & 0xFF); }
inline int green(uint32_t p) { return int(p >> 8 & 0xFF); }
inline int blue(uint32_t p) { return int(p & 0xFF); }

// A w x h image of one premultiplied colour.
inline raster::ImagePtr solid_image(uint32_t w, uint32_t h, uint32_t argb) {
  auto img = std::make_shared<image::Image>();
  img->width = w;
  img->height = h;
  img->pixels.assign(size_t(w) * h, argb);
  return img;
}

}  // namespace painttest
