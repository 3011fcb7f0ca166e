// Backgrounds of boxes: colours, blur, gradients, tiled images and mask icons.
#include <string>
#include <vector>

#include "content_fixture.h"
#include "paint/box_style.h"

namespace {

using contenttest::blue;
using contenttest::Canvas;
using contenttest::green;
using contenttest::red;

constexpr const char* kReset = "html, body { margin: 0; } ";

// Lays out `markup` and paints the background of #b into a 200 x 150 canvas.
struct Painted {
  std::unique_ptr<layouttest::Page> page;
  Canvas canvas{200, 150};
};

void paint_box(Painted& p, std::string_view id, float opacity = 1, float scale = 1) {
  auto painter = p.canvas.painter(*p.page->text, scale);
  painter.paint_background(p.page->at(id), false, opacity);
}

#define LOAD_BOX_OR_SKIP(name, markup, sheet)                    \
  Painted name;                                               \
  name.page = ::layouttest::load(markup, std::string(kReset) + sheet); \
  if (!name.page) {                                           \
    if (std::getenv("CI")) FAIL() << "no installed fonts";    \
    GTEST_SKIP() << "no installed fonts";                     \
  }

TEST(Background, ColourFillsTheRoundedBorderBox) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { margin: 10px; width: 60px; height: 40px; border: 5px solid transparent;"
                " background: rgb(255, 0, 0); border-radius: 20px; }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(40, 30), 0xFF0000u);     // inside
  EXPECT_EQ(p.canvas.at(12, 30), 0xFF0000u);     // under the left border
  EXPECT_EQ(p.canvas.at(11, 11), 0xFFFFFFu);     // outside the rounded corner
  EXPECT_EQ(p.canvas.at(81, 30), 0xFFFFFFu);     // right of the border box
}

// Percentage radii refer to the border box: 25% of a 40 x 40 box is 10px.
TEST(Background, PercentageRadiiResolveAgainstTheBox) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 40px; height: 40px; background: rgb(255, 0, 0); border-radius: 25%; }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(0, 0), 0xFFFFFFu);    // outside the rounded corner
  EXPECT_EQ(p.canvas.at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(5, 5), 0xFF0000u);    // inside the 10px corner
  EXPECT_EQ(p.canvas.at(20, 0), 0xFF0000u);   // the straight edge
}

TEST(Background, BorderRadiiOfTheBox) {
  css::ComputedStyle s;
  auto radii = [&](float w, float h, float scale = 1) { return paint::border_radii(s, w, h, scale); };
  s.border_radius.fill(css::LengthPercentage::percent(20));
  EXPECT_EQ(radii(100, 40), (raster::Radii{8, 8, 8, 8}));  // 20 across, 8 down
  s.border_radius.fill(css::LengthPercentage::percent(50));
  EXPECT_EQ(radii(40, 40), (raster::Radii{20, 20, 20, 20}));
  EXPECT_EQ(radii(40, 40, 2), (raster::Radii{40, 40, 40, 40}));
  s.border_radius.fill(css::LengthPercentage::percent(49));
  EXPECT_FLOAT_EQ(radii(100, 100)[0], 49);
  // Radii along a side that add up to more than it shrink by one factor.
  s.border_radius = {css::LengthPercentage::px(60), css::LengthPercentage::px(60), css::LengthPercentage::px(0),
                     css::LengthPercentage::px(12)};
  raster::Radii r = radii(100, 200);
  EXPECT_FLOAT_EQ(r[0], 50);
  EXPECT_FLOAT_EQ(r[1], 50);
  EXPECT_FLOAT_EQ(r[2], 0);
  EXPECT_FLOAT_EQ(r[3], 10);
  s.border_radius.fill(css::LengthPercentage{css::LengthPercentage::Calc, -5, 10});
  EXPECT_EQ(radii(100, 20), (raster::Radii{0, 0, 0, 0}));  // 5 across, -3 down: none
  EXPECT_EQ(radii(0, 0), (raster::Radii{0, 0, 0, 0}));
}

TEST(Background, OpacityScalesTheColourAlpha) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 20px; height: 20px; background: rgba(0, 0, 255, 0.5); }");
  paint_box(p, "b", 0.5f);
  // alpha 128 x 0.5 = 64 of blue over white.
  uint32_t px = p.canvas.at(10, 10);
  EXPECT_EQ(blue(px), 255);
  EXPECT_NEAR(red(px), 255 - 64, 2);
}

