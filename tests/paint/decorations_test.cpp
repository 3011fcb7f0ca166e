// Borders, list markers, box shadows and outlines painted through layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "paint/painter.h"
#include "paint_fixture.h"

namespace {

using painttest::blue;
using painttest::green;
using painttest::red;

// The pixel value of bare page: at() gives 0xRRGGBB with no alpha byte, while the recorded
// commands further down carry ARGB.
constexpr uint32_t kWhite = 0xFFFFFF;

// A radius of zero or less stays 0, so square corners stay square however far the shape grows, and
// shrinking stops at 0. A radius smaller than the growth gains less than d, as CSS has it for
// shadow spread: 4 by 8 adds 8 * (1 + (4/8 - 1)^3) = 7, hence 11. From r = d on the whole distance
// is added, so 10 by 5 gives 15.
TEST(AdjustRadius, GrowsAndShrinks) {
  struct Case {
    float r, d, want;
  } cases[] = {{0, 10, 0}, {4, 8, 11}, {10, -15, 0}, {10, 5, 15}, {10, -4, 6}, {-3, 5, 0}};
  for (const Case& c : cases) {
    raster::Radii out = paint::adjust_radius({c.r, c.r, c.r, c.r}, c.d);
    EXPECT_FLOAT_EQ(out[0], c.want) << c.r << " by " << c.d;
    EXPECT_FLOAT_EQ(out[3], c.want);
  }
}

// Widths come out in whole device pixels. 0.3 is lifted to 1 so that a thin border still shows,
// and 1.25 at scale 2 is 2.5 device pixels, taken as 3. The minimum of one does not apply to zero
// or negative widths, which mean no border.
TEST(BorderWidth, NeverThinnerThanOneDevicePixel) {
  EXPECT_EQ(paint::device_border_width(0.3f, 1), 1);
  EXPECT_EQ(paint::device_border_width(1.5f, 1), 2);
  EXPECT_EQ(paint::device_border_width(1.25f, 2), 3);
  EXPECT_EQ(paint::device_border_width(0, 2), 0);
  EXPECT_EQ(paint::device_border_width(-1, 2), 0);
}

// The alpha is cut, not rounded: 255 * 0.5 = 127.5 gives 0x7F. An opacity below 0 counts as 0 and
// leaves the colour channels in place. Shadows round instead, see AlphaRoundedAfterOpacity.
TEST(ColourWithOpacity, TruncatesTheAlpha) {
  EXPECT_EQ(paint::colour_with_opacity({10, 20, 30, 255}, 0.5f), 0x7F0A141Eu);
  EXPECT_EQ(paint::colour_with_opacity({10, 20, 30, 255}, -1), 0x000A141Eu);
  EXPECT_EQ(paint::colour_with_opacity({1, 2, 3, 200}, 1), 0xC8010203u);
}

// Without a body margin an unpositioned box starts at (0, 0), so the probe coordinates below can
// be read straight off its border and content widths.
const char* kBody = "body{margin:0} ";

// Dashes and gaps are three border widths long and start at the side's left end. At 2 px that is 6
// px each: ink at x 0 to 5 and 12 to 17, gaps at 6 to 11 and from 18 to the end, where the pattern
// is cut off and not stretched to fit.
TEST(Borders, DashedTopSegmentsAlongTheSide) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:10px;border-top:2px dashed rgb(0,0,255)}");
  for (int x : {0, 3, 5, 12, 17}) EXPECT_EQ(r->at(x, 1), 0x0000FFu) << x;
  for (int x : {6, 9, 11, 18, 19}) EXPECT_EQ(r->at(x, 1), kWhite) << x;
  // Row 2 is the first below the border, so a dash is no thicker than the border's width.
  EXPECT_EQ(r->at(3, 2), kWhite);
}

