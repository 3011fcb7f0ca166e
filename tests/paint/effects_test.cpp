// Filter functions and blend modes over whole boxes, and the groups that
// blended boxes blend within.
#include <gtest/gtest.h>

#include <string>

#include "paint/painter.h"
#include "paint_fixture.h"

namespace {

using painttest::blue;
using painttest::green;
using painttest::red;

// A 100 x 100 backdrop of rgb(40, 160, 220) and, over its middle, a box of
// rgb(200, 100, 50) from 20 to 60 with `effect`, probed at (40, 40).
const std::string kBackdrop =
    "body{margin:0} #b{position:absolute;left:0;top:0;width:100px;height:100px;background:rgb(40,160,220)} "
    "#s{position:absolute;left:20px;top:20px;width:40px;height:40px;background:rgb(200,100,50)} ";

struct Rgb {
  int r, g, b;
};

void expect_near(uint32_t p, Rgb want, const std::string& what, int within = 1) {
  EXPECT_NEAR(red(p), want.r, within) << what;
  EXPECT_NEAR(green(p), want.g, within) << what;
  EXPECT_NEAR(blue(p), want.b, within) << what;
}

TEST(Effects, ColourFunctionsMapTheBoxsColours) {
  struct Case {
    const char* filter;
    Rgb want;
  } cases[] = {
      {"grayscale(1)", {118, 118, 118}},  {"grayscale(0)", {200, 100, 50}},    {"saturate(0)", {118, 118, 118}},
      {"sepia(100%)", {165, 147, 114}},   {"hue-rotate(90deg)", {50, 146, 35}}, {"invert()", {55, 155, 205}},
      {"brightness(.5)", {100, 50, 25}},  {"contrast(2)", {255, 72, 0}},
      // Over the backdrop at half its alpha.
      {"opacity(50%)", {120, 130, 135}},
      // One after the other: the grey of the halved colour.
      {"brightness(.5) grayscale(1)", {59, 59, 59}},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=b></div><div id=s></div>", kBackdrop + "#s{filter:" + c.filter + "}");
    expect_near(r->at(40, 40), c.want, c.filter);
    expect_near(r->at(80, 80), {40, 160, 220}, c.filter);
  }
}

TEST(Effects, DropShadowFallsUnderTheBoxAndTakesLaterFilters) {
  const std::string box = "#s{filter:drop-shadow(30px 0 0 rgb(0,128,0))";
  PAINT_OR_SKIP(r, "<div id=b></div><div id=s></div>", kBackdrop + box + "}");
  expect_near(r->at(40, 40), {200, 100, 50}, "box");
  expect_near(r->at(75, 40), {0, 128, 0}, "shadow");
  expect_near(r->at(95, 40), {40, 160, 220}, "past the shadow");
  PAINT_OR_SKIP(grey, "<div id=b></div><div id=s></div>", kBackdrop + box + " grayscale(1)}");
  expect_near(grey->at(75, 40), {92, 92, 92}, "greyed shadow");
  // A blurred shadow fades out around where a sharp one would end.
  PAINT_OR_SKIP(soft, "<div id=b></div><div id=s></div>",
                kBackdrop + "#s{filter:drop-shadow(30px 0 4px rgb(0,0,0))}");
  EXPECT_LT(red(soft->at(75, 40)), 10);
  EXPECT_GT(red(soft->at(90, 40)), 10);
  EXPECT_LT(red(soft->at(90, 40)), 35);
  expect_near(soft->at(80, 90), {40, 160, 220}, "below the shadow");
}

// blur(4px) of a black box, and of a box holding a red child under a later
// grayscale, against the pixels headless Chromium paints (in software).
TEST(Effects, BlurSpreadsAllTheBoxPaintsInTheListsOrder) {
  PAINT_OR_SKIP(r, "<div id=k></div><div id=g><div id=c></div></div>",
                "body{margin:0} #k,#g{position:absolute;top:40px;width:60px;height:60px} "
                "#k{left:40px;background:#000;filter:blur(4px)} #g{left:120px;filter:blur(4px) grayscale(1)} "
                "#c{width:30px;height:60px;background:rgb(255,0,0)}");
  struct Probe {
    int x, y, want, within = 1;
  } probes[] = {
      {70, 70, 0},                                                         // solid in the middle
      {30, 70, 253}, {32, 70, 246}, {36, 70, 202}, {40, 70, 116},          // across the left edge
      {44, 70, 37},  {48, 70, 4},   {38, 38, 221}, {42, 42, 124},          // and the corner
      // The child, blurred, then grey (the colour matrix rounds a little
      // differently where the blur left it translucent).
      {112, 70, 248, 2}, {120, 70, 146, 2}, {130, 70, 54}, {140, 70, 56}, {148, 70, 127, 2}, {156, 70, 243, 2},
  };
  for (const Probe& p : probes) {
    const uint32_t px = r->at(p.x, p.y);
    const std::string at = std::to_string(p.x) + "," + std::to_string(p.y);
    EXPECT_NEAR(red(px), p.want, p.within) << at;
    EXPECT_EQ(red(px), blue(px)) << at;
  }
}

TEST(Effects, BlendModesMixTheBoxWithWhatIsUnderIt) {
  struct Case {
    const char* mode;
    Rgb want;
  } cases[] = {
      {"normal", {200, 100, 50}},     {"multiply", {31, 63, 43}},   {"screen", {209, 197, 227}},
      {"difference", {160, 60, 170}}, {"luminosity", {34, 154, 214}}, {"color", {206, 106, 56}},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=b></div><div id=s></div>", kBackdrop + "#s{mix-blend-mode:" + c.mode + "}");
    expect_near(r->at(40, 40), c.want, c.mode);
    // Over the white page.
    PAINT_OR_SKIP(page, "<div id=s></div>", kBackdrop + "#s{mix-blend-mode:" + c.mode + "}");
    if (std::string(c.mode) == "multiply") expect_near(page->at(40, 40), {200, 100, 50}, "multiply over white");
  }
}

// A blended box blends with what its nearest stacking context paints under
// it, not with what lies under that context.
TEST(Effects, BlendedBoxesBlendWithinTheirStackingContext) {
  struct Case {
    const char* group;
    Rgb want;
  } cases[] = {
      {"", {31, 63, 43}},                                                 // no context: the page's backdrop
      {"isolation:isolate", {200, 100, 50}},                              // nothing under it in the group
      {"isolation:isolate;background:rgb(40,160,220)", {31, 63, 43}},      // the group's own background
      {"z-index:0", {200, 100, 50}},
      {"opacity:.5", {120, 130, 135}},                                    // alone in the group, then halved
      {"filter:brightness(1)", {200, 100, 50}},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=b></div><div id=g><div id=s></div></div>",
                  kBackdrop + "#g{position:absolute;left:0;top:0;width:100px;height:100px;" + c.group +
                      "} #s{mix-blend-mode:multiply}");
    expect_near(r->at(40, 40), c.want, c.group);
    expect_near(r->at(80, 80), {40, 160, 220}, c.group);
  }
  // A turned box blends where its layer lands, within its context too.
  for (const char* group : {"", "isolation:isolate"}) {
    PAINT_OR_SKIP(r, "<div id=b></div><div id=g><div id=s></div></div>",
                  kBackdrop + "#g{position:absolute;left:0;top:0;width:100px;height:100px;" + group +
                      "} #s{mix-blend-mode:multiply;transform:rotate(90deg)}");
    expect_near(r->at(40, 40), *group ? Rgb{200, 100, 50} : Rgb{31, 63, 43}, std::string("turned ") + group);
    expect_near(r->at(80, 80), {40, 160, 220}, std::string("turned ") + group);
  }
  // Inside a group, over a translucent backdrop, the blend is weighed by its alpha.
  PAINT_OR_SKIP(half, "<div id=g><div id=h></div><div id=s></div></div>",
                kBackdrop + "#g{position:absolute;left:0;top:0;width:100px;height:100px;isolation:isolate} "
                            "#h{position:absolute;left:0;top:0;width:100px;height:100px;background:rgba(0,0,0,.5)} "
                            "#s{mix-blend-mode:screen}");
  // Cs' = 0.5 Cs + 0.5 screen(black, Cs) = Cs: the box shows its own colour.
  expect_near(half->at(40, 40), {200, 100, 50}, "screen over half black");
  expect_near(half->at(80, 80), {127, 127, 127}, "half black over white", 2);
}

}  // namespace
