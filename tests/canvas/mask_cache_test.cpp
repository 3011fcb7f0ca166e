#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/mask_cache.h"

namespace {

using canvas::Canvas;
using canvas::FillRule;
using canvas::MaskCache;
using canvas::Path;
using canvas::Point;
using canvas::Polyline;

// One seeded shape with the state it is drawn under: a polyline, curves or
// an arc, stroked (0.5 to 20 wide, every join and cap, miter limits,
// dashes and their offsets) or filled under either rule, under a turned,
// scaled or skewed transform, some inside a clip.
struct Shape {
  std::vector<Point> points;
  int kind;  // 0 lines, 1 quadratics, 2 cubics, 3 arc
  bool closed, fill, even_odd, clip;
  double width, miter, dash_offset;
  int join, cap;
  std::vector<double> dash;
  double a, b, c, d, e, f;
};

Shape seeded_shape(std::mt19937& gen, int k) {
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  Shape s{};
  const double cx = u(-20, 220), cy = u(-20, 170), size = u(4, 120);
  for (int i = 0; i < 3 + int(gen() % 10); ++i) s.points.push_back({cx + u(-0.5, 0.5) * size, cy + u(-0.5, 0.5) * size});
  s.kind = int(gen() % 4), s.closed = gen() % 3 == 0, s.fill = k % 5 == 4, s.even_odd = gen() % 2;
  s.clip = k % 7 == 3;
  s.width = k % 3 == 0 ? u(0.5, 1.5) : u(0.5, 20);
  s.miter = u(1, 12), s.join = int(gen() % 3), s.cap = int(gen() % 3);
  if (k % 4 == 1) {
    for (int i = 0; i < 1 + int(gen() % 4); ++i) s.dash.push_back(gen() % 5 == 0 ? 0 : u(0.5, 14));
    s.dash_offset = u(-10, 10);
  }
  s.a = 1, s.b = 0, s.c = 0, s.d = 1, s.e = 0, s.f = 0;
  if (k % 3 == 2) {
    const double t = u(-3, 3), sx = u(0.4, 2.2), sy = u(0.4, 2.2), skew = gen() % 2 ? u(-0.6, 0.6) : 0;
    s.a = std::cos(t) * sx, s.b = std::sin(t) * sx, s.c = -std::sin(t) * sy + skew, s.d = std::cos(t) * sy;
    s.e = u(-40, 80), s.f = u(-40, 80);
  }
  return s;
}

void draw(Canvas& cv, const Shape& s) {
  static const char* const kJoins[] = {"miter", "round", "bevel"};
  static const char* const kCaps[] = {"butt", "round", "square"};
  cv.save();
  if (s.clip) {
    cv.begin_path();
    (void)cv.path().arc(100, 75, 55, 0, 6.3, false, cv.state().matrix);
    cv.clip(FillRule::NonZero);
  }
  cv.set_transform(s.a, s.b, s.c, s.d, s.e, s.f);
  cv.set_line_width(s.width), cv.set_miter_limit(s.miter);
  cv.set_line_join(kJoins[s.join]), cv.set_line_cap(kCaps[s.cap]);
  cv.set_line_dash(s.dash), cv.set_line_dash_offset(s.dash_offset);
  cv.begin_path();
  const canvas::Matrix& m = cv.state().matrix;
  const std::vector<Point>& p = s.points;
  cv.path().move_to(p[0].x, p[0].y, m);
  if (s.kind == 3) {
    (void)cv.path().arc(p[0].x, p[0].y, 2 + std::fabs(p[1].x - p[0].x), p[1].y * 0.05, p[2].x * 0.05, false, m);
  } else {
    const size_t step = size_t(s.kind) + 1;
    for (size_t i = 1; i + step - 1 < p.size(); i += step) {
      if (s.kind == 0) cv.path().line_to(p[i].x, p[i].y, m);
      if (s.kind == 1) cv.path().quad_to(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, m);
      if (s.kind == 2) cv.path().cubic_to(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y, m);
    }
  }
  if (s.closed) cv.path().close();
  if (s.fill)
    cv.fill(s.even_odd ? FillRule::EvenOdd : FillRule::NonZero);
  else
    cv.stroke();
  cv.restore();
}

// The paint a drawing of the sequence takes: the cache keeps coverage
// alone, so colours, alphas, operators and shadows (which draw the shape
// twice) change between a shape's drawings.
void paint_for(Canvas& cv, int i) {
  static const char* const kColours[] = {"#000", "rgba(30,120,200,0.8)", "#f4d", "rgba(200,40,0,0.4)", "#3a7"};
  static const char* const kOperators[] = {"source-over", "xor", "multiply", "destination-out", "lighter", "copy"};
  (void)cv.set_stroke_color(kColours[i % 5]), (void)cv.set_fill_color(kColours[(i + 2) % 5]);
  cv.set_global_alpha(i % 4 == 3 ? 0.5 : 1);
  (void)cv.set_composite(kOperators[i % 7 == 6 ? i % 6 : 0]);
  const bool shadow = i % 5 == 2;
  (void)cv.set_shadow_color(shadow ? "rgba(0,0,90,0.7)" : "transparent");
  cv.set_shadow_blur(shadow ? 3 : 0), cv.set_shadow_offset_x(shadow ? 4 : 0), cv.set_shadow_offset_y(shadow ? -2 : 0);
}

struct Drawn {
  image::Pixels pixels;
  uint64_t version, crossings;
};

// The sequence drawn on a fresh canvas, with the cache on or off.
Drawn drawn(const std::vector<Shape>& shapes, const std::vector<size_t>& order, bool cached) {
  canvas::set_mask_cache(cached);
  Canvas cv(200, 150);
  for (size_t i = 0; i < order.size(); ++i) paint_for(cv, int(i)), draw(cv, shapes[order[i]]);
  canvas::set_mask_cache(true);
  return {cv.pixels(), cv.version(), cv.crossings_scanned()};
}

size_t differing(const Drawn& a, const Drawn& b) {
  size_t wrong = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) wrong += a.pixels[i] != b.pixels[i];
  return wrong;
}

