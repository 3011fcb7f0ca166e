#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "support/allocations.h"

namespace {

using rendertest::make;

TEST(UpdateRendering, FirstUpdateRunsEverythingThenNothing) {
  NEED_FONTS();
  auto f = make("<p id=a>hello</p>");
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().layout_generation, 1u);
  EXPECT_EQ(f.rs().style_generation, 1u);
  EXPECT_FALSE(f.rs().style_dirty);
  EXPECT_FALSE(f.rs().layout_dirty);
  ASSERT_TRUE(f.rs().box_tree);
  EXPECT_FALSE(f.update());
  EXPECT_EQ(f.rs().layout_generation, 1u);
  EXPECT_EQ(f.rs().style_generation, 1u);
}

TEST(UpdateRendering, ViewportToleranceIsHalfAPixel) {
  NEED_FONTS();
  struct Case {
    float dw, dh;
    bool runs;
  } cases[] = {{0.5f, 0, false}, {-0.5f, 0, false}, {0, 0.5f, false}, {0.51f, 0, true}, {0, -0.51f, true}};
  for (const Case& c : cases) {
    auto f = make("<p>x</p>");
    ASSERT_TRUE(f.update(800, 600));
    EXPECT_EQ(f.update(800 + c.dw, 600 + c.dh), c.runs) << c.dw << " " << c.dh;
    EXPECT_EQ(f.rs().style_generation, c.runs ? 2u : 1u);
    EXPECT_EQ(f.rs().layout_generation, c.runs ? 2u : 1u);
  }
}

TEST(UpdateRendering, LayoutDirtyRunsOnlyTheLayout) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  ASSERT_TRUE(f.update());
  f.rs().layout_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, 1u);
  EXPECT_EQ(f.rs().layout_generation, 2u);
}

TEST(UpdateRendering, StyleDirtyRestylesAndMutationCounterIsKept) {
  NEED_FONTS();
  auto f = make("<p id=a>x</p>");
  ASSERT_TRUE(f.update());
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update(800, 600, 7));
  EXPECT_EQ(f.rs().style_generation, 2u);
  EXPECT_EQ(f.rs().script_mutations_seen, 7u);
}

// Far more positioned spans than the memory left holds the styles and boxes
// of: the update drops what it built and says why, instead of throwing, and
// runs no pass again.
void lay_out_without_memory() {
  std::string markup;
  for (int i = 0; i < 50000; ++i) {
    markup += "<span style=\"position:absolute;left:" + std::to_string(i) + "px\">x</span>";
  }
  auto f = make(markup);
  testsupport::cap_address_space(uint64_t(16) << 20);
  bool ran = f.update();
  render::RenderState& s = f.rs();
  bool dropped = ran && s.failure && !s.box_tree && !s.styles && s.content_size.first == 0;
  s.style_dirty = true;
  bool stays_dropped = !f.update() && !s.box_tree;
  std::exit(dropped && stays_dropped ? 0 : 3);
}

TEST(UpdateRendering, AnAllocationFailureDropsTheBoxes) {
  NEED_FONTS();
  EXPECT_EXIT(lay_out_without_memory(), ::testing::ExitedWithCode(0), "");
}

TEST(UpdateRendering, BusyDocumentChangesNothing) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  {
    auto busy = f.doc->borrow_mut();
    EXPECT_FALSE(f.update());
  }
  EXPECT_TRUE(f.rs().layout_dirty);
  EXPECT_TRUE(f.rs().style_dirty);
  EXPECT_EQ(f.rs().layout_generation, 0u);
  EXPECT_TRUE(f.update());
}

TEST(UpdateRendering, AttributeAndTextChangesRestyleOnlyWhenFlagged) {
  NEED_FONTS();
  auto f = make("<style>.wide{width:300px}</style><div id=a>x</div>");
  ASSERT_TRUE(f.update());
  dom::NodeId a = f.id("a");
  f.doc->borrow_mut()->element(a)->set_attribute("class", "wide");
  // A change the page did not report runs nothing.
  EXPECT_FALSE(f.update());
  f.rs().style_dirty = true;
  EXPECT_TRUE(f.update());
  EXPECT_EQ(f.rs().style_generation, 2u);
  EXPECT_FALSE(f.rs().snapshot);
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
  ASSERT_TRUE(rects.contains(a));
  EXPECT_EQ(rects.at(a).width, 300);
}

