// The vector icons: every kind draws within its box, symmetric kinds are
// symmetric, strokes are crisp, and the star and key follow their rules.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "browser/chrome/icons.h"
#include "browser/chrome/theme.h"
#include "support.h"

namespace {

using chrometest::set_dark;

using chrometest::count_changed;
using chrometest::filled;
using chrometest::px;
using chrome::IconKind;

constexpr uint32_t WHITE = 0xffffff;
constexpr uint32_t INK = 0xff000000;

raster::Surface icon(IconKind kind, float s, float cx = 32, float cy = 32, uint32_t colour = INK) {
  raster::Surface surface = filled(64, 64, WHITE);
  chrome::draw_icon(surface, kind, cx, cy, s, colour);
  return surface;
}

// The smallest box holding every changed pixel: x0, y0, x1, y1 (exclusive).
std::array<int, 4> ink_box(const raster::Surface& s) {
  std::array<int, 4> b{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < static_cast<int>(s.height); ++y)
    for (int x = 0; x < static_cast<int>(s.width); ++x)
      if (px(s, x, y) != WHITE) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
  return b;
}

int grey(uint32_t p) { return static_cast<int>(p & 0xff); }

TEST(ChromeIcons, EveryKindDrawsInsideItsBoxAtBothScales) {
  for (float s : {1.0f, 2.0f}) {
    for (int k = 0; k <= 18; ++k) {
      auto kind = static_cast<IconKind>(k);
      raster::Surface surface = icon(kind, s);
      EXPECT_GT(count_changed(surface, WHITE), static_cast<size_t>(10 * s)) << k << " at " << s;
      auto b = ink_box(surface);
      // No icon reaches more than 10 units from its centre.
      EXPECT_GE(b[0], static_cast<int>(std::floor(32 - 10 * s))) << k;
      EXPECT_LE(b[2], static_cast<int>(std::ceil(32 + 10 * s))) << k;
      EXPECT_GE(b[1], static_cast<int>(std::floor(32 - 10 * s))) << k;
      EXPECT_LE(b[3], static_cast<int>(std::ceil(32 + 10 * s))) << k;
    }
  }
}

TEST(ChromeIcons, StrokesAreCrispOnThePixelGrid) {
  // Plus at scale 2: the bars are 3.2 px wide about the centre line y 32,
  // so rows 31 and 32 are fully covered, rows 30 and 33 partly.
  raster::Surface plus = icon(IconKind::Plus, 2);
  for (int y : {31, 32}) EXPECT_EQ(px(plus, 22, y), 0u) << y;
  for (int y : {30, 33}) EXPECT_NEAR(grey(px(plus, 22, y)), 102, 2) << y;  // 60 % ink
  for (int y : {29, 34}) EXPECT_EQ(px(plus, 22, y), WHITE) << y;
  EXPECT_EQ(px(plus, 20, 32), WHITE);  // the bar ends at 32 - 11
  EXPECT_EQ(px(plus, 21, 32), 0u);
  // SidePanel's pane rectangle (-2.45, -5.5, 1.4, 11) at scale 2 covers
  // columns 28 and 29 of a glyph centred at x 32.9 fully.
  raster::Surface panel = icon(IconKind::SidePanel, 2, 32.9f, 32);
  EXPECT_EQ(px(panel, 28, 32), 0u);
  EXPECT_EQ(px(panel, 29, 32), 0u);
  EXPECT_EQ(px(panel, 31, 32), WHITE);  // inside the window outline's hole
}

TEST(ChromeIcons, MirroredAndPointSymmetricKinds) {
  // Centred on a pixel corner, so a mirror maps pixels onto pixels.
  for (float s : {1.0f, 2.0f}) {
    raster::Surface back = icon(IconKind::Back, s), forward = icon(IconKind::Forward, s);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_NEAR(grey(px(back, x, y)), grey(px(forward, 63 - x, y)), 2) << x << "," << y;
    for (IconKind k : {IconKind::Stop, IconKind::Plus, IconKind::Close, IconKind::Globe}) {
      raster::Surface a = icon(k, s);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_NEAR(grey(px(a, x, y)), grey(px(a, 63 - x, 63 - y)), 2) << static_cast<int>(k) << ": " << x << "," << y;
    }
  }
}

TEST(ChromeIcons, OutlinedStarTakesTheThemeColour) {
  for (bool dark : {false, true}) {
    set_dark(dark);
    raster::Surface red = icon(IconKind::Star, 2, 32, 32, 0xffff0000);
    raster::Surface blue = icon(IconKind::Star, 2, 32, 32, 0xff0000ff);
    EXPECT_EQ(red.pixels, blue.pixels);
    // The top tip's stroke lies at radius 13: a pixel on the edge near it
    // carries the secondary colour.
    auto pts = chrome::star_points(13, 32, 32, 0, 2);
    float mx = (pts[0].first + pts[1].first) / 2, my = (pts[0].second + pts[1].second) / 2;
    EXPECT_EQ(px(red, static_cast<int>(mx), static_cast<int>(my)), chrome::palette().secondary & 0xffffff) << dark;
    EXPECT_EQ(px(red, 32, 32), WHITE);
  }
  set_dark(false);
}

TEST(ChromeIcons, StarPoints) {
  auto pts = chrome::star_points(10, 100, 50, 0, 10);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_NEAR(pts[0].first, 100, 1e-4);
  EXPECT_NEAR(pts[0].second, 40, 1e-4);
  EXPECT_NEAR(std::hypot(pts[1].first - 100, pts[1].second - 50), 4.5f, 1e-4);
  EXPECT_GT(pts[1].first, 100);  // clockwise on screen: the next point is to the right
  EXPECT_NEAR(pts[5].second, 54.5f, 1e-4);  // the inner point straight below
  EXPECT_EQ(chrome::star_points(10, 0, 0, 3, 5).size(), 2u);
}

TEST(ChromeIcons, FilledStarHasAGreenEdgeAndALimeBody) {
  raster::Surface s = filled(64, 64, WHITE);
  chrome::draw_star(s, 32, 32, 15, true, 2);  // toolbar star at scale 2
  EXPECT_EQ(px(s, 32, 32), 0xc6fe1eu);
  // Along the upward tip: lime up to 15 - 0.8, green out to 15 + 2.4.
  EXPECT_EQ(px(s, 31, 24) , 0xc6fe1eu);
  int nearest = 255;
  for (int y = 14; y < 20; ++y) {
    uint32_t p = px(s, 31, y);
    int d = std::max({std::abs(int(p >> 16) - 0x00), std::abs(int(p >> 8 & 0xff) - 0x4f), std::abs(int(p & 0xff) - 0x32)});
    nearest = std::min(nearest, d);
  }
  EXPECT_LT(nearest, 40);
  EXPECT_EQ(px(s, 32, 13), WHITE);
}

TEST(ChromeIcons, KeyHasAHollowBow) {
  raster::Surface s = filled(64, 64, WHITE);
  chrome::draw_key(s, 32, 32, 2, 0xff112233, 0xffaabbcc);
  EXPECT_EQ(px(s, 24, 32), 0xaabbccu);  // the eye at (-4, 0)
  EXPECT_EQ(px(s, 17, 32), 0x112233u);  // the bow at -7.6 units
  EXPECT_EQ(px(s, 40, 32), 0x112233u);  // the shaft
  EXPECT_EQ(px(s, 39, 37), 0x112233u);  // the first tooth
  EXPECT_EQ(px(s, 49, 32), WHITE);      // past the shaft's end at 7.5
}

TEST(ChromeIcons, MarkdownKeepsOnePixelStrokesWhenSmall) {
  // At scale 0.5 the ring is one pixel; centred at x 20.75 its left side is
  // exactly column 16.
  raster::Surface s = filled(40, 40, WHITE);
  chrome::draw_icon(s, IconKind::Markdown, 20.75f, 20, 0.5f, INK);
  EXPECT_EQ(px(s, 16, 20), 0u);
  EXPECT_EQ(px(s, 15, 20), WHITE);
  auto b = ink_box(s);
  EXPECT_EQ(b[2] - b[0], 10);  // 9.5 px box across 10 columns
}

TEST(ChromeIcons, ShapesAreRecordedAsFills) {
  raster::Surface rec = raster::Surface::recording(64, 64);
  chrome::draw_icon(rec, IconKind::Back, 32, 32, 1, INK);
  ASSERT_EQ(rec.recorder->size(), 2u);  // two quadrilaterals, no join
  auto* q = std::get_if<raster::FillPolygon>(&(*rec.recorder)[0].kind);
  ASSERT_TRUE(q);
  ASSERT_EQ(q->points.size(), 4u);
  // From (34.5, 27) towards (29.5, 32): square ends at both points.
  float mx = (q->points[0].first + q->points[3].first) / 2, my = (q->points[0].second + q->points[3].second) / 2;
  EXPECT_NEAR(mx, 34.5f, 1e-4);
  EXPECT_NEAR(my, 27, 1e-4);
  EXPECT_NEAR(std::hypot(q->points[0].first - q->points[3].first, q->points[0].second - q->points[3].second), 1.6f,
              1e-4);
}

}  // namespace