// Seeded shapes each drawn two to four times among the others, in changing
// paints and operators: a canvas that takes the masks it kept gives the
// pixels of one that scans every drawing anew, and scans less.
TEST(CanvasMaskCache, ShapesDrawnAgainKeepThePixelsOfANewScan) {
  std::mt19937 gen(1234);
  for (int round = 0; round < 12; ++round) {
    std::vector<Shape> shapes;
    for (int k = 0; k < 24; ++k) shapes.push_back(seeded_shape(gen, k + round));
    std::vector<size_t> order;
    for (size_t i = 0; i < shapes.size(); ++i)
      for (int n = 0; n < 2 + int(gen() % 3); ++n) order.push_back(i);
    std::shuffle(order.begin(), order.end(), gen);
    const Drawn anew = drawn(shapes, order, false), kept = drawn(shapes, order, true);
    EXPECT_EQ(differing(anew, kept), 0u) << "round " << round;
    EXPECT_EQ(anew.version, kept.version) << "round " << round;
    EXPECT_LT(kept.crossings, anew.crossings) << "round " << round;
  }
}

// A shape drawn again with one thing changed that moves its coverage (a
// point, the rule, a closed subpath, the
// line state, the transform, the clip, a Path2D changed after it was
// drawn) is scanned anew: its pixels are those of a canvas without the
// cache.
TEST(CanvasMaskCache, ChangedShapesAreScannedAnew) {
  struct Change {
    const char* name;
    void (*apply)(Shape&);
  };
  const Change changes[] = {
      {"point", [](Shape& s) { s.points[1].x += 0.3; }},
      {"rule", [](Shape& s) { s.even_odd = !s.even_odd; }},
      {"closed", [](Shape& s) { s.closed = !s.closed; }},
      {"width", [](Shape& s) { s.width *= 1.25; }},
      {"join", [](Shape& s) { s.join = (s.join + 1) % 3; }},
      {"cap", [](Shape& s) { s.cap = (s.cap + 1) % 3; }},
      {"dash", [](Shape& s) { s.dash = {3, 2}, s.dash_offset += 1; }},
      {"moved", [](Shape& s) { s.e += 0.25; }},
      {"clip", [](Shape& s) { s.clip = !s.clip; }},
  };
  std::mt19937 gen(77);
  for (const Change& change : changes) {
    // Only cases where the change shows count: a mask taken for the
    // changed shape would then show too.
    int shown = 0;
    for (int i = 0; shown < 8 && i < 200; ++i) {
      Shape before = seeded_shape(gen, i);
      if (std::string(change.name) == "rule") before.fill = true, before.kind = 0;
      if (std::string(change.name) == "cap" || std::string(change.name) == "join") before.fill = false;
      Shape after = before;
      change.apply(after);
      const std::vector<Shape> shapes{before, after};
      if (differing(drawn(shapes, {0}, false), drawn(shapes, {1}, false)) == 0) continue;
      ++shown;
      const std::vector<size_t> order{0, 0, 0, 1, 1, 0};
      const Drawn anew = drawn(shapes, order, false), kept = drawn(shapes, order, true);
      EXPECT_EQ(differing(anew, kept), 0u) << change.name << " case " << i;
    }
    EXPECT_EQ(shown, 8) << change.name;
  }
  // A Path2D stroked, changed and stroked again.
  for (int i = 0; i < 8; ++i) {
    auto strokes = [&](bool cached) {
      std::mt19937 g(uint32_t(500 + i));
      auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
      canvas::set_mask_cache(cached);
      Canvas cv(200, 150);
      Path p;
      p.move_to(u(10, 190), u(10, 140), {});
      for (int k = 0; k < 12; ++k) p.line_to(u(10, 190), u(10, 140), {});
      p.close();
      cv.set_line_width(1);
      for (int k = 0; k < 3; ++k) cv.stroke_path2d(p);
      p.line_to(u(10, 190), u(10, 140), {});
      for (int k = 0; k < 2; ++k) cv.stroke_path2d(p);
      canvas::set_mask_cache(true);
      return Drawn{cv.pixels(), cv.version(), cv.crossings_scanned()};
    };
    EXPECT_EQ(differing(strokes(false), strokes(true)), 0u) << "path2d case " << i;
  }
}