TEST(UpdateRendering, SnapshotFollowsEveryLayout) {
  NEED_FONTS();
  auto f = make("<div id=a style='height:40px'>x</div><span id=s>word</span>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update(640, 480));
  // The rectangles wait for their first read.
  EXPECT_TRUE(f.rs().snapshot->borrow()->element_rects.due);
  EXPECT_TRUE(f.rs().snapshot->borrow()->element_rects.slots.empty());
  render::collect_due_rects(f.rs());
  auto snap = f.rs().snapshot->borrow();
  EXPECT_FALSE(snap->element_rects.due);
  EXPECT_EQ(snap->layout_generation, 1u);
  EXPECT_EQ(snap->viewport_width, 640);
  EXPECT_EQ(snap->viewport_height, 480);
  dom::NodeId a = f.id("a"), s = f.id("s");
  ASSERT_GT(snap->styles.size(), a);
  EXPECT_TRUE(snap->styles[a]);
  ASSERT_TRUE(snap->element_rects.contains(a));
  EXPECT_EQ(snap->element_rects.at(a).height, 40);
  // An inline element has no box of its own: its text fragments give its rectangle.
  ASSERT_TRUE(snap->element_rects.contains(s));
  EXPECT_GT(snap->element_rects.at(s).width, 0);
  EXPECT_GE(snap->element_rects.at(s).y, 40);
}

// Lookups of elements' boxes: the first after a layout walks the tree, the
// next builds the index of the tree's boxes, which holds until the boxes
// are laid out or built again.
TEST(UpdateRendering, TheBoxIndexComesWithTheSecondLookupAndGoesWithTheBoxes) {
  NEED_FONTS();
  auto f = make("<div id=a style='height:40px'>x</div><p id=p>y</p>");
  ASSERT_TRUE(f.update(640, 480));
  EXPECT_EQ(render::box_index(f.rs()), nullptr);
  const layout::BoxIndex* index = render::box_index(f.rs());
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(render::box_index(f.rs()), index);
  const layout::LayoutBox* a = index->box(f.id("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rect.h, 40);
  // A layout for another viewport replaces what the index points at.
  ASSERT_TRUE(f.update(500, 480));
  EXPECT_FALSE(f.rs().box_index);
  EXPECT_EQ(render::box_index(f.rs()), nullptr);
  ASSERT_NE(render::box_index(f.rs()), nullptr);
  EXPECT_EQ(render::box_index(f.rs())->box(f.id("p"))->rect.w, 500 - 2 * 8);
}

// An element without a box of its own spans the text and boxes rendered
// inside it: nested inline elements, a shadow host's shadow tree, slotted
// children and blocks inside an inline element.
TEST(UpdateRendering, ElementsWithoutABoxSpanTheirContent) {
  NEED_FONTS();
  struct Case {
    const char* markup;
    float min_width, min_height;
  } cases[] = {
      {"<p><span id=e><b>hello</b> <i>world</i></span></p>", 40, 10},
      {"<p><my-el id=e><template shadowrootmode=open><b>hello</b> <i>world</i></template></my-el></p>", 40, 10},
      {"<p><my-el id=e><template shadowrootmode=open>[<slot></slot>]</template><b>slotted text</b></my-el></p>", 60,
       10},
      {"<my-el id=e><template shadowrootmode=open><div style='width:120px;height:30px'></div></template></my-el>",
       120, 30},
      {"<span id=e><div style='width:80px;height:30px'></div></span>", 80, 30},
  };
  for (const Case& c : cases) {
    auto f = make(c.markup);
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
    ASSERT_TRUE(rects.contains(f.id("e"))) << c.markup;
    EXPECT_GE(rects.at(f.id("e")).width, c.min_width) << c.markup;
    EXPECT_GE(rects.at(f.id("e")).height, c.min_height) << c.markup;
  }
}

const char* const kBlockInInlineSheet =
    "<style>body{margin:0;font:16px/20px sans-serif} .c{width:300px} .b{width:120px;height:30px}"
    " .before::before{content:'zz';display:block;width:50px;height:10px}"
    " .after::after{content:'zz';display:block;width:50px;height:10px}</style>";

// A block inside an inline element lies in an anonymous block as wide as
// its container's content box, and the inline element's rectangle holds
// that block rather than the block itself, whatever the block's own width
// and margins; so does a block made for its ::before or ::after content.
// Out-of-flow boxes stay out of it. The figures are headless Chromium's
// getBoundingClientRect for the same markup.
TEST(UpdateRendering, InlineAroundABlockSpansTheAnonymousBlock) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* markup;  // #e is read
    render::ElementRect chromium;
  } cases[] = {
      {"text around", "<div class=c><span id=e>aa<div class=b>x</div>cc</span></div>", {0, 1, 300, 67}},
      {"only the block", "<div class=c><span id=e><div class=b></div></span></div>", {0, 0, 300, 30}},
      {"nested inlines, block margins",
       "<div class=c>a<span id=e>b<div class=b style='margin:5px 10px'>x</div>c</span>d</div>", {0, 1, 300, 77}},
      {"container padding", "<div class=c style='padding-left:11px'><span id=e><div class=b>x</div>cc</span></div>",
       {11, 0, 300, 48}},
      {"two blocks",
       "<div class=c><span id=e>aa<div class=b style='margin:6px 0 4px'>x</div>"
       "<div class=b style='margin:8px 0 3px'>y</div>cc</span></div>",
       {0, 1, 300, 114}},
      {"block wider than the container",
       "<div class=c style='padding:3px 9px 0 13px;border:2px solid'><span id=e>aa"
       "<div class=b style='width:500px'>x</div>cc</span></div>",
       {15, 6, 300, 67}},
      {"inside an inline block",
       "<div class=c><span style='display:inline-block;width:200px'><span id=e>a<div class=b>x</div></span></span>"
       "</div>",
       {0, 1, 200, 49}},
      {"block with auto width and a border",
       "<div class=c><span id=e>aa<div class=b style='width:auto;margin:0 20px;border:3px solid'>x</div>cc</span>"
       "</div>",
       {0, 1, 300, 73}},
      {"block-level inline element",
       "<div class=c><span id=e>aa<span style='display:block;width:50px;height:10px'></span><span>q</span></span>"
       "</div>",
       {0, 1, 300, 47}},
      {"table", "<div class=c><span id=e>aa<table><tr><td>x</td></tr></table>cc</span></div>", {0, 1, 300, 63}},
      {"::before block", "<div class=c><span id=e class=before>ww</span></div>", {0, 0, 300, 28}},
      {"::after block", "<div class=c><span id=e class=after>ww</span></div>", {0, 1, 300, 29}},
      {"::before block alone", "<div class=c><span id=e class=before></span></div>", {0, 0, 300, 10}},
      {"absolutely positioned block",
       "<div class=c><span id=e>aa<div class=b style='position:absolute'>x</div></span></div>", {0, 1, 17.8f, 17}},
  };
  for (const Case& c : cases) {
    auto f = make(std::string(kBlockInInlineSheet) + c.markup);
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
    ASSERT_TRUE(rects.contains(f.id("e"))) << c.what;
    render::ElementRect r = rects.at(f.id("e"));
    EXPECT_NEAR(r.x, c.chromium.x, 0.01) << c.what;
    EXPECT_NEAR(r.y, c.chromium.y, 0.01) << c.what;
    EXPECT_NEAR(r.width, c.chromium.width, 0.01) << c.what;
    EXPECT_NEAR(r.height, c.chromium.height, 0.01) << c.what;
  }
}

// Inline ::before and ::after content is laid out with its padding,
// borders and margins, as an inline element would be, and widens the
// rectangle of its element by its box; one with side margins gives the
// element a box of its own on the line, spanning the element's font. The
// figures are headless Chromium's for the same markup: the element's x, y
// from its line's top, width and height, and where the text after it starts.
TEST(UpdateRendering, InlineGeneratedContentWidensItsElement) {
  NEED_FONTS();
  struct Case {
    const char* pseudo;
    float x, y, width, height, next_x;
  } cases[] = {
      {"::after{content:'x';padding:4px}", 0, -3, 24.91f, 25, 24.91f},
      {"::after{content:'x';border:3px solid}", 0, -2, 22.91f, 23, 22.91f},
      {"::after{content:'x';margin:0 5px}", 0, 1, 26.91f, 17, 26.91f},
      {"::after{content:'x';padding:1px 3px;background:red;margin-left:4px}", 0, 1, 26.91f, 17, 26.91f},
      {"::before{content:'x';padding:0 8px}", 0, 1, 32.91f, 17, 32.91f},
      {"::after{content:'x';padding:0 6px;background:red}", 0, 1, 28.91f, 17, 28.91f},
  };
  for (const Case& c : cases) {
    auto f = make(std::string("<style>body{margin:0;font:16px/20px 'Liberation Sans'} #e") + c.pseudo +
                  "</style><div id=d><span id=e>a</span><span id=n>b</span></div>");
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
    render::ElementRect e = rects.at(f.id("e")), d = rects.at(f.id("d"));
    EXPECT_NEAR(e.x, c.x, 0.02) << c.pseudo;
    EXPECT_NEAR(e.y - d.y, c.y, 0.02) << c.pseudo;
    EXPECT_NEAR(e.width, c.width, 0.02) << c.pseudo;
    EXPECT_NEAR(e.height, c.height, 0.02) << c.pseudo;
    EXPECT_NEAR(rects.at(f.id("n")).x, c.next_x, 0.02) << c.pseudo;
  }
}

// An inline element's rectangles are the parts of its lines it holds, each
// as wide as what it holds there without the spaces that hang at the line's
// end, with its own padding and border where it has them, and the
// anonymous block around a block inside it; its bounding rectangle is
// their union, which rectangles without area (a <br>'s, an empty piece of
// a box open across a break) do not widen. A <br> lies after its line's
// content, left of the spaces that hang there. The figures are headless
// Chromium's getBoundingClientRect and getClientRects for the same markup
// (no rects: not checked one by one). Without edges of its own an element
// has one rectangle for each piece it holds on a line.
TEST(UpdateRendering, InlineFragmentsAreTheLinePartsTheyHold) {
  NEED_FONTS();
  using R = render::ElementRect;
  struct Case {
    const char* what;
    const char* markup;  // #e is read
    R bounding;
    std::vector<R> rects;
    bool limited_quirks = false;  // the line height calculation of quirks mode
  } cases[] = {
      {"wrapped", "<div style='width:100px'><span id=e>aaa bbb ccc ddd eee fff</span></div>", {0, 1, 86.28f, 37},
       {{0, 1, 86.28f, 17}, {0, 21, 75.05f, 17}}},
      {"wrapped, centred", "<div style='width:100px;text-align:center'><span id=e>aaa bbb ccc ddd eee fff</span></div>",
       {6.86f, 1, 86.28f, 37}, {{6.86f, 1, 86.28f, 17}, {12.47f, 21, 75.05f, 17}}},
      {"wrapped, right", "<div style='width:100px;text-align:right'><span id=e>aaa bbb ccc ddd eee fff</span></div>",
       {13.72f, 1, 86.28f, 37}, {{13.72f, 1, 86.28f, 17}, {24.95f, 21, 75.05f, 17}}},
      {"inner of nested, wrapped", "<div style='width:100px'><span>aaa <i id=e>bbb ccc ddd</i> eee fff</span></div>",
       {0, 1, 86.28f, 37}, {{31.14f, 1, 55.14f, 17}, {0, 21, 26.7f, 17}}},
      {"outer of nested, wrapped", "<div style='width:100px'><span id=e>aaa <i>bbb ccc ddd</i> eee fff</span></div>",
       {0, 1, 86.28f, 37}, {{0, 1, 31.14f, 17}, {31.14f, 1, 55.14f, 17}, {0, 21, 26.7f, 17}, {26.7f, 21, 48.34f, 17}}},
      // Without edges of its own, one for each run of one direction, those
      // of one text from left to right.
      {"mixed directions", "<div class=c><span id=e>def \u05e9\u05dc\u05d5\u05dd <i>\u05e2\u05d5\u05dc\u05dd</i> ghi</span></div>",
       {0, 1, 124.58f, 17}, {{0, 1, 26.69f, 17}, {59.17f, 1, 39.61f, 17}, {26.69f, 1, 32.48f, 17}, {98.78f, 1, 25.8f, 17}}},
      {"isolated, right to left", "<div class=c><span id=e dir=rtl>abc \u05e9\u05dc\u05d5\u05dd</span></div>",
       {0, 1, 65.41f, 17}, {{0, 1, 39.61f, 17}, {39.61f, 1, 25.8f, 17}}},
      {"in a right-to-left block",
       "<div class=c dir=rtl><span id=e>\u05e2\u05d5\u05dc\u05dd abc def \u05e9\u05dc\u05d5\u05dd</span></div>",
       {170.98f, 1, 129.02f, 17}, {{170.98f, 1, 39.61f, 17}, {210.59f, 1, 52.48f, 17}, {263.08f, 1, 36.92f, 17}}},
      {"preserved spaces at the end", "<div class=c style='white-space:pre'><span id=e>aa   </span></div>",
       {0, 1, 31.14f, 17}, {{0, 1, 31.14f, 17}}},
      {"space at the end of the last line", "<div class=c><span id=e>aa </span></div>", {0, 1, 17.8f, 17},
       {{0, 1, 17.8f, 17}}},
      {"split by a block", "<div class=c><span id=e>aa<div class=b>x</div>cc</span></div>", {0, 1, 300, 67},
       {{0, 1, 17.8f, 17}, {0, 20, 300, 30}, {0, 51, 16, 17}}},
      // A box of its own opens again after each block that splits it,
      // without its start edges.
      {"split by a block, with a background",
       "<div class=c><span id=e style='background:red'>aa<div class=b>x</div>cc</span></div>", {0, 1, 300, 67},
       {{0, 1, 17.8f, 17}, {0, 20, 300, 30}, {0, 51, 16, 17}}},
      {"bordered, split by two blocks",
       "<div class=c><span id=e style='border:3px solid;padding:0 7px'>x<div class=b>b1</div>mid<div class=b>b2</div>"
       "end</span></div>",
       {0, -2, 300, 123},
       {{0, -2, 18, 23}, {0, 20, 300, 30}, {0, 48, 25.78f, 23}, {0, 70, 300, 30}, {0, 98, 36.7f, 23}}},
      {"holding only a preserved break", "<div class=c style='white-space:pre'>aa<span id=e>\n</span>b</div>",
       {17.8f, 1, 0, 17}, {{17.8f, 1, 0, 17}}},
      {"padding and border", "<div class=c>x<span id=e style='padding:0 5px;border:2px solid'>aa bb</span>y</div>",
       {8, -1, 54.05f, 21}, {{8, -1, 54.05f, 21}}},
      {"padding and border, wrapped",
       "<div style='width:60px'>x<span id=e style='padding:3px 5px;border:2px solid'>aaa bbb ccc</span>y</div>",
       {0, -4, 41.7f, 67}, {{8, -4, 33.7f, 27}, {0, 16, 26.7f, 27}, {0, 36, 31, 27}}},
      {"bordered, around a larger font",
       "<div class=c><span id=e style='border:1px solid'>a<span style='font-size:40px'>B</span>c</span></div>",
       {0, 9, 45.59f, 19}, {{0, 9, 45.59f, 19}}},
      {"around a padded inline", "<div class=c><span id=e>a<b style='padding:4px 6px'>B</b>c</span></div>",
       {0, -3, 40.47f, 25}, {{0, 1, 8.91f, 17}, {8.91f, -3, 23.56f, 25}, {32.47f, 1, 8, 17}}},
      {"around a bordered inline, wrapped",
       "<div style='width:100px'><span id=e>aa <b style='border:1px solid'>bbb ccc ddd</b> ee</span></div>",
       {0, 0, 83.72f, 39}, {}},
      {"empty", "<div class=c>x<span id=e></span>y</div>", {8, 1, 0, 17}, {{8, 1, 0, 17}}},
      {"empty with padding", "<div class=c>x<span id=e style='padding:0 4px'></span>y</div>", {8, 1, 8, 17},
       {{8, 1, 8, 17}}},
      {"a picture after a block", "<div class=c><a id=e href=#><div class=b>x</div><img width=24 height=24 "
                                  "style='margin-right:5px'></a></div>",
       {0, 0, 300, 57}, {}},
      {"holding only a positioned box", "<div class=c>x<span id=e><a style='position:absolute'>#</a></span>y</div>",
       {8, 1, 0, 17}, {{8, 1, 0, 17}}},
      {"holding only a float", "<div class=c>x<span id=e><b style='float:left'>f</b></span>y</div>",
       {13.33f, 1, 0, 17}, {{13.33f, 1, 0, 17}}},
      {"a block", "<div class=c><div id=e class=b></div></div>", {0, 0, 120, 30}, {{0, 0, 120, 30}}},
      {"a break after a space", "<div class=c>aa <br id=e>b</div>", {17.8f, 1, 0, 17}, {{17.8f, 1, 0, 17}}},
      {"a break, centred", "<div class=c style='text-align:center'>aa <br id=e>b</div>", {158.9f, 1, 0, 17},
       {{158.9f, 1, 0, 17}}},
      {"a break alone", "<div class=c><br id=e></div>", {0, 1, 0, 17}, {{0, 1, 0, 17}}},
      {"a break after preserved spaces", "<div class=c style='white-space:pre'>aa  <br id=e>b</div>",
       {26.69f, 1, 0, 17}, {{26.69f, 1, 0, 17}}},
      {"a break after a wrap", "<div style='width:40px'>aa bb <br id=e>c</div>", {17.8f, 21, 0, 17},
       {{17.8f, 21, 0, 17}}},
      {"a break alone in a larger font", "<div class=c><span id=e style='font-size:30px'><br></span>y</div>",
       {0, -7, 0, 33}, {{0, -7, 0, 33}}},
      {"closed after a break", "<div class=c><span id=e style='border:1px solid'>aa<br></span>b</div>",
       {0, 0, 19.8f, 19}, {{0, 0, 19.8f, 19}}},
      {"a link around a picture, spaces inside", "<div class=c><a id=e href=#>\n<img width=24 height=24>\n</a>\n</div>",
       {0, 10, 24, 17}, {{0, 10, 24, 17}}},
      {"empty after a space at the line's end", "<div style='width:36px'>aaaa <span id=e></span></div>",
       {35.59f, 1, 0, 17}, {{35.59f, 1, 0, 17}}},
      {"a break after a larger inline, limited quirks", "<div class=c><span style='font-size:30px'>A</span><br id=e>b</div>",
       {20.01f, 20, 0, 0}, {{20.01f, 20, 0, 0}}, true},
      {"a break after the block's text, limited quirks",
       "<div class=c>a<span style='font-size:30px'>A</span><br id=e>b</div>", {28.91f, 6, 0, 17}, {{28.91f, 6, 0, 17}},
       true},
      {"a break in an empty inline, limited quirks",
       "<div class=c><span style='font-size:8px'>A</span><span><br id=e></span>b</div>", {5.34f, 1, 0, 17},
       {{5.34f, 1, 0, 17}}, true},
      {"a break alone, limited quirks", "<div class=c><br id=e>b</div>", {0, 1, 0, 17}, {{0, 1, 0, 17}}, true},
      {"opened before a break", "<div class=c><span id=e><br>bb</span></div>", {0, 21, 17.8f, 17},
       {{0, 1, 0, 17}, {0, 21, 17.8f, 17}}},
      // An inline box with a font of its own shows through to what it
      // holds, unless that is an atomic box, or an inline box moved off
      // its baseline or with a font other than its own.
      {"around a padded inline holding a picture",
       "<div class=c><span id=e style='font-size:20px'><b style='padding:0 5px'><img width=20 height=10></b>cc</span></div>",
       {0, -1, 50, 22}, {{0, -1, 30, 22}, {30, -1, 20, 22}}},
      {"around a raised inline", "<div class=c><span id=e style='font-size:20px'>aa<b style='vertical-align:4px'>bb</b>cc</span></div>",
       {0, 3, 66.69f, 22}, {{0, 3, 66.69f, 22}}},
      {"around a smaller inline", "<div class=c><span id=e style='font-size:20px'>aa<b style='font-size:10px'>bb</b>cc</span></div>",
       {0, -1, 54.47f, 22}, {{0, -1, 54.47f, 22}}},
      // So does one holding an inline box with margins, and one drawn as a
      // whole of its own (positioned, an effect over its content).
      {"around an inline with a top margin", "<div class=c><span id=e><b style='margin-top:8px;padding-top:4px'>bb</b>cc</span></div>",
       {0, 1, 35.55f, 17}, {{0, 1, 35.55f, 17}}},
      {"positioned, around a padded inline",
       "<div class=c><span id=e style='position:relative'><b style='padding:4px 0 6px'>bb</b>cc</span></div>",
       {0, 1, 35.55f, 17}, {{0, 1, 35.55f, 17}}},
      {"smaller, around a padded inline holding a picture",
       "<div class=c>x<span id=e style='font-size:10px'><b style='padding:3px 5px'>b<img width=20 height=30></b>cc</span></div>",
       {8, 18, 46.11f, 17}, {{8, 18, 36.11f, 17}, {44.11f, 21, 10, 11}}},
      // vertical-align text-top and text-bottom put the top and bottom of
      // an inline box's line height at its parent's text top and bottom,
      // middle its middle half the parent's x-height above the baseline.
      {"text-top", "<div class=c>x<span id=e style='vertical-align:text-top;font-size:10px'>a</span></div>",
       {8, 5, 5.56f, 11}, {{8, 5, 5.56f, 11}}},
      {"text-top, line height normal",
       "<div class=c>x<span id=e style='vertical-align:text-top;font-size:10px;line-height:normal'>a</span></div>",
       {8, 1, 5.56f, 11}, {{8, 1, 5.56f, 11}}},
      {"text-bottom", "<div class=c>x<span id=e style='vertical-align:text-bottom;font-size:10px'>a</span></div>",
       {8, 4, 5.56f, 11}, {{8, 4, 5.56f, 11}}},
      {"text-bottom, larger",
       "<div class=c style='line-height:normal'>x<span id=e style='vertical-align:text-bottom;font-size:30px'>a</span></div>",
       {8, 0, 16.69f, 33}, {{8, 0, 16.69f, 33}}},
      {"middle", "<div class=c>x<span id=e style='vertical-align:middle;font-size:10px'>a</span></div>",
       {8, 4.77f, 5.56f, 11}, {{8, 4.77f, 5.56f, 11}}},
      {"middle, same font", "<div class=c>x<span id=e style='vertical-align:middle'>a</span></div>",
       {8, 1.77f, 8.91f, 17}, {{8, 1.77f, 8.91f, 17}}},
  };
  auto near = [](const R& a, const R& b) {
    return std::fabs(a.x - b.x) < 0.02f && std::fabs(a.y - b.y) < 0.02f && std::fabs(a.width - b.width) < 0.02f &&
           std::fabs(a.height - b.height) < 0.02f;
  };
  auto text = [](const R& r) { return testing::PrintToString(std::vector<float>{r.x, r.y, r.width, r.height}); };
  for (const Case& c : cases) {
    auto f = make(std::string(kBlockInInlineSheet) + c.markup);
    f.doc->borrow_mut()->limited_quirks = c.limited_quirks;
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
    ASSERT_TRUE(rects.contains(f.id("e"))) << c.what;
    EXPECT_TRUE(near(rects.at(f.id("e")), c.bounding)) << c.what << ": " << text(rects.at(f.id("e")));
    std::vector<R> got = render::fragment_rects(*f.doc->borrow(), rects, f.id("e"));
    ASSERT_FALSE(got.empty()) << c.what;
    // The union leaves out rectangles without area, but for the first
    // when all are so.
    auto flat = [](const R& r) { return r.width <= 0 || r.height <= 0; };
    R all = got[0];
    for (const R& r : got) {
      if (flat(r)) continue;
      if (flat(all)) all = r;
      all = R{std::fmin(all.x, r.x), std::fmin(all.y, r.y), std::fmax(all.x + all.width, r.x + r.width),
              std::fmax(all.y + all.height, r.y + r.height)};
      all.width -= all.x;
      all.height -= all.y;
    }
    EXPECT_TRUE(near(all, c.bounding)) << c.what << ": the union " << text(all);
    if (c.rects.empty()) continue;
    if (got.size() != c.rects.size()) {
      ADD_FAILURE() << c.what << ": " << got.size() << " rectangles";
      continue;
    }
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(near(got[i], c.rects[i])) << c.what << " " << i << ": " << text(got[i]);
  }
}

// An element without a rectangle has no fragments; one laid out as a block
// has its box alone.
TEST(UpdateRendering, FragmentsOfElementsWithoutLines) {
  NEED_FONTS();
  auto f = make(std::string(kBlockInInlineSheet) +
                "<div class=c id=c><span id=n style='display:none'>x</span><div class=b id=b>x<br>y</div></div>");
  ASSERT_TRUE(f.update());
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
  EXPECT_TRUE(render::fragment_rects(*f.doc->borrow(), rects, f.id("n")).empty());
  std::vector<render::ElementRect> b = render::fragment_rects(*f.doc->borrow(), rects, f.id("b"));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], (render::ElementRect{0, 0, 120, 30}));
}