// The blur is drawn over the box's whole group (effects); its background
// is filled as any other.
TEST(Background, BlurredBoxFillsItsBoxAlone) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { margin: 40px; width: 60px; height: 60px; background: black;"
                " filter: blur(4px); }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(39, 70), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(40, 70), 0u);
  EXPECT_EQ(p.canvas.at(70, 70), 0u);
  EXPECT_EQ(p.canvas.at(99, 99), 0u);
  EXPECT_EQ(p.canvas.at(100, 70), 0xFFFFFFu);
}

TEST(Background, TextClipPaintsNothing) {
  LOAD_BOX_OR_SKIP(p, "<div id=b>x</div>",
                "#b { width: 50px; height: 50px; background: red; background-clip: text; }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(25, 25), 0xFFFFFFu);
}

// background-clip: the colour or gradient fills the border box, stops at the
// border's inner edge (padding-box, following the inner corner curve) or at
// the content box. A 5px transparent border, 5px padding, 40px content.
TEST(Background, ClipBoxesBoundTheFill) {
  struct Case {
    const char* style;
    uint32_t border, padding, content, inner_corner;
  };
  constexpr uint32_t kBlue = 0x0000FFu, kWhite = 0xFFFFFFu;
  const Case cases[] = {
      {"background: rgb(0, 0, 255)", kBlue, kBlue, kBlue, kBlue},
      {"background: rgb(0, 0, 255); background-clip: border-box", kBlue, kBlue, kBlue, kBlue},
      {"background: rgb(0, 0, 255); background-clip: padding-box", kWhite, kBlue, kBlue, kWhite},
      {"background: rgb(0, 0, 255); background-clip: content-box", kWhite, kWhite, kBlue, kWhite},
      {"background: linear-gradient(rgb(0, 0, 255), rgb(0, 0, 255)); background-clip: padding-box",
       kWhite, kBlue, kBlue, kWhite},
      {"background: linear-gradient(rgb(0, 0, 255), rgb(0, 0, 255)); background-clip: content-box",
       kWhite, kWhite, kBlue, kWhite},
      // The shorthand's own boxes: one is the clip, of two the second.
      {"background: rgb(0, 0, 255) padding-box", kWhite, kBlue, kBlue, kWhite},
      {"background: content-box rgb(0, 0, 255)", kWhite, kWhite, kBlue, kWhite},
      {"background: rgb(0, 0, 255) content-box padding-box", kWhite, kBlue, kBlue, kWhite},
      // A shorthand after the longhand puts the clip back to the border box.
      {"background-clip: content-box; background: rgb(0, 0, 255)", kBlue, kBlue, kBlue, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                     std::string("#b { width: 40px; height: 40px; padding: 5px; border: 5px solid transparent;"
                                 " border-radius: 20px; ") +
                         c.style + "; }");
    paint_box(p, "b");
    EXPECT_EQ(p.canvas.at(2, 30), c.border);
    EXPECT_EQ(p.canvas.at(7, 30), c.padding);
    EXPECT_EQ(p.canvas.at(30, 30), c.content);
    // Inside the outer 20px corner, outside the inner 15px one.
    EXPECT_EQ(p.canvas.at(8, 8), c.inner_corner);
  }
}

// Each picture layer paints in its own background-clip box (the border box
// by default, its tiles repeating under the border from the padding box)
// and the colour in the last layer's. A 10 x 10 blue image or gradient over
// a 5px transparent border, 5px padding, 40px content; probes under the
// border (top-left corner and left side), in the padding, at the content's
// corner and in the middle.
TEST(Background, PictureLayersFollowTheirOwnClip) {
  struct Case {
    const char* style;
    uint32_t corner, border, padding, content_corner, content;
  };
  constexpr uint32_t kB = 0x0000FFu, kW = 0xFFFFFFu, kR = 0xFF0000u;
  const Case cases[] = {
      {"background: url(t.png)", kB, kB, kB, kB, kB},
      {"background: url(t.png); background-clip: padding-box", kW, kW, kB, kB, kB},
      {"background: url(t.png); background-clip: content-box", kW, kW, kW, kB, kB},
      {"background: url(t.png) -5px -5px no-repeat, rgb(255, 0, 0); background-clip: border-box, content-box",
       kB, kW, kB, kR, kR},
      {"background: url(t.png) 5px 5px no-repeat, rgb(255, 0, 0); background-clip: content-box, border-box",
       kR, kR, kR, kB, kR},
      {"background: linear-gradient(blue, blue) -5px -5px / 10px 10px no-repeat, rgb(255, 0, 0);"
       " background-clip: border-box, content-box",
       kB, kW, kB, kR, kR},
      {"background: linear-gradient(blue, blue), rgb(255, 0, 0); background-clip: padding-box, border-box",
       kR, kR, kB, kB, kB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                     std::string("#b { width: 40px; height: 40px; padding: 5px; border: 5px solid transparent; ") +
                         c.style + "; }");
    p.canvas.images["t.png"] = contenttest::solid_image(10, 10, 0xFF0000FF);
    paint_box(p, "b");
    EXPECT_EQ(p.canvas.at(2, 2), c.corner);
    EXPECT_EQ(p.canvas.at(2, 30), c.border);
    EXPECT_EQ(p.canvas.at(7, 7), c.padding);
    EXPECT_EQ(p.canvas.at(12, 12), c.content_corner);
    EXPECT_EQ(p.canvas.at(30, 30), c.content);
  }
}

// A gradient of size auto spans the padding box and repeats under the
// border: the top border shows the bottom of the tile above (blue), the
// bottom border the top of the tile below (red). A rounded box keeps one
// gradient over its border box, whose top is red.
TEST(Background, WholeBoxGradientRepeatsUnderTheBorder) {
  struct Case {
    const char* radius;
    uint32_t top_border, bottom_border;
  } cases[] = {{"0", 0x0000FFu, 0xFF0000u}, {"4px", 0xFF0000u, 0x0000FFu}};
  for (const Case& c : cases) {
    LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                     std::string("#b { width: 40px; height: 40px; border: 5px solid transparent; border-radius: ") +
                         c.radius + "; background: linear-gradient(rgb(255, 0, 0) 50%, rgb(0, 0, 255) 50%); }");
    paint_box(p, "b");
    EXPECT_EQ(p.canvas.at(25, 2), c.top_border) << c.radius;
    EXPECT_EQ(p.canvas.at(25, 15), 0xFF0000u) << c.radius;
    EXPECT_EQ(p.canvas.at(25, 35), 0x0000FFu) << c.radius;
    EXPECT_EQ(p.canvas.at(25, 47), c.bottom_border) << c.radius;
  }
}