std::vector<Polyline> square(double x, double y, double side) {
  Polyline l;
  l.points = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  l.closed = l.has_segments = true;
  return {l};
}

canvas::Mask mask_of(size_t values) {
  canvas::Mask m;
  m.x1 = int32_t(values), m.y1 = 1;
  m.values.assign(values, 0.5f);
  return m;
}

// The cache itself: a shape's mask is kept the second time it is offered,
// found only for the same polylines in every bit (not for others whose key
// is the same), and the masks kept stay within the budget and the count.
TEST(CanvasMaskCache, KeepsMasksOfShapesMetAgainWithinItsBudget) {
  const canvas::IRect box{0, 0, 100, 100};
  MaskCache cache;
  const std::vector<Polyline> a = square(1, 2, 3);
  const MaskCache::Key key = MaskCache::key_of(a, FillRule::NonZero, box);
  cache.offer(key, a, mask_of(10), 1000);
  EXPECT_EQ(cache.find(key, a), nullptr);  // met once
  cache.offer(key, a, mask_of(10), 1000);
  ASSERT_NE(cache.find(key, a), nullptr);
  EXPECT_EQ(cache.find(key, a)->values.size(), 10u);
  EXPECT_EQ(cache.find(MaskCache::key_of(a, FillRule::EvenOdd, box), a), nullptr);
  EXPECT_EQ(cache.find(MaskCache::key_of(a, FillRule::NonZero, {0, 0, 100, 99}), a), nullptr);
  // Other polylines under the same key, and points equal to a's but for the sign of a zero.
  EXPECT_EQ(cache.find(key, square(1, 2, 4)), nullptr);
  const std::vector<Polyline> zero = square(0, 2, 3), negative_zero = square(-0.0, 2, 3);
  const MaskCache::Key zero_key = MaskCache::key_of(zero, FillRule::NonZero, box);
  cache.offer(zero_key, zero, mask_of(4), 1000), cache.offer(zero_key, zero, mask_of(4), 1000);
  ASSERT_NE(cache.find(zero_key, zero), nullptr);
  EXPECT_EQ(cache.find(zero_key, negative_zero), nullptr);
  EXPECT_EQ(cache.find(MaskCache::key_of(negative_zero, FillRule::NonZero, box), negative_zero), nullptr);

  // Long outlines that differ in one point, one the hash may pass over,
  // are told apart.
  for (size_t changed : {size_t(1), size_t(333), size_t(998)}) {
    Polyline l;
    for (int i = 0; i < 1000; ++i) l.points.push_back({i * 0.5, std::sin(i * 0.1) * 20});
    l.closed = l.has_segments = true;
    const std::vector<Polyline> long_line{l};
    l.points[changed].y += 0.125;
    const std::vector<Polyline> other{l};
    const MaskCache::Key k = MaskCache::key_of(long_line, FillRule::NonZero, box);
    cache.offer(k, long_line, mask_of(6), 1000), cache.offer(k, long_line, mask_of(6), 1000);
    ASSERT_NE(cache.find(k, long_line), nullptr) << changed;
    EXPECT_EQ(cache.find(MaskCache::key_of(other, FillRule::NonZero, box), other), nullptr) << changed;
  }

  // Seeded squares offered twice each with masks of seeded sizes: the
  // values kept never pass the budget, the masks never the count, and the
  // last one offered is kept.
  std::mt19937 gen(9);
  MaskCache bounded;
  const size_t budget = 5000;
  for (int i = 0; i < 400; ++i) {
    const std::vector<Polyline> s = square(i, i % 13, 1 + i % 5);
    const MaskCache::Key k = MaskCache::key_of(s, FillRule::NonZero, box);
    const size_t values = 1 + gen() % 1200;
    bounded.offer(k, s, mask_of(values), budget), bounded.offer(k, s, mask_of(values), budget);
    ASSERT_NE(bounded.find(k, s), nullptr) << i;
    size_t kept = 0;
    for (int j = 0; j <= i; ++j) {
      const std::vector<Polyline> t = square(j, j % 13, 1 + j % 5);
      if (const canvas::Mask* m = bounded.find(MaskCache::key_of(t, FillRule::NonZero, box), t)) kept += m->values.size();
    }
    ASSERT_LE(kept, budget) << i;
    ASSERT_LE(bounded.size(), MaskCache::kMostEntries) << i;
  }
  // Shapes that come back only after more others than the cache holds are
  // copied and never found: past a while the cache copies few of them,
  // where a fresh one keeps every shape offered twice.
  auto kept_of_next = [&](MaskCache& c) {
    int kept = 0;
    for (int i = 0; i < 32; ++i) {
      const std::vector<Polyline> s = square(1000 + i, 3, 2);
      const MaskCache::Key k = MaskCache::key_of(s, FillRule::NonZero, box);
      c.offer(k, s, mask_of(4), 1 << 20), c.offer(k, s, mask_of(4), 1 << 20);
      kept += c.find(k, s) != nullptr;
    }
    return kept;
  };
  MaskCache fresh, cycled;
  EXPECT_EQ(kept_of_next(fresh), 32);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < int(4 * MaskCache::kMostEntries); ++i) {
      const std::vector<Polyline> s = square(i, 5, 3);
      cycled.offer(MaskCache::key_of(s, FillRule::NonZero, box), s, mask_of(4), 1 << 20);
    }
  }
  EXPECT_LE(kept_of_next(cycled), 3);

  // A mask past the most values, or past the budget, or cut, is not kept.
  MaskCache picky;
  const canvas::Mask large = mask_of(MaskCache::kMostValues + 1);
  canvas::Mask cut = mask_of(8);
  cut.cut = true;
  for (int n = 0; n < 2; ++n) {
    picky.offer(key, a, large, size_t(1) << 30);
    picky.offer(zero_key, zero, mask_of(20), 10);
  }
  const std::vector<Polyline> c = square(7, 7, 7);
  const MaskCache::Key cut_key = MaskCache::key_of(c, FillRule::NonZero, box);
  picky.offer(cut_key, c, cut, 1000), picky.offer(cut_key, c, cut, 1000);
  EXPECT_EQ(picky.size(), 0u);
}

}  // namespace
