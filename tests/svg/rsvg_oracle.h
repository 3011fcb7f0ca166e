// Test and benchmark helpers: drawing an SVG file with librsvg (the engine of
// rsvg-convert) into premultiplied ARGB pixels, drawing it with our renderer,
// and comparing the two within a tolerance.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/overwrite_vector.h"
#include "svg/render.h"

namespace rsvg_oracle {

// librsvg's picture of `path` fitted into w × h, or nothing when it cannot
// read the file.
inline std::optional<std::vector<uint32_t>> rsvg_pixels(const std::string& path, uint32_t w,
                                                        uint32_t h) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(s);
  RsvgRectangle viewport{0, 0, double(w), double(h)};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_surface_flush(s);
  std::vector<uint32_t> out(size_t{w} * h);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      out[size_t{y} * w + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  g_object_unref(handle);
  if (!ok) return std::nullopt;
  return out;
}

// Our picture of the file's text; nothing when it does not parse.
inline std::optional<base::OverwriteVector<uint32_t>> our_pixels(const std::string& text, uint32_t w, uint32_t h) {
  auto doc = svg::Document::parse(text);
  if (!doc) return std::nullopt;
  return doc->render(w, h, 0xFF000000, nullptr).pixels;
}

struct Difference {
  double mean = 0;       // mean absolute channel difference, 0…255
  double far_share = 0;  // share of pixels with a channel more than 40 apart
  bool matches() const { return mean <= 2.0 && far_share <= 0.01; }
};

inline Difference compare(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) return {255, 1};
  uint64_t sum = 0, far = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      int diff = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
      sum += uint64_t(diff);
      worst = std::max(worst, diff);
    }
    if (worst > 40) ++far;
  }
  d.mean = double(sum) / double(a.size() * 4);
  d.far_share = double(far) / double(a.size());
  return d;
}

}  // namespace rsvg_oracle