// A double border is split into line, gap and line, 3/3/3 at 9 px and 1/1/1 at 3 px. With 2 px
// there is no room for a gap and both rows are painted. The last entry of each list is the row
// just below the border, which must stay bare.
TEST(Borders, DoubleLinesByWidth) {
  struct Case {
    int width;
    std::vector<bool> rows;  // painted rows from the top
  } cases[] = {{2, {true, true, false}},
               {3, {true, false, true, false}},
               {9, {true, true, true, false, false, false, true, true, true, false}}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kBody) + "#a{width:20px;height:10px;border-top:" +
                        std::to_string(c.width) + "px double rgb(0,0,255)}";
    PAINT_OR_SKIP(r, "<div id=a></div>", sheet);
    for (size_t y = 0; y < c.rows.size(); ++y) {
      EXPECT_EQ(r->at(10, int(y)), c.rows[y] ? 0x0000FFu : kWhite) << c.width << "px row " << y;
    }
  }
}

// The dark sides have each channel at two thirds: (150, 90, 30) becomes (100, 60, 20). The right
// and bottom sides keep the colour as given. The border box is 28 px square, so 26 falls in the
// right and bottom borders, which cover 24 to 27.
TEST(Borders, GrooveDarkensTopAndLeft) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:20px;border:4px groove rgb(150,90,30)}");
  EXPECT_EQ(r->at(12, 1), 0x643C14u);   // top
  EXPECT_EQ(r->at(1, 12), 0x643C14u);   // left
  EXPECT_EQ(r->at(26, 12), 0x965A1Eu);  // right
  EXPECT_EQ(r->at(12, 26), 0x965A1Eu);  // bottom
}

// Square corners of equal sides are painted by both sides, so half-transparent black lands twice
// at (2, 2) and only once at (30, 2). With a radius the border is one ring, and its sides have the
// same shade as a square side painted once.
TEST(Borders, SquareTranslucentCornersOverlapRoundedRingDoesNot) {
  PAINT_OR_SKIP(sq, "<div id=a></div>",
                std::string(kBody) + "#a{width:40px;height:40px;border:10px solid rgba(0,0,0,0.5)}");
  EXPECT_LT(red(sq->at(2, 2)), red(sq->at(30, 2)));
  PAINT_OR_SKIP(rr, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:40px;height:40px;border:10px solid rgba(0,0,0,0.5);border-radius:12px}");
  EXPECT_EQ(rr->at(30, 2), sq->at(30, 2));
  EXPECT_EQ(rr->at(30, 57), rr->at(30, 2));
  EXPECT_EQ(rr->at(0, 0), kWhite);  // outside the rounded corner
  EXPECT_EQ(rr->at(30, 30), kWhite);
}