// The rectangles collected after layouts that kept boxes follow the
// anonymous block around a block in an inline element as a collection over
// the whole box tree does: the container narrowed, the block grew, the
// inline element took a ::before block and another block. The widths and
// heights are headless Chromium's for the markup each step leaves.
TEST(UpdateRendering, InlineAroundABlockFollowsChangesAsAFullCollection) {
  NEED_FONTS();
  auto f = make(std::string(kBlockInInlineSheet) +
                "<p id=p>before</p><div class=c id=c><span id=e>aa<div class=b id=d>x</div>cc</span></div><p id=a>after</p>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  render::collect_due_rects(f.rs());
  uint64_t counter = 0;
  // Each change noted as the natives note a script's, the document let go
  // before the rendering hears of it.
  auto noted = [&](const std::function<void(dom::Document&)>& change) {
    change(*f.doc->borrow_mut());
    ++f.doc->borrow_mut()->changes.described;
    render::note_script_mutations(f.rs(), ++counter);
  };
  auto set = [&](const char* id, const char* name, const char* value) {
    noted([&](dom::Document& doc) {
      dom::NodeId n = *doc.get_element_by_id(id);
      doc.element(n)->set_attribute(name, value);
      doc.changes.note(dom::ChangeLog::Kind::Attribute, n, name);
    });
  };
  auto set_text = [&](const char* id, const char* text) {
    noted([&](dom::Document& doc) {
      dom::NodeId t = *doc.node(*doc.get_element_by_id(id)).first_child;
      doc.node(t).data.text()->text = text;
      doc.changes.note(dom::ChangeLog::Kind::Text, t);
    });
  };
  auto add_block = [&] {
    noted([&](dom::Document& doc) {
      dom::NodeId span = *doc.get_element_by_id("e");
      doc.append_child(span, doc.create_element("div", {{"class", "b"}, {"style", "margin-left:200px"}}));
      doc.changes.note(dom::ChangeLog::Kind::Children, span);
    });
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    float width, height;
  } steps[] = {
      {"text after", [&] { set_text("a", "after, longer"); }, 300, 67},
      {"text before", [&] { set_text("p", "before, taller and taller and taller and taller and taller and taller"); }, 300, 67},
      {"text in the inline", [&] { set_text("e", "aa bb"); }, 300, 67},
      {"container narrowed", [&] { set("c", "style", "width:250px"); }, 250, 67},
      {"block grew", [&] { set("d", "style", "height:50px"); }, 250, 87},
      {"::before block", [&] { set("e", "class", "before"); }, 250, 98},
      {"another block", add_block, 250, 130},
  };
  for (const Step& s : steps) {
    s.change();
    f.update();
    render::ElementRects fresh;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), fresh);
    render::collect_due_rects(f.rs());
    auto snap = f.rs().snapshot->borrow();
    size_t n = std::max(fresh.slots.size(), snap->element_rects.slots.size());
    for (dom::NodeId id = 0; id < n; ++id) {
      EXPECT_EQ(fresh.find(id), snap->element_rects.find(id)) << s.what << ", node " << id;
    }
    std::optional<render::ElementRect> e = snap->element_rects.find(f.id("e"));
    ASSERT_TRUE(e) << s.what;
    EXPECT_EQ(e->width, s.width) << s.what;
    EXPECT_NEAR(e->height, s.height, 0.01) << s.what;
  }
}

