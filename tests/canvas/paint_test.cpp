#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "canvas/canvas.h"

namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Gradient;
using canvas::Paint;

uint32_t px(const Canvas& cv, int x, int y) { return cv.pixels()[size_t(y) * cv.width() + x]; }
int chan(uint32_t p, int shift) { return int((p >> shift) & 255); }

base::Rc<Gradient> gradient(Gradient::Kind kind, std::initializer_list<double> geometry,
                            std::initializer_list<canvas::GradientStop> stops) {
  auto g = base::Rc<Gradient>::make();
  g->kind = kind;
  size_t i = 0;
  for (double v : geometry) g->geometry[i++] = v;
  g->stops = stops;
  return g;
}

Paint paint_of(base::Rc<Gradient> g) {
  Paint p;
  p.gradient = std::move(g);
  return p;
}

std::shared_ptr<image::Image> picture(uint32_t w, uint32_t h, std::vector<uint32_t> pixels) {
  auto img = std::make_shared<image::Image>();
  img->width = w, img->height = h;
  img->pixels.resize(pixels.size());
  std::copy(pixels.begin(), pixels.end(), img->pixels.begin());
  return img;
}

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1};

TEST(CanvasPaint, GradientStopsAndEnds) {
  Canvas cv(100, 3);
  cv.set_fill_paint(paint_of(gradient(Gradient::Linear, {20, 0, 80, 0}, {{0, kRed}, {1, kBlue}})));
  cv.fill_rect(0, 0, 100, 1);
  EXPECT_EQ(px(cv, 0, 0), 0xffff0000u);   // before the start: the first colour
  EXPECT_EQ(px(cv, 20, 0), 0xfffd0002u);  // the start pixel's centre is 0.5 into the ramp: entry 9
  EXPECT_EQ(px(cv, 99, 0), 0xff0000ffu);  // beyond the end: the last colour
  EXPECT_NEAR(chan(px(cv, 50, 0), 16), 126, 2);

  // Two stops at one offset: a hard step, the first below and the second from there on.
  cv.set_fill_paint(paint_of(gradient(Gradient::Linear, {0, 0, 100, 0}, {{0.5, kRed}, {0.5, kGreen}})));
  cv.fill_rect(0, 1, 100, 1);
  EXPECT_EQ(px(cv, 49, 1), 0xffff0000u);
  EXPECT_EQ(px(cv, 50, 1), 0xff00ff00u);

  // Stops are sorted by offset, and a stop added after installing counts.
  auto g = gradient(Gradient::Linear, {0, 0, 100, 0}, {{1, kBlue}});
  cv.set_fill_paint(paint_of(g));
  g->stops.push_back({0, kRed});
  cv.fill_rect(0, 2, 100, 1);
  EXPECT_EQ(px(cv, 0, 2), 0xfffe0001u);
  EXPECT_EQ(px(cv, 99, 2), 0xff0100feu);
}

TEST(CanvasPaint, DegenerateGradientsDrawNothing) {
  struct Case {
    const char* name;
    base::Rc<Gradient> g;
  } cases[] = {
      {"linear with one point", gradient(Gradient::Linear, {5, 5, 5, 5}, {{0, kRed}})},
      {"radial with equal circles", gradient(Gradient::Radial, {5, 5, 3, 5, 5, 3}, {{0, kRed}})},
      {"no stops", gradient(Gradient::Linear, {0, 0, 10, 0}, {})},
  };
  for (const Case& c : cases) {
    Canvas cv(10, 10);
    cv.set_shadow_color("black");
    cv.set_shadow_offset_x(2);
    cv.set_fill_paint(paint_of(c.g));
    cv.fill_rect(0, 0, 10, 10);
    cv.path().rect(0, 0, 5, 5, {});
    cv.fill(canvas::FillRule::NonZero);
    EXPECT_EQ(cv.pixels(), std::vector<uint32_t>(100, 0u)) << c.name;
  }
  // A singular transform paints nothing with a gradient either.
  Canvas cv(10, 10);
  cv.set_fill_paint(paint_of(gradient(Gradient::Linear, {0, 0, 10, 0}, {{0, kRed}})));
  cv.scale(0, 1);
  cv.fill_rect(0, 0, 10, 10);
  EXPECT_EQ(cv.pixels(), std::vector<uint32_t>(100, 0u));
}

TEST(CanvasPaint, ConicAndRadialParameters) {
  Canvas cv(100, 100);
  cv.set_fill_paint(paint_of(gradient(Gradient::Conic, {0, 50, 50}, {{0, kBlack}, {1, kWhite}})));
  cv.fill_rect(0, 0, 100, 100);
  EXPECT_LE(chan(px(cv, 90, 50), 0), 3);                // just below the +x direction: t ≈ 0
  EXPECT_NEAR(chan(px(cv, 50, 90), 0), 64, 2);          // straight below: t ≈ 0.25
  EXPECT_NEAR(chan(px(cv, 10, 49), 0), 128, 2);         // to the left: t ≈ 0.5
  EXPECT_GE(chan(px(cv, 90, 49), 0), 252);              // just above +x: t ≈ 1

  // r0 = 0 at the centre of r1: a plain radial ramp, the end colour outside.
  Canvas r(100, 100);
  r.set_fill_paint(paint_of(gradient(Gradient::Radial, {50, 50, 0, 50, 50, 40}, {{0, kBlack}, {1, kWhite}})));
  r.fill_rect(0, 0, 100, 100);
  EXPECT_LE(chan(px(r, 50, 50), 0), 5);
  EXPECT_NEAR(chan(px(r, 70, 50), 0), 131, 2);  // centre 70.5: 20.5 / 40 of the way
  EXPECT_EQ(px(r, 2, 2), 0xffffffffu);
}

// The parameter of a linear or radial gradient at the device pixel (x, y),
// worked out alone in double steps: NaN where a radial one paints nothing.
double pixel_t(const canvas::PaintSource& s, int32_t x, int32_t y) {
  const double* g = s.geometry;
  const canvas::Point q = s.inverse.map(x + 0.5, y + 0.5);
  if (s.kind == canvas::PaintSource::Linear) {
    const double dx = g[2] - g[0], dy = g[3] - g[1];
    return ((q.x - g[0]) * dx + (q.y - g[1]) * dy) / (dx * dx + dy * dy);
  }
  const double cdx = g[3] - g[0], cdy = g[4] - g[1], dr = g[5] - g[2], pdx = q.x - g[0], pdy = q.y - g[1];
  const double a = cdx * cdx + cdy * cdy - dr * dr, b = pdx * cdx + pdy * cdy + g[2] * dr;
  const double disc = b * b - a * (pdx * pdx + pdy * pdy - g[2] * g[2]);
  if (!(disc >= 0)) return NAN;
  if (std::fabs(a) < 1e-9) {
    const double w = (pdx * pdx + pdy * pdy - g[2] * g[2]) / (2 * b);
    return b != 0 && g[2] + dr * w >= 0 ? w : NAN;
  }
  const double w1 = (b + std::sqrt(disc)) / a, w2 = (b - std::sqrt(disc)) / a;
  const double hi = std::max(w1, w2), lo = std::min(w1, w2);
  return g[2] + dr * hi >= 0 ? hi : g[2] + dr * lo >= 0 ? lo : NAN;
}

