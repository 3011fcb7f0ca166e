// Painting order inside stacking contexts, opacity, visibility, overflow
// clips and scrollbars, probed on pages whose boxes are solid border squares.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "paint/painter.h"
#include "paint_fixture.h"
#include "support/allocations.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x008000;

// A 40 x 40 square of one colour: a box with no content and a 20 px border
// (each pixel lies under two sides, so only opaque colours are used).
std::string square(const std::string& id, const std::string& colour, const std::string& extra = "") {
  return "#" + id + "{width:0;height:0;border:20px solid " + colour + ";" + extra + "}";
}

const std::string kBody = "body{margin:0} ";

TEST(Stacking, NegativeZIndexPaintsBelowTheFlow) {
  std::string sheet = kBody + square("neg", "rgb(255,0,0)", "position:absolute;z-index:-1") +
                      square("flow", "rgb(0,0,255)");
  PAINT_OR_SKIP(r, "<div id=neg></div><div id=flow></div>", sheet);
  EXPECT_EQ(r->at(10, 10), kBlue);
  sheet = kBody + square("neg", "rgb(255,0,0)", "position:absolute;z-index:1") + square("flow", "rgb(0,0,255)");
  PAINT_OR_SKIP(above, "<div id=neg></div><div id=flow></div>", sheet);
  EXPECT_EQ(above->at(10, 10), kRed);
}