// The element with id `name`, shadow trees searched too.
dom::NodeId any_id(const rendertest::Fixture& f, std::string_view name) {
  auto d = f.doc->borrow();
  for (dom::NodeId id = 0; id < d->nodes.size(); ++id) {
    const dom::ElementData* e = d->element(id);
    if (e && e->get_attribute("id") == name) return id;
  }
  ADD_FAILURE() << "no element " << name;
  return 0;
}

// Slotted content is rendered in its slot, so it widens the elements
// without a box around the slot and stops at the first box there, as the
// same content written in place of the slot does: the rectangle of #e is
// the same to the bit with the shadow tree as with its flattened markup.
TEST(UpdateRendering, SlottedContentSpansTheElementsAroundItsSlot) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* shadow;
    const char* flat;
  } cases[] = {
      {"an inline around the slot",
       "<p><my-el><template shadowrootmode=open><span id=e>in <slot></slot></span></template><b>named</b> bold</my-el>"
       "</p>",
       "<p><my-el><span id=e>in <slot><b>named</b> bold</slot></span></my-el></p>"},
      {"an inline around a named slot, after a block",
       "<my-el><template shadowrootmode=open><div>[<slot></slot>]</div><i id=e>in <slot name=x></slot></i></template>"
       "<p>slotted</p><span slot=x>named <b>bold</b></span></my-el>",
       "<my-el><div>[<slot><p>slotted</p></slot>]</div><i id=e>in <slot name=x><span slot=x>named <b>bold</b></span>"
       "</slot></i></my-el>"},
      {"a host around a block that a slotted block overflows",
       "<my-el id=e><template shadowrootmode=open><div style='width:40px'>[<slot></slot>]</div></template>"
       "<p style='width:150px;margin:0'>wide</p></my-el>",
       "<my-el id=e><div style='width:40px'>[<slot><p style='width:150px;margin:0'>wide</p></slot>]</div></my-el>"},
      {"the host around the slot",
       "<p><my-el id=e><template shadowrootmode=open>a <slot></slot> b</template>slotted <b>text</b></my-el></p>",
       "<p><my-el id=e>a <slot>slotted <b>text</b></slot> b</my-el></p>"},
  };
  for (const Case& c : cases) {
    std::optional<render::ElementRect> rect[2];
    const char* markups[] = {c.shadow, c.flat};
    for (int i = 0; i < 2; ++i) {
      auto f = make(std::string("<style>body{margin:0;font:12px sans-serif}</style>") + markups[i]);
      ASSERT_TRUE(f.update());
      render::ElementRects rects;
      render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
      rect[i] = rects.find(any_id(f, "e"));
    }
    ASSERT_TRUE(rect[1]) << c.what;
    EXPECT_TRUE(rect[0] == rect[1]) << c.what << ": " << (rect[0] ? rect[0]->width : -1) << " wide, not "
                                    << rect[1]->width;
  }
  // A slot is display: contents: it has no rectangle of its own, in a
  // shadow tree or out of one (as in Chromium).
  const char* slots[] = {
      "<p><my-el><template shadowrootmode=open>a <slot id=e></slot> b</template>slotted <b>text</b></my-el></p>",
      "<p><my-el>a <slot id=e>slotted <b>text</b></slot> b</my-el></p>"};
  for (const char* markup : slots) {
    auto f = make(markup);
    ASSERT_TRUE(f.update());
    render::ElementRects rects;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
    EXPECT_FALSE(rects.find(any_id(f, "e"))) << markup;
  }
}