// Where adjacent sides of a square corner differ in colour or style, they
// meet along the line from the outer corner to the inner corner.
TEST(Borders, SidesThatDifferJoinAlongTheCornerDiagonal) {
  // The last two are the inset shades of rgb(150, 90, 30), which InsetAndOutsetShades checks on
  // their own.
  constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kDark = 0x42270D, kLight = 0xEB8D2F;
  struct Probe {
    int x, y;
    uint32_t want;
  };
  // Probes lie clear of the diagonal, where pixels are blended. In "arrow down" the top left
  // corner's line runs from (0, 0) to (8, 8): pixel (3, 1) is above it and belongs to the blue top
  // side, while (1, 5) is below it and belongs to the transparent left side, so the page shows
  // through.
  struct Case {
    const char* name;
    const char* box;
    std::vector<Probe> probes;
  } cases[] = {
      {"arrow down", "width:0;height:0;border-left:8px solid transparent;border-right:8px solid transparent;"
                     "border-top:8px solid rgb(0,0,255)",
       {{7, 1, kBlue}, {3, 1, kBlue}, {1, 5, kWhite}, {14, 5, kWhite}, {7, 6, kBlue}, {4, 6, kWhite}}},
      {"arrow up", "width:0;height:0;border-left:8px solid transparent;border-right:8px solid transparent;"
                   "border-bottom:8px solid rgb(0,0,255)",
       {{7, 6, kBlue}, {3, 6, kBlue}, {1, 2, kWhite}, {14, 2, kWhite}, {7, 1, kBlue}, {4, 1, kWhite}}},
      {"arrow right", "width:0;height:0;border-top:8px solid transparent;border-bottom:8px solid transparent;"
                      "border-left:8px solid rgb(0,0,255)",
       {{1, 7, kBlue}, {1, 3, kBlue}, {5, 1, kWhite}, {5, 14, kWhite}, {6, 7, kBlue}, {6, 4, kWhite}}},
      {"arrow left", "width:0;height:0;border-top:8px solid transparent;border-bottom:8px solid transparent;"
                     "border-right:8px solid rgb(0,0,255)",
       {{6, 7, kBlue}, {6, 3, kBlue}, {2, 1, kWhite}, {2, 14, kWhite}, {1, 7, kBlue}, {1, 4, kWhite}}},
      {"four colours", "width:20px;height:20px;border:10px solid;border-color:rgb(255,0,0) rgb(0,255,0) "
                       "rgb(0,0,255) rgb(0,0,0)",
       {{6, 1, kRed}, {1, 6, 0x000000}, {33, 1, kRed}, {38, 6, 0x00FF00},
        {33, 38, kBlue}, {38, 33, 0x00FF00}, {6, 38, kBlue}, {1, 33, 0x000000}}},
      // The diagonal follows the widths: from (0, 0) to (12, 4).
      {"unequal widths", "width:20px;height:20px;border-top:4px solid rgb(0,0,255);"
                         "border-left:12px solid rgb(255,0,0)",
       {{9, 1, kBlue}, {3, 2, kRed}, {10, 2, kBlue}, {5, 3, kRed}}},
      // A neighbour of width 0 leaves the side square at that end.
      {"width-0 neighbour", "width:0;height:0;border-left:8px solid rgb(255,0,0);"
                            "border-bottom:8px solid rgb(0,0,255)",
       {{0, 0, kRed}, {6, 0, kRed}, {5, 1, kRed}, {6, 6, kBlue}, {7, 7, kBlue}, {0, 6, kRed}}},
      {"dashed meets solid", "width:30px;height:20px;border-top:6px dashed rgb(0,0,255);"
                             "border-left:6px solid rgb(255,0,0)",
       {{4, 1, kBlue}, {1, 4, kRed}, {12, 2, kBlue}, {20, 2, kWhite}}},
      // Inset darkens top and left: those two stay square where they meet,
      // the others are joined along the diagonal.
      {"inset", "width:20px;height:20px;border:10px inset rgb(150,90,30)",
       {{1, 6, kDark}, {6, 1, kDark}, {37, 1, kDark}, {38, 6, kLight}, {1, 37, kDark}, {6, 38, kLight},
        {33, 38, kLight}}},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=a></div>", std::string(kBody) + "#a{" + c.box + "}");
    for (const Probe& p : c.probes) {
      EXPECT_EQ(r->at(p.x, p.y), p.want) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

// Inset and outset sides take a lighter and a darker shade of their colour;
// black and colours near it are lightened for both, so that their relief
// shows. Square and rounded boxes alike.
TEST(Borders, InsetAndOutsetShades) {
  // The brightest channel moves by about 84 and the others follow in proportion: (150, 90, 30)
  // gives (235, 141, 47) and (66, 39, 13). A channel already at 255 can't get lighter, so white
  // and red keep their colour as the light shade. Black and 32 go up by 168 and by 84, since there
  // is too little room to go down.
  struct Case {
    const char* colour;
    uint32_t light, dark;
  } cases[] = {{"rgb(0,0,0)", 0xA8A8A8, 0x545454},     {"rgb(255,255,255)", 0xFFFFFF, 0xABABAB},
               {"rgb(128,128,128)", 0xD4D4D4, 0x2C2C2C}, {"rgb(32,32,32)", 0xC8C8C8, 0x747474},
               {"rgb(255,0,0)", 0xFF0000, 0xAB0000},     {"rgb(150,90,30)", 0xEB8D2F, 0x42270D}};
  for (const Case& c : cases) {
    for (const char* shape : {"", "border-radius:4px;"}) {
      for (bool outset : {true, false}) {
        // The border box is 16 px square. Each probe sits at 8 along its side, away from the 4 px
        // radius and from the joins at the corners, so one set of coordinates serves both shapes.
        std::string box = std::string("#a{width:10px;height:10px;") + shape + "border:3px " +
                          (outset ? "outset " : "inset ") + c.colour + "}";
        PAINT_OR_SKIP(r, "<div id=a></div>", std::string(kBody) + box);
        // Light falls from the top left: an outset box has its light shade there and its dark one
        // opposite, and inset swaps the two.
        uint32_t top_left = outset ? c.light : c.dark, bottom_right = outset ? c.dark : c.light;
        EXPECT_EQ(r->at(8, 1), top_left) << box;
        EXPECT_EQ(r->at(1, 8), top_left) << box;
        EXPECT_EQ(r->at(8, 14), bottom_right) << box;
        EXPECT_EQ(r->at(14, 8), bottom_right) << box;
      }
    }
  }
}

// Translucent sides of one colour and style still overlap at a square
// corner (darker there); a difference in style alone joins them instead.
TEST(Borders, TranslucentCornersOverlapOnlyWhereSidesAgree) {
  // Inset top and left sides both take the dark shade, so they agree and overlap. Outset beside
  // inset differs in shade as well as in style and is joined.
  struct Case {
    const char *top, *left;
    bool overlap;
  } cases[] = {{"solid", "solid", true}, {"dashed", "dashed", true}, {"double", "solid", false},
               {"solid", "dashed", false}, {"inset", "inset", true}, {"outset", "inset", false}};
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=a></div>",
                  std::string(kBody) + "#a{width:30px;height:30px;border-top:6px " + c.top +
                      " rgba(0,0,255,0.5);border-left:6px " + c.left + " rgba(0,0,255,0.5)}");
    std::string name = std::string(c.top) + "/" + c.left;
    if (c.overlap) {
      // Over white, half-transparent blue brings red down to about 127, and a second coat to about
      // 63, so less red means painted twice. The reference at 14 is past the 6 px corner square
      // but still within the first 18 px dash, which lets dashed sides use the same probes.
      EXPECT_LT(red(r->at(4, 0)), red(r->at(14, 0))) << name;
      EXPECT_LT(red(r->at(0, 4)), red(r->at(0, 14))) << name;
    } else {
      EXPECT_EQ(r->at(4, 0), r->at(14, 0)) << name;
      EXPECT_EQ(r->at(0, 4), r->at(0, 14)) << name;
    }
  }
}

// The diagonal is anti-aliased: a pixel it halves is a mix of the two
// sides, not of a side and the page behind.
TEST(Borders, OpaqueSidesBlendOnlyWithEachOtherOnTheDiagonal) {
  // Top and left meet at 45 degrees here, so the line halves each pixel (i, i) of the corner. Any
  // white of the page leaking through would lift red and green above 0. Blue should be near 128,
  // and the range of 80 to 176 leaves room for the way coverage is worked out.
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:20px;border:10px solid;"
                                     "border-color:rgb(0,0,0) rgb(0,0,0) rgb(0,0,0) rgb(0,0,255)}");
  for (int i = 0; i < 10; ++i) {
    uint32_t p = r->at(i, i);
    EXPECT_EQ(red(p), 0) << i;
    EXPECT_EQ(green(p), 0) << i;
    EXPECT_GT(blue(p), 80) << i;
    EXPECT_LT(blue(p), 176) << i;
  }
}

// Away from the corners a mitred side paints exactly the rectangle it
// painted before; only the corner squares change. Seeded boxes of random
// widths, sizes and colours (translucent and transparent among them).
TEST(Borders, MitresChangeOnlyTheCorners) {
  // The fixed seed makes a failure repeatable, and the message prints the whole box so that it can
  // be tried alone.
  std::mt19937 rng(20270103);
  const char* colours[] = {"rgb(200,30,40)", "rgb(20,130,40)", "rgba(0,0,255,0.5)", "transparent",
                           "rgba(90,10,200,0.75)", "rgb(0,0,0)"};
  const char* styles[] = {"solid", "solid", "double", "dashed", "dotted", "groove", "outset"};
  const char* names[] = {"top", "right", "bottom", "left"};
  for (int n = 0; n < 40; ++n) {
    int w[4];
    std::string box = "position:absolute;left:3px;top:5px;";
    // Content sizes of 0 to 39 and borders of 0 to 20 keep the box within 3 + 39 + 40 = 82 px
    // across and 87 px down, inside the 100 px canvas. Zero is wanted in both, for boxes that are
    // all border and for missing sides.
    int cw = int(rng() % 40), ch = int(rng() % 40);
    box += "width:" + std::to_string(cw) + "px;height:" + std::to_string(ch) + "px;";
    std::string rules[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = int(rng() % 21);
      rules[i] = std::to_string(w[i]) + "px " + styles[rng() % 7] + " " + colours[rng() % 6];
      box += std::string("border-") + names[i] + ":" + rules[i] + ";";
    }
    PAINT_OR_SKIP(mitred, "<div id=a></div>", std::string(kBody) + "#a{" + box + "}", 100, 100);
    // Each side alone, on a box of the same border box whose other sides
    // have width 0, paints its plain rectangle.
    int bw = cw + w[1] + w[3], bh = ch + w[0] + w[2];
    std::vector<std::unique_ptr<painttest::Painted>> alone;
    for (int i = 0; i < 4; ++i) {
      // Sides go top, right, bottom, left as in CSS, so even indices are the horizontal ones. The
      // content is reduced by the side's own width along its thickness, which keeps the border box
      // at bw by bh and the side in the same place as on the full box.
      bool horizontal = i % 2 == 0;
      std::string one = "position:absolute;left:3px;top:5px;width:" + std::to_string(horizontal ? bw : bw - w[i]) +
                        "px;height:" + std::to_string(horizontal ? bh - w[i] : bh) + "px;border-" + names[i] +
                        ":" + rules[i];
      alone.push_back(painttest::paint_page("<div id=a></div>", std::string(kBody) + "#a{" + one + "}", 100, 100));
    }
    int x0 = 3, y0 = 5, x1 = 3 + cw + w[1] + w[3], y1 = 5 + ch + w[0] + w[2];
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        // These four tests have no outer bound, so pixels beyond the box are compared too, against
        // pictures that are bare there. If a side has width 0, no column or row of the box counts
        // as its own, and the neighbouring side is checked right up to its square end.
        bool in_left = x < x0 + w[3], in_right = x >= x1 - w[1];
        bool in_top = y < y0 + w[0], in_bottom = y >= y1 - w[2];
        if ((in_left || in_right) && (in_top || in_bottom)) continue;  // a corner square
        // Outside the corners at most one side paints a pixel.
        int side = in_top ? 0 : in_right ? 1 : in_bottom ? 2 : in_left ? 3 : -1;
        uint32_t want = side < 0 ? kWhite : alone[size_t(side)]->at(x, y);
        // ASSERT ends the test at the first wrong pixel; EXPECT could print thousands of them for
        // one box.
        ASSERT_EQ(mitred->at(x, y), want) << box << " at " << x << "," << y;
      }
    }
  }
}

