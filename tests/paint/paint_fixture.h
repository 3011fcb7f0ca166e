// Lays out small pages and paints them into a surface whose pixels the
// painting tests probe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "layout/layout_fixture.h"
#include "paint/painter.h"
#include "raster/image_cache.h"
#include "raster/surface.h"

namespace painttest {

// Owns the pixels, the image cache and the per-page inputs that a painter needs, and hands out
// painters wired to them. The usual path is paint_page, which loads a page, sizes a canvas for it
// and paints once. Tests that change painter fields call painter() themselves and then probe with
// at().
struct Canvas {
  raster::Surface surface;
  raster::ScaledImageCache cache;
  paint::Images images;
  paint::ImageSizes image_sizes;
  paint::FormValues form_values;
  paint::ScrollOffsets scroll_offsets;

  Canvas(size_t w, size_t h, uint32_t background = 0xFFFFFF) : surface(w, h) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), background);
  }
  // Pixels are stored row by row, so (10, 2) on a 200 wide surface is index 410. Nothing checks
  // the range: x and y must lie on the surface.
  uint32_t at(int x, int y) const { return surface.pixels[size_t(y) * surface.width + size_t(x)]; }

  // The painter points at this canvas's surface and cache, so the canvas must stay alive and in
  // place while it is used.
  paint::Painter painter(text::TextContext& text, float scale = 1) {
    return paint::Painter{.surface = &surface,
                          .text = &text,
                          .images = images,
                          .scaled_images = &cache,
                          .form_values = form_values,
                          .scroll_offsets = scroll_offsets,
                          .image_sizes = image_sizes,
                          .clip = surface.bounds(),
                          .scale = scale};
  }
};

// Channels of a 0x00RRGGBB pixel.
inline int red(uint32_t p) { return int(p >> 16 & 0xFF); }
inline int green(uint32_t p) { return int(p >> 8 & 0xFF); }
inline int blue(uint32_t p) { return int(p & 0xFF); }

// A page laid out at the canvas size and painted into it (white first).
struct Painted {
  std::unique_ptr<layouttest::Page> page;
  Canvas canvas;
  Painted(std::unique_ptr<layouttest::Page> p, size_t w, size_t h) : page(std::move(p)), canvas(w, h) {}
  uint32_t at(int x, int y) const { return canvas.at(x, y); }
};

inline std::unique_ptr<Painted> paint_page(std::string_view markup, std::string_view sheet, size_t w = 200,
                                           size_t h = 200, float scale = 1) {
  auto page = layouttest::load(markup, sheet, float(w), float(h));
  // Null means the page could not be loaded, which PAINT_OR_SKIP reports as missing fonts.
  if (!page) return nullptr;
  // Layout uses the unscaled size and only the canvas grows: 200 at scale 1.5 gives 300 pixels.
  // The page is moved here, so later lines reach it through out.
  auto out = std::make_unique<Painted>(std::move(page), size_t(float(w) * scale), size_t(float(h) * scale));
  paint::Painter p = out->canvas.painter(*out->page->text, scale);
  p.paint(out->page->root);
  return out;
}

}  // namespace painttest

// Declares result in the caller's scope, so it needs a braced block. FAIL and GTEST_SKIP return
// from the enclosing function, which must return void. With CI set, missing fonts fail the test
// instead of skipping it.
#define PAINT_OR_SKIP(result, ...)                         \
  auto result = ::painttest::paint_page(__VA_ARGS__);      \
  if (!result) {                                           \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }
