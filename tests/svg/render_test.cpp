/*
 * Draws small documents and checks single pixels whose values can be worked out by hand. Most
 * tests go through `draw`, which parses and renders in one call, and read the result with `at`;
 * those that count visited nodes build a `RenderContext` and call `render_node` themselves.
 * Colours are premultiplied ARGB, so an untouched pixel is 0 and opaque black is 0xFF000000.
 * Probes tend to sit just inside and just outside an expected edge, so a shift of one pixel can
 * fail a test. Tests of self-referencing documents also bound CPU time or visits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "support/cpu_time.h"
#include "svg/render.h"

namespace svg {
namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed parse
// the caller gets an empty pixmap. `color` is what currentColor means where the document sets no
// color.
Pixmap draw(std::string_view text, uint32_t w, uint32_t h, uint32_t color = 0xFF000000) {
  auto d = Document::parse(text);
  EXPECT_TRUE(d.has_value());
  return d ? d->render(w, h, color, nullptr) : Pixmap{};
}

// Pixels lie row by row. Widening `y` first keeps the product out of 32-bit arithmetic. Nothing
// checks the bounds, so `x` and `y` must lie inside the pixmap.
uint32_t at(const Pixmap& p, uint32_t x, uint32_t y) { return p.pixels[size_t{y} * p.width + x]; }

TEST(SvgRender, TargetSizes) {
  auto d = Document::parse("<svg/>");
  EXPECT_EQ(d->render(0, 100, 0xFF000000, nullptr).width, 0u);
  // This asks for 67,125,249 pixels, about 268 MB at four bytes each, and is answered with an
  // empty pixmap.
  EXPECT_TRUE(d->render(8193, 8193, 0xFF000000, nullptr).pixels.empty());
  Pixmap ok = d->render(7, 3, 0xFF000000, nullptr);
  EXPECT_EQ(ok.pixels.size(), 21u);
  // With nothing painted the pixels stay transparent: `color` is no background.
  Pixmap none = draw("<svg><rect width='5' height='5' fill='none'/></svg>", 10, 10);
  for (uint32_t p : none.pixels) EXPECT_EQ(p, 0u);
}

TEST(SvgRender, ViewportFitting) {
  // No viewBox and no absolute size: user units are pixels.
  Pixmap plain = draw("<svg><rect x='2' y='2' width='3' height='3'/></svg>", 10, 10);
  EXPECT_EQ(at(plain, 3, 3), 0xFF000000u);
  EXPECT_EQ(at(plain, 6, 3), 0u);
  // viewBox 10 × 10 into 100 × 50 centres a 50 × 50 picture.
  Pixmap fit = draw("<svg viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>", 100, 50);
  // The scale is min(100 / 10, 50 / 10) = 5 and the spare width is split in two, (100 - 50) / 2 =
  // 25, so the red covers columns 25 to 74.
  EXPECT_EQ(at(fit, 24, 25), 0u);
  EXPECT_EQ(at(fit, 25, 25), 0xFFFF0000u);
  EXPECT_EQ(at(fit, 74, 25), 0xFFFF0000u);
  EXPECT_EQ(at(fit, 75, 25), 0u);
  // The root's own transform is never applied.
  Pixmap scaled = draw("<svg transform='scale(2)'><rect width='3' height='3'/></svg>", 10, 10);
  // Unscaled, the rect ends at pixel 2; doubled it would cover up to pixel 5 and reach this one.
  EXPECT_EQ(at(scaled, 4, 4), 0u);
}

// Scaled rendering stretches user units on each axis apart and ignores the
// root's preserveAspectRatio; a zero-sided viewBox still draws nothing and a
// scale that is not positive draws no pixmap.
TEST(SvgRender, ScaledRenderingStretchesEachAxis) {
  auto d = Document::parse("<svg width='10' height='10' preserveAspectRatio='xMidYMid meet'>"
                           "<rect width='5' height='5' fill='red'/></svg>");
  ASSERT_TRUE(d.has_value());
  // The 5 × 5 rect becomes 20 × 5 pixels: x is multiplied by 4 and y by 1.
  Pixmap p = d->render_scaled(40, 10, 4, 1, 0xFF000000, nullptr);
  ASSERT_EQ(p.pixels.size(), 400u);
  EXPECT_EQ(at(p, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(at(p, 19, 4), 0xFFFF0000u);
  EXPECT_EQ(at(p, 20, 4), 0u);
  EXPECT_EQ(at(p, 19, 5), 0u);
  // NaN needs its own case, because a plain `<= 0` comparison is false for it.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    EXPECT_TRUE(d->render_scaled(40, 10, bad, 1, 0xFF000000, nullptr).pixels.empty()) << bad;
  auto off = Document::parse("<svg viewBox='0 0 0 8'><rect width='5' height='5'/></svg>");
  Pixmap none = off->render_scaled(10, 10, 2, 2, 0xFF000000, nullptr);
  // Unlike a bad scale, a zero-sided viewBox still yields a pixmap of the full size, with nothing
  // drawn in it.
  ASSERT_EQ(none.pixels.size(), 100u);
  EXPECT_EQ(at(none, 1, 1), 0u);
}

// A root viewBox with a zero side turns the drawing off; a negative side or
// one that does not read leaves the viewBox out and the content is drawn.
TEST(SvgRender, ZeroSidedViewBoxDrawsNothing) {
  struct Case {
    const char* view_box;
    bool drawn;
  } cases[] = {
      {"0 0 0 8", false}, {"0 0 8 0", false}, {"0 0 0 0", false}, {"0,0,0,8", false},
      {"0 0 8 8", true},  {"0 0 -1 8", true}, {"0 0 8", true},    {"", true},
  };
  for (const Case& c : cases) {
    // The rect is sized in percent so that it fills the viewport whichever viewBox applies, and
    // the centre pixel then tells drawn from not drawn.
    std::string text = std::string("<svg width='8' height='8' preserveAspectRatio='none' viewBox='") + c.view_box +
                       "'><rect width='100%' height='100%' fill='lime'/></svg>";
    Pixmap p = draw(text, 8, 8);
    ASSERT_EQ(p.pixels.size(), 64u) << c.view_box;
    EXPECT_EQ(at(p, 4, 4) != 0, c.drawn) << c.view_box;
  }
}

TEST(SvgRender, GroupOpacityUsesOneLayer) {
  Pixmap group = draw(
      "<svg><g opacity='0.5'><rect width='6' height='4' fill='red'/>"
      "<rect x='3' width='6' height='4' fill='red'/></g></svg>", 10, 10);
  // Pixel 1 lies under one rect and pixel 4 under both. They match only if the group is painted
  // opaque first and faded once as a whole.
  EXPECT_EQ(at(group, 1, 1), at(group, 4, 1));
  Pixmap each = draw(
      "<svg><rect width='6' height='4' fill='red' opacity='0.5'/>"
      "<rect x='3' width='6' height='4' fill='red' opacity='0.5'/></svg>", 10, 10);
  // Faded one by one, the overlap builds up to 1 - 0.5 × 0.5 = 0.75, against 0.5 elsewhere.
  EXPECT_GT(at(each, 4, 1) >> 24, at(each, 1, 1) >> 24);
  Pixmap nearly = draw("<svg><g opacity='0.9995'><rect width='4' height='4'/></g></svg>", 5, 5);
  // 0.9995 × 255 is 254.87, which has to come out as a full 255; cutting off the fraction would
  // give 254.
  EXPECT_EQ(at(nearly, 1, 1), 0xFF000000u);
  Pixmap both = draw("<svg><rect width='4' height='4' opacity='0.5' fill-opacity='0.5'/></svg>", 5, 5);
  // The two opacities multiply: 0.5 × 0.5 × 255 = 63.75, rounded to 64.
  EXPECT_EQ(at(both, 1, 1) >> 24, 64u);
}

TEST(SvgRender, OpacityZeroSkipsSubtreeVisits) {
  auto d = Document::parse("<svg><g opacity='0'><g><g/></g></g><g/></svg>");
  RenderContext cx(*d, 4, 4, nullptr);
  // One entry for each pixel of the 4 × 4 context; the two sizes must agree.
  std::vector<uint32_t> px(16);
  render_node(cx, px, d->root(), Style{}, Transform{}, nullptr, 0);
  EXPECT_EQ(cx.visits, 3u);  // root, the transparent g, the last g
}

TEST(SvgRender, DepthLimit) {
  // The groups are never closed, so this also relies on the parser accepting `</svg>` while they
  // are open.
  auto nested = [](int groups) {
    std::string t = "<svg>";
    for (int i = 0; i < groups; ++i) t += "<g>";
    return t + "<rect width='2' height='2'/></svg>";
  };
  // Counting the root as level 0, the rect sits at level groups + 1: level 96 is still drawn and
  // level 97 is not.
  EXPECT_EQ(at(draw(nested(95), 3, 3), 0, 0), 0xFF000000u);
  EXPECT_EQ(at(draw(nested(96), 3, 3), 0, 0), 0u);
}

TEST(SvgRender, SwitchVisibilityAndInheritance) {
  Pixmap sw = draw(
      "<svg><switch><rect width='2' height='2' display='none'/><rect x='3' width='2' height='2'/>"
      "<rect x='6' width='2' height='2'/></switch></svg>", 10, 3);
  // The switch passes over the child with display none, draws the next one, and leaves out the
  // third although it could be drawn too.
  EXPECT_EQ(at(sw, 0, 0), 0u);
  EXPECT_EQ(at(sw, 3, 0), 0xFF000000u);
  EXPECT_EQ(at(sw, 6, 0), 0u);
  Pixmap hidden = draw(
      "<svg><g visibility='hidden'><rect width='2' height='2'/>"
      "<rect x='3' width='2' height='2' visibility='visible'/></g></svg>", 6, 3);
  EXPECT_EQ(at(hidden, 0, 0), 0u);
  // Hidden is merely inherited, so a child can turn itself visible again; a renderer must not skip
  // a hidden group's subtree as it may for opacity 0.
  EXPECT_EQ(at(hidden, 3, 0), 0xFF000000u);
  // A child's own fill wins over its parent's; fill inherits otherwise.
  Pixmap fill = draw(
      "<svg><g fill='red'><rect width='2' height='2' fill='blue'/><rect x='3' width='2' height='2'/>"
      "</g></svg>", 6, 3);
  EXPECT_EQ(at(fill, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(at(fill, 3, 0), 0xFFFF0000u);
  // Here the colour comes from the caller, as neither the rect nor its parent sets one.
  Pixmap current = draw("<svg><rect width='2' height='2' fill='currentColor'/></svg>", 3, 3, 0xFF0000FF);
  EXPECT_EQ(at(current, 0, 0), 0xFF0000FFu);
  // currentColor inherits as the keyword: a child with its own colour paints
  // in it, one without paints in the inherited colour.
  Pixmap keyword = draw(
      "<svg><g fill='currentColor' color='red'><rect width='2' height='2' color='lime'/>"
      "<rect x='3' width='2' height='2'/></g></svg>", 6, 3);
  EXPECT_EQ(at(keyword, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(at(keyword, 3, 0), 0xFFFF0000u);
}

TEST(SvgRender, MissingPaintServers) {
  Pixmap p = draw(
      "<svg><rect width='2' height='2' fill='url(#missing) red'/>"
      "<rect x='3' width='2' height='2' fill='url(#missing)'/></svg>", 6, 3);
  // The colour after the url is used when the reference finds nothing. Without such a colour the
  // shape is not painted at all, rather than in the default black.
  EXPECT_EQ(at(p, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(at(p, 3, 0), 0u);
}

TEST(SvgRender, Strokes) {
  // Width 2 under scale(10) covers 20 pixels; non-scaling covers 2.
  Pixmap thick = draw(
      "<svg><line x1='1' y1='5' x2='9' y2='5' stroke='black' stroke-width='2' "
      "transform='scale(10)'/></svg>", 100, 100);
  // The line's centre is at y = 5 × 10 = 50 and its half width is 10, so rows 40 to 59 are
  // covered.
  EXPECT_EQ(at(thick, 50, 41), 0xFF000000u);
  EXPECT_EQ(at(thick, 50, 58), 0xFF000000u);
  EXPECT_EQ(at(thick, 50, 61), 0u);
  Pixmap thin = draw(
      "<svg><line x1='1' y1='5' x2='9' y2='5' stroke='black' stroke-width='2' "
      "vector-effect='non-scaling-stroke' transform='scale(10)'/></svg>", 100, 100);
  // The geometry is still scaled, so the centre stays at 50, but the width remains 2 pixels: rows
  // 49 and 50.
  EXPECT_EQ(at(thin, 50, 49), 0xFF000000u);
  EXPECT_EQ(at(thin, 50, 52), 0u);
  // Width 0 means no stroke, not a hairline.
  Pixmap zero = draw("<svg><line x2='9' y1='1' y2='1' stroke='black' stroke-width='0'/></svg>", 10, 3);
  for (uint32_t px : zero.pixels) EXPECT_EQ(px, 0u);
  Pixmap solid = draw(
      "<svg><g stroke-dasharray='1 1'><line x1='0' y1='1' x2='10' y2='1' stroke='black' "
      "stroke-width='2' stroke-dasharray='none'/></g></svg>", 10, 3);
  // Under the group's dashes of 1 on and 1 off this pixel would fall into a gap, so it shows that
  // `none` overrides the inherited pattern.
  EXPECT_EQ(at(solid, 1, 1), 0xFF000000u);
  EXPECT_EQ(at(solid, 8, 1), 0xFF000000u);
}

TEST(SvgRender, EvenOddAndOpenFills) {
  Pixmap hole = draw(
      "<svg><path fill-rule='evenodd' d='M0 0H10V10H0Z M3 3H7V7H3Z'/></svg>", 10, 10);
  // Both squares run the same way round, so the nonzero rule would count 2 here and fill; only
  // even-odd leaves the hole.
  EXPECT_EQ(at(hole, 5, 5), 0u);
  EXPECT_EQ(at(hole, 1, 1), 0xFF000000u);
  Pixmap open = draw("<svg><path d='M0 0 L 10 0 L 10 10'/></svg>", 10, 10);
  // An open path fills as if a straight line closed it. Here that is the diagonal from 10,10 back
  // to 0,0, so the half above it is painted and the half below is not.
  EXPECT_EQ(at(open, 8, 2), 0xFF000000u);
  EXPECT_EQ(at(open, 2, 8), 0u);
}

TEST(SvgRender, UseSymbolAndNestedSvg) {
  // The second href has spaces around it, which must not stop it from resolving.
  Pixmap use = draw(
      "<svg><defs><rect id='r' width='2' height='2' fill='red'/></defs>"
      "<use href='#r' x='10' y='5'/><use href=' #r ' x='2' y='2' transform='scale(2)'/></svg>", 20, 20);
  EXPECT_EQ(at(use, 10, 5), 0xFFFF0000u);
  EXPECT_EQ(at(use, 9, 5), 0u);
  // The use's x and y apply inside its transform: the rect spans 2 to 4 after the shift and 4 to 8
  // after doubling. The other order would end at 6 and miss pixel 7.
  EXPECT_EQ(at(use, 4, 4), 0xFFFF0000u);
  EXPECT_EQ(at(use, 7, 7), 0xFFFF0000u);
  EXPECT_EQ(at(use, 8, 8), 0u);
  Pixmap symbol = draw(
      "<svg><symbol id='s' viewBox='0 0 10 10' x='50'><rect width='5' height='5'/></symbol>"
      "<use xlink:href='#s' width='100' height='100'/></svg>", 100, 100);
  // The viewBox of 10 fitted into 100 scales by 10, so the rect of 5 ends at pixel 49. The
  // symbol's own x of 50 does not move it.
  EXPECT_EQ(at(symbol, 49, 49), 0xFF000000u);
  EXPECT_EQ(at(symbol, 51, 51), 0u);
  Pixmap nested = draw(
      "<svg><svg x='50' y='50' width='100' height='100' viewBox='0 0 10 10'>"
      "<rect width='10' height='10'/></svg></svg>", 200, 200);
  EXPECT_EQ(at(nested, 49, 60), 0u);
  EXPECT_EQ(at(nested, 50, 50), 0xFF000000u);
  EXPECT_EQ(at(nested, 149, 149), 0xFF000000u);
  EXPECT_EQ(at(nested, 150, 150), 0u);
  // Gradients and defs are not drawn when a use names them, and an href without `#` gives no
  // fragment to look up.
  Pixmap nothing = draw(
      "<svg><linearGradient id='g'/><defs id='d'><rect width='5' height='5'/></defs>"
      "<use href='#g'/><use href='#d'/><use href='r'/></svg>", 6, 6);
  for (uint32_t px : nothing.pixels) EXPECT_EQ(px, 0u);
  Pixmap layered = draw(
      "<svg><g id='g' opacity='0.5'><rect width='2' height='2'/></g>"
      "<svg id='s' opacity='0.5'><rect x='3' width='2' height='2'/></svg>"
      "<use href='#g' y='3'/><use href='#s' y='3'/></svg>", 6, 6);
  // A group keeps its opacity when instanced, 0.5 × 255 rounded to 128, while the instanced svg is
  // drawn without its own.
  EXPECT_EQ(at(layered, 0, 4) >> 24, 128u);
  EXPECT_EQ(at(layered, 3, 4) >> 24, 255u);
}

// A nested svg and an instanced symbol cut what they hold to their
// viewports, unless their overflow lets it out; shapes, images and
// foreignObjects alike.
TEST(SvgRender, NestedViewportsCutWhatTheyHold) {
  struct Case {
    const char* inner;
    uint32_t inside, outside;  // at (15, 15) and (35, 35)
  };
  // In every case the viewport covers 10 to 30 on both axes and the content reaches past 35, so
  // the second probe sees whether the viewport cuts. In the last case the clip path alone would
  // let 35,35 through, which shows that both cuts apply together.
  const Case cases[] = {
      {"<svg x='10' y='10' width='20' height='20'><rect width='40' height='40'/></svg>", 0xFF000000u, 0},
      {"<svg x='10' y='10' width='20' height='20' viewBox='0 0 10 10'><circle cx='5' cy='5' r='20'/></svg>",
       0xFF000000u, 0},
      {"<svg x='10' y='10' width='20' height='20' overflow='visible'><rect width='40' height='40'/></svg>",
       0xFF000000u, 0xFF000000u},
      {"<symbol id='s'><rect width='40' height='40'/></symbol><use href='#s' x='10' y='10' width='20' height='20'/>",
       0xFF000000u, 0},
      {"<svg x='10' y='10' width='20' height='20'><g clip-path='url(#c)'><rect width='40' height='40'/></g></svg>"
       "<clipPath id='c'><rect x='2' y='2' width='40' height='40'/></clipPath>",
       0xFF000000u, 0},
  };
  for (const Case& c : cases) {
    Pixmap p = draw(std::string("<svg xmlns='http://www.w3.org/2000/svg'>") + c.inner + "</svg>", 50, 50);
    EXPECT_EQ(at(p, 15, 15), c.inside) << c.inner;
    EXPECT_EQ(at(p, 35, 35), c.outside) << c.inner;
  }
}

// A group holding two uses of itself would double its work at every level;
// the visit and work budgets keep the render short whether the group fills,
// clips, masks or makes opacity layers.
TEST(SvgRender, SelfReferenceIsBounded) {
  const char* docs[] = {
      "<svg><g id='g'><rect width='1000' height='1000' fill-opacity='0.01'/>"
      "<use href='#g'/><use href='#g'/></g></svg>",
      "<svg><g id='g' opacity='0.5'><rect width='1000' height='1000'/><use href='#g'/><use href='#g'/>"
      "</g></svg>",
      "<svg><clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='.5' height='.5'/></clipPath>"
      "<g id='g' clip-path='url(#c)'><rect width='100' height='100'/><use href='#g'/><use href='#g'/></g></svg>",
      "<svg><mask id='m' maskContentUnits='objectBoundingBox'><rect width='.5' height='.5' fill='white'/>"
      "</mask><g id='g' mask='url(#m)'><rect width='100' height='100'/><use href='#g'/><use href='#g'/>"
      "</g></svg>",
  };
  for (const char* text : docs) {
    // CPU time is measured, not wall time, so a busy machine does not fail the test.
    auto start = testsupport::process_cpu_time();
    Pixmap p = draw(text, 1000, 1000);
    auto seconds = (testsupport::process_cpu_time() - start).count();
    EXPECT_EQ(p.width, 1000u);
    EXPECT_LT(seconds, 5.0) << text;
  }
  // A use of itself is left out without stopping the siblings after it.
  Pixmap self = draw("<svg><use id='u' href='#u'/><rect width='1' height='1'/></svg>", 2, 2);
  EXPECT_EQ(at(self, 0, 0), 0xFF000000u);
}

// A use that reaches an element drawn around it, directly or through other
// uses, is a cycle and draws nothing: the content shows once. Uses of other
// elements still draw each time.
TEST(SvgRender, UseCyclesDrawNothing) {
  // One coat has alpha 0.2 × 255 = 51, and a second over it gives 51 + 51 × 0.8 = 92 rounded, so
  // the alpha tells how many times the rect was drawn.
  const std::string faint = "<rect width='2' height='2' fill-opacity='0.2'/>";
  struct Case {
    std::string doc;
    uint32_t alpha;
  } cases[] = {
      {"<svg><g id='g'>" + faint + "<use href='#g'/><use href='#g'/></g></svg>", 51},
      {"<svg id='s'>" + faint + "<use href='#s'/><use href='#s'/></svg>", 51},
      {"<svg><g id='a'>" + faint + "<use href='#b'/></g><defs><g id='b'><use href='#a'/></g></defs></svg>", 51},
      {"<svg><defs><g id='r'>" + faint + "</g></defs><use href='#r'/><use href='#r'/></svg>", 92},
  };
  for (const Case& c : cases) {
    auto d = Document::parse(c.doc);
    ASSERT_TRUE(d) << c.doc;
    RenderContext cx(*d, 4, 4, nullptr);
    std::vector<uint32_t> px(16);
    render_node(cx, px, d->root(), Style{}, Transform{}, nullptr, 0);
    EXPECT_NEAR(double(px[0] >> 24), double(c.alpha), 1.0) << c.doc;
    // The alpha alone could be right after much wasted work; the visit count shows that a cycle is
    // cut when it is met, not when a budget runs out.
    EXPECT_LT(cx.visits, 20u) << c.doc;
  }
}

TEST(SvgRender, CompositeLayer) {
  std::vector<uint32_t> target{0xFF0000FF, 0xFF0000FF, 0};
  std::vector<uint32_t> layer{0xFFFF0000, 0, 0x80800000};
  // Source-over on premultiplied pixels: an opaque layer pixel replaces the target, an empty one
  // leaves it, and a half-transparent one over an empty target is kept unchanged, its red not
  // multiplied by alpha again.
  composite_layer(target, layer, 1.0f);
  EXPECT_EQ(target[0], 0xFFFF0000u);
  EXPECT_EQ(target[1], 0xFF0000FFu);
  EXPECT_EQ(target[2], 0x80800000u);
}

}  // namespace
}  // namespace svg