// Dashed sides ignore the radius and are painted as on a square box. The dash is again three
// widths, 12 px at 4 px, so the top gap starts at x 12.
TEST(Borders, RoundedDashedSidesAreRectangles) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:40px;height:40px;border:4px dashed rgb(0,0,255);border-radius:16px}");
  EXPECT_EQ(r->at(0, 0), 0x0000FFu);  // a dash, not cut by the radius
  EXPECT_EQ(r->at(13, 1), kWhite);    // the gap after the first 12 px dash
}

// Differing colours alone don't make the sides fall back to rectangles as dashes do: the corner
// pixel stays bare. The border box is 52 px, and the other probes are at the middle of each side.
TEST(Borders, RoundedSidesOfDifferentColoursUseTheRing) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:40px;height:40px;border:6px solid;border-color:rgb(255,0,0) rgb(0,255,0) "
                    "rgb(0,0,255) rgb(0,0,0);border-radius:10px}");
  EXPECT_EQ(r->at(26, 2), 0xFF0000u);
  EXPECT_EQ(r->at(49, 26), 0x00FF00u);
  EXPECT_EQ(r->at(26, 49), 0x0000FFu);
  EXPECT_EQ(r->at(2, 26), 0x000000u);
  EXPECT_EQ(r->at(0, 0), kWhite);
}