// A child whose background stops inside its border does not cover the
// parent's background under that border: the parent fills it.
TEST(Background, ChildClippedInsideItsBorderLeavesTheParentFill) {
  LOAD_BOX_OR_SKIP(p, "<div id=b><div id=c></div></div>",
                "#b { width: 100px; height: 60px; background: rgb(255, 0, 0); }"
                "#c { width: 40px; height: 40px; border: 5px solid rgba(0, 0, 0, 0.5);"
                " background: rgb(0, 0, 255); background-clip: padding-box; }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(2, 20), 0xFF0000u);   // under the child's border
  EXPECT_EQ(p.canvas.at(80, 20), 0xFF0000u);  // beside the child
}

TEST(Background, LinearGradientOverTheBox) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 100px; height: 20px;"
                " background: linear-gradient(to right, rgb(255, 0, 0), rgb(0, 0, 255)); }");
  paint_box(p, "b");
  EXPECT_GT(red(p.canvas.at(0, 10)), 245);
  EXPECT_GT(blue(p.canvas.at(99, 10)), 245);
  EXPECT_NEAR(red(p.canvas.at(50, 10)), 127, 4);
  EXPECT_NEAR(blue(p.canvas.at(50, 10)), 127, 4);
  EXPECT_EQ(p.canvas.at(100, 10), 0xFFFFFFu);
}

// currentcolor stops take the element's colour, in stops placed by fraction
// and in stops placed in px.
TEST(Background, CurrentColorGradientStopsUseTheElementColour) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div><div id=c></div>",
                "div { width: 100px; height: 20px; color: rgb(0, 128, 0); }"
                "#b { background: linear-gradient(to right, currentcolor 50%, rgb(0, 0, 255) 50%); }"
                "#c { background: linear-gradient(to right, currentcolor 30px, rgb(0, 0, 255) 30px); }");
  paint_box(p, "b");
  paint_box(p, "c");
  EXPECT_EQ(p.canvas.at(10, 10), 0x008000u);
  EXPECT_EQ(p.canvas.at(90, 10), 0x0000FFu);
  EXPECT_EQ(p.canvas.at(10, 30), 0x008000u);
  EXPECT_EQ(p.canvas.at(50, 30), 0x0000FFu);
}