// A gradient's table holds, entry by entry, the colour at t = i / 1023:
// the first stop's up to its offset, the last's from the last offset on,
// and between them the mix of the last stop at or before t and the next
// (t's place between their offsets in doubles, rounded to a float, the
// channels mixed in floats), premultiplied; for seeded stop lists of two to
// fourteen stops, offsets shared, at the ends and anywhere, whose entries
// are worked out four at a time where four lie between one pair of stops.
TEST(CanvasPaint, SeededGradientTablesMixTheirStopsEntryByEntry) {
  std::mt19937 rng(1012027);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int k = 0; k < 300; ++k) {
    std::vector<canvas::GradientStop> stops;
    const int n = 2 + int(rng() % 13);
    for (int j = 0; j < n; ++j) {
      const double offsets[] = {0, 1, uniform(0, 1), stops.empty() ? 0.5 : stops.back().offset, double(j) / n};
      stops.push_back({offsets[rng() % 5], {float(uniform(0, 1)), float(uniform(0, 1)), float(uniform(0, 1)),
                                             rng() % 3 ? 1.0f : float(uniform(0, 1))}});
    }
    auto g = base::Rc<Gradient>::make();
    g->kind = Gradient::Linear;
    g->geometry[2] = 100;
    g->stops = stops;
    std::optional<canvas::PaintSource> s = canvas::resolve_paint(paint_of(g), canvas::Matrix{}, true);
    ASSERT_TRUE(s);
    std::stable_sort(stops.begin(), stops.end(), [](const auto& p, const auto& q) { return p.offset < q.offset; });
    for (size_t i = 0; i < canvas::PaintSource::kTableSize; ++i) {
      const double t = double(i) / 1023;
      Color c = stops.back().color;
      size_t at = 0;  // the last stop at or before t
      while (at + 1 < stops.size() && stops[at + 1].offset <= t) ++at;
      if (t <= stops.front().offset) {
        c = stops.front().color;
      } else if (at + 1 < stops.size()) {
        const canvas::GradientStop &p = stops[at], &q = stops[at + 1];
        const float f = float((t - p.offset) / (q.offset - p.offset));
        auto mix = [&](float a, float b) { return a + (b - a) * f; };
        c = {mix(p.color.r, q.color.r), mix(p.color.g, q.color.g), mix(p.color.b, q.color.b),
             mix(p.color.a, q.color.a)};
      }
      const canvas::Premul want = canvas::premultiply(c), got = s->table[i];
      ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
          << "list " << k << " entry " << i << ": " << got.a << "," << got.r << " against " << want.a << "," << want.r;
    }
  }
}

// Linear and radial gradients are evaluated four pixels at a time; each
// colour is the table entry of the parameter worked out pixel by pixel in
// double steps (transparent where a radial one paints nothing), for a seeded
// table of gradients, transforms, rows and lengths.
TEST(CanvasPaint, GradientRowsTakeTheTableEntryOfEachPixel) {
  std::mt19937 rng(31122026);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int k = 0; k < 80; ++k) {
    const bool radial = k % 2;
    Paint paint;
    if (radial)
      paint = paint_of(gradient(Gradient::Radial,
                                {uniform(0, 100), uniform(0, 100), uniform(0, 30), uniform(0, 100), uniform(0, 100),
                                 uniform(0, 120)},
                                {{0, kBlack}, {uniform(0, 1), {0.2f, 0.7f, 0.1f, 0.6f}}, {1, kWhite}}));
    else
      paint = paint_of(gradient(Gradient::Linear, {uniform(0, 100), uniform(0, 100), uniform(0, 100), uniform(0, 100)},
                                {{0, kBlack}, {uniform(0, 1), {0.2f, 0.7f, 0.1f, 0.6f}}, {1, kWhite}}));
    const double angle = uniform(0, 6.3), scale = uniform(0.3, 3);
    const canvas::Matrix m{scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                           scale * std::cos(angle), uniform(-50, 50), uniform(-50, 50)};
    std::optional<canvas::PaintSource> s = canvas::resolve_paint(paint, m, true);
    ASSERT_TRUE(s);
    const int32_t x0 = int32_t(uniform(-40, 40)), n = 1 + int32_t(uniform(0, 130));
    std::vector<canvas::Premul> row(static_cast<size_t>(n));
    for (int32_t y = -20; y < 120; y += 7) {
      s->sample_row(y, x0, row.data(), row.size());
      for (int32_t i = 0; i < n; ++i) {
        const double t = pixel_t(*s, x0 + i, y);
        const canvas::Premul want =
            std::isnan(t) ? canvas::Premul{} : s->table[size_t(std::clamp(t, 0.0, 1.0) * 1023 + 0.5)];
        const canvas::Premul got = row[size_t(i)];
        ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << "case " << k << " at " << x0 + i << "," << y << ": " << got.a << " " << want.a;
      }
    }
  }
}

// The table entries of whole spans, as a fill asks for them (hundreds of
// pixels from any column), are each pixel's own: for a seeded table of
// gradient shapes that take each way through the four-pixel steps (a
// radial one's larger root giving the parameter or not, circles apart,
// inside each other, of equal radii, the start one the larger, a start
// radius of 0, circles that nearly make the quadratic a straight line),
// under turned, skewed and scaled transforms, spans of 1 to 700 pixels
// starting far out (to either side of the canvas), -1 where a radial
// gradient paints nothing.
TEST(CanvasPaint, GradientSpansTakeTheEntryOfEachPixel) {
  std::mt19937 rng(20261231);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  enum Shape { Line, Nested, Apart, EqualRadii, Shrinking, FromPoint, NearlyTangent, kShapes };
  for (int k = 0; k < 7 * 40; ++k) {
    const Shape shape = Shape(k % kShapes);
    double x0 = uniform(0, 200), y0 = uniform(0, 200), r0 = uniform(0, 40);
    const double angle = uniform(0, 6.3), far = uniform(0, 100);
    double x1 = x0 + far * std::cos(angle), y1 = y0 + far * std::sin(angle), r1 = r0 + far + uniform(1, 200);
    if (shape == Apart) r1 = uniform(0, far / 2);
    if (shape == EqualRadii) r1 = r0;
    if (shape == Shrinking) std::swap(x0, x1), std::swap(y0, y1), std::swap(r0, r1);
    // |c1 - c0| = r1 - r0 up to the roundings: a within 1e-9 of 0 or just past it.
    if (shape == NearlyTangent) r1 = r0 + std::hypot(x1 - x0, y1 - y0) * (1 + (k % 3 - 1) * 1e-13);
    const Paint paint =
        shape == Line ? paint_of(gradient(Gradient::Linear, {x0, y0, x1, y1}, {{0, kBlack}, {1, kWhite}}))
                      : paint_of(gradient(Gradient::Radial, {x0, y0, shape == FromPoint ? 0 : r0, x1, y1, r1},
                                          {{0, kBlack}, {0.5, {0.2f, 0.7f, 0.1f, 0.6f}}, {1, kWhite}}));
    // Every third transform turns nothing, so that a row's y stays the same
    // along it (sheared along x or not).
    const double turn = k % 3 == 0 ? 0 : uniform(0, 6.3), scale = std::exp(uniform(-1.5, 1.5));
    const double skew = k % 5 == 0 ? uniform(-1, 1) : 0;
    const canvas::Matrix m{scale * std::cos(turn), scale * std::sin(turn), -scale * std::sin(turn) + skew,
                           scale * std::cos(turn), uniform(-300, 300), uniform(-300, 300)};
    std::optional<canvas::PaintSource> s = canvas::resolve_paint(paint, m, true);
    ASSERT_TRUE(s) << "case " << k;
    const int32_t n = k % 4 == 0 ? 1 + int32_t(uniform(0, 9)) : 1 + int32_t(uniform(0, 700));
    const int32_t from = k % 6 == 0 ? int32_t(uniform(-1e6, 1e6)) : int32_t(uniform(-500, 500));
    std::vector<int32_t> entries(size_t(n) + 1, 12345);
    for (int32_t y = int32_t(uniform(-300, 0)); y < 400; y += 37) {
      s->sample_entries(y, from, entries.data(), size_t(n));
      ASSERT_EQ(entries[size_t(n)], 12345) << "case " << k << ": written past the span";
      for (int32_t i = 0; i < n; ++i) {
        const double t = pixel_t(*s, from + i, y);
        const int32_t want = std::isnan(t) ? (shape == Line ? 0 : -1) : int32_t(std::clamp(t, 0.0, 1.0) * 1023 + 0.5);
        ASSERT_EQ(entries[size_t(i)], want) << "case " << k << " (shape " << shape << ") at " << from + i << "," << y;
      }
    }
  }
}

