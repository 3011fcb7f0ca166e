// Transformed boxes, clip-path shapes and gradient masks, and the bounds that
// keep their layers inside the surface and the memory budget.
#include <gtest/gtest.h>

#include <string>

#include "paint/painter.h"
#include "paint_fixture.h"

namespace {

// Probes single pixels of small painted pages to check transforms, clip paths and gradient masks,
// with blue boxes on white ground. Tests content with a default painter go through PAINT_OR_SKIP
// and read the finished 200 x 200 picture. Those that need a scroll, a wider clip, a small layer
// budget or a recording surface load the page themselves and set the painter's fields before
// calling paint.
constexpr uint32_t kWhite = 0xFFFFFF, kBlue = 0x0000FF;

// With no body margin, CSS lengths in the sheets are also pixel coordinates, which the probe
// points rely on.
const std::string kBody = "body{margin:0} ";

// A solid block of w x h: a box of no height under a top border.
std::string block(const std::string& id, int w, int h, const std::string& extra = "") {
  // The border box is w x h although the height is 0, so centres and percentages in the tests are
  // worked out from w x h. The extra declarations come last.
  return "#" + id + "{width:" + std::to_string(w) + "px;height:0;border-top:" + std::to_string(h) +
         "px solid rgb(0,0,255);" + extra + "}";
}

TEST(Transform, QuarterTurnSwapsTheArea) {
  PAINT_OR_SKIP(r, "<div id=a></div>", kBody + block("a", 100, 50, "margin:50px;transform:rotate(90deg)"));
  // Box 50..150 x 50..100, origin (100, 75): turned it covers 75..125 x 25..125.
  EXPECT_EQ(r->at(100, 30), kBlue);
  // The unturned box ends at y = 100, so blue here needs the turn.
  EXPECT_EQ(r->at(100, 120), kBlue);
  EXPECT_EQ(r->at(78, 75), kBlue);
  // This point and the next lie inside the unturned box, so white shows that it was not painted as
  // well.
  EXPECT_EQ(r->at(60, 75), kWhite);
  EXPECT_EQ(r->at(140, 75), kWhite);
}

TEST(Transform, DegenerateMatricesPaintNothing) {
  // The matrix has no zero entry, yet its determinant is 1 * 4 - 2 * 2 = 0. The scale of 1e-4 can
  // be inverted but leaves the box 0.01 px wide.
  for (const char* t : {"scale(0)", "scale(1e-4)", "matrix(1,2,2,4,0,0)"}) {
    PAINT_OR_SKIP(r, "<div id=a></div>", kBody + block("a", 100, 50, std::string("transform:") + t));
    // The box's centre is the transform origin and stays put, so any remnant would show here.
    EXPECT_EQ(r->at(50, 25), kWhite) << t;
  }
}

TEST(Transform, NearIdentityPaintsPlainly) {
  auto page = layouttest::load("<div id=a></div>", kBody + block("a", 40, 40, "transform:rotate(0deg) scale(1)"), 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  // A recording surface lists the paint commands, which shows how the box was painted and not just
  // the resulting pixels.
  raster::Surface rec = raster::Surface::recording(200, 200);
  raster::ScaledImageCache cache;
  paint::Painter p{.surface = &rec, .text = page->text.get(), .scaled_images = &cache, .clip = rec.bounds()};
  p.paint(page->root);
  // The loop below would pass on an empty list, so this must come first.
  ASSERT_FALSE(rec.recorder->empty());
  for (const auto& c : *rec.recorder) EXPECT_TRUE(std::holds_alternative<raster::FillRect>(c.kind));
}

// A transformed box's layer holds what the box paints past its border box:
// its outer shadows, sharp or blurred, and its outline. The 40 x 40 box at
// 40..80 turned a quarter about its centre covers the same square; what lies
// past it at (60, 100) and (100, 60) comes from its shadow or outline.
TEST(Transform, LayerHoldsTheBoxsShadowsAndOutline) {
  // The point x, y is probed after the turn. For the outline, the edge at 80 plus the offset of 20
  // puts the band at 100..108, which holds y = 103.
  struct Case {
    const char* style;
    int x, y;
  } cases[] = {
      {"box-shadow:30px 0 0 rgb(255,0,0)", 60, 100},          // (30, 0) turned down
      {"box-shadow:0 0 30px 4px rgb(255,0,0)", 100, 60},     // blurred all round
      {"box-shadow:inset 0 0 0 1px #000,-40px 0 4px rgb(255,0,0)", 60, 15},  // second shadow, turned up
      {"outline:8px solid rgb(255,0,0);outline-offset:20px", 60, 103},
  };
  for (const Case& c : cases) {
    PAINT_OR_SKIP(r, "<div id=a></div>",
                  kBody + block("a", 40, 40, std::string("margin:40px;transform:rotate(90deg);") + c.style));
    // White has equal red and blue, while red ink over it lowers only blue. A margin of 20
    // therefore accepts a faint blur but not bare ground.
    EXPECT_GT(painttest::red(r->at(c.x, c.y)), painttest::blue(r->at(c.x, c.y)) + 20) << c.style;
    EXPECT_EQ(r->at(60, 60), kBlue) << c.style;
  }
}

TEST(Transform, ScaleUpStaysSharpAndOpacityAppliesOnce) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                kBody + block("a", 20, 20, "margin:40px;transform:scale(3);opacity:0.5"));
  // 20 x 20 at 40..60 grows to 60 x 60 around (50, 50): 20..80.
  uint32_t inside = r->at(22, 50);
  // Half-opaque blue over white gives red 255 * 0.5 = 127.5. Applying the opacity twice would give
  // about 191.
  EXPECT_NEAR(painttest::red(inside), 128, 2);
  EXPECT_EQ(painttest::blue(inside), 255);
  EXPECT_EQ(r->at(18, 50), kWhite);
  // Both probes sit two pixels inside an edge, where stretching a 20 x 20 picture threefold could
  // soften the colour.
  EXPECT_EQ(r->at(50, 78), inside);
}