// A fieldset's border leaves a gap over the whole border's thickness where
// its legend stands, showing the fieldset's background; a legend taller
// than the border moves the painted border and background down to run
// through its middle. Chromium paints these same pixels.
TEST(Borders, FieldsetGapUnderItsLegend) {
  // In #a the legend is 14 px taller than the border, so the border moves down by half of that, to
  // rows 7 to 12, and the gap runs from 6 + 10 = 16 to 46. It is 20 + 10 + 10 + 6 = 46 px tall, so
  // #b starts at y 46. There the legend is the shorter one: the border stays at rows 46 to 65 and
  // the gap runs from 20 + 10 + 5 = 35 to 65.
  const char* markup =
      "<fieldset id=a><legend style='height:20px;width:30px'></legend><div></div></fieldset>"
      "<fieldset id=b><legend style='height:10px;width:30px;margin-left:5px'></legend><div></div></fieldset>";
  PAINT_OR_SKIP(r, markup,
                std::string(kBody) +
                    "fieldset{margin:0;width:100px;padding:0 10px 10px;border:6px solid rgb(0,0,255);"
                    "background:rgb(255,255,0)} #b{border-width:20px} legend{padding:0;margin:0} div{height:10px}");
  constexpr uint32_t kBlue = 0x0000FF, kYellow = 0xFFFF00;
  struct Probe {
    int x, y;
    uint32_t want;
  } probes[] = {
      {8, 3, kWhite},  {8, 6, kWhite},  {8, 7, kBlue},   {8, 12, kBlue},   {15, 9, kBlue},   {16, 9, kYellow},
      {45, 9, kYellow}, {46, 9, kBlue}, {100, 9, kBlue}, {30, 13, kYellow}, {2, 20, kBlue},  {25, 48, kBlue},
      {34, 48, kBlue}, {35, 48, kYellow}, {64, 64, kYellow}, {65, 48, kBlue}, {40, 66, kYellow},
  };
  for (const Probe& p : probes) EXPECT_EQ(r->at(p.x, p.y), p.want) << p.x << "," << p.y;
}

// An outside bullet is a whole-pixel square of ink just left of the marker
// position and above its baseline, 5 px at 16 px: a disc's corners are
// left light, a square fills them, a circle leaves its middle.
TEST(Markers, BulletsAtTheMarkerPosition) {
  for (std::string type : {"disc", "square", "circle"}) {
    std::string sheet = std::string(kBody) +
                        "ul{margin:0;padding-left:40px;font-size:16px;color:rgb(0,0,255);list-style-type:" + type + "}";
    PAINT_OR_SKIP(r, "<ul><li id=a>item</li></ul>", sheet);
    const layout::ListMarker* m = r->page->at("a").marker.get();
    // The loop below reads the marker's position, so a missing marker has to end the test here.
    ASSERT_NE(m, nullptr) << type;
    // The ink's bounds in the marker's neighbourhood.
    int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
    // Any pixel that isn't white counts as ink, so this window must take in the whole bullet but
    // none of the item's text, which has the same colour.
    for (int y = int(m->y) - 16; y <= int(m->y) + 4; ++y) {
      for (int x = int(m->x) - 4; x <= int(m->x) + 12; ++x) {
        if (x < 0 || y < 0 || r->at(x, y) == kWhite) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    // x1 is still -1 if no ink was found, and the sizes below would then mean nothing.
    ASSERT_GE(x1, 0) << type;
    EXPECT_EQ(x1 - x0 + 1, 5) << type;
    EXPECT_EQ(y1 - y0 + 1, 5) << type;
    EXPECT_LT(y1, m->y) << type;  // above the baseline
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    EXPECT_EQ(r->at(cx, cy), type == "circle" ? kWhite : 0x0000FFu) << type;
    // Only the square has full ink in the corner of its bounds; the round shapes cover that pixel
    // in part or not at all.
    EXPECT_EQ(r->at(x0, y0) == 0x0000FFu, type == "square") << type;
  }
}

// The box covers 20 to 59 and its shadow 30 to 69. (40, 40) is in both and must stay white
// although the box has no background: the shadow is cut out under the box, not merely covered by
// it. (25, 25) is in the box alone, and (75, 75) is beyond both.
TEST(Shadows, OuterShadowNeverShowsInsideTheBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{margin:20px;width:40px;height:40px;box-shadow:10px 10px rgb(0,128,0)}");
  EXPECT_EQ(r->at(65, 65), 0x008000u);
  EXPECT_EQ(r->at(40, 40), kWhite);
  EXPECT_EQ(r->at(25, 25), kWhite);
  EXPECT_EQ(r->at(75, 75), kWhite);
}

// An inset shadow leaves a hole in the padding box, shrunk by the spread on each side. 30 px from
// both sides of a 20 px box leaves no hole, so all of it is filled, up to but not over the 2 px
// border.
TEST(Shadows, InsetShadowWithLargeSpreadFillsThePaddingBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:20px;height:20px;border:2px solid rgb(0,0,0);box-shadow:inset 0 0 0 30px rgb(0,128,0)}");
  EXPECT_EQ(r->at(12, 12), 0x008000u);
  EXPECT_EQ(r->at(3, 3), 0x008000u);
  EXPECT_EQ(r->at(1, 1), 0x000000u);
  EXPECT_EQ(r->at(30, 30), kWhite);
}

// The box covers 40 to 79, so the probes are about 2 and 15 px to the left of its edge. Less red
// is darker, so the nearer one has to be lower. The centre shows that a blurred shadow is cut out
// under the box as well.
TEST(Shadows, BlurredShadowFadesOutward) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{margin:40px;width:40px;height:40px;box-shadow:0 0 20px rgb(0,0,0)}");
  int near = red(r->at(38, 60)), far = red(r->at(25, 60));
  EXPECT_LT(near, far);
  EXPECT_LT(near, 255);
  EXPECT_EQ(r->at(60, 60), kWhite);
}

