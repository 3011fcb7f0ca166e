// Test helpers: drawing one path with cairo and with our rasteriser into
// alpha planes, and comparing the two.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "svg/path.h"
#include "svg/raster.h"

namespace oracle {

struct Plane {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> a;  // alpha per pixel
};

inline void trace(cairo_t* cr, const std::vector<svg::PathSeg>& segs) {
  for (const svg::PathSeg& s : segs) {
    switch (s.kind) {
      case svg::PathSeg::MoveTo: cairo_move_to(cr, s.p[0].x, s.p[0].y); break;
      case svg::PathSeg::LineTo: cairo_line_to(cr, s.p[0].x, s.p[0].y); break;
      case svg::PathSeg::CubicTo:
        cairo_curve_to(cr, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
        break;
      case svg::PathSeg::Close: cairo_close_path(cr); break;
    }
  }
}

// cairo draws the path in opaque white on a transparent surface; `draw`
// strokes or fills it after tracing.
template <class Draw>
Plane cairo_plane(uint32_t w, uint32_t h, const std::vector<svg::PathSeg>& segs, Draw draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(s);
  cairo_set_tolerance(cr, 0.01);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  trace(cr, segs);
  draw(cr);
  cairo_surface_flush(s);
  Plane p{w, h, std::vector<uint8_t>(size_t{w} * h)};
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.a[size_t{y} * w + x] = uint8_t(reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return p;
}

inline Plane our_plane(uint32_t w, uint32_t h, const svg::raster::EdgeList& edges, uint8_t rule) {
  std::vector<uint32_t> px(size_t{w} * h, 0);
  svg::raster::Rasterizer r;
  svg::raster::fill(r, px, w, h, edges, rule, svg::raster::Paint::solid(0xFFFFFFFF), nullptr,
                    {0, 0, w, h});
  Plane p{w, h, std::vector<uint8_t>(px.size())};
  for (size_t i = 0; i < px.size(); ++i) p.a[i] = uint8_t(px[i] >> 24);
  return p;
}

struct Diff {
  int max = 0;             // largest alpha difference of one pixel
  double mean = 0;         // mean absolute difference over pixels either side covers
  double sum_ratio = 1;    // our total alpha over cairo's
  size_t over_8 = 0;       // pixels differing by more than 8/255
};

inline Diff compare(const Plane& ours, const Plane& ref) {
  Diff d;
  double total_ours = 0, total_ref = 0, abs_sum = 0;
  size_t counted = 0;
  for (size_t i = 0; i < ours.a.size(); ++i) {
    int diff = std::abs(int(ours.a[i]) - int(ref.a[i]));
    total_ours += ours.a[i];
    total_ref += ref.a[i];
    if (ours.a[i] || ref.a[i]) abs_sum += diff, ++counted;
    if (diff > d.max) d.max = diff;
    if (diff > 8) ++d.over_8;
  }
  d.mean = counted ? abs_sum / double(counted) : 0;
  d.sum_ratio = total_ref > 0 ? total_ours / total_ref : (total_ours > 0 ? 2 : 1);
  return d;
}

}  // namespace oracle
