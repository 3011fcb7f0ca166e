// The shared drawing routines: raised box, soft shadow, toolbar button,
// choice row, context menu, tab icon and the two text helpers.
#include <cmath>

#include <gtest/gtest.h>

#include "browser/chrome/draw.h"
#include "image/image.h"
#include "support.h"

namespace {

using chrometest::set_dark;

using chrome::Rect;
using chrometest::filled;
using chrometest::px;
using chrometest::rounded_fills;

// A recording surface keeps the draw commands instead of only their pixels, so the order of the
// fills can be checked. Later fills cover earlier ones, which is why the shadow has to come first
// and the inner fill last.
TEST(ChromeDraw, RaisedBoxShadowStepsThenBorderThenFill) {
  raster::Surface rec = raster::Surface::recording(400, 300);
  ui::draw_raised_box(rec, 100, 50, 200, 80, 10, 0xff111111, 0xff222222, 16);
  auto fills = rounded_fills(rec);
  ASSERT_EQ(fills.size(), 6u);
  const uint32_t alphas[] = {12, 9, 6, 3};
  for (int m = 1; m <= 4; ++m) {
    const auto& f = fills[m - 1];
    // The shadow size 16 is split into four steps of 4, each wider and fainter than the one
    // before. For m = 1 the rectangle is x 98, y 55.4, 204 by 84, radius 14. It grows evenly
    // sideways, but the 6.4 offset (0.4 * 16) and the o / 4 shift push it downwards.
    float o = m * 4.0f;
    EXPECT_EQ(f.colour, (alphas[m - 1] << 24) | 0x101828u);
    EXPECT_FLOAT_EQ(f.x, 100 - o / 2);
    EXPECT_FLOAT_EQ(f.y, 50 + 6.4f - o / 4);
    EXPECT_FLOAT_EQ(f.w, 200 + o);
    EXPECT_FLOAT_EQ(f.h, 80 + o);
    EXPECT_FLOAT_EQ(f.radii[2], 10 + o);
  }
  // The border is a full-size fill in the border colour. The body then covers all but a one-pixel
  // rim: x 100 + 1, width 200 - 2, radius 10 - 1.
  EXPECT_EQ(fills[4].colour, 0xff222222u);
  EXPECT_EQ(fills[5].colour, 0xff111111u);
  EXPECT_FLOAT_EQ(fills[5].x, 101);
  EXPECT_FLOAT_EQ(fills[5].w, 198);
  EXPECT_FLOAT_EQ(fills[5].radii[0], 9);
}

TEST(ChromeDraw, RaisedBoxWithoutShadowOrRadius) {
  raster::Surface s = filled(50, 50, 0xffffff);
  ui::draw_raised_box(s, 10, 10, 20, 20, 0, 0xff0000ff, 0xffff0000, 0);
  EXPECT_EQ(px(s, 9, 15), 0xffffffu);
  EXPECT_EQ(px(s, 10, 15), 0xff0000u);  // one-pixel border
  EXPECT_EQ(px(s, 11, 15), 0x0000ffu);
  // The box spans 10 up to but not including 30, so 29 is its last pixel and belongs to the
  // border.
  EXPECT_EQ(px(s, 29, 29), 0xff0000u);
  EXPECT_EQ(px(s, 15, 31), 0xffffffu);  // nothing below: no shadow
}

TEST(ChromeDraw, SoftShadowOnlyOutsideTheRectangle) {
  raster::Surface s = filled(300, 200, 0xffffff);
  chrome::draw_soft_shadow(s, 2, {0, 50, 200, 100});  // touches the left edge
  // Drawing narrows the clip band by band. It must be back to the full surface afterwards, or
  // whatever is painted next would be cut off.
  EXPECT_EQ(s.clip, s.bounds());
  for (int y = 50; y < 150; y += 7)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(px(s, x, y), 0xffffffu) << x << "," << y;
  EXPECT_NE(px(s, 100, 152), 0xffffffu);  // sinks below the rectangle
  EXPECT_NE(px(s, 202, 100), 0xffffffu);

  raster::Surface rec = raster::Surface::recording(300, 200);
  chrome::draw_soft_shadow(rec, 1, {0, 50, 200, 100});
  // Each band around the rectangle replays the same four shadow steps under its own clip. The
  // rectangle starts at x = 0, so a left band would have no width and is dropped: 3 * 4 = 12
  // commands, with a new band at 0, 4 and 8.
  ASSERT_EQ(rec.recorder->size(), 12u);  // top, bottom, right: no left band
  EXPECT_EQ((*rec.recorder)[0].clip, (raster::ClipRect{0, 0, 300, 50}));
  EXPECT_EQ((*rec.recorder)[4].clip, (raster::ClipRect{0, 150, 300, 200}));
  // Clip rectangles hold edges, not sizes. The side band stops at y 50 and 150, where the top and
  // bottom bands take over, so no corner is shaded twice.
  EXPECT_EQ((*rec.recorder)[8].clip, (raster::ClipRect{200, 50, 300, 150}));
  auto f = rounded_fills(rec)[0];
  // At scale 1 these are the raised box's formulas with a shadow size of 6: the first step is 6 /
  // 4 = 1.5 and the drop is 0.4 * 6 = 2.4.
  EXPECT_FLOAT_EQ(f.radii[0], 12 + 1.5f);
  EXPECT_FLOAT_EQ(f.y, 50 + 2.4f - 1.5f / 4);
}

TEST(ChromeDraw, ToolbarButtonFills) {
  CHROME_CONTEXT_OR_SKIP(cx);
  set_dark(false);
  const chrome::Palette& p = chrome::palette();
  struct Case {
    bool hovered, enabled, active;
    uint32_t corner;  // a pixel inside the fill, away from the icon (centred at 26.5)
  };
  // A disabled button ignores hovering and stays unfilled, while an active one is filled even
  // without the pointer over it.
  for (Case c : {Case{false, true, false, 0xffffff}, Case{true, true, false, p.window_bg},
                 Case{true, false, false, 0xffffff}, Case{false, true, true, p.hover}}) {
    raster::Surface s = filled(64, 64, 0xffffff);
    chrome::Canvas canvas(s, *cx, 0, 0, 1);
    chrome::draw_toolbar_button(canvas, {10, 10, 33, 33}, c.hovered, chrome::IconKind::Plus, c.enabled, c.active);
    EXPECT_EQ(px(s, 14, 14), c.corner & 0xffffff);
    // The strokes of the plus cross at the centre, so this pixel shows the icon colour, which
    // depends only on whether the button is enabled.
    EXPECT_EQ(px(s, 26, 26), (c.enabled ? p.secondary : p.strong_border) & 0xffffff);
  }
}

TEST(ChromeDraw, ChoiceRowSegmentsAndHits) {
  CHROME_CONTEXT_OR_SKIP(cx);
  raster::Surface rec = raster::Surface::recording(600, 200);
  chrome::Canvas canvas(rec, *cx, 0, 0, 2);
  // The id {4, 7} in the row marks the hovered option and matches "Landscape". Selection is
  // separate and comes from the flag on each option.
  chrome::ChoiceRow row{20, 300, {4, 7}, "Layout", {}};
  row.options = {{"Portrait", true, {4, 1}}, {"Landscape", false, {4, 7}}, {"Auto", false, {2, 9}}};
  std::vector<chrome::ChoiceHit> hits;
  chrome::draw_choice_row(row, canvas, 10, hits);
  ASSERT_EQ(hits.size(), 3u);
  // Three options share the width of 300, so the second starts at 20 + 100. The hit area covers
  // the whole segment, while the painted highlight is inset by 4, hence x = 124 below.
  EXPECT_EQ(hits[1].rect, (Rect{120, 54, 100, 60}));
  EXPECT_EQ(hits[2].id, (chrome::ChoiceId{2, 12345}));  // tag 2 carries no payload
  auto fills = rounded_fills(rec);
  // Track, selected segment twice, hovered segment.
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[1].colour, 0xffc6fe1eu);
  EXPECT_FLOAT_EQ(fills[2].x, 20 + 4 + 1);
  EXPECT_FLOAT_EQ(fills[3].x, 124);
  EXPECT_EQ(fills[3].colour, chrome::palette().hover);