// Many named slots, some names twice, and children naming them or no slot:
// each child is rendered in the first slot of its name in tree order, as in
// the flattened markup, so the rectangles of the inline element around the
// slots and of every child are the same to the bit in both (seeded trees).
TEST(UpdateRendering, ManyNamedSlotsTakeTheirChildrenInTreeOrder) {
  NEED_FONTS();
  uint32_t seed = 17;
  auto rand = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 6; ++round) {
    const uint32_t names = 4 + rand(40);
    std::vector<uint32_t> slots, kids;
    for (uint32_t i = 0, n = 2 + rand(60); i < n; ++i) slots.push_back(rand(names));
    for (uint32_t i = 0, n = 2 + rand(80); i < n; ++i) kids.push_back(rand(names + 2));
    auto kid = [&](size_t k) {
      return "<b id=c" + std::to_string(k) + (kids[k] < names ? " slot=s" + std::to_string(kids[k]) : "") + ">" +
             std::string(1 + k % 5, 'w') + "</b>";
    };
    std::string shadow = "<p><my-el><template shadowrootmode=open><span id=e>";
    std::string flat = "<p><my-el><span id=e>";
    std::vector<bool> seen(names, false);
    for (size_t i = 0; i < slots.size(); ++i) {
      shadow += "<slot name=s" + std::to_string(slots[i]) + "></slot>|";
      flat += "<slot>";
      for (size_t k = 0; k < kids.size() && !seen[slots[i]]; ++k)
        if (kids[k] == slots[i]) flat += kid(k);
      seen[slots[i]] = true;
      flat += "</slot>|";
    }
    shadow += "</span></template>";
    for (size_t k = 0; k < kids.size(); ++k) shadow += kid(k) + " ";
    shadow += "</my-el></p>";
    flat += "</span></my-el></p>";
    std::vector<std::optional<render::ElementRect>> found[2];
    const std::string* markups[] = {&shadow, &flat};
    for (int i = 0; i < 2; ++i) {
      auto f = make("<style>body{margin:0;font:12px sans-serif}</style>" + *markups[i]);
      ASSERT_TRUE(f.update());
      render::ElementRects rects;
      render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
      found[i].push_back(rects.find(any_id(f, "e")));
      auto d = f.doc->borrow();
      for (size_t k = 0; k < kids.size(); ++k) {
        std::optional<render::ElementRect> r;
        for (dom::NodeId id = 0; id < d->nodes.size(); ++id) {
          const dom::ElementData* e = d->element(id);
          if (e && e->get_attribute("id") == "c" + std::to_string(k)) r = rects.find(id);
        }
        found[i].push_back(r);
      }
    }
    ASSERT_TRUE(found[1][0]) << flat;
    std::string differ;
    for (size_t k = 0; k < found[0].size(); ++k)
      if (!(found[0][k] == found[1][k])) differ += " " + std::to_string(k);
    EXPECT_EQ(differ, "") << "rectangles (0 for #e, then c0...) of " << shadow;
  }
}