// Gradients against cairo's (pixman's) gradients with opaque stops, where both
// interpolate alike; a 1024-entry table against exact evaluation leaves ±2.
TEST(CanvasPaint, GradientsAgreeWithCairo) {
  struct Case {
    const char* name;
    base::Rc<Gradient> ours;
    std::function<cairo_pattern_t*()> theirs;
  } cases[] = {
      {"linear diagonal", gradient(Gradient::Linear, {5, 10, 55, 50}, {{0, kRed}, {0.4, kGreen}, {1, kBlue}}),
       [] {
         cairo_pattern_t* p = cairo_pattern_create_linear(5, 10, 55, 50);
         cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
         cairo_pattern_add_color_stop_rgb(p, 0.4, 0, 1, 0);
         cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
         return p;
       }},
      {"radial offset circles", gradient(Gradient::Radial, {30, 30, 5, 35, 32, 28}, {{0, kWhite}, {1, kBlue}}),
       [] {
         cairo_pattern_t* p = cairo_pattern_create_radial(30, 30, 5, 35, 32, 28);
         cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
         cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
         return p;
       }},
  };
  const int W = 64, H = 64;
  for (const Case& c : cases) {
    Canvas cv(W, H);
    cv.set_fill_paint(paint_of(c.ours));
    cv.fill_rect(0, 0, W, H);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* pat = c.theirs();
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t theirs = reinterpret_cast<const uint32_t*>(data + y * stride)[x], ours = px(cv, x, y);
        for (int shift : {0, 8, 16, 24}) worst = std::max(worst, std::abs(chan(ours, shift) - chan(theirs, shift)));
      }
    EXPECT_LE(worst, 2) << c.name;
    cairo_pattern_destroy(pat);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

TEST(CanvasPaint, PatternRepetitionAndErrors) {
  auto img = picture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
  struct Case {
    std::string_view text;
    bool x, y;
  } modes[] = {{"", true, true}, {"repeat", true, true}, {"repeat-x", true, false},
               {"repeat-y", false, true}, {"no-repeat", false, false}};
  for (const Case& m : modes) {
    auto p = canvas::Pattern::make(img, m.text);
    ASSERT_TRUE(p) << m.text;
    EXPECT_EQ(p->repeat_x, m.x) << m.text;
    EXPECT_EQ(p->repeat_y, m.y) << m.text;
    Canvas cv(6, 6);
    Paint paint;
    paint.pattern = base::Rc<canvas::Pattern>::make(*p);
    cv.set_fill_paint(paint);
    cv.fill_rect(0, 0, 6, 6);
    EXPECT_EQ(px(cv, 1, 1), 0xffffffffu) << m.text;
    EXPECT_EQ(px(cv, 4, 1), m.x ? 0xff0000ffu : 0u) << m.text;  // no-repeat leaves pixels as they were
    EXPECT_EQ(px(cv, 1, 4), m.y ? 0xff00ff00u : 0u) << m.text;
    EXPECT_EQ(px(cv, 5, 5), m.x && m.y ? 0xffffffffu : 0u) << m.text;
  }
  EXPECT_EQ(canvas::Pattern::make(img, "Repeat").error(), canvas::Error::SyntaxError);
  EXPECT_EQ(canvas::Pattern::make(picture(0, 3, {}), "repeat").error(), canvas::Error::InvalidStateError);

  canvas::Pattern p = *canvas::Pattern::make(img, "repeat");
  p.set_transform(1, 0, 0, 1, 1, NAN);
  EXPECT_EQ(p.matrix, canvas::Matrix{});
  p.set_transform(1, 0, 0, 1, 1, 0);
  EXPECT_EQ(p.matrix.e, 1);
}

TEST(CanvasPaint, PatternSmoothingAndTransform) {
  auto img = picture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
  Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(img, "no-repeat"));
  Canvas hard(20, 20);
  hard.set_image_smoothing(0);
  hard.scale(10, 10);
  hard.set_fill_paint(paint);
  hard.fill_rect(0, 0, 2, 2);
  for (auto [x, y, want] : {std::tuple{0, 0, 0xffff0000u}, {9, 9, 0xffff0000u}, {10, 9, 0xff00ff00u},
                            {9, 10, 0xff0000ffu}, {19, 19, 0xffffffffu}})
    EXPECT_EQ(px(hard, x, y), want) << x << "," << y;

  // Smoothed, the colours blend across the middle of the scaled picture.
  Canvas soft(20, 20);
  soft.scale(10, 10);
  soft.set_fill_paint(paint);
  soft.fill_rect(0, 0, 2, 2);
  EXPECT_GE(chan(px(soft, 5, 5), 16), 220);
  EXPECT_NEAR(chan(px(soft, 10, 5), 16), 128, 16);
  EXPECT_NEAR(chan(px(soft, 10, 5), 8), 128, 16);

  // The pattern matrix applies under the current one: a shift by one picture pixel.
  paint.pattern->set_transform(1, 0, 0, 1, 1, 0);
  Canvas moved(4, 2);
  moved.set_image_smoothing(0);
  moved.set_fill_paint(paint);
  moved.fill_rect(0, 0, 4, 2);
  EXPECT_EQ(px(moved, 0, 0), 0u);
  EXPECT_EQ(px(moved, 1, 0), 0xffff0000u);
  EXPECT_EQ(px(moved, 2, 1), 0xffffffffu);
}

TEST(CanvasComposite, CopyAndUnboundedFills) {
  Canvas cv(4, 1);
  cv.set_fill_color("#00ff00");
  cv.fill_rect(0, 0, 4, 1);
  cv.set_composite("copy");
  cv.set_fill_color("#ff0000");
  cv.fill_rect(0, 0, 1.5, 1);
  EXPECT_EQ(px(cv, 0, 0), 0xffff0000u);
  EXPECT_EQ(px(cv, 1, 0), 0x80800000u);  // half the source, the destination dropped
  EXPECT_EQ(px(cv, 2, 0), 0u);
  EXPECT_EQ(px(cv, 3, 0), 0u);

  Canvas d(1, 1);
  d.set_fill_color("#0000ff");
  d.fill_rect(0, 0, 1, 1);
  d.set_composite("destination-out");
  d.set_fill_color("rgba(0,0,0,0.5)");
  d.fill_rect(0, 0, 1, 1);
  EXPECT_EQ(px(d, 0, 0) >> 24, 127u);
  d.set_composite("lighter");
  d.set_fill_color("rgb(128,0,0)");
  d.fill_rect(0, 0, 1, 1);
  d.fill_rect(0, 0, 1, 1);
  EXPECT_EQ(chan(px(d, 0, 0), 16), 255);
}

