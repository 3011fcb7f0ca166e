// The 2D canvas against cairo: each drawing is made by both on a canvas of the
// same size, checked to agree in ink before either is timed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/pixels.h"
#include "canvas/text.h"
#include "check.h"

namespace {

// Times drawings made with canvas::Canvas, most of them beside the same drawing made through
// cairo; in those, the first argument picks the side, 0 for the canvas and 1 for cairo. A paired
// benchmark sets up both surfaces, and its argument-0 run usually draws once on each and compares
// total ink before the timed loop, so checking costs no measured time. The loop then repeats the
// chosen side only. Inputs are computed or seeded, so both sides draw the same shapes. Cairo's
// side flushes its surface within each round, so that pending drawing is counted.
constexpr int W = 1024, H = 1024;

// Owns one surface and its context. `s` must stay declared before `cr`, since members are
// initialised in declaration order and the context is created from the surface.
struct CairoCanvas {
  explicit CairoCanvas(int w = W, int h = H)
      : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(s)) {
    cairo_set_tolerance(cr, 0.2);
  }
  ~CairoCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  // The flush finishes pending drawing before the pixels are read directly. A caller that writes
  // through the pointer must then call cairo_surface_mark_dirty. ARGB32 rows are four bytes a
  // pixel with no padding, so callers may walk w * h values in one run.
  uint32_t* data() {
    cairo_surface_flush(s);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  }
  cairo_surface_t* s;
  cairo_t* cr;
};

// Sums the alpha bytes, in units of one fully covered pixel: alphas 255 and 51 give 306 / 255 =
// 1.2. Colour plays no part in it.
double ink(const uint32_t* px, size_t n) {
  double t = 0;
  for (size_t i = 0; i < n; ++i) t += px[i] >> 24;
  return t / 255;
}

// The test for `theirs > 0` comes first, so a blank cairo drawing fails instead of being divided
// by. With 1005 against 1000 the difference is 0.005, which passes at a tolerance of 0.01. Only
// totals are compared, not where the ink lies.
void check_ink(double ours, double theirs, double tolerance, const std::string& what) {
  bench::check(theirs > 0 && std::fabs(ours / theirs - 1) < tolerance, what + ": ink differs from cairo's");
}

// A ring of 300 ellipses and a 2000-point zigzag, the path drawings.
void ellipses(canvas::Canvas& cv) {
  for (int i = 0; i < 300; ++i) {
    // The last angle is 299 * 0.021 = 6.279, just short of a full turn, so the ring closes with
    // neighbours overlapping heavily. With radii 90 and 60 it spans 42 to 982 across and stays on
    // the canvas.
    double cx = 512 + 380 * std::cos(i * 0.021), cy = 512 + 380 * std::sin(i * 0.021);
    // Starts a new subpath where the ellipse begins, at angle 0; otherwise a line would join it to
    // the previous ellipse.
    cv.path().move_to(cx + 90, cy, {});
    cv.path().ellipse(cx, cy, 90, 60, 0, 0, 2 * M_PI, false, {});
  }
}
void ellipses(cairo_t* cr) {
  for (int i = 0; i < 300; ++i) {
    double cx = 512 + 380 * std::cos(i * 0.021), cy = 512 + 380 * std::sin(i * 0.021);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 90, 60);
    cairo_move_to(cr, 1, 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Undoes the scaling but keeps the arc: the path is not part of cairo's saved state, and its
    // points were transformed as they were added.
    cairo_restore(cr);
  }
}
std::vector<std::pair<double, double>> zigzag() {
  std::vector<std::pair<double, double>> p;
  std::mt19937 rng(7);
  // Twenty rows of 100 points, each jittered by 0 to 6 across and 0 to 39 down. Point 250 is
  // column 50 of row 2: x is 510 and y is 118 before jitter. The braces fix the order of the two
  // rng() calls, x first.
  for (int i = 0; i < 2000; ++i) p.push_back({20 + (i % 100) * 9.8 + rng() % 7, 20 + (i / 100) * 49.0 + rng() % 40});
  return p;
}