// Draws recorded into a recording surface, for exact colour checks.
struct Recorded {
  // Held here because the painter in record() borrows the page's text object through a plain
  // pointer.
  std::unique_ptr<layouttest::Page> page;
  raster::Surface surface = raster::Surface::recording(200, 200);
  raster::ScaledImageCache cache;
  // Fills in the order they were drawn, the bottom one first. Other kinds of command are passed
  // over, so an empty list means no rectangle was filled, not that nothing at all was drawn.
  std::vector<uint32_t> colours() const {
    std::vector<uint32_t> out;
    for (const auto& c : *surface.recorder) {
      if (auto* f = std::get_if<raster::FillRoundedRect>(&c.kind)) out.push_back(f->colour);
      if (auto* f = std::get_if<raster::FillRect>(&c.kind)) out.push_back(f->colour);
    }
    return out;
  }
};

// Returns null if the page can't be loaded, which RECORD_OR_SKIP turns into a skip or a failure.
std::unique_ptr<Recorded> record(std::string_view markup, const std::string& sheet) {
  auto page = layouttest::load(markup, sheet, 200, 200);
  if (!page) return nullptr;
  auto out = std::make_unique<Recorded>();
  out->page = std::move(page);
  // Built from out->page, as the local page is null once it has been moved from.
  paint::Painter p{.surface = &out->surface, .text = out->page->text.get(),
                   .scaled_images = &out->cache, .clip = out->surface.bounds()};
  p.paint(out->page->root);
  return out;
}

// FAIL and GTEST_SKIP return from the function around them, so this must be used directly in a
// test's body. It declares the result there, and a test that records twice needs two names. With
// CI set, missing fonts are a failure, so that the tests can't drop out unnoticed.
#define RECORD_OR_SKIP(result, ...)                        \
  auto result = record(__VA_ARGS__);                       \
  if (!result) {                                           \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }

TEST(Shadows, AtMost32AndTheFirstOnTop) {
  std::string list;
  // Shadow i has red i, so a recorded colour tells its place in the list. The surplus is dropped
  // from the end: 32 to 39 must not appear.
  for (int i = 0; i < 40; ++i) list += (i ? "," : "") + std::string("1px 1px rgb(") + std::to_string(i) + ",0,0)";
  RECORD_OR_SKIP(r, "<div id=a></div>", std::string(kBody) + "#a{width:10px;height:10px;box-shadow:" + list + "}");
  std::vector<uint32_t> c = r->colours();
  ASSERT_EQ(c.size(), 32u);
  EXPECT_EQ(c.front(), 0xFF1F0000u);  // the 32nd shadow first, at the bottom
  EXPECT_EQ(c.back(), 0xFF000000u);   // the first shadow last, on top
}