// A box of negative z-index is painted wherever it sits, also when the only
// one in the tree is inside an inline-block or a nested context; where the
// flow does not cover it, it shows.
TEST(Stacking, NegativeZIndexBoxesArePaintedInEveryContext) {
  struct Case {
    const char* what;
    std::string html, sheet;
  };
  const std::string neg = square("neg", "rgb(255,0,0)", "position:absolute;top:0;left:0;z-index:-1");
  const Case cases[] = {
      {"in the root context", "<div id=neg></div>", neg},
      {"inside an inline-block", "<span style='display:inline-block;width:50px;height:50px'><div id=neg></div></span>", neg},
      {"inside a positioned context", "<div style='position:relative;z-index:0'><div id=neg></div></div>", neg},
      {"inside a transformed box", "<div style='transform:translateX(0)'><div id=neg></div></div>", neg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PAINT_OR_SKIP(r, c.html + "<div id=flow></div>",
                  kBody + c.sheet + square("flow", "rgb(0,0,255)", "position:absolute;top:0;left:60px"));
    EXPECT_EQ(r->at(10, 10), kRed);
    EXPECT_EQ(r->at(70, 10), kBlue);
  }
}

TEST(Stacking, NegativeZIndexAboveTheContextRootsDecorations) {
  std::string sheet = kBody + "#root{position:relative;z-index:0;width:40px;height:40px;border:10px solid rgb(0,0,255)}" +
                      square("neg", "rgb(255,0,0)", "position:relative;margin:-10px;z-index:-5");
  PAINT_OR_SKIP(r, "<div id=root><div id=neg></div></div>", sheet);
  EXPECT_EQ(r->at(5, 5), kRed);
}

TEST(Stacking, ZIndexOrderThenTreeOrder) {
  std::string base = kBody + "div{position:relative} #b{margin-top:-40px}";
  PAINT_OR_SKIP(equal, "<div id=a></div><div id=b></div>",
                base + square("a", "rgb(255,0,0)", "z-index:3") + square("b", "rgb(0,0,255)", "z-index:3"));
  EXPECT_EQ(equal->at(10, 10), kBlue);
  PAINT_OR_SKIP(lower, "<div id=a></div><div id=b></div>",
                base + square("a", "rgb(255,0,0)", "z-index:4") + square("b", "rgb(0,0,255)", "z-index:3"));
  EXPECT_EQ(lower->at(10, 10), kRed);
}

TEST(Stacking, ZIndexZeroKeepsItsDescendantsInside) {
  // #c (z-index 5) lives in #a's context (z-index 0); #b, a later positioned
  // sibling with z-index auto, paints over all of #a; without #a's z-index
  // #c joins the root's list and paints last.
  std::string sheet = kBody + "#a{position:relative;z-index:0;width:40px;height:40px}" +
                      square("c", "rgb(255,0,0)", "position:relative;z-index:5") +
                      square("b", "rgb(0,0,255)", "position:relative;margin-top:-40px");
  PAINT_OR_SKIP(r, "<div id=a><div id=c></div></div><div id=b></div>", sheet);
  EXPECT_EQ(r->at(10, 10), kBlue);
  std::string escaping = kBody + "#a{position:relative;width:40px;height:40px}" +
                         square("c", "rgb(255,0,0)", "position:relative;z-index:5") +
                         square("b", "rgb(0,0,255)", "position:relative;margin-top:-40px");
  PAINT_OR_SKIP(e, "<div id=a><div id=c></div></div><div id=b></div>", escaping);
  EXPECT_EQ(e->at(10, 10), kRed);
}

TEST(Stacking, FlexItemsWithZIndexAreDeferredBlocksAreNot) {
  std::string flex = kBody + "#f{display:flex}" + square("a", "rgb(255,0,0)", "z-index:2") +
                     square("b", "rgb(0,0,255)", "margin-left:-40px");
  PAINT_OR_SKIP(f, "<div id=f><div id=a></div><div id=b></div></div>", flex);
  EXPECT_EQ(f->at(10, 10), kRed);
  std::string block = kBody + square("a", "rgb(255,0,0)", "z-index:2") + square("b", "rgb(0,0,255)", "margin-top:-40px");
  PAINT_OR_SKIP(b, "<div id=a></div><div id=b></div>", block);
  EXPECT_EQ(b->at(10, 10), kBlue);
}

TEST(Stacking, FloatsAfterTheFlowBeforePositionedBoxes) {
  std::string sheet = kBody + square("fl", "rgb(255,0,0)", "float:left") + square("flow", "rgb(0,0,255)") +
                      square("pos", "rgb(0,128,0)", "position:relative;margin:-40px 0 0 20px");
  PAINT_OR_SKIP(r, "<div id=fl></div><div id=flow></div><div id=pos></div>", sheet);
  EXPECT_EQ(r->at(10, 10), kRed);    // float over the in-flow block
  EXPECT_EQ(r->at(30, 30), kGreen);  // positioned box over the float
}

TEST(Stacking, PositionedAutoBoxesPaintAfterAllInFlowContent) {
  // Red is the positioned box under test at (10, 10); each case says which
  // colour must show there.
  const std::string red = "rgb(255,0,0)", blue = "rgb(0,0,255)", green = "rgb(0,128,0)";
  struct Case {
    const char* what;
    std::string html, sheet;
    uint32_t expected;
  } cases[] = {
      {"absolute header in a plain block, over the block after it",
       "<div><div id=h></div></div><div id=flow></div>",
       square("h", red, "position:absolute") + square("flow", blue), kRed},
      {"fixed header in a plain block",
       "<div><div id=h></div></div><div id=flow></div>",
       square("h", red, "position:fixed;top:0") + square("flow", blue), kRed},
      {"z-index 0 in a plain block",
       "<div><div id=h></div></div><div id=flow></div>",
       square("h", red, "position:relative;z-index:0") + square("flow", blue, "margin-top:-40px"), kRed},
      {"positioned boxes keep tree order, a nested one before a later sibling",
       "<div id=a><div id=h></div></div><div id=b></div>",
       "#a{position:absolute;top:0}" + square("h", blue, "position:relative") +
           square("b", red, "position:absolute;top:0"), kRed},
      {"a nested positioned box over its positioned parent's in-flow content",
       "<div id=a><div id=h></div><div id=flow></div></div>",
       "#a{position:relative}" + square("h", red, "position:absolute") + square("flow", blue), kRed},
      {"equal positive z-index in tree order, across a positioned wrapper",
       "<div id=a><div id=h></div></div><div id=b></div>",
       "#a{position:absolute;top:0}" + square("h", blue, "position:relative;z-index:1") +
           square("b", red, "position:relative;z-index:1"), kRed},
      {"equal positive z-index in tree order, the earlier one deeper",
       "<div id=a><div id=w><div id=h></div></div></div><div id=v><div id=b></div></div>",
       "#a,#w,#v{position:absolute;top:0}" + square("h", blue, "position:relative;z-index:1") +
           square("b", red, "position:relative;z-index:1"), kRed},
      {"equal positive z-index in tree order, the later one deeper",
       "<div id=a><div id=h></div></div><div id=v><div id=w><div id=b></div></div></div>",
       "#a,#w,#v{position:absolute;top:0}" + square("h", blue, "position:relative;z-index:1") +
           square("b", red, "position:relative;z-index:1"), kRed},
      {"negative z-index inside a positioned box stays below the flow",
       "<div id=a><div id=h></div></div><div id=flow></div>",
       "#a{position:relative}" + square("h", red, "position:absolute;z-index:-1") + square("flow", blue), kBlue},
      {"a float over the in-flow block stays below a positioned box",
       "<div id=fl></div><div id=h></div>",
       square("fl", green, "float:left") + square("h", red, "position:relative"), kRed},
      // Boxes that make stacking contexts without being positioned join the
      // positioned ones, in tree order.
      {"a transformed block after an absolute box paints over it",
       "<div id=a></div><div id=h></div>",
       square("a", blue, "position:absolute;top:0") + square("h", red, "transform:scale(1.01)"),
       kRed},
      {"a transformed block before a positioned box paints under it",
       "<div id=a></div><div id=h></div>",
       square("a", red, "transform:rotate(1deg)") + square("h", blue, "position:relative;margin-top:-40px"), kBlue},
      {"a transformed block inside a plain block, over the positioned box before",
       "<div id=a></div><div><div id=h></div></div>",
       square("a", blue, "position:absolute;top:0") + square("h", red, "transform:scale(1.01)"), kRed},
      {"a block clipped to a path after an absolute box paints over it",
       "<div id=a></div><div id=h></div>",
       square("a", blue, "position:absolute;top:0") + square("h", red, "clip-path:inset(0)"), kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PAINT_OR_SKIP(r, c.html, kBody + c.sheet);
    EXPECT_EQ(r->at(10, 10), c.expected);
  }
}

// Places in tree order compare as the lists of counts from the context's
// flow down to them would, on seeded trees of places.
TEST(Stacking, PaintOrderPlacesCompareAsTheirPaths) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::shared_ptr<const paint::PaintOrder>> places;
    std::vector<std::vector<uint32_t>> paths;
    std::vector<uint32_t> counts(1, 0);  // boxes met so far under each place, the flow first
    for (int i = 0; i < 200; ++i) {
      size_t under = std::uniform_int_distribution<size_t>(0, places.size())(rng);  // places.size(): the flow
      std::shared_ptr<const paint::PaintOrder> parent = under < places.size() ? places[under] : nullptr;
      std::vector<uint32_t> path = under < places.size() ? paths[under] : std::vector<uint32_t>{};
      uint32_t& count = under < places.size() ? counts[under + 1] : counts[0];
      path.push_back(count);
      places.push_back(std::make_shared<const paint::PaintOrder>(
          paint::PaintOrder{parent, count++, parent ? parent->depth + 1 : 1}));
      paths.push_back(path);
      counts.push_back(0);
    }
    for (size_t a = 0; a < places.size(); ++a) {
      for (size_t b = 0; b < places.size(); ++b) {
        ASSERT_EQ(paint::earlier(places[a].get(), places[b].get()), paths[a] < paths[b]) << a << " " << b;
      }
      EXPECT_TRUE(paint::earlier(nullptr, places[a].get()));
      EXPECT_FALSE(paint::earlier(places[a].get(), nullptr));
    }
  }
}