void path_fill(benchmark::State& state) {
  canvas::Canvas cv(W, H);
  CairoCanvas c;
  if (state.range(0) == 0) {
    // Cairo's default winding rule matches NonZero. Under an even-odd rule the overlaps would
    // leave holes and the ink would differ.
    ellipses(cv), cv.fill(canvas::FillRule::NonZero);
    ellipses(c.cr), cairo_fill(c.cr);
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.01, "filled path");
  }
  for (auto _ : state) {
    if (state.range(0) == 0) {
      // Filling leaves the canvas's path in place, so without this each round would add another
      // 300 ellipses to it.
      cv.begin_path();
      ellipses(cv);
      cv.fill(canvas::FillRule::NonZero);
    } else {
      cairo_new_path(c.cr);
      ellipses(c.cr);
      cairo_fill(c.cr);
      cairo_surface_flush(c.s);
    }
  }
}
BENCHMARK(path_fill)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMillisecond);

void path_stroke(benchmark::State& state) {
  const auto pts = zigzag();
  canvas::Canvas cv(W, H);
  cv.set_line_width(3), cv.set_line_join("round"), cv.set_line_cap("round");
  CairoCanvas c;
  cairo_set_line_width(c.cr, 3), cairo_set_line_join(c.cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
  auto ours = [&] {
    cv.begin_path();
    for (size_t i = 0; i < pts.size(); ++i)
      i ? cv.path().line_to(pts[i].first, pts[i].second, {}) : cv.path().move_to(pts[i].first, pts[i].second, {});
    cv.stroke();
  };
  auto theirs = [&] {
    cairo_new_path(c.cr);
    // With no current point, as after cairo_new_path, the first cairo_line_to acts as a move, so
    // the first point needs no case of its own.
    for (auto [x, y] : pts) cairo_line_to(c.cr, x, y);
    cairo_stroke(c.cr);
    cairo_surface_flush(c.s);
  };
  if (state.range(0) == 0) {
    ours(), theirs();
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.03, "stroked path");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
}
BENCHMARK(path_stroke)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMillisecond);

struct Rect {
  double x, y, w, h;
  float r, g, b, a;
};
std::vector<Rect> rects() {
  std::mt19937 rng(3);
  std::vector<Rect> out;
  // Every third rectangle, from i = 0, is half transparent and the rest are opaque. Places and
  // sizes are whole pixels, and some rectangles reach past the right or bottom edge. The braces
  // evaluate left to right, so reordering the fields changes the whole seeded sequence.
  for (int i = 0; i < 10000; ++i)
    out.push_back({double(rng() % 1000), double(rng() % 1000), 4.0 + rng() % 40, 4.0 + rng() % 40,
                   float(rng() % 256) / 255, float(rng() % 256) / 255, float(rng() % 256) / 255,
                   i % 3 ? 1.0f : 0.5f});
  return out;
}

void rectangles(benchmark::State& state) {
  const auto rs = rects();
  canvas::Canvas cv(W, H);
  CairoCanvas c;
  auto ours = [&] {
    for (const Rect& r : rs) {
      // The paint is set again for each rectangle, so changing colour is part of the time on both
      // sides.
      cv.set_fill_paint(canvas::Paint{{r.r, r.g, r.b, r.a}, {}, {}});
      cv.fill_rect(r.x, r.y, r.w, r.h);
    }
  };
  auto theirs = [&] {
    for (const Rect& r : rs) {
      cairo_set_source_rgba(c.cr, r.r, r.g, r.b, r.a);
      cairo_rectangle(c.cr, r.x, r.y, r.w, r.h);
      cairo_fill(c.cr);
    }
    cairo_surface_flush(c.s);
  };
  if (state.range(0) == 0) {
    ours(), theirs();
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.005, "rectangles");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rs.size()));
}
BENCHMARK(rectangles)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMillisecond);

// Cairo set to draw `family` at 16 px without hinting, as the canvas draws
// text; the options are the caller's to destroy.
cairo_font_options_t* unhinted_font(cairo_t* cr, const char* family) {
  cairo_font_options_t* opts = cairo_font_options_create();
  // Keeps glyph advances from being rounded to whole pixels, which would shift the letters along a
  // line.
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, opts);
  cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 16);
  return opts;
}

constexpr const char* kLine = "The quick brown fox jumps over the lazy dog 0123456789";

