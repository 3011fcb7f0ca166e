// The coverage rasteriser against cairo on large paths: a 4000-point star
// polygon and a ring of 600 cubic ellipses over a 1024 x 1024 target, filled
// with the non-zero rule; the same paths filled by cairo as the baseline.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "svg/path.h"
#include "svg/raster.h"

namespace {

// Builds two heavy test paths and times filling each with the project's rasteriser and with cairo.
// Ours and Cairo each keep their target and working state between draws, so the timed loops
// measure flattening or path building plus the fill, not the allocation of the target. Before the
// project's side is timed, both fill the same path once into fresh targets and their alpha
// channels are compared, so a fast but wrong result stops there.
constexpr uint32_t W = 1024, H = 1024;

// Odd points lie at radius 500 and even ones between 140 and 220, while the angle goes round seven
// times, so the spikes of different turns overlap. The furthest point is at 512 + 500 = 1012,
// inside the target.
std::vector<svg::PathSeg> star() {
  std::vector<svg::PathSeg> s;
  for (int i = 0; i < 4000; ++i) {
    double a = i * 2 * M_PI / 4000, r = (i % 2) ? 500 : 180 + 40 * std::sin(i * 0.1);
    float x = float(512 + r * std::cos(a * 7)), y = float(512 + r * std::sin(a * 7));
    s.push_back(i ? svg::PathSeg::line_to(x, y) : svg::PathSeg::move_to(x, y));
  }
  s.push_back(svg::PathSeg::close());
  return s;
}

std::vector<svg::PathSeg> ellipses() {
  std::vector<svg::PathSeg> s;
  // The control point distance that makes one cubic follow a quarter of an ellipse, 4/3 * (sqrt(2)
  // - 1); four such cubics close each shape.
  const float k = 0.5522848f;
  for (int i = 0; i < 600; ++i) {
    float cx = float(512 + 380 * std::cos(i * 0.0105)), cy = float(512 + 380 * std::sin(i * 0.0105));
    // The half width steps from 90 to 150. With centres up to 380 from the middle, the widest
    // shapes reach about 1042 and -18, so clipping at the left and right edges is part of the
    // work.
    float rx = 90 + float(i % 7) * 10, ry = 60;
    s.push_back(svg::PathSeg::move_to(cx + rx, cy));
    s.push_back(svg::PathSeg::cubic_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry));
    s.push_back(svg::PathSeg::cubic_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy));
    s.push_back(svg::PathSeg::cubic_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry));
    s.push_back(svg::PathSeg::cubic_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy));
    s.push_back(svg::PathSeg::close());
  }
  return s;
}

const std::vector<svg::PathSeg>& shape(int which) {
  // Both paths are built on the first call, whichever is asked for, so that call must stay outside
  // a timed loop.
  static const std::vector<svg::PathSeg> a = star(), b = ellipses();
  return which == 0 ? a : b;
}

struct Ours {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t{W} * H);
  svg::raster::Rasterizer r;
  svg::raster::Polylines poly;
  svg::raster::EdgeList edges;

  void draw(const std::vector<svg::PathSeg>& segs) {
    // The flattening tolerance of 0.1 is the one given to cairo below; changing one alone makes
    // the two do different work.
    svg::raster::flatten(segs, svg::Transform{}, 0.1f, poly);
    edges.reset();
    for (const auto& sp : poly.subpaths)
      edges.add_polyline(std::span(poly.points).subspan(sp.start, sp.end - sp.start));
    // Set again before each fill, so that a draw does not depend on what earlier ones left of it.
    r.budget = svg::raster::Rasterizer::default_budget;
    svg::raster::fill(r, px, W, H, edges, svg::raster::nonzero, svg::raster::Paint::solid(0xFF336699),
                      nullptr, {0, 0, W, H});
  }
};

struct Cairo {
  // The surface is declared before the context because members are initialised in that order and
  // the context is created on it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  Cairo() {
    // The same colour as 0xFF336699: 0x33 / 255 = 0.2, 0x66 / 255 = 0.4, 0x99 / 255 = 0.6.
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1);
    cairo_set_tolerance(cr, 0.1);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  void draw(const std::vector<svg::PathSeg>& segs) {
    for (const svg::PathSeg& p : segs) {
      switch (p.kind) {
        case svg::PathSeg::MoveTo: cairo_move_to(cr, p.p[0].x, p.p[0].y); break;
        case svg::PathSeg::LineTo: cairo_line_to(cr, p.p[0].x, p.p[0].y); break;
        case svg::PathSeg::CubicTo:
          cairo_curve_to(cr, p.p[0].x, p.p[0].y, p.p[1].x, p.p[1].y, p.p[2].x, p.p[2].y);
          break;
        case svg::PathSeg::Close: cairo_close_path(cr); break;
      }
    }
    // cairo_fill also clears the current path, so the next draw starts empty. The flush must come
    // before the pixels are read directly.
    cairo_fill(cr);
    cairo_surface_flush(s);
  }
  uint32_t alpha(size_t i) const {
    // Rows are found by cairo's stride in bytes, which may exceed W * 4. For i = 2050 this reads
    // row 2, column 2, and the shift leaves its alpha.
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             (i / W) * size_t(cairo_image_surface_get_stride(s)))[i % W] >> 24;
  }
};

// Both rasterisers must cover the same pixels before either is timed: the
// total coverage within 0.5 % and the mean difference over covered pixels
// below 2/255.
void check_coverage_agrees(int which) {
  Ours a;
  Cairo b;
  a.draw(shape(which));
  b.draw(shape(which));
  double ours = 0, theirs = 0, diff = 0;
  size_t covered = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    uint32_t x = a.px[i] >> 24, y = b.alpha(i);
    ours += x, theirs += y;
    // Pixels empty in both are left out, since they would pull the mean towards zero and hide
    // differences at the edges.
    if (x || y) diff += std::abs(int(x) - int(y)), ++covered;
  }
  std::string what = which == 0 ? "star" : "ellipses";
  bench::check(theirs > 0 && std::fabs(ours / theirs - 1) < 0.005, what + ": total coverage differs from cairo's");
  bench::check(covered && diff / double(covered) < 2, what + ": coverage differs from cairo's per pixel");
}

void ours(benchmark::State& state) {
  check_coverage_agrees(int(state.range(0)));
  const auto& segs = shape(int(state.range(0)));
  Ours o;
  for (auto _ : state) {
    o.draw(segs);
    benchmark::DoNotOptimize(o.px.data());
  }
}
BENCHMARK(ours)->Arg(0)->Arg(1)->ArgName("star0_ellipses1")->Unit(benchmark::kMillisecond);

void cairo(benchmark::State& state) {
  const auto& segs = shape(int(state.range(0)));
  Cairo c;
  for (auto _ : state) {
    c.draw(segs);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(c.s));
  }
}
BENCHMARK(cairo)->Arg(0)->Arg(1)->ArgName("star0_ellipses1")->Unit(benchmark::kMillisecond);

}  // namespace