// Positioned boxes deep in positioned ones take no room per level of their
// depth in the lists that defer them: 20 000 boxes under 511 positioned
// levels held 40 MB of tree-order counts while the page painted.
TEST(Stacking, DeepDeferredBoxesTakeRoomIndependentOfTheirDepth) {
  std::string html;
  for (int i = 0; i < 511; ++i) html += "<div>";
  for (int i = 0; i < 20000; ++i) html += "<i></i>";
  auto page = layouttest::load(html, kBody + "div{position:relative}i{position:absolute}", 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  paint::Painter p = canvas.painter(*page->text);
  uint64_t before = testsupport::resident();
  testsupport::reset_peak_resident();
  p.paint(page->root);
  uint64_t grown = testsupport::peak_resident() - before;
  EXPECT_LT(grown, uint64_t{16} << 20);
}

TEST(Stacking, DeferredPositionedBoxesKeepClipOffsetAndOpacity) {
  std::string sheet = kBody + "#c{overflow:auto;width:20px;height:20px;opacity:0.5}" +
                      "#h{position:relative;width:40px;height:40px;background:rgb(0,0,0)}" + square("flow", "rgb(0,0,255)", "margin-top:-20px");
  std::string html = "<div id=c><div id=h></div></div><div id=flow></div>";
  auto page = layouttest::load(html, sheet, 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  canvas.scroll_offsets[page->id("c")] = {30, 30};
  paint::Painter p = canvas.painter(*page->text);
  p.paint(page->root);
  // Half-transparent black over the blue block where the scrolled box lands
  // (10 x 10 px at the top left), the blue block elsewhere.
  uint32_t over = canvas.at(5, 5);
  EXPECT_NEAR(painttest::blue(over), 255 - 127, 1);
  EXPECT_EQ(painttest::red(over), 0);
  EXPECT_EQ(canvas.at(15, 15), kBlue);
  EXPECT_EQ(canvas.at(25, 25), kBlue);
}

TEST(Opacity, MultipliesDownTheTree) {
  std::string sheet = kBody + "#o{opacity:0.5}#i{width:40px;height:0;border-top:40px solid rgb(0,0,0);opacity:0.5}";
  PAINT_OR_SKIP(r, "<div id=o><div id=i></div></div>", sheet);
  // 0.25 x 255 truncated to alpha 63 over white.
  int v = painttest::red(r->at(10, 10));
  EXPECT_NEAR(v, 255 - 63, 1);
  PAINT_OR_SKIP(faint, "<div id=i></div>", kBody + square("i", "rgb(0,0,0)", "opacity:0.002"));
  EXPECT_EQ(faint->at(10, 10), kWhite);
}

// A translucent box is composited as one layer: where its children
// overlap, the later one covers the earlier as if opaque and only then is
// the whole drawn at the box's opacity. Its z-index descendants stay in its
// own stacking context, under a later box of a lower z-index.
TEST(Opacity, GroupsTheBoxAndItsDescendants) {
  std::string sheet = kBody + "#o{opacity:0.5;position:relative;width:80px;height:40px}" +
                      square("a", "rgb(255,0,0)", "position:absolute;left:0;top:0") +
                      square("b", "rgb(0,0,255)", "position:absolute;left:20px;top:0;z-index:7") +
                      square("later", "rgb(0,128,0)", "position:absolute;left:30px;top:0;z-index:1");
  PAINT_OR_SKIP(r, "<div id=o><div id=a></div><div id=b></div></div><div id=later></div>", sheet);
  uint32_t overlap = r->at(25, 20);  // blue over red inside the layer, then half over white
  EXPECT_NEAR(painttest::red(overlap), 127, 2);
  EXPECT_NEAR(painttest::blue(overlap), 255, 1);
  EXPECT_NEAR(painttest::red(r->at(10, 20)), 255, 1);  // red alone: pink
  EXPECT_NEAR(painttest::green(r->at(10, 20)), 127, 2);
  EXPECT_EQ(r->at(35, 20), kGreen);  // the later box with z-index 1 covers the z-index 7 one
}

// The group's layer reaches as far as anything inside it paints: a
// descendant's shadow and outline past the translucent box, and the glyphs
// of a larger font in its lines, all land at the box's opacity.
TEST(Opacity, GroupHoldsTheInkPastItsBoxes) {
  const std::string sheet = kBody + "#o{opacity:0.5;width:40px;height:20px;margin:30px}"
                                    "#c{width:40px;height:20px;background:rgb(0,0,255);"
                                    "box-shadow:30px 0 rgb(255,0,0);outline:6px solid rgb(0,128,0)}";
  PAINT_OR_SKIP(r, "<div id=o><div id=c></div></div>", sheet);
  EXPECT_NEAR(painttest::green(r->at(90, 40)), 127, 2);  // the shadow, half red over white
  EXPECT_NEAR(painttest::red(r->at(90, 40)), 255, 1);
  EXPECT_NEAR(painttest::red(r->at(27, 40)), 127, 2);  // the outline, half green over white
  EXPECT_NEAR(painttest::green(r->at(27, 40)), 191, 2);
  PAINT_OR_SKIP(t, "<div id=o style='height:10px;font-size:8px'><span style='font-size:60px'>W</span></div>",
                kBody + "#o{opacity:0.5;width:40px;margin:30px}");
  PAINT_OR_SKIP(opaque, "<div id=o style='height:10px;font-size:8px'><span style='font-size:60px'>W</span></div>",
                kBody + "#o{width:40px;margin:30px}");
  size_t inked = 0, half = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (painttest::red(opaque->at(x, y)) > 100) continue;
      ++inked;
      const int faded = painttest::red(t->at(x, y));
      half += faded >= 120 && faded < 180;
    }
  }
  EXPECT_GT(inked, 50u);
  EXPECT_EQ(half, inked);  // every dark pixel of the glyph is there, at half strength
}