void text(benchmark::State& state) {
  canvas::Canvas cv(W, H);
  cv.set_font("16px 'DejaVu Sans'");
  CairoCanvas c;
  cairo_font_options_t* opts = unhinted_font(c.cr, "DejaVu Sans");
  // Lines at whole pixels, or each at another offset within a pixel.
  const double step = state.range(1) ? 20.37 : 20, x = state.range(1) ? 10.29 : 10;
  auto ours = [&] {
    for (int i = 0; i < 50; ++i) cv.fill_text(kLine, x + i * 0.13 * state.range(1), 20 + i * step, std::nullopt);
  };
  auto theirs = [&] {
    for (int i = 0; i < 50; ++i) {
      // cairo_show_text leaves the current point at the end of the text, so each line must set its
      // own start.
      cairo_move_to(c.cr, x + i * 0.13 * state.range(1), 20 + i * step);
      cairo_show_text(c.cr, kLine);
    }
    cairo_surface_flush(c.s);
  };
  if (state.range(0) == 0) {
    ours(), theirs();
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.05, "text");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
  state.SetItemsProcessed(int64_t(state.iterations()) * 50);
  cairo_font_options_destroy(opts);
}
BENCHMARK(text)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"ours0_cairo1", "fractional"})->Unit(benchmark::kMillisecond);

// A short label drawn 2000 times at places all over the canvas, as a chart or
// a map labels its points: at whole pixels, or at offsets within a pixel
// that keep changing; on a transparent canvas or on a white one.
void labels(benchmark::State& state) {
  constexpr const char* kLabel = "Total 1,234.56 kg";
  const bool fractional = state.range(1) != 0, white = state.range(2) != 0;
  canvas::Canvas cv(W, H);
  cv.set_font("16px sans-serif");
  cv.set_fill_color("#234");
  CairoCanvas c;
  cairo_font_options_t* opts = unhinted_font(c.cr, "sans-serif");
  cairo_set_source_rgb(c.cr, 0x22 / 255.0, 0x33 / 255.0, 0x44 / 255.0);
  // Both sides take their places from here. At whole pixels label 30 lands at x = 5 + 1110 % 900 =
  // 215 and y = 20 + 390 = 410; the pair of remainders first repeats after 9900 labels, so no two
  // of the 2000 coincide.
  auto place = [&](int i, double& x, double& y) {
    x = fractional ? 5 + std::fmod(i * 37.6180339887, 900) : 5 + (i * 37) % 900;
    y = fractional ? 20 + std::fmod(i * 13.4142135624, 990) : 20 + (i * 13) % 990;
  };
  auto ours = [&] {
    auto& px = cv.written_pixels();
    // Each round starts from the same background, and cairo's side repaints its own too, so both
    // times include the clearing.
    std::fill(px.begin(), px.end(), white ? 0xFFFFFFFFu : 0);
    double x, y;
    for (int i = 0; i < 2000; ++i) place(i, x, y), cv.fill_text(kLabel, x, y, std::nullopt);
  };
  auto theirs = [&] {
    cairo_save(c.cr);
    // CLEAR ignores the source colour, so the white set next matters only for SOURCE. The save and
    // restore bring back the normal operator and the dark text colour.
    cairo_set_operator(c.cr, white ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_CLEAR);
    cairo_set_source_rgb(c.cr, 1, 1, 1);
    cairo_paint(c.cr);
    cairo_restore(c.cr);
    double x, y;
    for (int i = 0; i < 2000; ++i) place(i, x, y), cairo_move_to(c.cr, x, y), cairo_show_text(c.cr, kLabel);
    cairo_surface_flush(c.s);
  };
  // On a white canvas every pixel is already opaque, so the ink would be W * H whatever the labels
  // did, and comparing it would show nothing.
  if (state.range(0) == 0 && !white) {
    ours(), theirs();
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.05, "labels");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
  state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
  cairo_font_options_destroy(opts);
}
BENCHMARK(labels)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"ours0_cairo1", "fractional", "white"})
    ->Unit(benchmark::kMillisecond);

// Seeded chart drawings that keep to the shadow, stroke and font paths:
// rectangles with blurred shadows, stroked labels, and labels in many fonts
// (range 0), each call with its own size, blur, line width and place.
struct Call {
  std::string font, text;
  double x, y, w, h, line_width, blur, dx, dy;
};