TEST(CanvasShadow, HardOffsetsAndDisabledShadows) {
  struct Case {
    const char* name;
    const char* colour;
    double blur, dx, dy;
    bool shows;
  } cases[] = {
      {"offset right", "#0000ff", 0, 5, 0, true},
      {"transparent colour with blur", "rgba(0,0,255,0)", 10, 5, 0, false},
      {"no blur, no offset", "#0000ff", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Canvas cv(20, 10);
    cv.set_shadow_color(c.colour);
    cv.set_shadow_blur(c.blur);
    cv.set_shadow_offset_x(c.dx);
    cv.set_shadow_offset_y(c.dy);
    cv.set_fill_color("#ff0000");
    cv.fill_rect(0, 0, 10, 10);
    EXPECT_EQ(px(cv, 5, 5), 0xffff0000u) << c.name;  // the shape lies over its shadow
    EXPECT_EQ(px(cv, 12, 5), c.shows ? 0xff0000ffu : 0u) << c.name;
    EXPECT_EQ(px(cv, 15, 5), 0u) << c.name;
  }
  // The offset is in device pixels whatever the transform.
  Canvas cv(40, 10);
  cv.scale(2, 1);
  cv.set_shadow_color("#0000ff");
  cv.set_shadow_offset_x(5);
  cv.fill_rect(0, 0, 5, 10);
  EXPECT_EQ(px(cv, 12, 5), 0xff0000ffu);
  EXPECT_EQ(px(cv, 15, 5), 0u);
}

// A blurred shadow's edge follows the Gaussian of σ = blur / 2, and it reaches
// at most the margin of 3σ (no further than 512 pixels).
TEST(CanvasShadow, BlurFollowsAGaussian) {
  Canvas cv(200, 40);
  cv.set_shadow_color("#000000");
  cv.set_shadow_blur(20);  // σ = 10
  cv.set_shadow_offset_y(1000);
  cv.translate(0, -1000);
  cv.fill_rect(100, -100, 200, 300);  // its shadow covers x ≥ 100, every visible row
  for (int d : {-20, -10, 0, 10, 20}) {
    double want = 0.5 * std::erfc(-(d + 0.5) / (10 * std::sqrt(2.0)));
    EXPECT_NEAR((px(cv, 100 + d, 20) >> 24) / 255.0, want, 0.03) << d;
  }
  EXPECT_EQ(px(cv, 100 - 31, 20), 0u);  // beyond 3σ

  Canvas wide(1200, 3);
  wide.set_shadow_color("#000000");
  wide.set_shadow_blur(2000);
  wide.set_shadow_offset_y(1000);
  wide.fill_rect(600, -1100, 2000, 2000);  // not visible itself; its shadow covers x ≥ 600
  EXPECT_GT(px(wide, 600 - 500, 1), 0u);
  EXPECT_EQ(px(wide, 600 - 513, 1), 0u);

  // A blur too large for any integer radius spreads the shadow to nothing visible.
  for (double blur : {1e12, 1e300}) {
    Canvas huge(20, 20);
    huge.set_shadow_color("#000000");
    huge.set_shadow_blur(blur);
    huge.set_shadow_offset_x(10);
    huge.fill_rect(0, 0, 5, 5);
    EXPECT_EQ(px(huge, 12, 2), 0u) << blur;
    EXPECT_EQ(px(huge, 2, 2), 0xff000000u) << blur;
  }
}

// One line of a shadow mask blurred as three running-sum box blurs of
// radius r, one value after another, values beyond it counting as 0.
void blur_line(std::vector<float>& line, int r) {
  const int n = int(line.size());
  std::vector<float> out(line.size());
  const float scale = 1.0f / float(2 * r + 1);
  for (int round = 0; round < 3; ++round) {
    double sum = 0;
    for (int i = 0; i < std::min(r, n); ++i) sum += line[size_t(i)];
    for (int i = 0; i < n; ++i) {
      if (i + r < n) sum += line[size_t(i + r)];
      if (i - r - 1 >= 0) sum -= line[size_t(i - r - 1)];
      out[size_t(i)] = float(std::max(sum, 0.0)) * scale;
    }
    line.swap(out);
  }
}

// A blurred shadow is its shape's mask, grown by the margin, blurred along
// every row and then along the columns on the canvas, one line at a time:
// whole-pixel rectangles (whose mask is 1 inside, 0 outside) of widths and
// heights that are and are not multiples of the lines the blur takes at once,
// reaching off the canvas, with radii from 1 to more than the mask.
TEST(CanvasShadow, BlurIsThreeBoxPassesOfTheMask) {
  struct Case {
    int w, h;           // canvas
    int x, y, rw, rh;   // the shadow's rectangle on the canvas
    double blur;
  } cases[] = {{40, 30, 10, 8, 7, 5, 1},     {64, 48, 3, 4, 37, 21, 8},  {50, 50, -6, 10, 30, 17, 5},
               {33, 70, 5, -4, 23, 60, 12},  {20, 20, 6, 6, 3, 2, 60},   {90, 12, 20, 2, 40, 6, 3.3},
               {17, 17, 0, 0, 17, 17, 20.5}, {70, 40, 50, 20, 30, 30, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " blur " << c.blur);
    Canvas cv(uint32_t(c.w), uint32_t(c.h));
    cv.set_shadow_color("#000000");
    cv.set_shadow_blur(c.blur);
    cv.set_shadow_offset_y(1000);  // the shape itself lies far above the canvas
    cv.fill_rect(c.x, c.y - 1000, c.rw, c.rh);
    // The mask as the shadow lays it out: the shape grown by the margin, cut
    // to where the blur can still reach the canvas.
    const double sigma = c.blur / 2;
    const int m = int(std::min(std::ceil(3 * sigma), 512.0));
    const int r = int(std::max(1.0, std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))), reach = 3 * r + 1;
    const int x0 = std::max(c.x - m, -reach), y0 = std::max(c.y - m, -reach);
    const int x1 = std::min(c.x + c.rw + m, c.w + reach), y1 = std::min(c.y + c.rh + m, c.h + reach);
    const int mw = x1 - x0, mh = y1 - y0;
    std::vector<float> mask(size_t(mw) * size_t(mh), 0.0f), line;
    for (int y = c.y; y < c.y + c.rh; ++y)
      for (int x = c.x; x < c.x + c.rw; ++x) mask[size_t(y - y0) * size_t(mw) + size_t(x - x0)] = 1;
    for (int y = 0; y < mh; ++y) {
      line.assign(mask.begin() + y * mw, mask.begin() + (y + 1) * mw);
      blur_line(line, r);
      std::copy(line.begin(), line.end(), mask.begin() + y * mw);
    }
    for (int x = std::max(0, -x0); x < std::min(mw, c.w - x0); ++x) {
      line.resize(size_t(mh));
      for (int y = 0; y < mh; ++y) line[size_t(y)] = mask[size_t(y) * size_t(mw) + size_t(x)];
      blur_line(line, r);
      for (int y = 0; y < mh; ++y) mask[size_t(y) * size_t(mw) + size_t(x)] = line[size_t(y)];
    }
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        const float v = in ? mask[size_t(y - y0) * size_t(mw) + size_t(x - x0)] : 0.0f;
        const uint32_t want = uint32_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
        wrong += (px(cv, x, y) >> 24) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Shapes of whole-pixel rectangles, apart, touching and overlapping, have
// runs of rows and of columns alike in their masks, next to rows and columns
// of their own, and more of them than the blur takes at once: each pixel
// must still be that of the mask blurred one line at a time.
TEST(CanvasShadow, RowsAndColumnsAlikeBlurAsEachLineAlone) {
  std::mt19937 gen(20261231);
  for (int c = 0; c < 24; ++c) {
    const int w = 60 + int(gen() % 90), h = 40 + int(gen() % 90), count = 1 + int(gen() % 14);
    const double blur = c % 4 == 0 ? 1 + double(gen() % 40) : 1 + double(gen() % 160) / 10;
    SCOPED_TRACE(testing::Message() << "case " << c << " blur " << blur);
    struct Rect {
      int x, y, w, h;
    };
    std::vector<Rect> rects;
    for (int i = 0; i < count; ++i) {
      const int rw = 1 + int(gen() % 40), rh = 1 + int(gen() % 40);
      rects.push_back({int(gen() % uint32_t(w - rw + 1)), int(gen() % uint32_t(h - rh + 1)), rw, rh});
    }
    Canvas cv{uint32_t(w), uint32_t(h)};
    cv.set_shadow_color("#000000"), cv.set_shadow_blur(blur);
    cv.set_shadow_offset_y(1000);  // the shape itself lies far above the canvas
    cv.begin_path();
    for (const Rect& r : rects) cv.path().rect(r.x, r.y - 1000, r.w, r.h, cv.state().matrix);
    cv.fill(canvas::FillRule::NonZero);
    // The mask as the shadow lays it out, as in the test above.
    const double sigma = blur / 2;
    const int m = int(std::min(std::ceil(3 * sigma), 512.0));
    const int r = int(std::max(1.0, std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))), reach = 3 * r + 1;
    int left = w, top = h, right = 0, bottom = 0;
    for (const Rect& q : rects)
      left = std::min(left, q.x), top = std::min(top, q.y), right = std::max(right, q.x + q.w),
      bottom = std::max(bottom, q.y + q.h);
    const int x0 = std::max(left - m, -reach), y0 = std::max(top - m, -reach);
    const int x1 = std::min(right + m, w + reach), y1 = std::min(bottom + m, h + reach);
    const int mw = x1 - x0, mh = y1 - y0;
    std::vector<float> mask(size_t(mw) * size_t(mh), 0.0f), line;
    for (const Rect& q : rects)
      for (int y = q.y; y < q.y + q.h; ++y)
        for (int x = q.x; x < q.x + q.w; ++x) mask[size_t(y - y0) * size_t(mw) + size_t(x - x0)] = 1;
    for (int y = 0; y < mh; ++y) {
      line.assign(mask.begin() + y * mw, mask.begin() + (y + 1) * mw);
      blur_line(line, r);
      std::copy(line.begin(), line.end(), mask.begin() + y * mw);
    }
    for (int x = std::max(0, -x0); x < std::min(mw, w - x0); ++x) {
      line.resize(size_t(mh));
      for (int y = 0; y < mh; ++y) line[size_t(y)] = mask[size_t(y) * size_t(mw) + size_t(x)];
      blur_line(line, r);
      for (int y = 0; y < mh; ++y) mask[size_t(y) * size_t(mw) + size_t(x)] = line[size_t(y)];
    }
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        const float v = in ? mask[size_t(y - y0) * size_t(mw) + size_t(x - x0)] : 0.0f;
        wrong += (px(cv, x, y) >> 24) != uint32_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Polygons off the pixel grid, in their many kinds of row and column (each
// row its own, at every fraction of coverage), on canvases of widths and
// heights that are and are not multiples of the eight values the blur
// moves at once, with more distinct rows than the blur takes at once and
// offsets along both axes: each pixel must be that of the shape's own mask
// blurred one line at a time.
TEST(CanvasShadow, PolygonsOffTheGridBlurAsEachLineAlone) {
  std::mt19937 gen(20261232);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  for (int c = 0; c < 40; ++c) {
    const int w = 9 + int(gen() % 120), h = 9 + int(gen() % 120), corners = 3 + int(gen() % 9);
    const double blur = c % 5 == 0 ? uniform(20, 70) : uniform(0.3, 14);
    const double dx = c % 3 == 0 ? std::round(uniform(-9, 9)) : uniform(-9, 9), dy = uniform(-3, 3);
    const canvas::FillRule rule = c % 2 ? canvas::FillRule::EvenOdd : canvas::FillRule::NonZero;
    SCOPED_TRACE(testing::Message() << "case " << c << " " << w << "x" << h << " blur " << blur);
    Canvas cv{uint32_t(w), uint32_t(h)};
    cv.set_shadow_color("#000000"), cv.set_shadow_blur(blur);
    cv.set_shadow_offset_x(dx), cv.set_shadow_offset_y(1000 + dy);  // the shape itself lies far above the canvas
    cv.begin_path();
    for (int k = 0; k < corners; ++k)
      cv.path().line_to(uniform(-0.2 * w, 1.2 * w), uniform(-0.2 * h, 1.2 * h) - 1000, cv.state().matrix);
    cv.fill(rule);
    // The mask as the shadow lays it out (the scan's own), then blurred.
    const double sigma = blur / 2;
    const int m = int(std::min(std::ceil(3 * sigma), 512.0));
    const int r = int(std::max(1.0, std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))), reach = 3 * r + 1;
    canvas::raster::Placement place;
    place.offset = {dx, 1000 + dy}, place.pad = m, place.window = {-reach, -reach, w + reach, h + reach};
    canvas::Mask mask =
        canvas::raster::rasterize(canvas::flatten(cv.path().commands, 0.2), rule, {-m, -m, w + m, h + m}, place);
    const int mw = mask.x1 - mask.x0, mh = mask.y1 - mask.y0;
    std::vector<float> line;
    for (int y = 0; y < mh; ++y) {
      line.assign(mask.values.begin() + y * mw, mask.values.begin() + (y + 1) * mw);
      blur_line(line, r);
      std::copy(line.begin(), line.end(), mask.values.begin() + y * mw);
    }
    for (int x = std::max(0, -mask.x0); x < std::min(mw, w - mask.x0); ++x) {
      line.resize(size_t(mh));
      for (int y = 0; y < mh; ++y) line[size_t(y)] = mask.values[size_t(y) * size_t(mw) + size_t(x)];
      blur_line(line, r);
      for (int y = 0; y < mh; ++y) mask.values[size_t(y) * size_t(mw) + size_t(x)] = line[size_t(y)];
    }
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        wrong += px(cv, x, y) != uint32_t(std::clamp(mask.at(x, y), 0.0f, 1.0f) * 255 + 0.5f) << 24;
    EXPECT_EQ(wrong, 0);
  }
}

// A shadow leaves out what the opaque shape over it replaces: over seeded
// backgrounds, filled and stroked polygons, round rectangles and
// rectangles off the pixel grid, in opaque colours and not, with blurs,
// offsets, shadow colours, global alphas, operators and transforms of
// their own, small and wider than the canvas, some under a clip, give the
// pixels of drawing the whole shadow.
TEST(CanvasShadow, LeavingOutCoveredPixelsKeepsThePixels) {
  std::mt19937 gen(20261233);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  const char* paints[] = {"#3a6", "#fff", "rgb(20,30,200)", "rgba(200,40,0,0.6)"};
  const char* shadows[] = {"rgba(0,0,0,0.3)", "#000", "rgba(90,0,200,0.8)"};
  struct Call {
    int kind, paint, shadow;
    double blur, dx, dy, alpha, angle, width, x, y, w, h;
    std::vector<canvas::Point> corners;
  };
  for (int c = 0; c < 12; ++c) {
    const uint32_t w = 40 + uint32_t(gen() % 200), h = 30 + uint32_t(gen() % 150);
    std::vector<Call> calls;
    for (int k = 0; k < 30; ++k) {
      Call call{int(gen() % 4), int(gen() % 4), int(gen() % 3), k % 6 == 0 ? uniform(10, 60) : uniform(0, 9),
                k % 3 ? std::round(uniform(-8, 8)) : uniform(-8, 8), uniform(-5, 9), k % 5 == 0 ? 0.7 : 1,
                k % 4 == 0 ? uniform(0, 3) : 0, uniform(0.5, 12), uniform(-0.3, 1) * w, uniform(-0.3, 1) * h,
                uniform(1, 1.3 * w), uniform(1, 1.3 * h), {}};
      for (int q = 0; q < 3 + int(gen() % 6); ++q)
        call.corners.push_back({uniform(-0.2, 1.2) * w, uniform(-0.2, 1.2) * h});
      calls.push_back(std::move(call));
    }
    auto draw = [&](bool shortcuts) {
      canvas::set_shadow_shortcuts(shortcuts);
      Canvas cv(w, h);
      std::mt19937 back{uint32_t(c)};
      for (uint32_t y = 0; y < h; y += 7)
        for (uint32_t x = 0; x < w; x += 9) {
          cv.set_fill_color(("rgba(" + std::to_string(back() % 256) + "," + std::to_string(back() % 256) + "," +
                             std::to_string(back() % 256) + "," + std::to_string((back() % 11) / 10.0) + ")")
                                .c_str());
          cv.fill_rect(x, y, 9, 7);
        }
      if (c % 3 == 2) {
        cv.path().rect(3.5, 2.25, w * 0.8, h * 0.7, cv.state().matrix);
        cv.clip(canvas::FillRule::NonZero);
      }
      const char* operators[] = {"source-over", "destination-over", "source-atop", "multiply"};
      for (size_t i = 0; i < calls.size(); ++i) {
        const Call& k = calls[i];
        cv.set_composite(operators[i % 7 == 6 ? 1 + i % 3 : 0]);
        cv.set_transform(1, 0, 0, 1, 0, 0);
        cv.translate(k.x, k.y), cv.rotate(k.angle), cv.translate(-k.x, -k.y);
        cv.set_global_alpha(k.alpha), cv.set_line_width(k.width);
        cv.set_shadow_color(shadows[k.shadow]), cv.set_shadow_blur(k.blur);
        cv.set_shadow_offset_x(k.dx), cv.set_shadow_offset_y(k.dy);
        cv.set_fill_color(paints[k.paint]), cv.set_stroke_color(paints[k.paint]);
        cv.begin_path();
        const canvas::Matrix& m = cv.state().matrix;
        if (k.kind == 0) {
          cv.fill_rect(k.x, k.y, k.w, k.h);
          continue;
        }
        if (k.kind == 1) {
          cv.path().round_rect(k.x, k.y, k.w, k.h, {{k.width, k.width}}, m);
        } else {
          for (const canvas::Point& p : k.corners) cv.path().line_to(p.x, p.y, m);
        }
        if (k.kind == 3)
          cv.stroke();
        else
          cv.fill(canvas::FillRule::NonZero);
      }
      canvas::set_shadow_shortcuts(true);
      return cv.pixels();
    };
    const image::Pixels whole = draw(false), left_out = draw(true);
    size_t wrong = 0;
    for (size_t i = 0; i < whole.size(); ++i) wrong += whole[i] != left_out[i];
    EXPECT_EQ(wrong, 0u) << "case " << c;
  }
}

TEST(CanvasShadow, PaintAlphaShapesTheShadow) {
  // A pattern with a transparent column throws a shadow only where it is opaque.
  auto img = picture(2, 1, {0xffff0000, 0});
  Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(img, "repeat"));
  Canvas cv(20, 4);
  cv.set_shadow_color("#0000ff");
  cv.set_shadow_offset_y(2);
  cv.set_image_smoothing(0);
  cv.set_fill_paint(paint);
  cv.fill_rect(0, 0, 10, 2);
  EXPECT_EQ(px(cv, 0, 3), 0xff0000ffu);
  EXPECT_EQ(px(cv, 1, 3), 0u);
  EXPECT_EQ(px(cv, 0, 0), 0xffff0000u);

  Canvas half(4, 4);
  half.set_shadow_color("#0000ff");
  half.set_shadow_offset_x(2);
  half.set_fill_color("rgba(255,0,0,0.5)");
  half.fill_rect(0, 0, 2, 2);
  EXPECT_EQ(px(half, 3, 0), 0x80000080u);
}

}  // namespace

namespace {

// Bilinear sampling of a clamped picture, texel by texel in the plain float
// steps: each device pixel's centre maps into the picture, the two texel
// columns and rows around it are clamped into the bounds, and the four are
// mixed across and then down.
canvas::Premul bilinear(const canvas::PaintSource& s, int32_t x, int32_t y) {
  auto at = [&](double v, int32_t lo, int32_t hi) { return int32_t(std::clamp(v, double(lo), double(hi))); };
  auto texel = [&](int32_t i, int32_t j) {
    return canvas::unpack_pixel(s.image->pixels[size_t(j) * s.image->width + size_t(i)]);
  };
  auto mix = [](canvas::Premul p, canvas::Premul q, float f) {
    return canvas::Premul{p.a + (q.a - p.a) * f, p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
  };
  const canvas::Point q = s.inverse.map(x + 0.5, y + 0.5);
  if (!s.smoothing) return texel(at(std::floor(q.x), s.lo_x, s.hi_x), at(std::floor(q.y), s.lo_y, s.hi_y));
  const double u = q.x - 0.5, v = q.y - 0.5, fu = std::floor(u), fv = std::floor(v);
  const int32_t i0 = at(fu, s.lo_x, s.hi_x), i1 = at(fu + 1, s.lo_x, s.hi_x);
  const int32_t j0 = at(fv, s.lo_y, s.hi_y), j1 = at(fv + 1, s.lo_y, s.hi_y);
  const float fx = float(u - fu), fy = float(v - fv);
  return mix(mix(texel(i0, j0), texel(i1, j0), fx), mix(texel(i0, j1), texel(i1, j1), fx), fy);
}

// Sixty seeded turns, scales, skews and clamp bounds of `img`, each row's
// colours against the bilinear formula.
void rotated_pictures_sample_as_the_formula(const image::Image& img) {
  std::mt19937 rng(20261231);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int k = 0; k < 60; ++k) {
    const double angle = uniform(0, 2 * std::numbers::pi), scale = uniform(0.2, 3), skew = k % 3 ? 0 : uniform(-0.5, 0.5);
    const double cs = std::cos(angle) / scale, sn = std::sin(angle) / scale;
    const canvas::Matrix inverse{cs, sn + skew, -sn, cs, uniform(-10, 50), uniform(-10, 40)};
    canvas::PaintSource s = canvas::image_source(img, inverse, true);
    s.mode_x = s.mode_y = canvas::PaintSource::Clamp;
    if (k % 4 == 1) s.lo_x = 3, s.hi_x = 30, s.lo_y = 2, s.hi_y = 20;
    ASSERT_FALSE(s.planar());
    const int32_t x0 = int32_t(uniform(-20, 20)), n = 1 + int32_t(uniform(0, 90));
    std::vector<canvas::Premul> row(static_cast<size_t>(n));
    for (int32_t y = -5; y < 60; y += 3) {
      s.sample_row(y, x0, row.data(), row.size());
      for (int32_t i = 0; i < n; ++i) {
        const canvas::Premul want = bilinear(s, x0 + i, y), got = row[size_t(i)];
        ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << "case " << k << " at " << x0 + i << "," << y << ": " << got.a << " " << want.a;
      }
    }
  }
}

}  // namespace

// A rotated or skewed picture is sampled eight pixels at a time, the taps
// clamped to the bounds lane by lane at the edges; each colour is the
// bilinear one to the bit, for a seeded table of angles,
// scales, skews, offsets and bounds, rows that run in and out of the picture
// and lengths that leave a remainder of fewer than eight.
TEST(CanvasPaint, RotatedPicturesSampleAsTheBilinearFormula) {
  // Translucent throughout; opaque throughout; opaque but for a translucent
  // stripe and dots, so that some eights of taps are all opaque and some not.
  for (int kind = 0; kind < 3; ++kind) {
    image::Image img;
    img.width = 41, img.height = 29;
    for (uint32_t i = 0; i < 41 * 29; ++i) {
      uint32_t a = 40 + (i * 29) % 216;
      if (kind == 1 || (kind == 2 && i % 41 / 3 != 5 && i % 37 != 0)) a = 255;
      img.pixels.push_back(a << 24 | ((i * 53) % (a + 1)) << 16 | ((i * 91) % (a + 1)) << 8 | ((i * 17) % (a + 1)));
    }
    rotated_pictures_sample_as_the_formula(img);
  }
}

// The row sampler of an unrotated picture keeps columns and mixed rows from
// row to row; whatever it keeps, each colour is the bilinear one to the bit,
// scaled up or far down, within a part of the picture, and without smoothing.
TEST(CanvasPaint, UnrotatedPicturesSampleAsTheBilinearFormula) {
  image::Image img;
  img.width = 37, img.height = 23;
  for (uint32_t i = 0; i < 37 * 23; ++i) {
    const uint32_t a = 60 + (i * 37) % 196;
    img.pixels.push_back(a << 24 | ((i * 53) % (a + 1)) << 16 | ((i * 91) % (a + 1)) << 8 | ((i * 17) % (a + 1)));
  }
  struct Case {
    const char* name;
    canvas::Matrix inverse;  // device → picture
    int32_t lo_x, hi_x, lo_y, hi_y;
    bool smoothing;
    int32_t x0, n, y0, rows;
  } cases[] = {
      {"scaled up", {0.13, 0, 0, 0.21, -0.4, -1.3}, 0, 36, 0, 22, true, 3, 300, 0, 120},
      {"scaled far down", {7.3, 0, 0, 5.1, 0.2, 0.7}, 0, 36, 0, 22, true, 0, 6, 0, 5},
      {"scaled down a little", {1.7, 0, 0, 1.3, -2.5, 0.25}, 0, 36, 0, 22, true, 1, 25, 2, 19},
      {"within a part", {0.31, 0, 0, 0.27, 5.5, 3.25}, 5, 20, 3, 11, true, 0, 77, 0, 40},
      {"flipped", {-0.4, 0, 0, -0.6, 36.5, 22.5}, 0, 36, 0, 22, true, 0, 95, 0, 40},
      {"without smoothing", {0.23, 0, 0, 0.19, 0.1, 0.3}, 2, 30, 1, 20, false, 4, 131, 0, 100},
  };
  for (const Case& c : cases) {
    canvas::PaintSource s = canvas::image_source(img, c.inverse, c.smoothing);
    s.mode_x = s.mode_y = canvas::PaintSource::Clamp;
    s.lo_x = c.lo_x, s.hi_x = c.hi_x, s.lo_y = c.lo_y, s.hi_y = c.hi_y;
    ASSERT_TRUE(s.planar());
    std::vector<canvas::Premul> row(size_t(c.n));
    // Rows down in order, then a few back up, which the kept rows do not hold.
    std::vector<int32_t> ys;
    for (int32_t y = c.y0; y < c.y0 + c.rows; ++y) ys.push_back(y);
    for (int32_t y = c.y0 + c.rows - 1; y >= c.y0; y -= 7) ys.push_back(y);
    for (int32_t y : ys) {
      s.sample_row(y, c.x0, row.data(), row.size());
      for (int32_t i = 0; i < c.n; ++i) {
        const canvas::Premul want = bilinear(s, c.x0 + i, y), got = row[size_t(i)];
        ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << c.name << " at " << c.x0 + i << "," << y << ": " << got.a << " " << want.a;
      }
    }
  }
}

// A pattern's colours texel by texel: each device pixel's centre maps into
// the picture, and its texels are read as texel() reads them (wrapped, or
// transparent past a picture that does not repeat), mixed across and down.
canvas::Premul pattern_texels(const canvas::PaintSource& s, int32_t x, int32_t y) {
  auto index = [](double v) { return std::isfinite(v) ? int64_t(std::clamp(v, -4e18, 4e18)) : INT64_MIN / 2; };
  auto mix = [](canvas::Premul p, canvas::Premul q, float f) {
    return canvas::Premul{p.a + (q.a - p.a) * f, p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
  };
  const canvas::Point q = s.inverse.map(x + 0.5, y + 0.5);
  if (!s.smoothing) return s.texel(index(std::floor(q.x)), index(std::floor(q.y)));
  const double u = q.x - 0.5, v = q.y - 0.5, fu = std::floor(u), fv = std::floor(v);
  const int64_t i = index(fu), j = index(fv);
  const float fx = float(u - fu), fy = float(v - fv);
  return mix(mix(s.texel(i, j), s.texel(i + 1, j), fx), mix(s.texel(i, j + 1), s.texel(i + 1, j + 1), fx), fy);
}

// Rows of patterns under each matrix, in every repetition, with and without
// smoothing, for pictures of the sides given (by default some one texel
// wide or high): each colour is the one read texel by texel, to the bit.
void expect_patterns_texel_by_texel(std::span<const canvas::Matrix> moves, bool planar,
                                    std::vector<std::pair<uint32_t, uint32_t>> sides = {
                                        {13, 7}, {1, 9}, {11, 1}, {48, 40}, {200, 3}}) {
  auto picture = [](uint32_t w, uint32_t h) {
    image::Image img;
    img.width = w, img.height = h;
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint32_t a = i % 5 == 0 ? 255 : 30 + (i * 37) % 226;
      img.pixels.push_back(a << 24 | ((i * 53) % (a + 1)) << 16 | ((i * 91) % (a + 1)) << 8 | ((i * 17) % (a + 1)));
    }
    return img;
  };
  std::vector<image::Image> pictures;
  for (auto [w, h] : sides) pictures.push_back(picture(w, h));
  const canvas::PaintSource::Mode modes[][2] = {{canvas::PaintSource::Wrap, canvas::PaintSource::Wrap},
                                                 {canvas::PaintSource::Wrap, canvas::PaintSource::Transparent},
                                                 {canvas::PaintSource::Transparent, canvas::PaintSource::Wrap},
                                                 {canvas::PaintSource::Transparent, canvas::PaintSource::Transparent}};
  int k = 0;
  for (const image::Image& img : pictures)
    for (const canvas::Matrix& inverse : moves)
      for (const auto& mode : modes) {
        const bool smoothing = ++k % 3 != 0;
        canvas::PaintSource s = canvas::image_source(img, inverse, smoothing);
        s.mode_x = mode[0], s.mode_y = mode[1];
        ASSERT_EQ(s.planar(), planar);
        const int32_t x0 = k % 7 - 30, n = 20 + (k * 37) % 130;
        std::vector<canvas::Premul> row(static_cast<size_t>(n));
        for (int32_t y = -25; y < 60; y += 1 + k % 3) {
          s.sample_row(y, x0, row.data(), row.size());
          for (int32_t i = 0; i < n; ++i) {
            const canvas::Premul want = pattern_texels(s, x0 + i, y), got = row[size_t(i)];
            ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
                << "case " << k << " at " << x0 + i << "," << y << ": " << got.a << " " << want.a;
          }
          // The planes straight from the lanes, where the processor gives
          // them, hold the same colours.
          if (const float* planes = s.sample_lanes(y, x0, row.size()))
            for (int32_t i = 0; i < n; ++i) {
              const canvas::Premul want = pattern_texels(s, x0 + i, y);
              const float* p = planes + i;
              ASSERT_TRUE(p[0] == want.a && p[n] == want.r && p[2 * n] == want.g && p[3 * n] == want.b)
                  << "planes, case " << k << " at " << x0 + i << "," << y;
            }
        }
      }
}

// An unrotated pattern's rows come from kept columns and mixed texel rows:
// moved by whole and fractional pixels, far off, scaled up and down, flipped.
TEST(CanvasPaint, UnrotatedPatternsSampleTexelByTexel) {
  const canvas::Matrix moves[] = {
      {1, 0, 0, 1, -17, -3},          {1, 0, 0, 1, 5.25, -2.75},     {1, 0, 0, 1, 3e9 + 0.5, -7e12},
      {0.37, 0, 0, 0.29, -4.2, 1.9},  {3.1, 0, 0, 2.3, 0.4, -0.6},   {23.5, 0, 0, 17.25, 1, 2},
      {-0.7, 0, 0, -1.3, 40.5, 9.25}, {1, 0, 0, 1, 0.5, 0.5}};
  expect_patterns_texel_by_texel(moves, true);
}

// A turned or skewed pattern's rows sample pixel by pixel: seeded turns and
// scales, a skew, and turns far off where the texel indexes wrap from large
// and negative values.
TEST(CanvasPaint, TurnedPatternsSampleTexelByTexel) {
  std::vector<canvas::Matrix> moves = {{0, 1, -1, 0, 3.5, -2}, {1, 0.4, 0, 1, -6, 2.25}, {0.5, -1.5, 2, 0.25, 1e9, -3e12}};
  uint32_t seed = 11;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
  for (int i = 0; i < 6; ++i) {
    const double turn = rnd() * 6.283, scale = 0.3 + rnd() * 3, far = i % 2 ? 0 : 5e6 * (rnd() - 0.5);
    moves.push_back({scale * std::cos(turn), scale * std::sin(turn), -scale * std::sin(turn), scale * std::cos(turn),
                     far + rnd() * 40 - 20, -far + rnd() * 40 - 20});
  }
  expect_patterns_texel_by_texel(moves, false);
}

// Turned patterns moved far off, from just inside a billion texels to past
// the 32-bit integers, either way, read their taps wrapped (or clear) as
// texel by texel; so do ones just off a whole number of repeats, whose
// taps' indexes wrap at the picture's edges.
TEST(CanvasPaint, TurnedPatternsFarOffWrapTheirTaps) {
  std::vector<canvas::Matrix> moves;
  std::mt19937 rng(96);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int i = 0; i < 10; ++i) {
    const double turn = uniform(0, 6.283), scale = uniform(0.3, 3), far = std::ldexp(uniform(1, 2), 29 + i * 3);
    moves.push_back({scale * std::cos(turn), scale * std::sin(turn), -scale * std::sin(turn), scale * std::cos(turn),
                     i % 2 ? far : -far, i % 3 ? -far : uniform(-20, 20)});
  }
  expect_patterns_texel_by_texel(moves, false);
  // Quarter turns by whole numbers of texels, whose taps' floors fall on
  // whole repeats of sides (49, 98, 103) whose inverse times a multiple of
  // them can fall short of the whole number, and on either side of them.
  moves.clear();
  for (double e : {-49.0 * 98 * 103 * 11, 49.0 * 103 * 25, -1.0, 0.5})
    moves.push_back({0, 1, -1, 0, e, -e}), moves.push_back({0, -1, 1, 0, e + 0.5, e});
  expect_patterns_texel_by_texel(moves, false, {{49, 98}, {103, 49}, {98, 5}});
}

