// Stroked paths against cairo's stroker: every cap and join, dashes, open and
// closed subpaths, lines and curves.
#include <gtest/gtest.h>

#include <random>

#include "oracle.h"
#include "svg/stroke.h"

namespace {

using svg::PathSeg;
using namespace svg::stroke;

// cap and join double as indexes into the cairo tables in cairos(), so both must stay below 3. An
// empty dashes list means a solid stroke.
struct Style {
  float width;
  uint8_t cap, join;
  float miter_limit;
  std::vector<float> dashes;
  float offset;
};

oracle::Plane ours(const std::vector<PathSeg>& path, const Style& s, uint32_t w, uint32_t h) {
  constexpr float tol = 0.02f;
  svg::raster::Polylines flat, dashed;
  svg::raster::flatten(path, svg::Transform{}, tol, flat);
  // Dashing an empty pattern yields no subpaths, so a solid style has to bypass this step and
  // outline flat itself.
  if (!s.dashes.empty()) svg::raster::dash(flat, s.dashes, s.offset, dashed);
  svg::raster::EdgeList edges;
  Scratch sc;
  // The outliner takes half the width, 4.5 for a style of 9, while cairo gets the full width.
  outline(s.dashes.empty() ? flat : dashed, s.width / 2, s.cap, s.join, s.miter_limit, tol,
          std::max(0.001f * tol, 1e-7f), sc, svg::Transform{}, edges);
  return oracle::our_plane(w, h, edges, svg::raster::nonzero);
}

oracle::Plane cairos(const std::vector<PathSeg>& path, const Style& s, uint32_t w, uint32_t h) {
  return oracle::cairo_plane(w, h, path, [&](cairo_t* cr) {
    // Entries must stand in the numeric order of the cap_ constants, since s.cap picks one
    // directly; the join table relies on the same rule.
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                            CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                              CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, caps[s.cap]);
    cairo_set_line_join(cr, joins[s.join]);
    cairo_set_miter_limit(cr, s.miter_limit);
    std::vector<double> d(s.dashes.begin(), s.dashes.end());
    // A count of 0 turns dashing off in cairo, which covers the solid styles.
    cairo_set_dash(cr, d.data(), int(d.size()), s.offset);
    cairo_stroke(cr);
  });
}

std::vector<std::pair<std::string, std::vector<PathSeg>>> paths() {
  std::vector<std::pair<std::string, std::vector<PathSeg>>> out;
  out.push_back({"zigzag", {PathSeg::move_to(20.3f, 150), PathSeg::line_to(60, 40.5f),
                            PathSeg::line_to(100.7f, 150), PathSeg::line_to(140, 60),
                            PathSeg::line_to(180, 120.2f)}});
  out.push_back({"closed pentagon",
                 {PathSeg::move_to(100, 20), PathSeg::line_to(176, 75), PathSeg::line_to(147, 165),
                  PathSeg::line_to(53, 165), PathSeg::line_to(24, 75), PathSeg::close()}});
  out.push_back({"s curve", {PathSeg::move_to(20, 100), PathSeg::cubic_to(60, -20, 100, 220, 180, 90)}});
  // The second curve already ends on the start point with a matching tangent, so closing adds a
  // zero-length side at a smooth join.
  out.push_back({"closed loop",
                 {PathSeg::move_to(40, 100), PathSeg::cubic_to(40, 30, 160, 30, 160, 100),
                  PathSeg::cubic_to(160, 170, 40, 170, 40, 100), PathSeg::close()}});
  // The first corner is about 14.7°, a miter ratio near 7.8: bevelled under limit 4, mitred under
  // limit 10.
  out.push_back({"sharp corners", {PathSeg::move_to(20, 40), PathSeg::line_to(180, 60),
                                   PathSeg::line_to(30, 80), PathSeg::line_to(170, 170)}});
  // The fixed seed repeats the same paths on every run of a build. The 20 unit margin holds the
  // longest miter of the 9 wide styles, 4 × 4.5 = 18.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> c(20, 180);
  for (int n = 0; n < 4; ++n) {
    std::vector<PathSeg> p{PathSeg::move_to(c(rng), c(rng))};
    // Even n gives four chained curves, odd n four lines.
    for (int i = 0; i < 4; ++i)
      p.push_back(n % 2 ? PathSeg::line_to(c(rng), c(rng))
                        : PathSeg::cubic_to(c(rng), c(rng), c(rng), c(rng), c(rng), c(rng)));
    out.push_back({"random " + std::to_string(n), p});
  }
  return out;
}

TEST(StrokeOracle, CapsJoinsAndDashesMatchCairo) {
  std::vector<Style> styles;
  for (uint8_t cap : {cap_butt, cap_round, cap_square})
    for (uint8_t join : {join_miter, join_round, join_bevel})
      styles.push_back({9, cap, join, 4, {}, 0});
  // Failure messages name styles by index: the loops above fill 0 to 8, this one is 9.
  styles.push_back({6, cap_butt, join_miter, 10, {}, 0});
  styles.push_back({5, cap_butt, join_round, 4, {18, 7}, 3});
  // With a period of 27, offset -4 equals 23, so each subpath begins with the last 4 units of a
  // gap.
  styles.push_back({5, cap_square, join_bevel, 4, {12, 6, 3, 6}, -4});
  styles.push_back({1.3f, cap_butt, join_miter, 4, {}, 0});
  styles.push_back({2.5f, cap_round, join_round, 4, {9, 9}, 0});
  size_t pixels = 0, differing = 0;
  for (const auto& [name, path] : paths())
    for (size_t i = 0; i < styles.size(); ++i) {
      oracle::Diff d = oracle::compare(ours(path, styles[i], 200, 200), cairos(path, styles[i], 200, 200));
      std::string what = name + " style " + std::to_string(i);
      // A hairline is all edge pixels, where overlapping pieces add up.
      bool thin = styles[i].width < 2;
      EXPECT_LT(d.mean, thin ? 6.0 : 3.0) << what;
      EXPECT_NEAR(d.sum_ratio, 1.0, thin ? 0.02 : 0.01) << what;
      pixels += 200 * 200;
      differing += d.over_8;
    }
  // This limit pools all 9 paths × 14 styles, 5,040,000 pixels, so about 15,120 may differ.
  EXPECT_LT(double(differing) / double(pixels), 0.003);
  std::printf("stroke oracle: %zu of %zu pixels differ by more than 8/255\n", differing, pixels);
}

}  // namespace
