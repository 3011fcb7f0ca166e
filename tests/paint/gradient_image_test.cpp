// Gradient geometry over device rectangles and the stops handed to the fill.
#include <cmath>
#include <algorithm>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "css/component_value.h"
#include "css/gradient.h"
#include "paint/gradient_image.h"

namespace {

// Checks gradients in two stages. Parsed CSS text first goes through resolve_gradient, whose
// geometry and stop offsets are compared with values worked out by hand, and raster_stops is
// tested on hand-built stops. The tests at the end then paint whole gradients and compare them
// pixel by pixel with cairo. Text that doesn't parse to a gradient records a failure and yields an
// empty gradient, so the tests can still dereference the pointer.
std::shared_ptr<const css::Gradient> parse(const std::string& text) {
  css::ComponentValues values = css::parse_component_values(text);
  for (const auto& v : values) {
    if (v.is_whitespace()) continue;
    auto image = css::parse_image(v, [](std::string_view u) { return std::string(u); });
    if (image.tag != css::ImageValue::GradientImage) break;
    return image.gradient;
  }
  ADD_FAILURE() << "not a gradient: " << text;
  return std::make_shared<const css::Gradient>();
}

std::vector<float> offsets(const paint::ResolvedGradient& r) {
  std::vector<float> out;
  for (const auto& s : r.stops()) out.push_back(s.offset);
  return out;
}

// The size passed in is in device pixels while stop lengths are CSS px. At scale 2 the 400 px wide
// box therefore has a line of 200 CSS px, and 100px lands at 0.5 just as it does at scale 1.
TEST(ResolveGradient, LinearLineLengthPlacesLengthStops) {
  struct Case {
    const char* text;
    float w, h, scale, second;
  } cases[] = {
      // 90 degrees over 200 x 100: the line is 200 px long.
      {"linear-gradient(90deg, red 0, blue 100px)", 200, 100, 1, 0.5f},
      // 45 degrees: 100 x cos + 200 x sin = 212.13 px.
      {"linear-gradient(45deg, red 0, blue 100px)", 200, 100, 1, 100 / 212.13203f},
      // The same box at scale 2: lengths stay CSS px.
      {"linear-gradient(90deg, red 0, blue 100px)", 400, 200, 2, 0.5f},
      // Straight down over a box 50 high.
      {"linear-gradient(red, blue 25px)", 300, 50, 1, 0.5f},
  };
  for (const auto& c : cases) {
    auto g = parse(c.text);
    auto r = paint::resolve_gradient(*g, 10, 20, c.w, c.h, c.scale);
    EXPECT_EQ(r.geometry.kind, 0u) << c.text;
    EXPECT_FLOAT_EQ(r.geometry.p1, g->angle) << c.text;
    // Asserted, not merely expected, because the next line indexes the second offset.
    ASSERT_EQ(offsets(r).size(), 2u) << c.text;
    EXPECT_NEAR(offsets(r)[1], c.second, 1e-5) << c.text;
  }
}

// The expected centre is absolute, so it includes the box's origin: 5 + 200 / 2 = 105 in the third
// case. A farthest-corner ellipse has its half sides times the square root of 2 as radii, here 100
// and 50 giving 141.42 and 70.71. A circle at (20, 30) reaches its closest corner at sqrt(400 +
// 900) = 36.06.
TEST(ResolveGradient, RadialCentreAndRadii) {
  struct Case {
    const char* text;
    float x, y, w, h, scale;
    float cx, cy, rx, ry;
  } cases[] = {
      {"radial-gradient(circle, red, blue)", 0, 0, 100, 100, 1, 50, 50, 70.71068f, 70.71068f},
      {"radial-gradient(red, blue)", 0, 0, 100, 100, 1, 50, 50, 70.71068f, 70.71068f},
      {"radial-gradient(ellipse farthest-corner, red, blue)", 5, 7, 200, 100, 1, 105, 57,
       141.42135f, 70.71068f},
      {"radial-gradient(closest-side at 20px 30px, red, blue)", 0, 0, 100, 100, 1, 20, 30, 20,
       30},
      {"radial-gradient(circle closest-side at 20px 30px, red, blue)", 0, 0, 100, 100, 1, 20,
       30, 20, 20},
      {"radial-gradient(farthest-side at 20px 30px, red, blue)", 0, 0, 100, 100, 1, 20, 30, 80,
       70},
      {"radial-gradient(circle closest-corner at 20px 30px, red, blue)", 0, 0, 100, 100, 1, 20,
       30, 36.05551f, 36.05551f},
      // Centre lengths are CSS px, scaled to device pixels.
      {"radial-gradient(closest-side at 20px 30px, red, blue)", 100, 0, 200, 200, 2, 140, 60,
       40, 60},
      // Explicit radii: px and a percentage of the CSS height, then scaled.
      {"radial-gradient(40px 20%, red, blue)", 0, 0, 400, 200, 2, 200, 100, 80, 40},
      {"radial-gradient(circle 30px, red, blue)", 0, 0, 100, 100, 1, 50, 50, 30, 30},
      // A centre on the right edge: the far side is the whole width away.
      {"radial-gradient(circle farthest-side at 100% 0, red, blue)", 0, 0, 100, 60, 1, 100, 0,
       100, 100},
  };
  for (const auto& c : cases) {
    auto g = parse(c.text);
    auto r = paint::resolve_gradient(*g, c.x, c.y, c.w, c.h, c.scale);
    EXPECT_EQ(r.geometry.kind, 1u) << c.text;
    EXPECT_NEAR(r.geometry.p1, c.cx, 1e-3) << c.text;
    EXPECT_NEAR(r.geometry.p2, c.cy, 1e-3) << c.text;
    EXPECT_NEAR(r.geometry.p3, c.rx, 1e-3) << c.text;
    EXPECT_NEAR(r.geometry.p4, c.ry, 1e-3) << c.text;
  }
}

TEST(ResolveGradient, RadialLengthStopsUseTheHorizontalRadius) {
  auto g = parse("radial-gradient(circle 40px, red 10px, blue 20px)");
  auto r = paint::resolve_gradient(*g, 0, 0, 200, 200, 2);
  // 10 / 40 and 20 / 40: the scale enlarges radius and stops alike, so it cancels out. Both
  // quotients are exact in binary, which allows an exact comparison.
  EXPECT_EQ(offsets(r), (std::vector<float>{0.25f, 0.5f}));
}

TEST(ResolveGradient, ConicStopsAreFractionsOfTheTurn) {
  auto g = parse("conic-gradient(from 30deg at 25% 75%, red 10%, blue 50%, green 40px)");
  auto r = paint::resolve_gradient(*g, 10, 10, 100, 40, 1);
  EXPECT_EQ(r.geometry.kind, 2u);
  // The centre is the box's origin plus the percentages of its size: 10 + 25 = 35 across and 10 +
  // 30 = 40 down. For this kind p3 holds the starting angle, where a radial gradient keeps its
  // horizontal radius.
  EXPECT_FLOAT_EQ(r.geometry.p1, 35);
  EXPECT_FLOAT_EQ(r.geometry.p2, 40);
  EXPECT_FLOAT_EQ(r.geometry.p3, 30);
  // The line length is 0: the length stop resolves to 0 and is kept
  // non-decreasing.
  EXPECT_EQ(offsets(r), (std::vector<float>{0.1f, 0.5f, 0.5f}));
}

TEST(ResolveGradient, ResolvedStopsAreSharedWithTheValue) {
  auto g = parse("linear-gradient(red, blue 30%, green)");
  auto r = paint::resolve_gradient(*g, 0, 0, 10, 10, 1);
  // The result points at the gradient's own stops instead of copying them, so the gradient must
  // outlive it. That is why the tests keep the parsed value in a local.
  EXPECT_EQ(r.shared, &g->stops);
  EXPECT_EQ(offsets(r), (std::vector<float>{0, 0.3f, 1}));
}

TEST(RasterStops, ColourOrderAndOpacity) {
  std::vector<css::ResolvedStop> stops{{{0x12, 0x34, 0x56, 255}, 0.0f},
                                       {{1, 2, 3, 200}, 0.75f}};
  auto full = paint::raster_stops(stops, 1.0f);
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].colour, 0xFF123456u);
  // Alpha goes in the top byte (200 is 0xC8) and the channels aren't multiplied by it: 1, 2, 3
  // come through unchanged.
  EXPECT_EQ(full[1].colour, 0xC8010203u);
  EXPECT_FLOAT_EQ(full[1].position, 0.75f);
  auto half = paint::raster_stops(stops, 0.5f);
  EXPECT_EQ(half[0].colour >> 24, 127u);  // 127.5 truncated
  EXPECT_EQ(half[1].colour >> 24, 100u);
  // A negative opacity gives alpha 0 and doesn't wrap round.
  EXPECT_EQ(paint::raster_stops(stops, -1.0f)[0].colour >> 24, 0u);
}