TEST(Background, GradientLayerPositionedAtTheFarCorner) {
  // A 50 x 50 tile at 100% 100% of a 200 x 100 area lies at (150, 50).
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 200px; height: 100px; background: linear-gradient(green, green)"
                " no-repeat 100% 100% / 50px 50px; }");
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(149, 75), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(175, 49), 0xFFFFFFu);
  EXPECT_EQ(green(p.canvas.at(150, 50)), 128);
  EXPECT_EQ(green(p.canvas.at(199, 99)), 128);
}

TEST(Background, GradientTilesRepeatAndTinyTilesAreSkipped) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div><div id=t></div>",
                "#b { width: 100px; height: 10px; background: linear-gradient(to right, red 50%,"
                " blue 50%) 0 0 / 20px 10px repeat-x; }"
                "#t { width: 4px; height: 10px; background: linear-gradient(red, red) 0 0 / 10%"
                " 100%; }");
  paint_box(p, "b");
  paint_box(p, "t");
  for (int tile = 0; tile < 5; ++tile) {
    EXPECT_EQ(p.canvas.at(tile * 20 + 5, 5), 0xFF0000u) << tile;
    EXPECT_EQ(p.canvas.at(tile * 20 + 15, 5), 0x0000FFu) << tile;
  }
  EXPECT_EQ(p.canvas.at(1, 15), 0xFFFFFFu);  // 0.4 px tiles: nothing
}

// A 10 x 10 image whose first column is blue and the rest green.
raster::ImagePtr striped_image() {
  auto img = std::make_shared<image::Image>();
  img->width = img->height = 10;
  img->pixels.assign(100, 0xFF00FF00);
  for (int y = 0; y < 10; ++y) img->pixels[size_t(y) * 10] = 0xFF0000FF;
  return img;
}

TEST(Background, ImageTilesStartBeforeTheBoxAtAnOffsetPosition) {
  // At 15px the tiles start at x = -5 relative to the box: 11 columns.
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { margin-left: 20px; width: 100px; height: 10px;"
                " background: url(tile.png) 15px 0 repeat-x; }");
  p.canvas.images["tile.png"] = striped_image();
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(19, 5), 0xFFFFFFu);  // the clip keeps to the box
  EXPECT_EQ(p.canvas.at(20, 5), 0x00FF00u);  // column 5 of the tile at -5
  for (int k = 0; k < 10; ++k) EXPECT_EQ(p.canvas.at(20 + 5 + 10 * k, 5), 0x0000FFu) << k;
  EXPECT_EQ(p.canvas.at(120, 5), 0xFFFFFFu);
}

TEST(Background, NoRepeatImageInTheBottomRightCorner) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 100px; height: 50px; border: 5px solid transparent;"
                " background: url(tile.png) no-repeat 100% 100%; }");
  p.canvas.images["tile.png"] = striped_image();
  paint_box(p, "b");
  // The padding box spans 5..105 x 5..55: the tile covers 95..105 x 45..55.
  EXPECT_EQ(p.canvas.at(95, 45), 0x0000FFu);
  EXPECT_EQ(p.canvas.at(104, 54), 0x00FF00u);
  EXPECT_EQ(p.canvas.at(94, 50), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(100, 44), 0xFFFFFFu);
}

// A 10 x 10 image whose left half is blue and right half green.
raster::ImagePtr halves_image() {
  auto img = std::make_shared<image::Image>();
  img->width = img->height = 10;
  img->pixels.assign(100, 0xFF00FF00);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) img->pixels[size_t(y) * 10 + x] = 0xFF0000FF;
  return img;
}

TEST(Background, ImageTileSizes) {
  struct Case {
    const char* size;
    std::vector<int> blue_at, green_at;
  } cases[] = {
      {"20px", {3, 23}, {15, 35}},
      {"auto 5px", {1, 6, 11}, {4, 9}},  // the width follows the aspect ratio
      {"contain", {10, 45}, {30, 70}},   // 40 px box height: 40 px tiles
      {"cover", {10, 40}, {60, 90}},     // 100 px wide tiles
      {"50% auto", {10, 60}, {40, 90}},
  };
  for (const auto& c : cases) {
    std::string sheet =
        std::string("#b { width: 100px; height: 40px; background: url(t.png) 0 0 / ") + c.size +
        "; }";
    LOAD_BOX_OR_SKIP(p, "<div id=b></div>", sheet);
    p.canvas.images["t.png"] = halves_image();
    paint_box(p, "b");
    for (int x : c.blue_at) EXPECT_EQ(p.canvas.at(x, 2), 0x0000FFu) << c.size << " at " << x;
    for (int x : c.green_at) EXPECT_EQ(p.canvas.at(x, 2), 0x00FF00u) << c.size << " at " << x;
  }
}