std::vector<Call> seeded_calls(size_t n) {
  std::mt19937 gen(20261231);
  // The generator's sequence is fixed by the standard, but this distribution's algorithm is not,
  // so the values may differ between standard libraries.
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const char* families[] = {"sans-serif", "serif", "monospace"};
  const char* words[] = {"Total", "Revenue", "Q3", "kg", "North", "avg", "max", "Index"};
  std::vector<Call> calls;
  // Calls are drawn one after another from a single generator, so the list of 300 is the beginning
  // of the list of 5000.
  for (size_t i = 0; i < n; ++i) {
    Call c;
    c.font = std::string(gen() % 2 ? "bold " : "") + std::to_string(10 + gen() % 15) + "px " + families[gen() % 3];
    c.text = std::string(words[gen() % 8]) + " " + std::to_string(gen() % 100000);
    c.x = u(5, 900), c.y = u(20, 1000), c.w = u(4, 64), c.h = u(4, 44);
    // Shadow offsets are rounded to whole pixels, -3 to 3 across and 0 to 6 down, while blur and
    // line width stay fractional.
    c.line_width = u(0.5, 3), c.blur = u(0, 8), c.dx = std::round(u(-3, 3)), c.dy = std::round(u(0, 6));
    calls.push_back(std::move(c));
  }
  return calls;
}

// Times the canvas alone, with no cairo side and no ink check; the argument picks the kind of
// drawing.
void chart_calls(benchmark::State& state) {
  const std::vector<Call> calls = seeded_calls(state.range(0) == 2 ? 5000 : 300);
  canvas::Canvas cv(W, H);
  cv.set_fill_color("#234"), cv.set_stroke_color("#234");
  auto draw = [&] {
    auto& px = cv.written_pixels();
    std::fill(px.begin(), px.end(), 0u);
    for (const Call& c : calls) {
      if (state.range(0) == 0) {
        cv.set_shadow_color("rgba(0,0,0,0.5)"), cv.set_shadow_blur(c.blur);
        cv.set_shadow_offset_x(c.dx), cv.set_shadow_offset_y(c.dy);
        cv.fill_rect(c.x, c.y, c.w, c.h);
      } else if (state.range(0) == 1) {
        cv.set_font(c.font), cv.set_line_width(c.line_width);
        cv.stroke_text(c.text, c.x, c.y, std::nullopt);
      } else {
        cv.set_font(c.font), cv.fill_text(c.text, c.x, c.y, std::nullopt);
      }
    }
  };
  for (auto _ : state) draw();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(chart_calls)
    ->Arg(0)->Arg(1)->Arg(2)
    ->ArgName("shadowed_rects0_stroked_text1_fonts2")
    ->Unit(benchmark::kMicrosecond);

image::Image source_image() {
  image::Image img;
  img.width = 512, img.height = 512;
  img.pixels.resize(512 * 512);
  // As a row is 512 pixels, i >> 9 is the row number. Pixel 1000 gets red 7000 & 255 = 88, green
  // 232 and blue 1. Alpha is always 255, so straight and premultiplied values are the same.
  for (uint32_t i = 0; i < 512 * 512; ++i) img.pixels[i] = 0xff000000 | ((i * 7) & 255) << 16 | (i & 255) << 8 | ((i >> 9) & 255);
  return img;
}

// `img` (w × h) drawn scaled into (dx, dy, dw, dh) with bilinear smoothing,
// by us or (range 1) by cairo, after both have been checked to agree in ink.
void draw_image_against_cairo(benchmark::State& state, image::Image& img, double dx, double dy, double dw,
                              double dh) {
  const int w = int(img.width), h = int(img.height);
  canvas::Canvas cv(W, H);
  CairoCanvas c;
  // Cairo reads the picture's own memory here without copying it, so `img` must neither be freed
  // nor have its pixels reallocated until `src` is destroyed.
  cairo_surface_t* src = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(img.pixels.data()),
                                                             CAIRO_FORMAT_ARGB32, w, h, w * 4);
  auto ours = [&] { cv.draw_image(img, 0, 0, w, h, dx, dy, dw, dh); };
  auto theirs = [&] {
    cairo_save(c.cr);
    // The rectangle is added before the transform, so it stays in canvas pixels. The translate and
    // scale then apply only to the source, which takes the transform in force when it is set.
    cairo_rectangle(c.cr, dx, dy, dw, dh);
    cairo_translate(c.cr, dx, dy);
    cairo_scale(c.cr, dw / w, dh / h);
    cairo_set_source_surface(c.cr, src, 0, 0);
    // Must follow cairo_set_source_surface, which installs a new pattern. Padding repeats the
    // border pixels; without it the edges would blend with the transparency outside the picture
    // and lose ink.
    cairo_pattern_set_extend(cairo_get_source(c.cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(c.cr), CAIRO_FILTER_BILINEAR);
    cairo_fill(c.cr);
    cairo_restore(c.cr);
    cairo_surface_flush(c.s);
  };
  if (state.range(0) == 0) {
    ours(), theirs();
    check_ink(ink(cv.pixels().data(), cv.pixels().size()), ink(c.data(), size_t(W) * H), 0.001, "drawImage");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
  cairo_surface_destroy(src);
}

void draw_image_scaled(benchmark::State& state) {
  image::Image img = source_image();
  draw_image_against_cairo(state, img, 12, 12, 1000, 900);
}
BENCHMARK(draw_image_scaled)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMillisecond);

// The page's drawing: a 256 × 256 picture of opaque 32-pixel squares drawn
// at a fractional place, scaled to 900 × 700, over what it drew before.
void draw_image_page(benchmark::State& state) {
  image::Image img;
  img.width = img.height = 256;
  img.pixels.resize(256 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      // Numbers the squares 0 to 63 by rows. At x = 70, y = 40 it is 8 + 2 = 10, giving red 114,
      // green 142 and blue 18.
      const uint32_t i = (y / 32) * 8 + x / 32;
      img.pixels[y * 256 + x] = 0xff000000 | ((i * 37) & 255) << 16 | ((i * 91) & 255) << 8 | ((i * 53) & 255);
    }
  draw_image_against_cairo(state, img, 3.5, 7.25, 900, 700);
}
BENCHMARK(draw_image_page)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMicrosecond);