namespace cairo_check {

// Our painted gradient and cairo's rendering of the same CSS gradient differ
// by at most `tolerance` per channel at every pixel.
struct Box {
  int w, h;
};

// Paints `g` over a w x h surface through resolve_gradient and the raster fill.
std::vector<uint32_t> ours(const css::Gradient& g, Box box) {
  raster::Surface s(size_t(box.w), size_t(box.h));
  auto r = paint::resolve_gradient(g, 0, 0, float(box.w), float(box.h), 1);
  auto stops = paint::raster_stops(r.stops(), 1);
  s.fill_gradient(0, 0, float(box.w), float(box.h), r.geometry, g.repeating, stops, {});
  return {s.pixels.begin(), s.pixels.end()};
}

// Takes the stops, the angle and the radial centre and radii from resolve_gradient too, so a
// comparison with ours() tests the fill and not those values. Any kind other than 0 is drawn as
// radial, and repetition isn't applied, so only plain linear and radial gradients can be compared.
std::vector<uint32_t> theirs(const css::Gradient& g, Box box) {
  auto r = paint::resolve_gradient(g, 0, 0, float(box.w), float(box.h), 1);
  cairo_pattern_t* pattern = nullptr;
  if (r.geometry.kind == 0) {
    // CSS angles start pointing up and turn clockwise, while y grows downwards, hence the negated
    // cosine. At 90 degrees the direction is (1, 0), and over 160 x 90 the line runs from x = 0 to
    // x = 160.
    double a = r.geometry.p1 * M_PI / 180, sn = std::sin(a), cs = -std::cos(a);
    double len = std::fabs(sn) * box.w + std::fabs(cs) * box.h;
    double cx = box.w / 2.0, cy = box.h / 2.0;
    pattern = cairo_pattern_create_linear(cx - sn * len / 2, cy - cs * len / 2, cx + sn * len / 2,
                                          cy + cs * len / 2);
  } else {
    // An ellipse is a circle of radius rx squeezed vertically by ry / rx.
    double rx = r.geometry.p3, ry = r.geometry.p4;
    pattern = cairo_pattern_create_radial(r.geometry.p1, r.geometry.p2 * rx / ry, 0,
                                          r.geometry.p1, r.geometry.p2 * rx / ry, rx);
    cairo_matrix_t m;
    // A pattern matrix maps surface coordinates to pattern coordinates, so y is stretched here and
    // the centre above is given already stretched. With centre (48, 36) and radii 48 and 36, the
    // ellipse's bottom at y = 72 maps to 96, which is 48 from the stretched centre at 48. It needs
    // a non-zero ry.
    cairo_matrix_init_scale(&m, 1, rx / ry);
    cairo_pattern_set_matrix(pattern, &m);
  }
  for (const auto& stop : r.stops()) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.color.r / 255.0,
                                      stop.color.g / 255.0, stop.color.b / 255.0,
                                      stop.color.a / 255.0);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.w, box.h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  // Drawing must be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  std::vector<uint32_t> out(size_t(box.w) * box.h);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < box.h; ++y) {
    // Rows are found by the stride, in bytes, since cairo may pad them.
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    // The top byte of RGB24 is undefined, so it is dropped.
    for (int x = 0; x < box.w; ++x) out[size_t(y) * box.w + x] = row[x] & 0xFFFFFF;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_pattern_destroy(pattern);
  return out;
}