// An element with display: contents has no box and, as one that is not
// rendered, no rectangle; what it holds keeps its own and widens the inline
// elements around it. Restyled to and from display: contents, the map
// follows as a full collection. The figures are headless Chromium's (only
// x and width where a line's height, which follows the font, comes first).
TEST(UpdateRendering, DisplayContentsElementsHaveNoRectangle) {
  NEED_FONTS();
  auto f = make(
      "<style>.ib{display:inline-block;width:30px;height:10px}</style>"
      "<div id=c1 style='display:contents'><div id=k1 style='height:20px;margin-left:5px'></div></div>"
      "<span id=o2><span id=c2 style='display:contents'><span id=i2 class=ib></span></span></span>"
      "<div style='width:300px'><span id=o3><span class=ib></span><div id=c3 style='display:contents'>"
      "<div id=k3 style='height:20px;width:100px'></div></div></span></div>"
      "<div id=c4 style='display:contents;border:5px solid;padding:3px'><span id=i4 class=ib></span></div>"
      "<div style='position:relative'><div id=c5 style='display:contents'><div id=k5 style='height:20px'></div>"
      "</div></div>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  struct Box {
    const char* id;
    float x, w, y = -1, h = -1;  // y and h below 0: not checked
  };
  const Box boxes[] = {{"k1", 13, 779, 8, 20}, {"o2", 8, 30}, {"i2", 8, 30}, {"o3", 8, 300},
                       {"k3", 8, 100},         {"i4", 8, 30}, {"k5", 8, 784}};
  auto check = [&](const char* what, std::vector<const char*> without) {
    render::ElementRects fresh;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), fresh);
    for (const char* id : without) EXPECT_FALSE(fresh.contains(f.id(id))) << what << ": " << id;
    for (const Box& b : boxes) {
      ASSERT_TRUE(fresh.contains(f.id(b.id))) << what << ": " << b.id;
      render::ElementRect r = fresh.at(f.id(b.id));
      EXPECT_NEAR(r.x, b.x, 0.01) << what << ": " << b.id;
      EXPECT_NEAR(r.width, b.w, 0.01) << what << ": " << b.id;
      if (b.y >= 0) EXPECT_NEAR(r.y, b.y, 0.01) << what << ": " << b.id;
      if (b.h >= 0) EXPECT_NEAR(r.height, b.h, 0.01) << what << ": " << b.id;
    }
    render::collect_due_rects(f.rs());
    auto snap = f.rs().snapshot->borrow();
    size_t n = std::max(fresh.slots.size(), snap->element_rects.slots.size());
    for (dom::NodeId id = 0; id < n; ++id) {
      EXPECT_EQ(fresh.find(id), snap->element_rects.find(id)) << what << ", node " << id;
    }
  };
  check("first layout", {"c1", "c2", "c3", "c4", "c5"});
  uint64_t counter = 0;
  auto set_style = [&](const char* id, const char* value) {
    {
      auto doc = f.doc->borrow_mut();
      dom::NodeId e = *doc->get_element_by_id(id);
      doc->element(e)->set_attribute("style", value);
      doc->changes.note(dom::ChangeLog::Kind::Attribute, e, "style");
      ++doc->changes.described;
    }
    render::note_script_mutations(f.rs(), ++counter);
    f.update();
  };
  set_style("c2", "");
  check("an inline again", {"c1", "c3", "c4", "c5"});
  EXPECT_NEAR(f.rs().snapshot->borrow()->element_rects.at(f.id("c2")).width, 30, 0.01);
  set_style("c2", "display:contents");
  set_style("c3", "display:contents;height:5px");
  check("display: contents again", {"c1", "c2", "c3", "c4", "c5"});
}