// The pixels of a pattern filled under m over the device rectangle of the
// user one (x, y, w, h) on a canvas of `under`'s pixels (width `wide`): each
// is the one-pixel compositor's with the pattern's colour read texel by
// texel and the rectangle's coverage, or stays where that is 0.
void expect_pattern_fill(const Paint& paint, const canvas::Matrix& m, double alpha, bool smoothing, const double (&r)[4],
                         uint32_t wide, const std::vector<uint32_t>& under) {
  const uint32_t high = uint32_t(under.size() / wide);
  Canvas cv(wide, high);
  cv.written_pixels().assign(under.begin(), under.end());
  cv.set_transform(m.a, m.b, m.c, m.d, m.e, m.f);
  cv.set_global_alpha(alpha);
  cv.set_image_smoothing(smoothing ? 1 : 0);
  cv.set_fill_paint(paint);
  cv.fill_rect(r[0], r[1], r[2], r[3]);
  const std::optional<canvas::DeviceRect> d = cv.device_rect(r[0], r[1], r[2], r[3]);
  const std::optional<canvas::PaintSource> source = canvas::resolve_paint(paint, m, smoothing);
  ASSERT_TRUE(d && source);
  for (size_t i = 0; i < under.size(); ++i) {
    const int32_t x = int32_t(i % wide), y = int32_t(i / wide);
    const double cx = std::max(0.0, std::min(x + 1.0, d->x1) - std::max(double(x), d->x0));
    const double cy = std::max(0.0, std::min(y + 1.0, d->y1) - std::max(double(y), d->y0));
    const float k = float(alpha) * float(cx * cy);
    const uint32_t want =
        k > 0 ? canvas::composite_premul(canvas::CompositeOp{0}, pattern_texels(*source, x, y), k, under[i], nullptr)
              : under[i];
    ASSERT_EQ(cv.pixels()[i], want) << "pixel " << x << "," << y;
  }
}