// A full-HD read of straight RGBA and the write back; cairo's side is the
// same conversion over its surface, as a browser drawing with cairo does it.
void image_data_full_hd(benchmark::State& state) {
  const int w = 1920, h = 1080;
  canvas::Canvas cv(w, h);
  CairoCanvas c(w, h);
  // At alpha 0.7 the straight and premultiplied colours differ, so the conversions have real
  // values to change.
  cv.set_fill_color("rgba(200, 100, 50, 0.7)");
  cv.fill_rect(0, 0, w, h);
  cairo_set_source_rgba(c.cr, 200 / 255.0, 100 / 255.0, 50 / 255.0, 0.7);
  cairo_paint(c.cr);
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  auto ours = [&] {
    auto data = cv.get_image_data(0, 0, w, h);
    cv.put_image_data(data->bytes, w, h, 0, 0, std::nullopt);
  };
  auto theirs = [&] {
    uint32_t* px = c.data();
    // Reads the whole surface into `bytes` before writing any of it back, as the canvas's get and
    // put do.
    for (size_t i = 0; i < size_t(w) * h; ++i) canvas::unpremultiply_bytes(px[i], &bytes[i * 4]);
    for (size_t i = 0; i < size_t(w) * h; ++i)
      px[i] = canvas::premultiply_bytes(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
    // Tells cairo that its pixels were changed directly, so that it keeps no stale copy of them.
    cairo_surface_mark_dirty(c.s);
  };
  if (state.range(0) == 0) {
    // A copy, so the round trip cannot alter it. The check is exact for each pixel and involves
    // the canvas alone, not cairo.
    const auto before = cv.pixels();
    ours();
    bench::check(cv.pixels() == before, "getImageData then putImageData changed the canvas");
  }
  for (auto _ : state) state.range(0) == 0 ? ours() : theirs();
}
BENCHMARK(image_data_full_hd)->Arg(0)->Arg(1)->ArgName("ours0_cairo1")->Unit(benchmark::kMillisecond);

}  // namespace