// Column and column group elements have no box: their rectangles are the
// columns they span, from the first row's top to the last row's bottom
// (the caption above left out); a column past the grid lies without size
// where its group starts. They follow the table when a layout moves it.
// Figures as headless Chromium gives them for the same markup.
TEST(UpdateRendering, ColumnElementsSpanTheirColumnsRows) {
  NEED_FONTS();
  auto f = make(
      "<style>body{margin:0} table{border-spacing:10px 4px;border:2px solid;padding:3px} td{padding:0} "
      "i{display:block;height:10px}</style><div id=above style='height:15px'></div><table id=t>"
      "<caption style='height:20px'></caption><colgroup id=g><col id=a><col id=b span=2></colgroup>"
      "<col id=c><col id=x><tr><td><i style='width:30px'></i><td><i style='width:40px'></i>"
      "<td><i style='width:50px'></i><td><i style='width:20px;height:16px'></i><tr><td><td><td><td></table>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  struct Box {
    const char* id;
    render::ElementRect r;
  } boxes[] = {{"g", {15, 44, 140, 20}},
               {"a", {15, 44, 30, 20}},
               {"b", {55, 44, 100, 20}},
               {"c", {165, 44, 20, 20}},
               {"x", {165, 44, 0, 0}}};
  auto check = [&](const char* what, float dy) {
    render::collect_due_rects(f.rs());
    auto snap = f.rs().snapshot->borrow();
    for (const Box& b : boxes) {
      render::ElementRect want = b.r;
      want.y += dy;
      EXPECT_EQ(snap->element_rects.find(f.id(b.id)), want) << what << ": " << b.id;
    }
  };
  check("first layout", 0);
  {
    dom::NodeId e = f.id("above");
    auto doc = f.doc->borrow_mut();
    doc->element(e)->set_attribute("style", "height:25px");
    doc->changes.note(dom::ChangeLog::Kind::Attribute, e, "style");
    ++doc->changes.described;
  }
  render::note_script_mutations(f.rs(), 1);
  f.update();
  check("the table moved down", 10);
}