// A pattern filled over every kind of pixel draws each as the one-pixel
// compositor draws the pattern's colour there: moved by whole pixels (opaque
// texels at full weight written as they are), by fractions, scaled, at
// fractional edges and under a global alpha; opaque and translucent texels.
TEST(CanvasPaint, PatternFillsAreTheOnePixelCompositors) {
  std::vector<uint32_t> texels(13 * 7);
  for (uint32_t i = 0; i < texels.size(); ++i) {
    const uint32_t a = i % 6 == 5 ? 40 + i * 7 % 200 : 255;
    texels[i] = a << 24 | (i * 53 % (a + 1)) << 16 | (i * 91 % (a + 1)) << 8 | (i * 17 % (a + 1));
  }
  Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(picture(13, 7, texels), "repeat"));
  std::vector<uint32_t> under(256 * 8);
  for (uint32_t i = 0; i < under.size(); ++i) {
    const uint32_t a = (i * 37 + i / 256 * 85) & 255;
    under[i] = a << 24 | (i * 3 % (a + 1)) << 16 | (i * 11 % (a + 1)) << 8 | (i % (a + 1));
  }
  const canvas::Matrix moves[] = {{1, 0, 0, 1, -5, 3}, {1, 0, 0, 1, 0.25, -0.5}, {2, 0, 0, 1, 1, 0}};
  for (const canvas::Matrix& m : moves)
    for (double alpha : {1.0, 0.8})
      for (auto [x0, x1] : {std::pair{0.0, 256.0}, {2.5, 250.75}}) {
        SCOPED_TRACE(testing::Message() << "move " << m.e << "," << m.f << " scale " << m.a << " alpha " << alpha);
        expect_pattern_fill(paint, m, alpha, true, {(x0 - m.e) / m.a, -m.f, (x1 - x0) / m.a, 8}, 256, under);
      }
}

