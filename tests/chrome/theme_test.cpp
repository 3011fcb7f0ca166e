// Palettes, the theme flag, scaled metrics and the content area.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "browser/chrome/theme.h"
#include "support.h"

namespace {

using chrometest::set_dark;

using chrome::Rect;

TEST(ChromeTheme, PalettesHoldBothColumns) {
  struct Row {
    uint32_t chrome::Palette::*role;
    uint32_t dark, light;
  };
  // Each row names a field by member pointer, so one loop can read the same role from both
  // palettes.
  const Row rows[] = {
      {&chrome::Palette::window_bg, 0xff0c0c0e, 0xfff6f7f9},     {&chrome::Palette::panel, 0xff1e1e23, 0xffffffff},
      {&chrome::Palette::focused_field, 0xff141416, 0xffffffff}, {&chrome::Palette::border, 0xff2a2a30, 0xffe7e7e7},
      {&chrome::Palette::strong_border, 0xff3f3f46, 0xffd0d5dd}, {&chrome::Palette::frame_ring, 0xff3a3a42, 0xffe4e7ec},
      {&chrome::Palette::hover, 0xff26262c, 0xffeceef2},         {&chrome::Palette::text, 0xfff4f4f5, 0xff0d0d0d},
      {&chrome::Palette::secondary, 0xffd4d4d8, 0xff344054},     {&chrome::Palette::muted, 0xffa1a1aa, 0xff64748b},
      {&chrome::Palette::placeholder, 0xff71717a, 0xff98a2b3},   {&chrome::Palette::inverse, 0xff2a2a31, 0xff0d0d0d},
      {&chrome::Palette::inverse_hover, 0xff3a3a42, 0xff2a2a2a}, {&chrome::Palette::odd_row, 0xff18181c, 0xfffbfbfc},
      {&chrome::Palette::accent, 0xffc6fe1e, 0xffc6fe1e},        {&chrome::Palette::accent_hover, 0xffb5ec0f, 0xffb5ec0f},
      {&chrome::Palette::on_accent, 0xff0d0d0d, 0xff0d0d0d},     {&chrome::Palette::success, 0xff32d583, 0xff00ad64},
      {&chrome::Palette::success_bg, 0xff0b2e1f, 0xffe7f8ef},    {&chrome::Palette::warning, 0xfffdb022, 0xffb54708},
      {&chrome::Palette::warning_bg, 0xff3a2604, 0xfffffaeb},    {&chrome::Palette::error, 0xfff97066, 0xffd92d20},
      {&chrome::Palette::error_bg, 0xff3b1412, 0xfffef3f2},
  };
  // Ties the table to the struct: 23 rows of 4 bytes make 92. A colour added to Palette without a
  // row here fails this line.
  EXPECT_EQ(std::size(rows) * sizeof(uint32_t), sizeof(chrome::Palette));
  for (const Row& r : rows) {
    EXPECT_EQ(chrome::DARK_PALETTE.*r.role, r.dark);
    EXPECT_EQ(chrome::LIGHT_PALETTE.*r.role, r.light);
  }
}

// The flag is global and is read when palette() is called. The test leaves it on light.
TEST(ChromeTheme, FlagChoosesTheColumn) {
  set_dark(true);
  EXPECT_EQ(chrome::palette().window_bg, 0xff0c0c0eu);
  set_dark(false);
  EXPECT_EQ(chrome::palette().window_bg, 0xfff6f7f9u);
}

TEST(ChromeTheme, MetricsScaleAndRoundWhereStated) {
  struct Case {
    float s, band, panel, margin;
  };
  // Scale 1.1 is the case that shows rounding to nearest: 57.2 gives 57, 281.6 gives 282 and 8.8
  // gives 9. The other scales come out whole.
  for (Case c : {Case{1, 52, 256, 8}, Case{2, 104, 512, 16}, Case{1.5f, 78, 384, 12}, Case{1.25f, 65, 320, 10},
                 Case{1.1f, 57, 282, 9}}) {
    EXPECT_EQ(chrome::toolbar_height(c.s), c.band) << c.s;
    EXPECT_EQ(chrome::side_panel_width(c.s), c.panel) << c.s;
    EXPECT_EQ(chrome::content_margin(c.s), c.margin) << c.s;
  }
  EXPECT_EQ(chrome::dev_panel_px(280, 1, 400), 280);
  EXPECT_EQ(chrome::dev_panel_px(280, 2, 600), 420);  // 70 % of the window
  EXPECT_EQ(chrome::dev_panel_px(280.3f, 1, 2000), 280);
}

TEST(ChromeTheme, ContentArea) {
  // The fields are scale, window width and height, side panel open, dev panel open and dev panel
  // height. With both panels closed the width is 1360 - 8 - 8 = 1344 and the height 860 - 52 - 8 =
  // 800.
  chrome::ContentInput in{1, 1360, 860, false, false, 280};
  EXPECT_EQ(chrome::content_area(in), (Rect{8, 52, 1344, 800}));
  in.side_panel_open = true;
  // The open side panel takes the place of the left margin: x is 256 and the width 1360 - 256 - 8
  // = 1096.
  EXPECT_EQ(chrome::content_area(in), (Rect{256, 52, 1096, 800}));
  in = {2, 2720, 1720, true, false, 280};
  EXPECT_EQ(chrome::content_area(in), (Rect{512, 104, 2192, 1600}));
  in = {1, 1360, 400, false, true, 280};
  // The dev panel takes 280 and a second margin of 8: 400 - 52 - 280 - 8 - 8 = 52.
  EXPECT_EQ(chrome::content_area(in), (Rect{8, 52, 1344, 52}));
  in = {1, 100, 50, true, true, 280};  // narrower and lower than the chrome
  // Both sizes would be negative here; they are held at 1, so the area is never empty.
  Rect r = chrome::content_area(in);
  EXPECT_EQ(r.w, 1);
  EXPECT_EQ(r.h, 1);
}

TEST(ChromeTheme, ClipRoundsEachEdgeHalfAwayFromZero) {
  // The result holds edges, not sizes. The bottom is -0.5 + 2.4 = 1.9, rounded to 2; rounding
  // position and height apart would give -1 + 2 = 1.
  EXPECT_EQ(chrome::to_clip({0.5f, -0.5f, 10, 2.4f}), (raster::ClipRect{1, -1, 11, 2}));
  // NaN becomes 0, also in the bottom edge computed from it, and values beyond int32 stop at its
  // limits.
  EXPECT_EQ(chrome::to_clip({0, NAN, 1e20f, 5}), (raster::ClipRect{0, 0, INT32_MAX, 0}));
  EXPECT_EQ(chrome::to_clip({-1e20f, 2.5f, 1, 0}), (raster::ClipRect{INT32_MIN, 3, INT32_MIN, 3}));
}

// The offset is 0.36 of the font size: 13.5 * 0.36 = 4.86 below the centre at 100.
TEST(ChromeTheme, BaselineSitsBelowTheCentre) { EXPECT_FLOAT_EQ(chrome::baseline(100, 13.5f), 104.86f); }

}  // namespace