TEST(Transform, FixedBoxIgnoresThePageScroll) {
  auto page = layouttest::load("<div id=a></div>",
                               kBody + block("a", 40, 40, "position:fixed;transform:rotate(45deg)"), 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  paint::Painter p = canvas.painter(*page->text);
  // If the scroll moved the box, its lowest point would be 20 - 30 + 28.3 = 18.3 and the probe at
  // y = 46 would be white.
  p.scroll = {0, 30};
  p.paint(page->root);
  // The square at 0..40 turned about (20, 20) reaches up to y = 20 - 28.3.
  EXPECT_EQ(canvas.at(20, 20), kBlue);
  EXPECT_EQ(canvas.at(20, 2), kBlue);
  EXPECT_EQ(canvas.at(20, 46), kBlue);
  EXPECT_EQ(canvas.at(20, 52), kWhite);
}

TEST(Transform, LayerBudgetExhaustedPaintsWithoutTheLayer) {
  auto page = layouttest::load("<div id=a></div>", kBody + block("a", 60, 60, "transform:rotate(45deg)"), 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  paint::Painter p = canvas.painter(*page->text);
  // Even the unturned box covers 60 x 60 = 3600 pixels, so its layer cannot fit in 1024.
  p.layer_budget = raster::LayerBudget(1024);
  p.paint(page->root);
  // The turned square reaches 42.4 from (30, 30) along the axes, which leaves this corner white
  // unless the transform is dropped.
  EXPECT_EQ(canvas.at(2, 2), kBlue);  // the unturned corner
  // A refused layer must leave nothing charged to the budget.
  EXPECT_EQ(p.layer_budget.used(), 0u);
}

TEST(Transform, DeeplyNestedLayersStayBounded) {
  std::string markup, sheet = kBody + "div{padding:4px;transform:rotate(10deg);border:1px solid rgb(0,0,255)}";
  // Padding and border take 10 px of width per level, so the content width of 200 is used up after
  // 20 divs. Deeper ones still paint their borders, each turned inside its parent.
  for (int i = 0; i < 40; ++i) markup += "<div>";
  for (int i = 0; i < 40; ++i) markup += "</div>";
  PAINT_OR_SKIP(r, markup, sheet, 200, 200);
  int painted = 0;
  for (int y = 0; y < 200; y += 2) {
    for (int x = 0; x < 200; x += 2) painted += r->at(x, y) != kWhite;
  }
  EXPECT_GT(painted, 0);
}

TEST(ClipPath, CircleOfHalfTheReference) {
  // The radius is 50 around (50, 50). Pixel (6, 6) is about 61.5 away and falls outside, while
  // (97, 50) is 47.5 away.
  PAINT_OR_SKIP(r, "<div id=a></div>", kBody + block("a", 100, 100, "clip-path:circle(50%)"));
  EXPECT_EQ(r->at(50, 50), kBlue);
  EXPECT_EQ(r->at(97, 50), kBlue);
  EXPECT_EQ(r->at(50, 2), kBlue);
  EXPECT_EQ(r->at(6, 6), kWhite);
  EXPECT_EQ(r->at(94, 94), kWhite);
}

TEST(ClipPath, EmptyShapesPaintNothing) {
  // The shapes are empty in different ways: a centre on the left edge gives radius 0, the insets
  // meet in the middle, and the three points lie on one line.
  for (const char* shape : {"circle(closest-side at 0 50%)", "inset(50%)", "polygon(0 0, 50px 50px, 100px 100px)"}) {
    PAINT_OR_SKIP(r, "<div id=a></div>", kBody + block("a", 100, 100, std::string("clip-path:") + shape));
    // The grid includes points with x = y, so ink along the polygon's diagonal would be found.
    for (int y = 5; y < 100; y += 10) {
      for (int x = 5; x < 100; x += 10) ASSERT_EQ(r->at(x, y), kWhite) << shape << " at " << x << "," << y;
    }
  }
}

TEST(ClipPath, InsetWithRoundedCorners) {
  // The insets leave 20..80 x 10..90. The corner arc is centred on (35, 25), and pixel (21, 11) is
  // about 19 from it, beyond the radius of 15.
  PAINT_OR_SKIP(r, "<div id=a></div>", kBody + block("a", 100, 100, "clip-path:inset(10px 20px round 15px)"));
  EXPECT_EQ(r->at(50, 50), kBlue);
  EXPECT_EQ(r->at(50, 12), kBlue);
  EXPECT_EQ(r->at(50, 8), kWhite);
  EXPECT_EQ(r->at(18, 50), kWhite);
  EXPECT_EQ(r->at(21, 11), kWhite);  // cut by the corner radius
}

TEST(ClipPath, PolygonOverlapCoveredOnce) {
  // The square is walked twice: winding number 2 inside.
  PAINT_OR_SKIP(r, "<div id=a></div>",
                kBody + block("a", 100, 100,
                              "clip-path:polygon(evenodd, 10px 10px, 90px 10px, 90px 90px, 10px 90px, 10px 10px, "
                              "90px 10px, 90px 90px, 10px 90px)"));
  EXPECT_EQ(r->at(50, 50), kBlue);
  EXPECT_EQ(r->at(5, 50), kWhite);
}

TEST(Mask, LinearFadeRunsTheHeightOfAWideBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                kBody + block("a", 200, 50, "mask-image:linear-gradient(to bottom, black, transparent)"));
  // Along a 50 px gradient line from top to bottom: row y is 1 - (y + 0.5) / 50 opaque.
  for (int y : {0, 12, 25, 37, 49}) {
    float coverage = 1 - (float(y) + 0.5f) / 50;
    // Row 12 has coverage 1 - 12.5 / 50 = 0.75, so red is near 64. The tolerance of 4 leaves room
    // for rounding.
    EXPECT_NEAR(painttest::red(r->at(100, y)), 255 * (1 - coverage), 4) << y;
  }
}

TEST(Mask, TransparentStopsPaintNothingAndEqualRepeatingEndsDoNotRepeat) {
  PAINT_OR_SKIP(none, "<div id=a></div>",
                kBody + block("a", 100, 100, "mask-image:linear-gradient(transparent, rgba(0,0,0,0))"));
  EXPECT_EQ(none->at(50, 50), kWhite);
  // Both stops sit at 50%, so the repeat length is zero and must not be divided by or stepped
  // through.
  PAINT_OR_SKIP(rep, "<div id=a></div>",
                kBody + block("a", 100, 100, "mask-image:repeating-linear-gradient(black 50%, transparent 50%)"));
  PAINT_OR_SKIP(plain, "<div id=a></div>",
                kBody + block("a", 100, 100, "mask-image:linear-gradient(black 50%, transparent 50%)"));
  for (int y : {10, 40, 60, 90}) EXPECT_EQ(rep->at(50, y), plain->at(50, y)) << y;
  // Comparing the two pages would also pass if both were wrong, so the plain one is pinned to
  // known colours.
  EXPECT_EQ(plain->at(50, 10), kBlue);
  EXPECT_EQ(plain->at(50, 90), kWhite);
}

TEST(Mask, ClipPathAndMaskMultiply) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                kBody + block("a", 100, 100,
                              "clip-path:inset(0 50px 0 0);mask-image:linear-gradient(black 50%, transparent 50%)"));
  // The clip keeps x below 50 and the mask keeps y below 50. Each white probe below passes one and
  // fails the other.
  EXPECT_EQ(r->at(25, 25), kBlue);
  EXPECT_EQ(r->at(75, 25), kWhite);
  EXPECT_EQ(r->at(25, 75), kWhite);
}