// An alpha of 0.004 is about 1 out of 255. Opacity 0.4 brings that to 0.4, which rounds to 0, and
// no command is recorded at all. Opacity 0.5 brings it to a half, which rounds up to 1; cutting it
// as colour_with_opacity does would lose this shadow too.
TEST(Shadows, AlphaRoundedAfterOpacity) {
  RECORD_OR_SKIP(dropped, "<div id=a></div>",
                 std::string(kBody) + "#a{opacity:0.4;width:10px;height:10px;box-shadow:2px 2px rgba(0,0,0,0.004)}");
  EXPECT_TRUE(dropped->colours().empty());
  RECORD_OR_SKIP(kept, "<div id=a></div>",
                 std::string(kBody) + "#a{opacity:0.5;width:10px;height:10px;box-shadow:2px 2px rgba(0,0,0,0.004)}");
  EXPECT_EQ(kept->colours(), std::vector<uint32_t>{0x01000000u});
}

// 10 px less 10 on each side is -10, and such a size must be dropped before it reaches the surface
// as a rectangle.
TEST(Shadows, NegativeSpreadLargerThanTheBoxPaintsNothing) {
  RECORD_OR_SKIP(r, "<div id=a></div>",
                 std::string(kBody) + "#a{width:10px;height:10px;box-shadow:0 0 0 -10px rgb(0,0,0)}");
  EXPECT_TRUE(r->colours().empty());
}

// A box with no width still casts a shadow once the spread gives it one: 0 + 2 * 5 = 10 px wide
// and 10 + 2 * 5 = 20 px tall, moved by the offset. Without a spread the shadow has no width
// either and nothing is recorded.
TEST(Shadows, EmptyBoxPaintsItsBorderBoxGrownByTheSpread) {
  RECORD_OR_SKIP(r, "<div id=a></div>",
                 std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 5px rgb(0,0,0)}");
  EXPECT_EQ(r->colours(), std::vector<uint32_t>{0xFF000000u});
  PAINT_OR_SKIP(p, "<div id=a></div>",
                std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 5px rgb(0,0,0)}");
  EXPECT_EQ(p->at(25, 25), 0x000000u);  // the spread reaches from x 20 to 30, y 20 to 40
  EXPECT_EQ(p->at(29, 39), 0x000000u);
  EXPECT_EQ(p->at(31, 30), kWhite);
  EXPECT_EQ(p->at(25, 41), kWhite);
  RECORD_OR_SKIP(bare, "<div id=a></div>",
                 std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 rgb(0,0,0)}");
  EXPECT_TRUE(bare->colours().empty());
}

// On the left the 5 px ring covers x 12 to 16 and the offset leaves 17 to 19 bare. With dashes as
// long as a border's, 15 px from y 12, the probes at y 30 and 40 would both fall in the first gap,
// so blue there shows that the style is ignored.
TEST(Outlines, RingOutsideTheOffsetDrawnSolid) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{margin:20px;width:40px;height:40px;outline:5px dashed rgb(0,0,255);outline-offset:3px}");
  EXPECT_EQ(r->at(15, 40), 0x0000FFu);
  EXPECT_EQ(r->at(13, 30), 0x0000FFu);
  EXPECT_EQ(r->at(18, 40), kWhite);
  EXPECT_EQ(r->at(11, 40), kWhite);
  EXPECT_EQ(r->at(40, 40), kWhite);
}

// The inner edge lies 12 px in from each side of a 20 px box, so opposite edges have crossed and
// no hole is left around the centre. The outer edge is still inside the box, which leaves (1, 1)
// bare.
TEST(Outlines, NegativeOffsetPastHalfFillsTheBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:20px;outline:4px solid rgb(0,0,255);outline-offset:-12px}");
  EXPECT_EQ(r->at(10, 10), 0x0000FFu);
  EXPECT_EQ(r->at(1, 1), kWhite);
}

}  // namespace
