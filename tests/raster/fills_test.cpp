/*
 * Draws rounded rectangles, border rings, glyphs, images and tints on small surfaces and compares
 * the pixels left behind with literal values, with a second drawing that must agree, or with a
 * per-pixel reference. The references take each pixel's coverage at its centre and blend it with
 * the raster::detail helpers, so they test which pixels get which weight rather than the blend
 * arithmetic, and they must copy the surface before it is drawn on. Recording surfaces keep a list
 * of commands instead of pixels, and the tests on them check which calls are recorded and with
 * what arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "raster/pixel.h"
#include "raster/surface.h"
#include "text/context.h"

namespace {

using raster::Surface;

// There is no bounds check: an x at or past the width reads from a later row.
uint32_t at(const Surface& s, size_t x, size_t y) { return s.pixels[y * s.width + x]; }

TEST(RoundedRect, CoverageAtEdgesAndCorners) {
  raster::Radii none{};
  // Coverage ramps over one pixel centred on the edge, so a point exactly on the left edge gets
  // one half.
  EXPECT_FLOAT_EQ(raster::rounded_rect_coverage(0, 5, 0, 0, 10, 10, none), 0.5f);
  EXPECT_FLOAT_EQ(raster::rounded_rect_coverage(5, 5, 0, 0, 10, 10, none), 1.0f);
  raster::Radii r{4, 4, 4, 4};
  // Corner centre (4, 4); a point at distance r from it.
  float d = 4 / std::sqrt(2.0f);
  // 4 - d is about 1.17, which puts the point on the arc itself, where coverage is one half again.
  // The next point, (0.5, 0.5), is 4.95 from the corner centre, more than half a pixel beyond the
  // radius of 4, so it gets exactly 0.
  EXPECT_NEAR(raster::rounded_rect_coverage(4 - d, 4 - d, 0, 0, 10, 10, r), 0.5f, 1e-5);
  EXPECT_EQ(raster::rounded_rect_coverage(0.5f, 0.5f, 0, 0, 10, 10, r), 0.0f);
}

TEST(RoundedRect, ZeroRadiiIsAPlainRectangle) {
  Surface a(6, 6), b(6, 6);
  // The edges are fractional because whole ones would hide a difference between snapping an edge
  // to a pixel and giving it partial coverage.
  a.fill_rounded_rect(0.5f, 1.4f, 3.2f, 2, {0, 0, 0, 0}, 0xC0102030);
  b.fill_rect(0.5f, 1.4f, 3.2f, 2, 0xC0102030);
  EXPECT_EQ(a.pixels, b.pixels);
  auto rec = Surface::recording(6, 6);
  rec.fill_rounded_rect(0.5f, 1.4f, 3.2f, 2, {0, 0, 0, 0}, 0xC0102030);
  ASSERT_EQ(rec.recorder->size(), 1u);
  // Zero radii are resolved before recording, so the list holds the plain rectangle command and
  // not a rounded one.
  EXPECT_TRUE(std::holds_alternative<raster::FillRect>((*rec.recorder)[0].kind));
}

TEST(RoundedRect, LargeRadiiMakeAStadium) {
  Surface a(20, 10), b(20, 10);
  // Radii too large for the box are scaled down to fit: 100 in a box 10 high becomes 5, the same
  // as asking for 5 outright.
  a.fill_rounded_rect(0, 0, 20, 10, {100, 100, 100, 100}, 0xFFFFFFFF);
  b.fill_rounded_rect(0, 0, 20, 10, {5, 5, 5, 5}, 0xFFFFFFFF);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(at(a, 10, 0), 0xFFFFFFu);   // the straight top edge
  EXPECT_EQ(at(a, 0, 0), 0u);           // outside the rounded corner
  EXPECT_EQ(at(a, 0, 5) & 0xFF, at(a, 19, 5) & 0xFF);  // symmetric ends
}

TEST(RoundedRect, StraightBandIsFlatAndHoleLeavesPixels) {
  Surface s(20, 20);
  s.fill_rounded_rect(2.3f, 0, 15.4f, 20, {3, 3, 3, 3}, 0xFFFFFFFF);
  for (size_t x = 0; x < 20; ++x)  // row 10 lies in the straight band
    EXPECT_EQ(at(s, x, 10), (x >= 2 && x < 18) ? 0xFFFFFFu : 0u) << x;
  Surface h(20, 20);
  // A hole equal to the box cancels its coverage everywhere, so not even the half-covered corner
  // pixels may leave a fringe.
  raster::RoundedRect same{2, 2, 16, 16, {4, 4, 4, 4}};
  h.fill_rounded_rect(2, 2, 16, 16, {4, 4, 4, 4}, 0xFFFFFFFF, same);
  EXPECT_EQ(h.pixels, raster::Pixels(400, 0));
}

TEST(RoundedRect, InnerSpanStaysInside) {
  raster::Radii r{6, 6, 6, 6};
  for (float cy = 0.5f; cy < 30; cy += 1) {
    // The span is half open, from s up to but not including e, and a column counts by its centre,
    // x + 0.5. The last two arguments bound the columns it may return.
    auto [s, e] = raster::rounded_rect_inner_span(cy, 0, 0, 30, 30, r, 0, 30);
    for (int32_t x = s; x < e; ++x)
      EXPECT_FLOAT_EQ(raster::rounded_rect_coverage(x + 0.5f, cy, 0, 0, 30, 30, r), 1.0f)
          << x << "," << cy;
  }
}

// A rounded rectangle with a hole gives, pixel for pixel, the outer
// coverage less the hole's at the colour's opacity, however the rows are
// split into spans: rings of fractional and whole edges, wide and thin,
// opaque and translucent, and a hole reaching past the outer edge.
TEST(RoundedRect, AHoleGivesThePixelsOfTheCoverageDifference) {
  struct Case {
    // r serves for all four outer corners, while the hole carries its own four radii.
    float x, y, w, h, r;
    raster::RoundedRect hole;
    uint32_t colour;
  } cases[] = {
      {2, 2, 56, 36, 8, {3, 3, 54, 34, {7, 7, 7, 7}}, 0xFF336699},
      {1.5f, 2.25f, 55.3f, 35.6f, 10, {2.5f, 3.25f, 53.3f, 33.6f, {9, 9, 9, 9}}, 0xFFE0E0E0},
      {0, 0, 60, 40, 0, {1, 1, 58, 38, {12, 12, 12, 12}}, 0xC0101828},
      {4, 4, 52, 32, 6, {14, 10, 20, 12, {3, 0, 5, 2}}, 0x80FF8000},
      {4, 4, 30, 30, 15, {-6, 8, 30, 14, {2, 2, 2, 2}}, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    Surface s(60, 40);
    std::fill(s.pixels.begin(), s.pixels.end(), 0xFF202020u);
    // The copy has to be taken before the fill below, as the expected pixels are blended over the
    // same background.
    raster::Pixels want = s.pixels;
    raster::Radii r{c.r, c.r, c.r, c.r};
    s.fill_rounded_rect(c.x, c.y, c.w, c.h, r, c.colour, c.hole);
    // Each set of radii is clamped against its own box, so the hole's corners do not depend on the
    // outer size.
    raster::Radii outer = raster::detail::clamp_radii(r, c.w, c.h), inner = raster::detail::clamp_radii(c.hole.radii, c.hole.w, c.hole.h);
    for (size_t y = 0; y < 40; ++y) {
      for (size_t x = 0; x < 60; ++x) {
        float px = float(x) + 0.5f, py = float(y) + 0.5f;
        float cov = raster::rounded_rect_coverage(px, py, c.x, c.y, c.w, c.h, outer);
        // The hole is subtracted only where the outer shape covers something. The difference may
        // fall to zero or below, as where the last case's hole passes the left edge, and then the
        // weight is 0 and the pixel keeps its background.
        if (cov > 0) cov -= raster::rounded_rect_coverage(px, py, c.hole.x, c.hole.y, c.hole.w, c.hole.h, inner);
        uint32_t w = cov > 0 ? raster::detail::coverage_weight(cov, c.colour >> 24) : 0;
        uint32_t& p = want[y * 60 + x];
        if (w != 0) p = raster::detail::solid_blend(p, c.colour & 0x00FFFFFF, raster::detail::expand(w));
      }
    }
    for (size_t i = 0; i < s.pixels.size(); ++i)
      ASSERT_EQ(s.pixels[i], want[i]) << "ring at " << c.x << "," << c.y << " pixel " << i % 60 << "," << i / 60;
  }
}

// The pixels a rounded rectangle must leave on `s`: the rows its corners reach
// (every row when there is a hole) take each pixel's coverage, less the
// hole's, at the colour's opacity; the rows between them are filled between
// the rounded side edges.
std::vector<uint32_t> coverage_fill(const Surface& s, float x, float y, float w, float h,
                                    const raster::Radii& radii, uint32_t colour,
                                    const std::optional<raster::RoundedRect>& hole) {
  using namespace raster::detail;
  // Starts from the surface's present pixels, so this must be called before the fill it predicts;
  // pixels outside the clip stay as copied.
  std::vector<uint32_t> want(s.pixels.begin(), s.pixels.end());
  raster::Radii r = clamp_radii(radii, w, h);
  raster::Radii hr = hole ? clamp_radii(hole->radii, hole->w, hole->h) : raster::Radii{};
  // The largest corner radius decides how far from the top and bottom edges a row may still meet a
  // corner.
  float reach = std::fmax(std::fmax(std::fmax(0.0f, r[0]), std::fmax(r[1], r[2])), r[3]);
  raster::ClipRect c = s.usable_clip();
  for (int32_t row = c.y0; row < c.y1; ++row) {
    float py = float(row) + 0.5f;
    // With y = 1.6, h = 30.7 and radii of 6, the straight rows are those with centres between 7.6
    // and 26.3, rows 8 to 25. A hole rules this out for every row, since its edges need coverage
    // too.
    bool straight = !hole && y + reach < py && py < (y + h) - reach;
    for (int32_t col = c.x0; col < c.x1; ++col) {
      uint32_t& p = want[size_t(row) * s.width + size_t(col)];
      if (straight) {
        // Straight rows have no partly covered columns: the sides snap to whole ones, and each
        // column between takes the colour's full opacity.
        if (col >= nearest(x) && col < nearest(x + w)) p = solid_blend(p, colour & 0xFFFFFF, expand(colour >> 24));
        continue;
      }
      float px = float(col) + 0.5f;
      float cov = raster::rounded_rect_coverage(px, py, x, y, w, h, r);
      if (cov > 0 && hole) cov -= raster::rounded_rect_coverage(px, py, hole->x, hole->y, hole->w, hole->h, hr);
      uint32_t wgt = cov > 0 ? coverage_weight(cov, colour >> 24) : 0;
      if (wgt != 0) p = solid_blend(p, colour & 0xFFFFFF, expand(wgt));
    }
  }
  return want;
}

// The rows a rounded rectangle's corners reach are filled in spans wherever
// a pixel's coverage is the row's own; pixel for pixel they must agree with
// the coverage: fractional edges, radii past half the box, corners of their
// own sizes, boxes a pixel or less across, clips through corners and edges,
// opaque and translucent colours, thin rings whose hole edges fall
// between pixels, and rings on whole pixels whose rows between the corners
// blend the spans of the first of them again.
TEST(RoundedRect, SpansAgreeWithThePerPixelCoverage) {
  struct Case {
    float x, y, w, h;
    raster::Radii r;
    uint32_t colour;
    // The clip cuts both the fill and its reference; most cases leave the whole 60 x 40 surface
    // open.
    raster::ClipRect clip;
    std::optional<raster::RoundedRect> hole;
  } cases[] = {
      {2.3f, 1.6f, 50.2f, 30.7f, {6, 6, 6, 6}, 0xFF336699, {0, 0, 60, 40}, {}},
      {0.5f, 0.5f, 59, 39, {3, 9, 0, 14}, 0x8CC81E3C, {0, 0, 60, 40}, {}},
      {4, 4, 20, 10, {100, 100, 100, 100}, 0xFFFF8800, {0, 0, 60, 40}, {}},
      {3.25f, 7.75f, 1, 1, {4, 4, 4, 4}, 0xFF000000, {0, 0, 60, 40}, {}},
      {10.4f, 2.2f, 1.3f, 30.1f, {0.5f, 0.5f, 0.5f, 0.5f}, 0xC0102030, {0, 0, 60, 40}, {}},
      {1.1f, 3.9f, 57.3f, 1.6f, {1, 1, 1, 1}, 0xFFCC0000, {0, 0, 60, 40}, {}},
      {-5.5f, -3.3f, 70.1f, 46.2f, {12, 0, 20, 5}, 0xFF00AA00, {0, 0, 60, 40}, {}},
      {2.5f, 2.5f, 55, 35, {9, 9, 9, 9}, 0xFF2040FF, {5, 4, 31, 9}, {}},
      {2.5f, 2.5f, 55, 35, {9, 9, 9, 9}, 0x66FFFFFF, {20, 30, 59, 40}, {}},
      {2.2f, 2.7f, 50.3f, 30.6f, {3, 3, 3, 3}, 0xFFAACC99, {0, 0, 60, 40},
       raster::RoundedRect{3.2f, 3.7f, 48.3f, 28.6f, {2, 2, 2, 2}}},
      {1, 1, 58, 38, {0, 0, 0, 0}, 0xFF999999, {0, 0, 60, 40},
       raster::RoundedRect{1, 2, 58, 37, {0, 0, 0, 0}}},
      {0.3f, 0.6f, 58.4f, 20.4f, {4, 4, 4, 4}, 0xCC000000, {0, 0, 60, 40},
       raster::RoundedRect{1.0f, 1.3f, 57.0f, 19.0f, {3.3f, 3.3f, 3.3f, 3.3f}}},
      {2, 2, 56, 36, {12, 0, 20, 5}, 0xFF0088FF, {7, 3, 50, 33},
       raster::RoundedRect{4.5f, 4.5f, 51, 31, {9.5f, 0, 17.5f, 2.5f}}},
      {5, 5, 40, 20, {2, 2, 2, 2}, 0xFF00FF00, {0, 0, 60, 40},
       raster::RoundedRect{-10, 10, 80, 8.5f, {1, 1, 1, 1}}},
      {4, 3, 52, 34, {0, 0, 0, 0}, 0xFFF0F0F0, {0, 0, 60, 40},
       raster::RoundedRect{5, 4, 50, 32, {7, 7, 7, 7}}},
      {5, 4, 50, 32, {7, 7, 7, 7}, 0x40203040, {0, 0, 60, 40},
       raster::RoundedRect{6, 5, 48, 30, {6, 6, 6, 6}}},
      {3, 2, 54, 36, {8, 8, 8, 8}, 0x99336699, {2, 6, 57, 31},
       raster::RoundedRect{6, 5, 48, 30, {5, 5, 5, 5}}},
  };
  for (const Case& c : cases) {
    Surface s(60, 40);
    // Scatters the colours so that neighbours differ. On a flat background a span copied from the
    // wrong column or row could go unseen. The mask keeps the top byte zero.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    // The order matters: coverage_fill reads the clip and the untouched pixels, so it runs after
    // the clip is set and before the fill.
    s.clip = c.clip;
    std::vector<uint32_t> want = coverage_fill(s, c.x, c.y, c.w, c.h, c.r, c.colour, c.hole);
    s.fill_rounded_rect(c.x, c.y, c.w, c.h, c.r, c.colour, c.hole);
    for (size_t i = 0; i < s.pixels.size(); ++i)
      ASSERT_EQ(s.pixels[i], want[i]) << "box at " << c.x << "," << c.y << " " << c.w << "x" << c.h
                                      << " pixel " << i % 60 << "," << i / 60;
  }
}

// Every pixel of a row's flat span has the coverage the row's top and bottom
// edges give it, however the corners and side edges fall.
TEST(RoundedRect, FlatSpanHasTheRowsCoverage) {
  struct Shape {
    float x, y, w, h;
    raster::Radii r;
  } shapes[] = {
      {0, 0, 30, 30, {6, 6, 6, 6}},         {0.3f, 0.6f, 29.1f, 12.4f, {0, 5.5f, 2, 0}},
      {2.5f, 1.5f, 1, 20, {0.5f, 0.5f, 0.5f, 0.5f}}, {-4.2f, 3.3f, 40.1f, 2.2f, {1.1f, 1.1f, 1.1f, 1.1f}},
      {1, 1, 28, 28, {14, 14, 14, 14}},
  };
  for (const Shape& sh : shapes) {
    // The span function is handed radii that already fit the box; in the shape 1 wide they are
    // 0.5, so the two corners of a side meet.
    raster::Radii r = raster::detail::clamp_radii(sh.r, sh.w, sh.h);
    for (float cy = 0.5f; cy < 32; cy += 1) {
      auto [s, e] = raster::rounded_rect_flat_span(cy, sh.x, sh.y, sh.w, sh.h, r, -2, 32);
      // The row's own coverage comes from a square-cornered box of the same top and height,
      // sampled 15 pixels from either side, where only the top and bottom edges count.
      float row = raster::rounded_rect_coverage(15.5f, cy, 0, sh.y, 31, sh.h, {});
      // Bounds the columns that have to be in the span: past the larger corner radius on each side
      // and one pixel more for the edge's fade. For the first shape that is 0 + 6 + 1 = 7 to 30 -
      // 6 - 1 = 23. When left passes right, as with radii of 14 in a box of 28, nothing is
      // required.
      float left = sh.x + std::fmax(r[0], r[3]) + 1, right = sh.x + sh.w - std::fmax(r[1], r[2]) - 1;
      for (int32_t x = -2; x < 32; ++x) {
        float px = float(x) + 0.5f;
        if (x >= s && x < e)
          EXPECT_EQ(raster::rounded_rect_coverage(px, cy, sh.x, sh.y, sh.w, sh.h, r), row)
              << sh.x << "," << sh.y << " column " << x << " row " << cy;
        else  // only the side edges and the corners stand outside the span
          EXPECT_FALSE(px >= left && px <= right) << sh.x << "," << sh.y << " column " << x << " row " << cy;
      }
    }
  }
}

TEST(BorderRing, SideColours) {
  Surface s(40, 40);
  raster::RoundedRect inner{0, 0, 40, 30, {}};
  // Widths and colours both run top, right, bottom, left. Only the bottom has a width here, so
  // rows 30 to 39 take the third colour and the rest stays empty.
  s.fill_border_ring(0, 0, 40, 40, {}, inner, {0, 0, 10, 0},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00});
  for (size_t x = 0; x < 40; ++x) EXPECT_EQ(at(s, x, 35), 0x0000FFu);
  EXPECT_EQ(at(s, 20, 20), 0u);

  Surface e(40, 40);
  raster::RoundedRect hole{10, 10, 20, 20, {}};
  e.fill_border_ring(0, 0, 40, 40, {}, hole, {10, 10, 10, 10},
                     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00});
  // The centre (35.5, 4.5) is 4.5 from both the top and the right edge, and the tie goes to the
  // top. One column on, the right edge is nearer at 3.5, so its colour wins.
  EXPECT_EQ(at(e, 35, 4), 0xFF0000u);  // diagonal of the top-right corner: top
  EXPECT_EQ(at(e, 36, 4), 0x00FF00u);
  EXPECT_EQ(at(e, 4, 20), 0xFFFF00u);
  EXPECT_EQ(at(e, 20, 20), 0u);
}

TEST(Recording, RectanglesKeepTheirArguments) {
  auto s = Surface::recording(100, 100);
  s.fill_rect(0.25f, 0.5f, 10.5f, 3, 0xFF000000);
  // Three calls leave no command: this one for its negative width, the next for its zero alpha,
  // and the last for a clip whose left and right are both 5. That leaves two of the five.
  s.fill_rect(0, 0, -1, 3, 0xFF000000);
  s.fill_rect(0, 0, 1, 3, 0x00000000);
  s.fill_rounded_rect(0, 0, 20, 10, {100, 100, 100, 100}, 0xFF00FF00);
  s.clip = {5, 5, 5, 50};
  s.fill_rect(0, 0, 10, 10, 0xFF000000);
  ASSERT_EQ(s.recorder->size(), 2u);
  auto r = std::get<raster::FillRect>((*s.recorder)[0].kind);
  EXPECT_EQ(r.x, 0.25f);
  EXPECT_EQ(r.y, 0.5f);
  EXPECT_EQ(r.w, 10.5f);
  EXPECT_EQ(r.h, 3.0f);
  auto rr = std::get<raster::FillRoundedRect>((*s.recorder)[1].kind);
  // The radii are recorded as given, not reduced to the 5 that fits a box 10 high.
  EXPECT_EQ(rr.radii[0], 100.0f);
  EXPECT_TRUE(s.pixels.empty());
}

TEST(Recording, CapturesGlyphsAsImages) {
  auto s = Surface::recording(50, 50);
  text::GlyphBitmap bm;
  bm.width = 2;
  bm.height = 1;
  bm.coverage = {255, 0};
  s.draw_glyph(bm, 10, 20, 0xFFFF0000);
  ASSERT_EQ(s.recorder->size(), 1u);
  auto& cmd = std::get<raster::DrawImage>((*s.recorder)[0].kind);
  EXPECT_EQ(cmd.x, 10.0f);
  EXPECT_EQ(cmd.y, 20.0f);
  EXPECT_EQ(cmd.w, 2.0f);
  EXPECT_EQ(cmd.opacity, 1.0f);
  auto& img = *std::get<raster::SharedImage>(cmd.source).image;
  // The glyph becomes a premultiplied image of its own size: coverage 255 gives the full colour
  // and coverage 0 a wholly transparent pixel.
  EXPECT_EQ(img.pixels, (std::vector<uint32_t>{0xFFFF0000, 0}));
  // Nothing visible: nothing recorded.
  bm.coverage = {0, 0};
  s.draw_glyph(bm, 10, 20, 0xFFFF0000);
  s.tint_image(image::Image{{0x00000000}, 1, 1}, 0, 0, 0xFF000000);
  // What is captured is bounded by the clip and not by the shadow's 30000 x 30000 box, so this
  // call does add a command, the second after the first glyph.
  s.draw_box_shadow({0, 0, 30000, 30000, {}}, 1, 0xFF000000, false, {0, 0, 1, 1, {}});
  EXPECT_EQ(s.recorder->size(), 2u);  // the shadow fits the 50 x 50 clip
}

TEST(Recording, CaptureAreaLimit) {
  auto s = Surface::recording(20000, 20000);
  // Here the clip is as large as the shadow, 400 million pixels, which is over the capture limit,
  // so the shadow is dropped whole and not cut down.
  s.draw_box_shadow({0, 0, 20000, 20000, {}}, 1, 0xFF000000, false, {0, 0, 1, 1, {}});
  EXPECT_TRUE(s.recorder->empty());
}

TEST(Recording, Images) {
  auto s = Surface::recording(10, 10);
  image::Image img{{0xFF00FF00}, 1, 1};
  image::Image none;
  // Zero opacity and an empty image record nothing, while an opacity of 3 is held to 1 and
  // recorded.
  s.draw_image(img, 1, 2, 0);
  s.draw_image(none, 1, 2, 1);
  s.draw_image(img, 1, 2, 3);
  ASSERT_EQ(s.recorder->size(), 1u);
  EXPECT_EQ(std::get<raster::DrawImage>((*s.recorder)[0].kind).opacity, 1.0f);
}

TEST(Glyph, WeightsAndClipping) {
  Surface s(10, 2);
  text::GlyphBitmap bm;
  bm.width = 10;
  bm.height = 1;
  for (uint8_t i = 0; i < 10; ++i) bm.coverage.push_back(i < 5 ? 255 : 128);
  s.clip.x0 = 0;
  s.draw_glyph(bm, -3, 0, 0xFFFFFFFF);
  // Source columns 3..9 land on surface columns 0..6.
  EXPECT_EQ(at(s, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(at(s, 1, 0), 0xFFFFFFu);
  // Coverage 128 weighs 148 of 256 here, not 128, so the weights are not linear in coverage. White
  // over black then gives 255 x 148 >> 8 = 147 in each channel.
  uint32_t c148 = (255u * 148) >> 8;
  EXPECT_EQ(at(s, 2, 0), c148 << 16 | c148 << 8 | c148);
  EXPECT_EQ(at(s, 6, 0), c148 << 16 | c148 << 8 | c148);
  EXPECT_EQ(at(s, 7, 0), 0u);
  // The surface keeps a table of weights for one opacity at a time, and a draw at another opacity
  // has to replace it. At full opacity the last entry is 256, not 255, so that a shift by 8 gives
  // the colour back whole.
  s.draw_glyph(bm, 0, 1, 0x80000000);
  EXPECT_EQ(s.glyph_weights_alpha, 0x80u);
  s.draw_glyph(bm, 0, 1, 0xFF000000);
  EXPECT_EQ(s.glyph_weights_alpha, 0xFFu);
  EXPECT_EQ((*s.glyph_weights)[255], 256);
}

TEST(Image, PremultipliedBlend) {
  Surface s(3, 1);
  s.pixels = {0x102030, 0x102030, 0x102030};
  image::Image img{{0xFF405060, 0x00000000, 0x80402010}, 3, 1};
  s.draw_image(img, 0, 0, 1);
  EXPECT_EQ(at(s, 0, 0), 0x405060u);
  EXPECT_EQ(at(s, 1, 0), 0x102030u);
  // o = 256, m = 128 * 256: inv = 256 - 128 - 1 = 127.
  auto ch = [](uint32_t p, uint32_t d) { return p + ((d * 127) >> 8); };
  // Red is 64 + (16 x 127 >> 8) = 71, green 32 + 15 = 47 and blue 16 + 23 = 39. The source is
  // already premultiplied, so it is added without being scaled by its alpha again.
  EXPECT_EQ(at(s, 2, 0), ch(0x40, 0x10) << 16 | ch(0x20, 0x20) << 8 | ch(0x10, 0x30));
  Surface h(1, 1);
  h.draw_image(image::Image{{0xFFFFFFFF}, 1, 1}, 0, 0, 0.5f);  // o = 128
  EXPECT_EQ(h.pixels[0], 0x7F7F7Fu);
  h.draw_image(image::Image{{0xFFFFFFFF}, 1, 1}, 0, 0, 0);
  EXPECT_EQ(h.pixels[0], 0x7F7F7Fu);
}

TEST(Image, Tint) {
  Surface s(3, 1);
  s.pixels = {0, 0x808080, 0x808080};
  image::Image img{{0xFF000000, 0x01FFFFFF, 0x01FFFFFF}, 2, 1};
  img.width = 3;
  // The clip is moved along so that each tint is judged on its own column. Only the image's alpha
  // counts: the first pixel is black, yet the column takes the tint colour exactly.
  s.clip.x1 = 1;
  s.tint_image(img, 0, 0, 0xFF336699);
  s.clip.x1 = 3;
  EXPECT_EQ(at(s, 0, 0), 0x336699u);
  s.clip.x0 = 1;
  s.tint_image(img, 0, 0, 0xFE000000);  // 1 x 254 < 255: skipped
  EXPECT_EQ(at(s, 1, 0), 0x808080u);
  s.clip.x0 = 2;
  s.tint_image(img, 0, 0, 0xFF000000);  // 1 x 255: weight 1
  // Weight 1 leaves 255 of 256 parts of the background: 128 x 255 >> 8 = 127, or 0x7F.
  EXPECT_EQ(at(s, 2, 0), 0x7F7F7Fu);
}

}  // namespace