  std::vector<chrome::ChoiceHit> one;
  chrome::ChoiceRow single{0, 240, {}, "", {{"Only", false, {0, 1}}}};
  chrome::draw_choice_row(single, canvas, 0, one);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rect.w, 240);
  // A default id differs from tag 0 with value 0, so a row with nothing hovered cannot match such
  // an option by accident.
  EXPECT_FALSE((chrome::ChoiceId{}) == (chrome::ChoiceId{0, 0}));
}

TEST(ChromeDraw, ContextMenuRowsAndHighlight) {
  CHROME_CONTEXT_OR_SKIP(cx);
  browser::ContextMenu menu{100, 40, 1, {}};
  menu.items = {{"Back", "Alt+Left", {}, true, false, true},
                {"Disabled", "", {}, false, false, false},
                {"Delete", "", {}, true, true, true}};
  // The padding adds 12, a plain row takes 30, and a row with a separator takes 39.
  EXPECT_FLOAT_EQ(chrome::context_menu_height(menu, 1), 12 + 39 + 30 + 39);
  auto rows = chrome::context_menu_rows(menu, 1);
  // The separator's 9 pixels lie above its row and outside the row's rectangle: 40 + 6 + 9 = 55
  // for the first row, 85 + 30 + 9 = 124 for the third.
  EXPECT_EQ(rows[0], (Rect{106, 55, 240, 30}));
  EXPECT_EQ(rows[1], (Rect{106, 85, 240, 30}));
  EXPECT_EQ(rows[2], (Rect{106, 124, 240, 30}));

  raster::Surface rec = raster::Surface::recording(500, 300);
  chrome::Canvas canvas(rec, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 1);
  chrome::paint_context_menu(menu, canvas);
  // The highlighted item is disabled: only the box's six fills.
  EXPECT_EQ(rounded_fills(rec).size(), 6u);
  // Separators are plain rectangles rather than rounded ones, so they are counted apart from the
  // box and the highlight. The first item draws its separator too.
  size_t separators = 0;
  for (const auto& c : *rec.recorder)
    if (auto* f = std::get_if<raster::FillRect>(&c.kind)) {
      ++separators;
      EXPECT_EQ(f->h, 1);
      EXPECT_EQ(f->w, 250);
    }
  EXPECT_EQ(separators, 2u);

  menu.highlighted = 2;
  raster::Surface rec2 = raster::Surface::recording(500, 300);
  chrome::Canvas canvas2(rec2, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 1);
  chrome::paint_context_menu(menu, canvas2);
  auto fills = rounded_fills(rec2);
  ASSERT_EQ(fills.size(), 7u);
  // The highlight of an enabled item is a seventh fill after the box. Here it takes the error
  // background because the item's second flag is set.
  EXPECT_EQ(fills[6].colour, chrome::palette().error_bg);
  EXPECT_FLOAT_EQ(fills[6].y, 124);
}