// In a right-to-left table the columns run from the right, and so do the
// column elements' rectangles. Figures as headless Chromium gives them.
TEST(UpdateRendering, ColumnElementsOfARightToLeftTableRunFromTheRight) {
  NEED_FONTS();
  auto f = make(
      "<style>body{margin:0} table{border-spacing:10px 4px;border:2px solid;padding:3px} td{padding:0} "
      "i{display:block;height:10px}</style><div style='height:15px'></div><table id=t dir=rtl>"
      "<caption style='height:20px'></caption><colgroup id=g><col id=a><col id=b span=2></colgroup>"
      "<col id=c><col id=x><tr><td><i style='width:30px'></i><td><i style='width:40px'></i>"
      "<td><i style='width:50px'></i><td><i style='width:20px;height:16px'></i><tr><td><td><td><td></table>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  render::collect_due_rects(f.rs());
  auto snap = f.rs().snapshot->borrow();
  struct Box {
    const char* id;
    render::ElementRect r;
  } boxes[] = {{"g", {45, 44, 140, 20}},
               {"a", {155, 44, 30, 20}},
               {"b", {45, 44, 100, 20}},
               {"c", {15, 44, 20, 20}},
               {"x", {15, 44, 0, 0}}};
  for (const Box& b : boxes) EXPECT_EQ(snap->element_rects.find(f.id(b.id)), b.r) << b.id;
}

// A script's read of one element's rectangle after a layout is answered
// from the element's own box when it has one that is not generated content,
// to the bit as the collection of them all; the other elements, and any
// element once the boxes may not be the document's, wait for the collection.
TEST(UpdateRendering, OneElementsRectangleIsItsOwnBoxWithoutACollection) {
  NEED_FONTS();
  struct Case {
    const char* what;
    const char* markup;  // #e is read
    bool alone;          // answered without the collection
  } cases[] = {
      {"block", "<div><p id=e style='height:30px;margin:7px'>x</p></div>", true},
      {"block inside an inline", "<span>a<div id=e style='height:20px'>b</div>c</span>", true},
      {"inline block in a line", "<p>a <b>b <span id=e style='display:inline-block;padding:3px'>c</span></b></p>", true},
      {"cell", "<table><tr><td>a</td><td id=e>c</td></tr></table>", true},
      {"cell around a flex box", "<table><tr><td id=e style='display:flex;padding:4px'>c</td></tr></table>", true},
      {"absolutely positioned", "<div style='position:relative'><p id=e style='position:absolute;top:5px'>x</p></div>",
       true},
      {"inline", "<p>a <span id=e>word</span></p>", false},
      {"inline with a block after it", "<style>#e::after{content:'z';display:block}</style><p><span id=e>w</span></p>",
       false},
      {"contents", "<div id=e style='display:contents'><p>x</p></div>", false},
      {"not rendered", "<div style='display:none'><p id=e>x</p></div>", false},
      {"shadow host", "<div id=e><template shadowrootmode=open><p>s</p></template></div>", false},
  };
  for (const Case& c : cases) {
    auto f = make(std::string("<p>before</p>") + c.markup);
    f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
    ASSERT_TRUE(f.update());
    dom::NodeId e = f.id("e");
    std::optional<render::ElementRect> alone = render::due_element_rect(f.rs(), e);
    EXPECT_EQ(alone.has_value(), c.alone) << c.what;
    render::ElementRects all;
    render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), all);
    if (alone) {
      ASSERT_TRUE(all.contains(e)) << c.what;
      EXPECT_EQ(*alone, all.at(e)) << c.what;
    }
  }
  // A child list changed since the layout: the boxes are not the document's.
  // Here the inline element moved into #e still lies in its old line,
  // before #e's box, and makes #e's rectangle a union.
  auto f = make("<p><span id=s>moved</span></p><p id=e style='margin-left:40px'>x</p>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  ASSERT_TRUE(f.update());
  dom::NodeId e = f.id("e"), s = f.id("s");
  EXPECT_TRUE(render::due_element_rect(f.rs(), e));
  {
    auto doc = f.doc->borrow_mut();
    doc->detach(s);
    doc->append_child(e, s);
  }
  render::ElementRects all;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), all);
  std::optional<render::ElementRect> alone = render::due_element_rect(f.rs(), e);
  EXPECT_FALSE(alone);
  if (alone) EXPECT_EQ(*alone, all.at(e));
}

TEST(UpdateRendering, BusySnapshotStaysStale) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  f.rs().snapshot = base::make_rc<base::Cell<render::HostSnapshot>>();
  auto snapshot = f.rs().snapshot;
  {
    auto held = snapshot->borrow();
    EXPECT_TRUE(f.update());
  }
  EXPECT_EQ(snapshot->borrow()->layout_generation, 0u);
}

TEST(UpdateRendering, NoContainerQueriesLeaveNoSizes) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  ASSERT_TRUE(f.update());
  EXPECT_FALSE(f.rs().container_sizes);
}

TEST(UpdateRendering, ContainerQueriesAreMeasured) {
  NEED_FONTS();
  auto f = make(
      "<style>#c{container-type:inline-size;width:300px;padding:0 10px}"
      "@container (min-width: 200px){#t{height:50px}}</style><div id=c><div id=t></div></div>");
  ASSERT_TRUE(f.update());
  ASSERT_TRUE(f.rs().container_sizes);
  auto sizes = *f.rs().container_sizes;
  dom::NodeId c = f.id("c");
  ASSERT_TRUE(sizes.contains(c));
  EXPECT_EQ(sizes[c].first, 300);
  EXPECT_EQ(sizes[c].second, 0);
  render::ElementRects rects;
  render::collect_element_rects(*f.rs().box_tree, *f.doc->borrow(), render::styles_of(f.rs()), rects);
  EXPECT_EQ(rects.at(f.id("t")).height, 50);
}

TEST(UpdateRendering, TimingsLine) {
  NEED_FONTS();
  auto f = make("<p>x</p>", {}, "http://example.test/");
  setenv("LARKSPAN_TIMINGS", "", 1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(f.update());
  f.rs().layout_dirty = true;
  ASSERT_TRUE(f.update());
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("LARKSPAN_TIMINGS");
  std::string d = "[0-9]+(\\.[0-9]*[1-9])?(s|ms|µs|ns)";
  std::regex both("\\[larkspan\\] http://example\\.test/ \\| layout " + d + " \\| style " + d + ", boxes " + d +
                  "\n\\[larkspan\\] http://example\\.test/ \\| layout " + d + " \\| \n");
  EXPECT_TRUE(std::regex_match(err, both)) << err;
}

TEST(UpdateRendering, DumpLineOnlyWithABoxTree) {
  NEED_FONTS();
  auto f = make("<p>x</p>");
  setenv("LARKSPAN_DUMP", "1", 1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(f.update());
  std::string err = testing::internal::GetCapturedStderr();
  std::string expected;
  layout::dump_tree(*f.rs().box_tree, *f.doc->borrow(), 0, expected);
  EXPECT_EQ(err, expected + "\n");

  auto empty = make("");
  empty.doc->borrow_mut()->nodes[0].first_child.reset();
  empty.doc->borrow_mut()->nodes[0].last_child.reset();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(empty.update());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(empty.rs().box_tree);
  unsetenv("LARKSPAN_DUMP");
}

}  // namespace