// Compares the three low bytes and skips the top one, which theirs() clears. The casts to int let
// a difference go negative before abs. `b` must be at least as long as `a`.
int max_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift <= 16; shift += 8) {
      int d = std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
      worst = std::max(worst, d);
    }
  }
  return worst;
}

TEST(GradientAgainstCairo, LinearAndRadialGradientsMatch) {
  const char* cases[] = {
      "linear-gradient(90deg, rgb(255, 0, 0), rgb(0, 0, 255))",
      "linear-gradient(30deg, rgb(255, 200, 0), rgb(0, 80, 255) 60px, rgb(0, 0, 0))",
      "linear-gradient(to bottom left, white, rgb(0, 128, 0) 40%, black)",
      "radial-gradient(circle, rgb(255, 255, 0), rgb(0, 0, 128))",
      "radial-gradient(closest-side at 30% 40%, white, rgb(200, 0, 0) 50%, black)",
      "radial-gradient(circle 40px at 20px 20px, red, blue)",
  };
  for (const char* text : cases) {
    auto g = parse(text);
    // Unequal sides make corner directions and percentage radii depend on the box's shape.
    Box box{160, 90};
    EXPECT_LE(max_difference(ours(*g, box), theirs(*g, box)), 2) << text;
  }
}

}  // namespace cairo_check

}  // namespace