TEST(ChromeDraw, BadgeLetter) {
  struct Case {
    const char* title;
    const char* letter;
  };
  // The badge shows the first letter or digit in upper case, skipping spaces and symbols, and
  // falls back to a bullet when there is none. The result is a string because upper-casing can
  // lengthen it, as with the sharp s that becomes "SS".
  for (Case c : {Case{"  42 Nachrichten", "4"}, Case{"\u00dfe", "SS"}, Case{"", "\u2022"}, Case{"--- !", "\u2022"},
                 Case{"\u00e9lan", "\u00c9"}, Case{"(hello)", "H"}, Case{"\u00aa", "\u00aa"},
                 Case{"\u00a9 \u4e2d", "\u4e2d"}}) {
    EXPECT_EQ(chrome::badge_letter(c.title), c.letter) << c.title;
  }
}

TEST(ChromeDraw, TabIconLoadingDotsBadgeAndFavicon) {
  CHROME_CONTEXT_OR_SKIP(cx);
  auto now = chrome::Instant::clock::now();
  raster::Surface rec = raster::Surface::recording(100, 100);
  chrome::Canvas canvas(rec, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 2);
  // A start time in the future counts as zero elapsed time, which also fixes the angle of the dots
  // for the checks below.
  chrome::TabIconInput tab{true, now + std::chrono::seconds(1), nullptr, false, "x"};  // start after now: t = 0
  chrome::draw_tab_icon(canvas, tab, 50, 50, now);
  auto dots = rounded_fills(rec);
  ASSERT_EQ(dots.size(), 3u);
  // At scale 2 the dots circle the centre at radius 10, the first at angle 0 and so at x = 60. The
  // next follows 2.1 radians on, and opacity rises from the first dot to the last.
  EXPECT_FLOAT_EQ(dots[0].x + dots[0].w / 2, 60);
  EXPECT_FLOAT_EQ(dots[0].y + dots[0].h / 2, 50);
  EXPECT_FLOAT_EQ(dots[0].w, 7.2f);
  EXPECT_EQ(dots[0].colour, 0x59004f32u);
  EXPECT_EQ(dots[2].colour, 0xff004f32u);
  EXPECT_NEAR(dots[1].y + dots[1].h / 2, 50 + 10 * std::sin(2.1f), 1e-4);

  // Half a second later the dots have turned by 3 radians, clockwise.
  raster::Surface later = raster::Surface::recording(100, 100);
  chrome::Canvas c2(later, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 2);
  tab.load_start = now - std::chrono::milliseconds(500);
  chrome::draw_tab_icon(c2, tab, 50, 50, now);
  auto turned = rounded_fills(later);
  EXPECT_NEAR(turned[0].x + turned[0].w / 2, 50 + 10 * std::cos(3.0f), 1e-3);

  auto icon = std::make_shared<image::Image>();
  icon->width = 4;
  icon->height = 4;
  icon->pixels.assign(16, 0xff00ff00);
  raster::Surface s = filled(100, 100, 0xffffff);
  chrome::Canvas c3(s, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 1);
  // The 4-pixel icon is centred and then snapped to whole pixels: 20.5 - 2 = 18.5 rounds to 19, so
  // it covers 19 to 22.
  chrome::draw_tab_icon(c3, {false, {}, icon, false, ""}, 20.5f, 20.5f, now);
  EXPECT_EQ(px(s, 19, 19), 0x00ff00u);  // round(18.5) = 19
  EXPECT_EQ(px(s, 22, 22), 0x00ff00u);
  EXPECT_EQ(px(s, 23, 23), 0xffffffu);
  chrome::draw_tab_icon(c3, {false, {}, icon, true, ""}, 60, 60, now);
  EXPECT_NE(px(s, 59, 59), 0x00ff00u);  // an unloaded tab's icon is faded
  EXPECT_NE(px(s, 59, 59), 0xffffffu);

  raster::Surface b = filled(100, 100, 0xffffff);
  chrome::Canvas c4(b, *cx, cx->ui_face(0, false), cx->ui_face(0, true), 2);
  chrome::draw_tab_icon(c4, {false, {}, nullptr, false, "wiki"}, 50, 50, now);
  EXPECT_EQ(px(b, 36, 50), chrome::palette().inverse & 0xffffff);  // badge from 32 to 68
  // Where the letter's strokes fall depends on the font, and their edges are blended, so the test
  // looks for any one pixel of pure accent colour.
  bool accent = false;
  for (int y = 40; y < 58; ++y)
    for (int x = 40; x < 60; ++x) accent |= px(b, x, y) == 0xc6fe1e;
  EXPECT_TRUE(accent);
}

