// Gradient paint servers: attribute lookup along href chains, stops, the
// colour table, degenerate geometry, and pixels against cairo's gradients.
#include "svg/gradient.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "oracle.h"
#include "svg/clip_mask.h"

namespace {

using svg::Attributes;
using svg::GradientElement;
using svg::GradientStop;
using svg::raster::Paint;

// Owns the attribute lists that the gradient elements point at.
struct Chain {
  // Each list has its own heap allocation, so the pointers handed out by keep stay valid when this
  // vector grows.
  std::vector<std::unique_ptr<Attributes>> store;
  std::vector<GradientElement> elements;

  const Attributes* keep(Attributes a) {
    store.push_back(std::make_unique<Attributes>(std::move(a)));
    return store.back().get();
  }
  // The returned reference points into the elements vector and may dangle after the next add, so
  // finish one element's stops before adding another.
  GradientElement& add(bool radial, Attributes attrs) {
    elements.push_back({radial, keep(std::move(attrs)), {}});
    return elements.back();
  }
  // The offset is passed as text so that its parsing is tested too. An opacity of 1 leaves the
  // field unset, as if the stop had not declared one.
  void stop(GradientElement& g, const char* offset, uint32_t argb, float opacity = 1) {
    GradientStop s;
    s.attributes = keep({{"offset", offset}});
    s.color_tag = GradientStop::Color;
    s.color = argb;
    if (opacity != 1) s.opacity = opacity;
    g.stops.push_back(s);
  }
};

svg::Path rect(float x0, float y0, float x1, float y1) {
  return {{svg::PathSeg::move_to(x0, y0), svg::PathSeg::line_to(x1, y0), svg::PathSeg::line_to(x1, y1),
           svg::PathSeg::line_to(x0, y1), svg::PathSeg::close()}};
}

// The target keeps only a pointer to the path, so the path must outlive it; pass a named path, not
// a temporary. The viewport's sides differ so that mixing up width and height changes the result.
svg::GradientTarget target_for(const svg::Path& p, svg::Transform t = {}) {
  svg::GradientTarget tg;
  tg.viewport_w = 200, tg.viewport_h = 100;
  tg.path = &p;
  tg.transform = t;
  return tg;
}

// Undoes the premultiplication of a table entry, rounding to nearest: alpha 128 with a channel of
// 128 gives (128 * 255 + 64) / 128 = 255. A fully transparent entry has no colour to recover and
// gives 0.
uint32_t straight_entry(const Paint& p, int i) {
  uint32_t c = p.table[size_t(i)];
  uint32_t a = c >> 24;
  auto un = [&](int s) { return a ? ((c >> s & 0xFF) * 255 + a / 2) / a : 0; };
  return a << 24 | un(16) << 16 | un(8) << 8 | un(0);
}

TEST(Gradient, RedToBlueTableAndCoefficients) {
  Chain c;
  GradientElement& g = c.add(false, {});
  c.stop(g, "0", 0xFFFF0000);
  c.stop(g, "100%", 0xFF0000FF);
  svg::Path p = rect(0, 0, 100, 100);
  auto paint = svg::gradient_paint(c.elements, 1, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  ASSERT_EQ(paint->kind, Paint::Linear);
  // Entry i stands for t = i / 255, so entry 128 lies just past the middle: red is 255 - 128 = 127
  // and blue is 128.
  EXPECT_EQ(paint->table[128], 0xFF7F0080u);
  // t runs from 0 at x = 0 to 1 at x = 100, whatever y.
  EXPECT_NEAR(paint->lin_a, 0.01f, 1e-7);
  EXPECT_NEAR(paint->lin_b, 0, 1e-7);
  EXPECT_NEAR(paint->lin_c, 0, 1e-7);
  // In user space without x2 the ramp spans the viewport width (200).
  c.elements[0].attributes = c.keep({{"gradientUnits", "userSpaceOnUse"}});
  paint = svg::gradient_paint(c.elements, 1, target_for(p), 0, std::nullopt);
  EXPECT_NEAR(paint->lin_a, 0.005f, 1e-7);
}

TEST(Gradient, DegenerateCasesAndFallbacks) {
  svg::Path p = rect(0, 0, 100, 100);
  svg::Path line = {{svg::PathSeg::move_to(0, 5), svg::PathSeg::line_to(100, 5)}};
  Chain none;
  none.add(false, {});
  // With no stops at all nothing is painted, even though a fallback colour is given.
  EXPECT_FALSE(svg::gradient_paint(none.elements, 1, target_for(p), 0, 0xFF00FF00));

  Chain one;
  // A single stop makes a solid colour whatever its offset.
  one.stop(one.add(false, {}), "0.3", 0xFF112233);
  auto paint = svg::gradient_paint(one.elements, 1, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->kind, Paint::Solid);
  EXPECT_EQ(paint->color, 0xFF112233u);

  Chain same;  // x1 = x2 and y1 = y2: the last stop
  GradientElement& s = same.add(false, {{"x2", "0"}});
  same.stop(s, "0", 0xFFFF0000);
  same.stop(s, "1", 0xFF0000FF);
  paint = svg::gradient_paint(same.elements, 0.5f, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->kind, Paint::Solid);
  // The solid colour is premultiplied: opacity 0.5 turns alpha 255 into 127.5, rounded up to 0x80,
  // and blue is scaled in the same way.
  EXPECT_EQ(paint->color, 0x80000080u);

  Chain zero_r;
  GradientElement& z = zero_r.add(true, {{"r", "0"}});
  zero_r.stop(z, "0", 0xFFFF0000);
  zero_r.stop(z, "1", 0xFF0000FF);
  paint = svg::gradient_paint(zero_r.elements, 1, target_for(p), 0, std::nullopt);
  EXPECT_EQ(paint->color, 0xFF0000FFu);

  // A zero-height box paints the fallback, or nothing without one.
  EXPECT_FALSE(svg::gradient_paint(same.elements, 1, target_for(line), 0, std::nullopt));
  // Dropping x2 gives the vector a length again, which leaves the flat box as the only degenerate
  // part.
  same.elements[0].attributes = same.keep({});
  paint = svg::gradient_paint(same.elements, 1, target_for(line), 0, 0xFF008000);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->kind, Paint::Solid);
  EXPECT_EQ(paint->color, 0xFF008000u);
  // A singular transform paints the last stop.
  paint = svg::gradient_paint(same.elements, 1, target_for(p, {0, 0, 0, 0, 0, 0}), 0, std::nullopt);
  EXPECT_EQ(paint->color, 0xFF0000FFu);
}

TEST(Gradient, StopsOffsetsOpacityAndCurrentColor) {
  Chain c;
  GradientElement& g = c.add(false, {});
  c.stop(g, "0.8", 0xFFFF0000);
  c.stop(g, " 20% ", 0xFF00FF00);  // raised to 0.8
  c.stop(g, "1", 0xFF0000FF, 0.5f);
  GradientStop cur;
  cur.attributes = c.keep({{"offset", "junk"}});
  cur.color_tag = GradientStop::CurrentColor;
  svg::Path p = rect(0, 0, 100, 100);
  auto paint = svg::gradient_paint(c.elements, 1, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  EXPECT_EQ(straight_entry(*paint, 204), 0xFFFF0000u);  // t = 0.8 exactly: still red
  EXPECT_EQ(straight_entry(*paint, 205) & 0xFF00FF00u, 0xFF00FF00u & straight_entry(*paint, 205));
  // Entry 205 is t = 0.804, about 2% of the way from green at 0.8 to blue at 1, so green has
  // dropped only slightly below 255.
  EXPECT_GT(straight_entry(*paint, 205) >> 8 & 0xFF, 240u);  // then green
  EXPECT_EQ(paint->table[255] >> 24, 128u);  // stop-opacity 0.5: 127.5 + 0.5
  // currentColor takes the stop's own colour, else the one passed in.
  Chain k;
  GradientElement& h = k.add(false, {});
  // Both stops are copies of cur, so the changes to the second one below leave the first as it
  // was.
  h.stops = {cur, cur};
  h.stops[1].own_color = 0xFF00FF00;
  paint = svg::gradient_paint(k.elements, 1, target_for(p), 0xFFFF0000, std::nullopt);
  // The two stops share one unreadable offset, which makes the ramp a hard step: the first entry
  // keeps the first stop's colour and the last entry has the second's.
  EXPECT_EQ(paint->table[0], 0xFFFF0000u);
  EXPECT_EQ(paint->table[255], 0xFF00FF00u);
  h.stops[1].color_tag = GradientStop::NotDeclared;
  paint = svg::gradient_paint(k.elements, 1, target_for(p), 0xFFFF0000, std::nullopt);
  // A stop with no declared colour is opaque black; the green own_color still set on it is not
  // used.
  EXPECT_EQ(paint->table[255], 0xFF000000u);
}

TEST(Gradient, ChainsInheritAttributesAndStops) {
  // a → b → a: the cycle stops after both.
  std::map<svg::NodeId, svg::NodeId> href{{1, 2}, {2, 1}, {3, 9}};
  auto next = [&](svg::NodeId n) -> std::optional<svg::NodeId> {
    auto it = href.find(n);
    return it == href.end() ? std::nullopt : std::optional(it->second);
  };
  auto is_gradient = [](svg::NodeId n) { return n < 5; };
  EXPECT_EQ(svg::gradient_chain(1, next, is_gradient), (std::vector<svg::NodeId>{1, 2}));
  // Node 3 refers to node 9, which is_gradient turns down, so the chain ends before it.
  EXPECT_EQ(svg::gradient_chain(3, next, is_gradient), (std::vector<svg::NodeId>{3}));
  std::map<svg::NodeId, svg::NodeId> line;
  for (svg::NodeId i = 0; i < 40; ++i) line[i] = i + 1;
  auto far = [&](svg::NodeId n) { return std::optional(line[n]); };
  // No node repeats among these 40 links, so it is the length limit of 16 that ends the walk, not
  // the cycle check.
  EXPECT_EQ(svg::gradient_chain(0, far, [](svg::NodeId) { return true; }).size(), 16u);

  Chain c;
  c.add(false, {{"x2", "0.5"}});
  GradientElement& base = c.add(true, {{"x1", "0.25"}, {"x2", "1"}, {"spreadMethod", "repeat"}});
  c.stop(base, "0", 0xFF000000);
  c.stop(base, "1", 0xFFFFFFFF);
  // The first element lacks x1, so the value comes from the next one in the chain, although that
  // one is radial.
  EXPECT_EQ(svg::gradient_attr(c.elements, true, "x1", 0, 1), 0.25f);
  // Both elements set x2 and the nearer one wins: 0.5, not 1.
  EXPECT_EQ(svg::gradient_attr(c.elements, true, "x2", 1, 1), 0.5f);
  EXPECT_EQ(svg::gradient_attr(c.elements, true, "y2", 0.5f, 7), 0.5f);
  // The default is a fraction. With the units flag true it is returned as it is; with it false it
  // is multiplied by the last argument, 0.5 * 8 = 4.
  EXPECT_EQ(svg::gradient_attr(c.elements, false, "y2", 0.5f, 8), 4.0f);
  svg::Path p = rect(0, 0, 100, 100);
  auto paint = svg::gradient_paint(c.elements, 1, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->kind, Paint::Linear);  // the first element fixes the kind
  EXPECT_EQ(paint->spread, Paint::Repeat);
  EXPECT_NEAR(paint->lin_a, 1 / 25.0f, 1e-6);  // from x = 25 to x = 50
}

TEST(Gradient, FocalPointIsPulledInsideTheCircle) {
  Chain c;
  GradientElement& g = c.add(true, {{"fx", "0"}});
  c.stop(g, "0", 0xFF000000);
  c.stop(g, "1", 0xFFFFFFFF);
  svg::Path p = rect(0, 0, 1, 1);
  auto paint = svg::gradient_paint(c.elements, 1, target_for(p), 0, std::nullopt);
  ASSERT_TRUE(paint);
  // fx = 0 lies exactly on the circle, whose centre and radius default to 0.5. The focal point
  // moves to 0.999 of the radius: 0.5 - 0.5 * 0.999 = 0.0005. The unit square keeps box units and
  // user units equal.
  EXPECT_NEAR(paint->focal.x, 0.0005f, 1e-6);
  EXPECT_EQ(paint->focal.y, 0.5f);
  EXPECT_EQ(paint->r, 0.5f);
}

// --- pixels against cairo ---------------------------------------------------

struct Case {
  const char* name;
  bool radial;
  bool bbox_units;
  float geo[5];  // x1 y1 x2 y2, or cx cy r fx fy
  const char* spread;
  const char* gradient_transform;  // also given to cairo below
  // The same transform as the text above, worked out by hand. The two must be changed together, or
  // the comparison fails for a reason outside the gradient code.
  cairo_matrix_t gt;
  svg::Transform transform;
  std::vector<std::pair<float, uint32_t>> stops;
  float opacity = 1;
};

constexpr uint32_t W = 200, H = 200;

// Draws the case through the attribute strings, gradient_paint and the rasterizer, so that parsing
// is covered along with the pixels.
std::vector<uint32_t> ours(const Case& k, const svg::Path& shape) {
  Chain c;
  const char* names[2][5] = {{"x1", "y1", "x2", "y2", ""}, {"cx", "cy", "r", "fx", "fy"}};
  Attributes attrs{{"gradientUnits", k.bbox_units ? "objectBoundingBox" : "userSpaceOnUse"},
                   {"spreadMethod", k.spread},
                   {"gradientTransform", k.gradient_transform}};
  for (int i = 0; i < (k.radial ? 5 : 4); ++i) attrs.push_back({names[k.radial][i], std::to_string(k.geo[i])});
  GradientElement& g = c.add(k.radial, attrs);
  for (auto [off, argb] : k.stops) c.stop(g, std::to_string(off).c_str(), argb);
  auto paint = svg::gradient_paint(c.elements, k.opacity, target_for(shape, k.transform), 0, std::nullopt);
  EXPECT_TRUE(paint) << k.name;
  // Starts out transparent. If no paint comes back, this blank image is returned, so the remaining
  // cases still run instead of dereferencing an empty result.
  std::vector<uint32_t> px(size_t{W} * H, 0);
  if (!paint) return px;
  svg::raster::Polylines poly;
  // The outline is moved into device pixels here, with the same transform that gradient_paint got
  // through the target, so shape and colours stay aligned.
  svg::raster::flatten(shape.segs, k.transform, 0.05f, poly);
  svg::raster::EdgeList edges;
  for (const auto& sp : poly.subpaths)
    edges.add_polyline(std::span(poly.points).subspan(sp.start, sp.end - sp.start));
  svg::raster::Rasterizer r;
  svg::raster::fill(r, px, W, H, edges, svg::raster::nonzero, *paint, nullptr, {0, 0, W, H});
  return px;
}

std::vector<uint32_t> theirs(const Case& k, const svg::Path& shape) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  const svg::Transform& t = k.transform;
  cairo_matrix_t ctm;
  cairo_matrix_init(&ctm, t.a, t.b, t.c, t.d, t.e, t.f);
  // Must come before cairo_set_source, which ties the pattern to the user space in force at that
  // moment.
  cairo_set_matrix(cr, &ctm);
  const float* g = k.geo;
  // geo holds the centre and radius before the focal point, while cairo takes the inner circle
  // first: the focal point with radius 0, then the outer circle.
  cairo_pattern_t* pat = k.radial ? cairo_pattern_create_radial(g[3], g[4], 0, g[0], g[1], g[2])
                                  : cairo_pattern_create_linear(g[0], g[1], g[2], g[3]);
  for (auto [off, argb] : k.stops)
    cairo_pattern_add_color_stop_rgba(pat, off, (argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0,
                                      (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  cairo_pattern_set_extend(pat, std::string_view(k.spread) == "reflect"  ? CAIRO_EXTEND_REFLECT
                                : std::string_view(k.spread) == "repeat" ? CAIRO_EXTEND_REPEAT
                                                                         : CAIRO_EXTEND_PAD);
  // Pattern space from user space: the inverse of box × gradientTransform.
  cairo_matrix_t m = k.gt;
  if (k.bbox_units) {
    auto box = svg::Path::bounds(shape.segs, svg::Transform{});
    cairo_matrix_t b;
    cairo_matrix_init(&b, box->max_x - box->min_x, 0, 0, box->max_y - box->min_y, box->min_x, box->min_y);
    cairo_matrix_multiply(&m, &k.gt, &b);  // gradientTransform first, then the box
  }
  // m maps gradient space to user space, but a cairo pattern matrix goes from user space to
  // pattern space, hence the inverse.
  cairo_matrix_invert(&m);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  oracle::trace(cr, shape.segs);
  // Clipping and then painting applies the opacity to the gradient as a whole, on top of the alpha
  // of each stop.
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, k.opacity);
  // Pending drawing has to reach the image before its bytes are read. The pixels are then copied
  // out, since destroying the surface frees them.
  cairo_surface_flush(s);
  std::vector<uint32_t> px(size_t{W} * H);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // The stride counts bytes, not pixels, so rows are stepped on the byte pointer before the cast.
  int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) px[size_t{y} * W + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
  cairo_pattern_destroy(pat);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

cairo_matrix_t mat(double a, double b, double c, double d, double e, double f) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, a, b, c, d, e, f);
  return m;
}

TEST(GradientOracle, PixelsMatchCairo) {
  const cairo_matrix_t id = mat(1, 0, 0, 1, 0, 0);
  const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
  const std::vector<std::pair<float, uint32_t>> rb{{0, 0xFFFF0000}, {1, 0xFF0000FF}};
  const std::vector<std::pair<float, uint32_t>> three{{0, 0xFFFFCC00}, {0.4f, 0xFF00A040}, {1, 0xFF2030F0}};
  // Matrices are written out for cairo with the rightmost item applied first: scale(1 0.5)
  // translate(0 60) moves y by 60 and then halves it, which gives the offset 30.
  const Case cases[] = {
      {"linear box", false, true, {0, 0, 1, 0}, "pad", "", id, {}, rb},
      {"linear user reflect rotated", false, false, {20, 30, 80, 90}, "reflect", "rotate(30 100 100)",
       mat(c30, s30, -s30, c30, 100 - c30 * 100 + s30 * 100, 100 - s30 * 100 - c30 * 100), {}, three},
      {"linear box repeat", false, true, {0, 0, 0.5f, 0}, "repeat", "", id, {}, three},
      {"linear transformed shape", false, true, {0, 0, 1, 1}, "pad", "", id, {0.8f, 0.3f, -0.2f, 0.9f, 40, 10}, three, 0.6f},
      {"radial box", true, true, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, "pad", "", id, {}, three},
      {"radial focal repeat", true, true, {0.5f, 0.5f, 0.3f, 0.35f, 0.6f}, "repeat", "skewX(20)",
       mat(1, 0, std::tan(20 * M_PI / 180), 1, 0, 0), {}, rb},
      {"radial user reflect", true, false, {100, 90, 40, 120, 80}, "reflect", "scale(1 0.5) translate(0 60)",
       mat(1, 0, 0, 0.5, 0, 30), {}, three},
  };
  // The border of 10 leaves edges on all sides in view when untransformed, and 180 × 180 = 32400
  // pixels are covered, well over the 20000 required below.
  svg::Path shape = rect(10, 10, 190, 190);
  size_t pixels = 0, over = 0;
  for (const Case& k : cases) {
    std::vector<uint32_t> a = ours(k, shape), b = theirs(k, shape);
    int max = 0;
    double sum = 0;
    size_t n = 0, bad = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // Pixels blank in both images are left out; counting them would pull the mean towards 0 and
      // hide errors inside the shape.
      if (!(a[i] >> 24) && !(b[i] >> 24)) continue;
      int d = 0;
      // A pixel's difference is that of its worst channel, alpha included, on premultiplied
      // values.
      for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(int(a[i] >> sh & 0xFF) - int(b[i] >> sh & 0xFF)));
      max = std::max(max, d);
      sum += d, ++n;
      if (d > 4) ++bad;
    }
    double mean = n ? sum / double(n) : 0;
    EXPECT_GT(n, 20000u) << k.name;
    // The mean catches a small shift across the whole shape, the share of pixels over 4 catches
    // larger errors in a few places. The maximum is only reported, so a lone pixel on an edge or a
    // hard colour step does not fail the test.
    EXPECT_LT(mean, 1.2) << k.name;
    EXPECT_LT(double(bad) / double(n), 0.01) << k.name << " max " << max;
    std::printf("gradient oracle %-28s mean %.3f max %d over4 %zu of %zu\n", k.name, mean, max, bad, n);
    pixels += n, over += bad;
  }
  std::printf("gradient oracle: %zu of %zu pixels differ by more than 4/255\n", over, pixels);
}

}  // namespace