// Seeded tiles of seeded sizes, opaque throughout, with a few translucent
// or clear texels, or with whole rows of them, filled under every
// repetition, moved by whole and fractional pixels (along one axis or
// both), unscaled and scaled (flipped too), with and without smoothing,
// under seeded alphas (most 1), over rectangles of whole and fractional
// edges reaching past the canvas, on canvases wider than eight pixels and
// narrower: as the one-pixel compositor draws them.
TEST(CanvasPaint, SeededPatternFillsAreTheOnePixelCompositors) {
  const char* repetitions[] = {"repeat", "repeat-x", "repeat-y", "no-repeat"};
  for (uint32_t seed = 0; seed < 400; ++seed) {
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const uint32_t tw = 1 + below(60), th = 1 + below(40), kind = below(4);
    std::vector<uint32_t> texels(size_t(tw) * th);
    for (size_t i = 0; i < texels.size(); ++i) {
      const bool translucent = kind == 1 ? below(40) == 0 : kind == 2 ? i / tw % 3 == 1 : kind == 3 && below(2);
      const uint32_t a = !translucent ? 255 : below(4) == 0 ? 0 : below(255);
      texels[i] = a << 24 | below(a + 1) << 16 | below(a + 1) << 8 | below(a + 1);
    }
    Paint paint;
    paint.pattern =
        base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(picture(tw, th, texels), repetitions[below(4)]));
    const uint32_t wide = seed % 2 ? 61 : 5, high = 9;
    std::vector<uint32_t> under(size_t(wide) * high);
    for (uint32_t& p : under) {
      const uint32_t a = below(256);
      p = a << 24 | below(a + 1) << 16 | below(a + 1) << 8 | below(a + 1);
    }
    // Moved by whole pixels, by fractions, by fractions along one axis
    // only, scaled (along x only, or both), flipped.
    const uint32_t move = below(6);
    double sx = 1, sy = 1;
    if (move == 4) sx = uniform(0.3, 3), sy = below(2) ? 1 : uniform(0.3, 3);
    if (move == 5) sx = -uniform(0.5, 2), sy = below(2) ? 1 : -1;
    double ex = uniform(-3.0 * tw, 3.0 * tw), ey = uniform(-3.0 * th, 3.0 * th);
    if (move == 0 || move == 3) ex = std::round(ex);
    if (move == 0 || move == 2 || (move == 4 && sy == 1)) ey = std::round(ey);
    const canvas::Matrix m{sx, 0, 0, sy, ex, ey};
    const double alpha = below(3) ? 1.0 : uniform(0.1, 1);
    const bool smoothing = below(3) != 0;
    // The device rectangle: the whole canvas and past it, that along x with
    // fractional edges along y, or seeded edges (some whole).
    double x0 = -2, y0 = -1, x1 = wide + 3, y1 = high + 2;
    const uint32_t edges = below(3);
    if (edges == 1) y0 = uniform(-0.5, 3), y1 = uniform(high - 3, high + 0.5);
    if (edges == 2) {
      x0 = uniform(-4, wide), x1 = x0 + uniform(0.5, wide + 4), y0 = uniform(-3, high), y1 = y0 + uniform(0.5, high + 3);
      if (below(2)) x0 = std::floor(x0), x1 = std::ceil(x1), y0 = std::floor(y0), y1 = std::ceil(y1);
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed << " tile " << tw << "x" << th << " kind " << kind << " move " << move
                                    << (smoothing ? "" : " unsmoothed") << " alpha " << alpha);
    expect_pattern_fill(paint, m, alpha, smoothing, {(x0 - ex) / sx, (y0 - ey) / sy, (x1 - x0) / sx, (y1 - y0) / sy},
                        wide, under);
  }
}