TEST(ChromeDraw, FormatNumber) {
  struct Case {
    float v;
    const char* text;
  };
  // Numbers keep at most two decimals and lose trailing zeros. Values beyond the 64-bit integer
  // range are clamped to its limits, NaN becomes 0, and a small negative that rounds to zero loses
  // its minus sign.
  for (Case c : {Case{12.0f, "12"}, Case{12.345f, "12.35"}, Case{-0.004f, "0"}, Case{1e20f, "9223372036854775807"},
                 Case{-1e20f, "-9223372036854775808"}, Case{12.5f, "12.5"}, Case{0.333f, "0.33"}, Case{1.07f, "1.07"},
                 Case{NAN, "0"}, Case{-3.5f, "-3.5"}, Case{99.999f, "100"}}) {
    EXPECT_EQ(chrome::format_number(c.v), c.text) << c.v;
  }
}

TEST(ChromeDraw, NodeLabel) {
  dom::Document doc;
  dom::NodeId div = doc.create_element("div", {{"id", "main"}});
  dom::NodeId plain = doc.create_element("div", {});
  dom::NodeId many = doc.create_element("p", {{"class", "a b c d"}, {"id", "x"}});
  dom::NodeId text = doc.create_text("hi");
  dom::NodeId comment = doc.create_comment("c");
  EXPECT_EQ(chrome::node_label(doc, div), "div#main");
  EXPECT_EQ(chrome::node_label(doc, plain), "div");
  // The id comes before the classes whatever the attribute order, and only the first three classes
  // are kept, so "d" is dropped.
  EXPECT_EQ(chrome::node_label(doc, many), "p#x.a.b.c");
  EXPECT_EQ(chrome::node_label(doc, text), "#text");
  EXPECT_EQ(chrome::node_label(doc, comment), "");
  EXPECT_EQ(chrome::node_label(doc, 0), "");
  auto root = doc.attach_shadow(div, false);
  // The call returns a variant, and std::get below would throw if it held anything other than a
  // node id.
  ASSERT_TRUE(std::holds_alternative<dom::NodeId>(root));
  EXPECT_EQ(chrome::node_label(doc, std::get<dom::NodeId>(root)), "#shadow-root");
}

}  // namespace