TEST(Layers, ClipLargerThanTheSurfaceIsHarmless) {
  auto page = layouttest::load("<div id=a></div><div id=b></div>",
                               kBody + block("a", 300, 300, "margin:-37.3px;clip-path:circle(40%)") +
                                   block("b", 300, 300, "transform:rotate(30deg);box-shadow:inset 3px 3px 5px rgb(0,0,0)"),
                               400, 400);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(90, 90);
  paint::Painter p = canvas.painter(*page->text);
  // Layers must be sized by the 90 x 90 surface, not by this clip. Box a starts at -37.3, off the
  // surface and between pixels.
  p.clip = {-1000, -1000, 100000, 100000};
  p.paint(page->root);
  // The circle has radius 120 around (112.7, 112.7), so this pixel, about 74 away, is well inside.
  EXPECT_EQ(canvas.at(60, 60), kBlue);
  EXPECT_EQ(p.layer_budget.used(), 0u);
}

TEST(Layers, MaskedBoxWithoutBudgetPaintsUnmasked) {
  auto page = layouttest::load("<div id=a></div>", kBody + block("a", 100, 100, "clip-path:circle(10%)"), 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  paint::Painter p = canvas.painter(*page->text);
  p.layer_budget = raster::LayerBudget(0);
  p.paint(page->root);
  // The circle has radius 10 around (50, 50), so blue here means the box was painted without its
  // clip.
  EXPECT_EQ(canvas.at(3, 3), kBlue);
}

}  // namespace