// A translucent leaf painted without a layer looks as it would through one.
TEST(Opacity, LeavesNeedNoLayerToLookTheSame) {
  for (const char* extra : {"", "border:4px solid rgb(0,0,0)", "box-shadow:2px 2px rgb(0,0,0)"}) {
    SCOPED_TRACE(extra);
    std::string box = "#l{width:40px;height:40px;background:rgb(0,0,255);opacity:0.4;" + std::string(extra) + "}";
    PAINT_OR_SKIP(r, "<div id=l></div>", kBody + box);
    PAINT_OR_SKIP(wrapped, "<div style='opacity:0.4'><div id=l style='opacity:1'></div></div>", kBody + box);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{20, 20}, std::pair{41, 41}}) {
      EXPECT_NEAR(painttest::red(r->at(x, y)), painttest::red(wrapped->at(x, y)), 1) << x;
      EXPECT_NEAR(painttest::blue(r->at(x, y)), painttest::blue(wrapped->at(x, y)), 1) << x;
    }
  }
}

// The blocks of a context paint their backgrounds first, all of them in tree
// order; then the floats; then the inline content, with atomic inline boxes
// and flex items painted whole. A red box of the first block shows over the
// blue background of a later block pulled up over it, unless it is a block.
TEST(Stacking, InlineContentAndFloatsPaintOverTheContextsBlocks) {
  const std::string red = "background:rgb(255,0,0);width:40px;height:40px";
  struct Case {
    const char* what;
    std::string first;
    uint32_t expected;
  } cases[] = {
      {"inline-block", "<span style='display:inline-block;" + red + "'></span>", kRed},
      {"inline flex", "<span style='display:inline-flex;" + red + "'></span>", kRed},
      {"float", "<div style='float:left;" + red + "'></div>", kRed},
      {"flex item", "<div style='display:flex'><div style='" + red + "'></div></div>", kRed},
      {"block", "<div style='" + red + "'></div>", kBlue},
      {"block in an inline-block", "<span style='display:inline-block'><div style='" + red + "'></div></span>", kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PAINT_OR_SKIP(r, "<div style='height:40px'>" + c.first + "</div><div id=after></div>",
                  kBody + "#after{height:40px;margin-top:-40px;background:rgb(0,0,255)}");
    EXPECT_EQ(r->at(10, 10), c.expected);
  }
}

TEST(Visibility, HiddenBoxSkipsItsDecorationsNotItsChildren) {
  std::string sheet = kBody + "#h{visibility:hidden;width:40px;height:40px;border:10px solid rgb(255,0,0);outline:3px solid rgb(255,0,0)}" +
                      square("v", "rgb(0,0,255)", "visibility:visible");
  PAINT_OR_SKIP(r, "<div id=h><div id=v></div></div>", sheet);
  EXPECT_EQ(r->at(5, 5), kWhite);
  EXPECT_EQ(r->at(20, 20), kBlue);
}

TEST(Overflow, ClipsChildrenToTheSquarePaddingBox) {
  std::string sheet = kBody + "#c{overflow:hidden;width:50px;height:50px;border-radius:20px}" +
                      "#big{width:100px;height:100px;border:0 solid rgb(255,0,0);border-width:60px}";
  PAINT_OR_SKIP(r, "<div id=c><div id=big></div></div>", sheet);
  EXPECT_EQ(r->at(1, 1), kRed);  // radii do not clip content
  EXPECT_EQ(r->at(48, 48), kRed);
  EXPECT_EQ(r->at(55, 10), kWhite);
  EXPECT_EQ(r->at(10, 55), kWhite);
}

// Paint containment clips the contents to the padding box as overflow: clip
// does; content-visibility: hidden paints the box without its contents.
TEST(Overflow, ContainmentClipsOrSkipsTheContents) {
  struct Case {
    const char* style;
    uint32_t inside, outside;  // at (30, 30) and (70, 30)
  } cases[] = {
      {"contain: paint", kRed, kWhite},           {"contain: content", kRed, kWhite},
      {"contain: strict", kRed, kWhite},          {"content-visibility: auto", kRed, kWhite},
      {"content-visibility: hidden", kBlue, kWhite}, {"contain: layout", kRed, kRed},
      {"contain: style", kRed, kRed},
  };
  for (const Case& c : cases) {
    std::string sheet = kBody + "#c{width:50px;height:50px;background:rgb(0,0,255);" + c.style + "}" +
                        "#big{width:100px;height:40px;background:rgb(255,0,0)}";
    PAINT_OR_SKIP(r, "<div id=c><div id=big></div></div>", sheet);
    EXPECT_EQ(r->at(30, 30), c.inside) << c.style;
    EXPECT_EQ(r->at(70, 30), c.outside) << c.style;
  }
}

// A paint-contained box is a stacking context: a negative z-index child
// paints above the box's background, not below the page's flow.
TEST(Stacking, PaintContainmentMakesAStackingContext) {
  for (const char* style : {"", "contain: paint"}) {
    std::string sheet = kBody + "#c{width:40px;height:40px;background:rgb(0,0,255);" + style + "}" +
                        square("neg", "rgb(255,0,0)", "position:absolute;z-index:-1;top:0;left:0");
    PAINT_OR_SKIP(r, "<div id=c><div id=neg></div></div>", sheet);
    EXPECT_EQ(r->at(20, 20), *style ? kRed : kBlue) << style;
  }
}

// Transform properties make a stacking context even where they move and
// turn nothing: a negative z-index child then paints over its parent's
// background, and the parent paints over a later in-flow block with the
// positioned boxes (red at both probes). Without one the child paints
// under the parent (blue) and the later block covers the parent (green),
// unless the parent is positioned (blue over green).
TEST(Stacking, TransformPropertiesMakeAStackingContext) {
  const struct {
    const char* style;
    uint32_t top, bottom;
  } kCases[] = {
      {"", kBlue, kGreen},
      {"transform: none", kBlue, kGreen},
      {"transform: translate(0)", kRed, kRed},
      {"transform: rotate(0deg) scale(1)", kRed, kRed},
      {"transform: translateZ(0)", kRed, kRed},
      {"translate: 0", kRed, kRed},
      {"rotate: 0deg", kRed, kRed},
      {"scale: 1", kRed, kRed},
      {"perspective: 100px", kRed, kRed},
      {"perspective: none", kBlue, kGreen},
      {"transform-style: preserve-3d", kRed, kRed},
      {"will-change: transform", kRed, kRed},
      {"will-change: scroll-position, rotate", kRed, kRed},
      {"will-change: auto", kBlue, kGreen},
      {"will-change: contents", kBlue, kGreen},
      {"will-change: none", kBlue, kGreen},  // not a valid value
      {"position: relative", kBlue, kBlue},
      {"position: relative; transform: translate(0)", kRed, kRed},
      // Other properties that make a stacking context.
      {"will-change: opacity", kRed, kRed},
      {"will-change: left, filter", kRed, kRed},
      {"contain: layout", kRed, kRed},
      {"clip-path: inset(0)", kRed, kRed},
  };
  for (const auto& c : kCases) {
    std::string sheet = kBody + "#c{width:40px;height:40px;background:rgb(0,0,255);" + c.style + "}" +
                        square("neg", "rgb(255,0,0)", "position:absolute;z-index:-1;top:0;left:0") +
                        "#after{width:40px;height:40px;margin-top:-20px;background:rgb(0,128,0)}";
    PAINT_OR_SKIP(r, "<div id=c><div id=neg></div></div><div id=after></div>", sheet);
    EXPECT_EQ(r->at(20, 10), c.top) << c.style;
    EXPECT_EQ(r->at(20, 30), c.bottom) << c.style;
  }
}

// A positioned box is cut by the overflow clips of its containing block and
// the boxes around that, not by those between it and its containing block:
// a fixed box by no box's, an absolutely positioned one by none below its
// nearest positioned ancestor. The red square sits at (0, 0) in each case.
TEST(Overflow, PositionedBoxesEscapeClipsBelowTheirContainingBlock) {
  const std::string red = "rgb(255,0,0)";
  struct Case {
    const char* what;
    std::string html, sheet;
    uint32_t expected;
  } cases[] = {
      {"fixed inside a fixed box of no width that clips", "<div id=c><div id=r></div></div>",
       "#c{position:fixed;top:0;left:0;width:0;height:100%;overflow:hidden}" + square("r", red, "position:fixed;top:0"),
       kRed},
      {"absolute inside a static box that clips", "<div id=c><div id=r></div></div>",
       "#c{overflow:hidden;width:10px;height:10px;margin:100px}" + square("r", red, "position:absolute;top:0;left:0"),
       kRed},
      {"absolute inside a clipping box far below the clip", "<div id=c><div id=r></div></div>",
       "#c{overflow:hidden;height:0;margin-top:500px}" + square("r", red, "position:absolute;top:0;left:0"), kRed},
      {"absolute under a positioned box inside a clipping one", "<div id=p><div id=c><div id=r></div></div></div>",
       "#p{position:relative;top:100px;left:100px}#c{overflow:hidden;width:10px;height:10px}" +
           square("r", red, "position:absolute;top:-100px;left:-100px"),
       kRed},
      {"absolute inside a positioned box that clips", "<div id=c><div id=r></div></div>",
       "#c{position:relative;overflow:hidden;width:10px;height:10px;margin:100px}" +
           square("r", red, "position:absolute;top:-100px;left:-100px"),
       kWhite},
      {"absolute inside a positioned box inside a clipping one", "<div id=c><div id=p><div id=r></div></div></div>",
       "#c{overflow:hidden;width:10px;height:10px;margin:100px}#p{position:relative}" +
           square("r", red, "position:absolute;top:-100px;left:-100px"),
       kWhite},
      {"relative inside a static box that clips", "<div id=c><div id=r></div></div>",
       "#c{overflow:hidden;width:10px;height:10px;margin:100px}" + square("r", red, "position:relative;top:-100px;left:-100px"),
       kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PAINT_OR_SKIP(r, c.html, kBody + c.sheet);
    EXPECT_EQ(r->at(10, 10), c.expected);
  }
}

// Nor do the scroll offsets of boxes between a positioned box and its
// containing block move it: scrolled by 30 px, the box's content moves up
// past (10, 20) but a fixed square and one placed from the root stay there.
TEST(Overflow, PositionedBoxesKeepTheirContainingBlocksScroll) {
  struct Case {
    const char* what;
    std::string sheet;
    uint32_t expected;
  } cases[] = {
      {"fixed", square("r", "rgb(255,0,0)", "position:fixed;top:0;left:0"), kRed},
      {"absolute from the root", square("r", "rgb(255,0,0)", "position:absolute;top:0;left:0"), kRed},
      {"absolute inside a positioned scroller",
       "#s{position:relative}" + square("r", "rgb(255,0,0)", "position:absolute;top:0;left:0"), kWhite},
      {"in flow", square("r", "rgb(255,0,0)"), kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = layouttest::load("<div id=s><div id=r></div><div id=tall></div></div>",
                                 kBody + "#s{overflow:auto;width:100px;height:100px}#tall{height:300px}" + c.sheet,
                                 200, 200);
    if (!page) GTEST_SKIP() << "no installed fonts";
    painttest::Canvas canvas(200, 200);
    canvas.scroll_offsets[page->id("s")] = {0, 30};
    paint::Painter p = canvas.painter(*page->text);
    p.paint(page->root);
    EXPECT_EQ(canvas.at(10, 20), c.expected);
  }
}

// A box with a transform contains the fixed boxes inside it: they scroll
// with it, and a transform that scales scales them too. #t lies at page y
// 100 (100 x 100); the 10 px red square #k is fixed at left 50, top 50; the
// page is scrolled by 60. Inside a fixed box the container stays with the
// viewport; without a transform the square stays at viewport (50, 50).
TEST(Fixed, TransformedAncestorContainsFixedBoxes) {
  struct Case {
    const char* what;
    std::string html, sheet;
    int red_x, red_y, white_x, white_y;
  } cases[] = {
      {"identity transform", "<div id=t><div id=k></div></div>", "#t{transform:scale(1)}", 55, 95, 55, 55},
      {"scaled by two about its centre", "<div id=t><div id=k></div></div>", "#t{transform:scale(2)}", 65, 105, 55, 55},
      {"z-index on the fixed box", "<div id=t><div id=k></div></div>", "#t{transform:scale(1)}#k{z-index:2}", 55, 95,
       55, 55},
      {"inside a fixed box", "<div id=f><div id=t><div id=k></div></div></div>",
       "#f{position:fixed;top:0;left:0;width:200px;height:200px}#t{transform:scale(1)}", 55, 155, 55, 95},
      {"relative container", "<div id=t><div id=k></div></div>", "#t{position:relative}", 55, 55, 55, 95},
      {"paint containment", "<div id=t><div id=k></div></div>", "#t{contain:paint}", 55, 95, 55, 55},
      {"layout containment", "<div id=t><div id=k></div></div>", "#t{contain:layout}", 55, 95, 55, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = layouttest::load(c.html + "<div id=tall></div>",
                                 kBody + "#t{margin-top:100px;width:100px;height:100px}#tall{height:1000px}"
                                         "#k{position:fixed;left:50px;top:50px;width:10px;height:10px;"
                                         "background:rgb(255,0,0)}" +
                                     c.sheet,
                                 200, 200);
    if (!page) GTEST_SKIP() << "no installed fonts";
    painttest::Canvas canvas(200, 200);
    paint::Painter p = canvas.painter(*page->text);
    p.scroll = {0, 60};
    p.paint(page->root);
    EXPECT_EQ(canvas.at(c.red_x, c.red_y), kRed);
    EXPECT_EQ(canvas.at(c.white_x, c.white_y), kWhite);
  }
}

TEST(Scrollbar, ThumbFollowsTheScrollOffset) {
  std::string sheet = kBody + "#s{overflow:scroll;width:100px;height:100px}" + "#in{height:300px}";
  PAINT_OR_SKIP(top, "<div id=s><div id=in></div></div>", sheet);
  // Thumb 4 px wide, 2 px from the right edge, 100 x 100 / 300 px long.
  uint32_t thumb = top->at(95, 5);
  EXPECT_NE(thumb, kWhite);
  EXPECT_EQ(painttest::red(thumb), painttest::blue(thumb));
  EXPECT_EQ(top->at(95, 60), kWhite);
  EXPECT_EQ(top->at(92, 5), kWhite);

  auto page = layouttest::load("<div id=s><div id=in></div></div>", sheet, 200, 200);
  ASSERT_TRUE(page);
  painttest::Canvas canvas(200, 200);
  canvas.scroll_offsets[page->id("s")] = {0, 200};
  paint::Painter p = canvas.painter(*page->text);
  p.paint(page->root);
  EXPECT_EQ(canvas.at(95, 5), kWhite);
  EXPECT_NE(canvas.at(95, 95), kWhite);
}

TEST(Scrollbar, NoneForShortContainersOrContentThatFits) {
  PAINT_OR_SKIP(small, "<div id=s><div id=in></div></div>",
                kBody + "#s{overflow:scroll;width:100px;height:20px}#in{height:300px}");
  EXPECT_EQ(small->at(95, 10), kWhite);
  PAINT_OR_SKIP(fits, "<div id=s><div id=in></div></div>",
                kBody + "#s{overflow:auto;width:100px;height:100px}#in{height:101px}");
  EXPECT_EQ(fits->at(95, 10), kWhite);
}

TEST(Deferred, RestoresClipAndOffset) {
  auto page = layouttest::load("<div id=a></div>", kBody + square("a", "rgb(255,0,0)"), 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(200, 200);
  paint::Painter p = canvas.painter(*page->text);
  canvas.surface.clip = {1, 2, 150, 160};
  p.offset = {3, 4};
  std::vector<paint::DeferredPaint> list{{&page->at("a"), {0, 0, 10, 10}, 1, 1.0f, {0, 0}, false}};
  p.paint_deferred(std::move(list));
  EXPECT_EQ(canvas.surface.clip, (raster::ClipRect{1, 2, 150, 160}));
  EXPECT_EQ(p.offset.x, 3);
  EXPECT_EQ(p.offset.y, 4);
  EXPECT_EQ(canvas.at(5, 5), kRed);   // inside the entry's clip
  EXPECT_EQ(canvas.at(15, 5), kWhite);  // outside it
}

TEST(Mapping, FixedBoxesIgnoreThePageScroll) {
  auto page = layouttest::load("<div></div>", "", 200, 200);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(10, 10);
  paint::Painter p = canvas.painter(*page->text, 2);
  p.scroll = {10, 20};
  p.offset = {1, 2};
  p.origin = {5, 6};
  paint::Point a = p.map_point(30, 40, false), b = p.map_point(30, 40, true);
  EXPECT_FLOAT_EQ(a.x, (30 - 10 - 1) * 2 + 5);
  EXPECT_FLOAT_EQ(a.y, (40 - 20 - 2) * 2 + 6);
  EXPECT_FLOAT_EQ(b.x, (30 - 1) * 2 + 5);
  EXPECT_FLOAT_EQ(b.y, (40 - 2) * 2 + 6);
  layout::Rect d = p.device_rect({30, 40, 7, 8}, false);
  EXPECT_FLOAT_EQ(d.w, 14);
  EXPECT_FLOAT_EQ(d.h, 16);
}

TEST(Paint, SurfaceClipIsThePaintersAfterThePass) {
  PAINT_OR_SKIP(r, "<div id=a></div>", kBody + square("a", "rgb(255,0,0)", "overflow:hidden"));
  EXPECT_EQ(r->canvas.surface.clip, r->canvas.surface.bounds());
}

}  // namespace

namespace {

// A red parent holding a blue child, in a white canvas: the colours of a
// pixel inside the child and of one at its top left corner. A parent's
// background is not filled where a child of its covers it with opaque paint
// of its own, and only there.
TEST(Stacking, AParentsBackgroundShowsWhereItsChildDoesNotCoverIt) {
  constexpr uint32_t kMixed = 0x1000000;  // blue over red: neither of them, and no green
  struct Case {
    const char* name;
    const char* child;
    const char* parent;
    uint32_t inside, corner;
  } cases[] = {
      {"opaque", "", "", kBlue, kBlue},
      {"hidden", "visibility:hidden", "", kRed, kRed},
      {"translucent", "opacity:0.5", "", kMixed, kMixed},
      {"translucent colour", "background:rgba(0,0,255,0.5)", "", kMixed, kMixed},
      {"rounded", "border-radius:20px", "", kBlue, kRed},
      {"below the flow", "position:relative;z-index:-1", "", kRed, kRed},
      {"moved relatively", "position:relative;left:100px", "", kRed, kRed},
      {"text clip", "background-clip:text", "", kRed, kRed},
      // The child reaches over the parent's border, where the parent's
      // overflow clip cuts it.
      {"clipped by the parent", "margin-left:-18px", "overflow:hidden;border-left:8px solid transparent", kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sheet = kBody + "#p{background:rgb(255,0,0);width:160px;padding:10px;" + c.parent +
                        "} #c{background:rgb(0,0,255);height:60px;" + c.child + "}";
    PAINT_OR_SKIP(r, "<div id=p><div id=c></div></div>", sheet, 200, 100);
    bool clipped = std::string(c.parent).empty() ? false : true;
    for (auto [x, y, want] : {std::tuple{70, 40, c.inside}, std::tuple{clipped ? 1 : 11, 11, c.corner}}) {
      uint32_t got = r->at(x, y) & 0xFFFFFF;
      if (want == kMixed)
        EXPECT_TRUE(got != kRed && got != kBlue && (got & 0xFF00) == 0) << std::hex << got << " at " << std::dec << x;
      else
        EXPECT_EQ(got, want) << std::hex << got << " at " << std::dec << x << "," << y;
    }
  }
}

}  // namespace

namespace {

// A page scrolled to (0, 300), and scroll container #sc by `inner`, painted
// with its sticky boxes shifted (or, with `stick` false, where layout put
// them): the colour at (10, 10) of the 200 x 200 view.
uint32_t painted_sticky(const std::string& markup, const std::string& sheet, float inner, bool stick, bool& skip) {
  auto page = layouttest::load(markup, kBody + sheet, 200, 200);
  skip = !page;
  if (!page) return 0;
  painttest::Canvas canvas(200, 200);
  if (auto sc = page->doc.get_element_by_id("sc")) canvas.scroll_offsets[*sc] = {0, inner};
  std::vector<layout::StickyBox> boxes = layout::sticky_boxes(page->root);
  layout::StickyShifts shifts = layout::sticky_shifts(boxes, {0, 300, 200, 200}, canvas.scroll_offsets);
  paint::Painter p = canvas.painter(*page->text);
  p.scroll = {0, 300};
  if (stick) p.sticky = &shifts;
  p.paint(page->root);
  return canvas.at(10, 10);
}

// A red sticky square with top 0 covers the top of the scrolled view over
// the blue content below it, however it is met: in the flow, raised by a
// z-index, transformed, in a table's header row (whose own rectangle lies
// out of view), inside a scrolled box. Unshifted, it is out of view.
TEST(Sticky, PaintsWhereItsShiftTakesIt) {
  const std::string sq = square("h", "rgb(255,0,0)", "position:sticky;top:0");
  const std::string tall = "#t{height:2000px;background:rgb(0,0,255)}";
  struct Case {
    const char* what;
    std::string markup, sheet;
    float inner;
  } cases[] = {
      {"in the flow", "<div id=h></div><div id=t></div>", sq + tall, 0},
      {"with a z-index", "<div id=h></div><div id=t></div>", sq + "#h{z-index:1}" + tall, 0},
      {"transformed", "<div id=h></div><div id=t></div>", sq + "#h{transform:scale(0.5);transform-origin:0 0}" + tall,
       0},
      {"a header cell", "<table style='border-spacing:0'><thead><tr><th id=h style='padding:0'></th></tr></thead>"
                        "<tbody><tr><td id=t style='padding:0;width:100px'></td></tr></tbody></table>"
                        "<div style='height:2000px'></div>",
       sq + tall, 0},
      {"inside a scrolled box",
       "<div style='height:300px'></div><div id=sc><div id=h></div><div id=t></div></div>"
       "<div style='height:2000px'></div>",
       sq + tall + "#sc{overflow:auto;height:150px}", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool skip = false;
    EXPECT_EQ(painted_sticky(c.markup, c.sheet, c.inner, true, skip), kRed);
    if (skip) GTEST_SKIP() << "no installed fonts";
    EXPECT_EQ(painted_sticky(c.markup, c.sheet, c.inner, false, skip), kBlue);
  }
}

}  // namespace