// Spans far beside the picture, through huge scales and past the limits of
// 32-bit indices read the clamped edge texels lane by lane as the formula
// does, for spans of every remainder of eight; the colours as planes
// straight from the lanes are the same.
TEST(CanvasPaint, RotatedPicturesFarOutsideReadTheEdges) {
  image::Image img;
  img.width = 13, img.height = 9;
  for (uint32_t i = 0; i < 13 * 9; ++i) img.pixels.push_back(0xff000000u | (i * 2654435761u >> 8));
  std::mt19937 rng(6061);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double offsets[] = {0, 40, -60, 1e6, -1e9, 3e12, -5e15};
  for (int k = 0; k < 56; ++k) {
    const double angle = uniform(0, 2 * std::numbers::pi), scale = k % 4 == 3 ? uniform(1e-4, 1e-3) : uniform(0.1, 4);
    const double cs = std::cos(angle) / scale, sn = std::sin(angle) / scale;
    const canvas::Matrix inverse{cs, sn, -sn, cs, offsets[k % 7], offsets[(k / 7) % 7]};
    canvas::PaintSource s = canvas::image_source(img, inverse, true);
    s.mode_x = s.mode_y = canvas::PaintSource::Clamp;
    if (k % 2) s.lo_x = 2, s.hi_x = 10, s.lo_y = 1, s.hi_y = 7;
    const size_t n = 8 + size_t(k % 8) + 8 * size_t(k % 3);
    std::vector<canvas::Premul> row(n);
    for (int32_t y = -3; y < 12; y += 5) {
      const int32_t x0 = int32_t(uniform(-20, 20));
      s.sample_row(y, x0, row.data(), n);
      for (size_t i = 0; i < n; ++i) {
        const canvas::Premul want = bilinear(s, x0 + int32_t(i), y), got = row[i];
        ASSERT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << "case " << k << " at " << x0 + int32_t(i) << "," << y;
      }
      const float* planes = s.sample_lanes(y, x0, n);
      if (!planes) continue;  // a processor without the lanes
      for (size_t i = 0; i < n; ++i) {
        const canvas::Premul want = row[i];
        ASSERT_TRUE(planes[i] == want.a && planes[n + i] == want.r && planes[2 * n + i] == want.g &&
                    planes[3 * n + i] == want.b)
            << "planes, case " << k << " at " << x0 + int32_t(i) << "," << y;
      }
    }
  }
}