TEST(Background, TinyImageTilesPaintNothing) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 100px; height: 40px; background: url(t.png) 0 0 / 0.4px; }");
  p.canvas.images["t.png"] = halves_image();
  paint_box(p, "b");
  EXPECT_EQ(p.canvas.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(50, 20), 0xFFFFFFu);
}

TEST(Background, ImageWithOnlyAnAspectRatioIsContained) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 100px; height: 40px; background: url(icon.svg) no-repeat; }");
  p.canvas.images["icon.svg"] = contenttest::solid_image(20, 10, 0xFFFF0000);
  p.canvas.image_sizes["icon.svg"] = {0, 10};
  paint_box(p, "b");
  // 2:1 contained in 100 x 40: 80 x 40.
  EXPECT_EQ(p.canvas.at(79, 39), 0xFF0000u);
  EXPECT_EQ(p.canvas.at(81, 20), 0xFFFFFFu);
}

// A picture with a side of no natural length (an SVG sized by a percentage)
// has no ratio: that side takes the box's length, and contain and cover fill
// the box.
TEST(Background, ImageWithoutANaturalSideTakesTheBoxLength) {
  constexpr uint32_t none = layout::kNoNaturalSide;
  struct Case {
    const char* size;
    std::pair<uint32_t, uint32_t> natural;
    int red_w, red_h;  // the tile's extent
  } cases[] = {
      {"auto", {8, none}, 8, 40},
      {"auto", {none, 6}, 100, 6},
      {"auto", {none, none}, 100, 40},
      {"contain", {8, none}, 100, 40},
      {"cover", {none, 6}, 100, 40},
      {"12px auto", {8, none}, 12, 40},
      {"auto 5px", {none, 6}, 100, 5},
  };
  for (const auto& c : cases) {
    std::string sheet = std::string("#b { width: 100px; height: 40px;"
                                    " background: url(p.svg) no-repeat 0 0 / ") +
                        c.size + "; }";
    LOAD_BOX_OR_SKIP(p, "<div id=b></div>", sheet);
    p.canvas.images["p.svg"] = contenttest::solid_image(60, 30, 0xFFFF0000);
    p.canvas.image_sizes["p.svg"] = c.natural;
    paint_box(p, "b");
    std::string at = std::string(c.size) + " " + std::to_string(c.natural.first);
    EXPECT_EQ(p.canvas.at(c.red_w - 1, c.red_h - 1), 0xFF0000u) << at;
    if (c.red_w < 100) EXPECT_EQ(p.canvas.at(c.red_w + 1, 1), 0xFFFFFFu) << at;
    if (c.red_h < 40) EXPECT_EQ(p.canvas.at(1, c.red_h + 1), 0xFFFFFFu) << at;
  }
}

TEST(Background, MaskIconPaintsOnlyTheIconShape) {
  // Left half opaque, right half transparent.
  auto icon = std::make_shared<image::Image>();
  icon->width = icon->height = 10;
  icon->pixels.assign(100, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) icon->pixels[size_t(y) * 10 + x] = 0xFF000000;
  LOAD_BOX_OR_SKIP(p, "<div id=b></div>",
                "#b { width: 30px; height: 10px; background: red linear-gradient(blue, blue);"
                " mask-image: url(icon.png); mask-repeat: repeat-x; }");
  p.canvas.images["icon.png"] = icon;
  paint_box(p, "b");
  for (int tile = 0; tile < 3; ++tile) {
    EXPECT_EQ(p.canvas.at(tile * 10 + 2, 5), 0xFF0000u) << tile;
    EXPECT_EQ(p.canvas.at(tile * 10 + 7, 5), 0xFFFFFFu) << tile;
  }
}

TEST(Background, MaskIconWithoutItsPictureOrColourPaintsNothing) {
  LOAD_BOX_OR_SKIP(p, "<div id=b></div><div id=c></div>",
                "#b { width: 30px; height: 10px; background: red; mask-image: url(none.png); }"
                "#c { width: 30px; height: 10px; mask-image: url(icon.png); }");
  p.canvas.images["icon.png"] = contenttest::solid_image(10, 10, 0xFF000000);
  paint_box(p, "b");
  paint_box(p, "c");
  EXPECT_EQ(p.canvas.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(p.canvas.at(5, 15), 0xFFFFFFu);
}

}  // namespace
