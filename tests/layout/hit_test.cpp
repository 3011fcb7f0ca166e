// Hit testing and the geometry operations it relies on.
#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; } ";

layout::HitResult hit(const layouttest::Page& page, float x, float y, const layout::ScrollOffsets& scroll = {},
                      float vx = -1, float vy = -1) {
  layout::HitResult r;
  layout::hit_test(page.root, x, y, vx < 0 ? x : vx, vy < 0 ? y : vy, false, scroll, r);
  return r;
}

TEST(HitTest, OverlappingPositionedSiblings) {
  struct Case {
    const char* za;
    const char* zb;
    const char* winner;
  };
  for (const Case& c : {Case{"2", "1", "a"}, Case{"1", "1", "b"}, Case{"auto", "auto", "b"}}) {
    std::string sheet = std::string(kReset) + "div { position: absolute; top: 0; left: 0; width: 50px; height: 50px; } "
                        "#a { z-index: " + c.za + "; } #b { z-index: " + c.zb + "; }";
    LOAD_OR_SKIP(page, "<div id=a></div><div id=b></div>", sheet);
    EXPECT_EQ(hit(*page, 10, 10).node, page->id(c.winner)) << c.za << " " << c.zb;
  }
}

// What a closed details element hides is laid out but never hit: the point
// over it finds what lies beneath (here the body), or the box laid over it.
TEST(HitTest, ClosedDetailsContentIsNeverHit) {
  LOAD_OR_SKIP(page, "<details><summary id=s>s</summary><div id=hidden></div></details><div id=over></div>",
               std::string(kReset) + "body { font: 16px/20px sans-serif } #hidden { height: 100px }"
                                     " #over { margin-top: 40px; height: 20px }");
  EXPECT_EQ(hit(*page, 10, 10).node, page->id("s"));
  EXPECT_NE(hit(*page, 10, 30).node, page->id("hidden"));
  EXPECT_EQ(hit(*page, 10, 70).node, page->id("over"));
}

TEST(HitTest, NegativeZIndexIsUnderTheFlow) {
  LOAD_OR_SKIP(page, "<div id=under></div><div id=flow></div>",
               std::string(kReset) + "#under { position: relative; z-index: -1; height: 40px; margin-bottom: -40px; } "
                                     "#flow { height: 40px; }");
  EXPECT_EQ(hit(*page, 10, 10).node, page->id("flow"));
}

// Layers with a z-index belong to the nearest stacking context, not to the
// plain box they sit in: the box painted on top takes the point.
TEST(HitTest, ZIndexLayersFollowPaintOrder) {
  struct Case {
    const char* markup;
    const char* sheet;
    const char* winner;
  } cases[] = {
      // A raised overlay inside a plain wrapper covers a later positioned sibling.
      {"<div><div id=over class=box style='z-index: 1000'></div></div><div id=under class=box></div>",
       ".box { position: absolute; top: 0; left: 0; } #under { position: relative; }", "over"},
      // The same inside a plain flex item.
      {"<div style='display: flex'><div><div id=over class=box style='z-index: 5'></div></div></div>"
       "<div id=under class=box></div>",
       ".box { position: absolute; top: 0; left: 0; }", "over"},
      // A layer below the flow, even inside a plain wrapper, is under a later static box.
      {"<div><div id=neg class=box style='z-index: -1'></div></div><div id=flow style='height: 50px'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "flow"},
      // A raised child cannot leave its own stacking context: the later context on top wins.
      {"<div class=box style='z-index: 1'><div id=inner class=box style='z-index: 1000'></div></div>"
       "<div id=later class=box style='z-index: 2'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      // A transformed box is a context of its own: its raised child stays under a later raised box.
      {"<div style='transform: scale(1.5); transform-origin: 0 0'><div id=inner class=box style='z-index: 9'>"
       "</div></div><div id=later class=box style='z-index: 1'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      // So is a translucent, filtered, clipped or contained box, or one that will change its opacity.
      {"<div style='opacity: 0.5'><div id=inner class=box style='z-index: 9'></div></div>"
       "<div id=later class=box style='z-index: 1'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      {"<div style='will-change: opacity'><div id=inner class=box style='z-index: 9'></div></div>"
       "<div id=later class=box style='z-index: 1'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      {"<div style='contain: layout'><div id=inner class=box style='z-index: 9'></div></div>"
       "<div id=later class=box style='z-index: 1'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      {"<div style='clip-path: inset(0)'><div id=inner class=box style='z-index: 9'></div></div>"
       "<div id=later class=box style='z-index: 1'></div>",
       ".box { position: absolute; top: 0; left: 0; }", "later"},
      // Made a context, a translucent box with z-index auto is painted with the positioned boxes, over the flow.
      {"<div id=faint class=box style='opacity: 0.5'></div><div id=flow class=box style='margin-top: -50px'></div>",
       "", "faint"},
      {"<div id=plain class=box></div><div id=flow class=box style='margin-top: -50px'></div>", "", "flow"},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + ".box { width: 50px; height: 50px; } " + c.sheet);
    EXPECT_EQ(hit(*page, 10, 10).node, page->id(c.winner)) << c.markup;
  }
}

// A context's blocks are hit as painted: every block's own rectangle in
// tree order, then the floats, then the inline content, an atomic inline
// box or a flex item whole; so these lie over a later block pulled up
// over them, and text over a later block's background takes the point.
TEST(HitTest, InlineContentAndFloatsLieOverTheContextsBlocks) {
  struct Case {
    const char* what;
    const char* first;
    const char* winner;
  } cases[] = {
      {"inline-block", "<span id=ib style='display: inline-block; width: 40px; height: 40px'></span>", "ib"},
      {"float", "<div id=fl style='float: left; width: 40px; height: 40px'></div>", "fl"},
      {"flex item", "<div style='display: flex'><div id=item style='width: 40px; height: 40px'></div></div>", "item"},
      {"block", "<div id=blk style='height: 40px'></div>", "after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LOAD_OR_SKIP(page, std::string("<div style='height: 40px'>") + c.first + "</div><div id=after></div>",
                 std::string(kReset) + "#after { height: 40px; margin-top: -40px; background: blue; }");
    EXPECT_EQ(hit(*page, 10, 10).node, page->id(c.winner));
  }
}

TEST(HitTest, HiddenBoxesAreNeverReported) {
  LOAD_OR_SKIP(page, "<div id=h><div id=v></div><div id=hc></div></div>",
               std::string(kReset) + "#h { visibility: hidden; height: 100px; } #v { visibility: visible; height: 20px; } "
                                     "#hc { height: 20px; }");
  EXPECT_EQ(hit(*page, 5, 5).node, page->id("v"));
  auto r = hit(*page, 5, 30);  // over the hidden parent and its hidden child
  EXPECT_NE(r.node, page->id("h"));
  EXPECT_NE(r.node, page->id("hc"));
}

// pointer-events: none takes a box (or text) out of hit tests, and the point
// falls through to what lies beneath; it is inherited, so descendants are
// passed over too unless they take pointer events back. The SVG values act
// as auto on boxes. Text marked none leaves the point to the innermost
// inline element around it that takes pointer events, as Chromium does.
TEST(HitTest, PointerEventsNonePassesToWhatLiesBeneath) {
  struct Case {
    const char* what;
    const char* markup;
    const char* sheet;
    float x, y;
    const char* node;  // the topmost element hit
    const char* link;  // the link under the point, "" for none
  } cases[] = {
      {"overlay none", "<a id=l href=x class=box>x</a><div id=o class=cover></div>", "#o { pointer-events: none; }",
       10, 10, "l", "l"},
      {"overlay auto", "<a id=l href=x class=box>x</a><div id=o class=cover></div>", "", 10, 10, "o", ""},
      {"overlay visiblePainted", "<a id=l href=x class=box>x</a><div id=o class=cover></div>",
       "#o { pointer-events: visiblePainted; }", 10, 10, "o", ""},
      {"overlay stroke", "<a id=l href=x class=box>x</a><div id=o class=cover></div>",
       "#o { pointer-events: stroke; }", 10, 10, "o", ""},
      {"none is inherited", "<a id=l href=x class=box>x</a><div class=cover style='pointer-events: none'>"
       "<div id=k style='height: 20px'></div></div>", "", 10, 10, "l", "l"},
      {"auto child of none", "<a id=l href=x class=box>x</a><div class=cover style='pointer-events: none'>"
       "<div id=k style='height: 20px; pointer-events: auto'></div></div>", "", 10, 10, "k", ""},
      {"beside the auto child", "<a id=l href=x class=box>x</a><div class=cover style='pointer-events: none'>"
       "<div id=k style='height: 20px; pointer-events: auto'></div></div>", "", 10, 30, "l", "l"},
      {"unset inherits none", "<a id=l href=x class=box>x</a><div class=cover style='pointer-events: none'>"
       "<div id=k style='height: 20px; pointer-events: unset'></div></div>", "", 10, 10, "l", "l"},
      {"initial is auto", "<a id=l href=x class=box>x</a><div class=cover style='pointer-events: none'>"
       "<div id=k style='height: 20px; pointer-events: initial'></div></div>", "", 10, 10, "k", ""},
      {"::before overlay none", "<div id=card><a id=l href=x class=box>x</a></div>",
       "#card { position: relative; } #card::before { content: ''; position: absolute; inset: 0; "
       "z-index: 1; pointer-events: none; }", 10, 10, "l", "l"},
      {"::before overlay auto", "<div id=card><a id=l href=x class=box>x</a></div>",
       "#card { position: relative; } #card::before { content: ''; position: absolute; inset: 0; z-index: 1; }",
       10, 10, "card", ""},
      {"text of a none span", "<p id=p><span style='pointer-events: none'>xxxx</span></p>",
       "p { margin: 0; height: 50px; }", 2, 5, "p", ""},
      {"none span in a link", "<p><a id=l href=x><span style='pointer-events: none'>xxxx</span></a></p>",
       "p { margin: 0; height: 50px; }", 2, 5, "l", "l"},
      {"none span in a span", "<p><span id=s><b style='pointer-events: none'>xxxx</b></span></p>",
       "p { margin: 0; height: 50px; }", 2, 5, "s", ""},
      {"none link in a span", "<p><span id=s><a href=x style='pointer-events: none'>xxxx</a></span></p>",
       "p { margin: 0; height: 50px; }", 2, 5, "s", ""},
      {"none link, none span", "<p id=p><a href=x style='pointer-events: none'><span>xxxx</span></a></p>",
       "p { margin: 0; height: 50px; }", 2, 5, "p", ""},
      {"hidden all stays hidden", "<a id=l href=x class=box>x</a><div id=o class=cover></div>",
       "#o { visibility: hidden; pointer-events: all; }", 10, 10, "l", "l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LOAD_OR_SKIP(page, c.markup,
                 std::string(kReset) + ".box { display: block; width: 50px; height: 50px; } "
                                       ".cover { position: absolute; top: 0; left: 0; width: 50px; height: 50px; } " +
                     c.sheet);
    auto r = hit(*page, c.x, c.y);
    EXPECT_EQ(r.node, page->id(c.node));
    EXPECT_EQ(r.link, *c.link ? std::optional(page->id(c.link)) : std::nullopt);
  }
}

TEST(HitTest, TextInsideALink) {
  LOAD_OR_SKIP(page, "<p id=p><a id=a href=x><b id=b>bold</b></a></p>", std::string(kReset) + "p { margin: 0; }");
  auto r = hit(*page, 2, 5);
  EXPECT_EQ(r.node, page->id("b"));
  EXPECT_EQ(r.link, page->id("a"));
  EXPECT_EQ(r.over_text, 1);
  auto path = r.path;
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), page->id("p"));
}

// text-overflow: ellipsis. In monospace glyphs c wide and an ellipsis e
// wide, a box 3c + e + c/2 wide keeps "aaa" and cuts what follows: a point
// over the ellipsis is over the last text kept, one past it over the text
// it hides; an inline-block the cut runs through is not there, and a point
// over it is over the line's box.
TEST(HitTest, EllipsisAndWhatItCovers) {
  std::string sheet = std::string(kReset) + "#d { font: 20px monospace; white-space: nowrap; }";
  LOAD_OR_SKIP(probe, "<div id=d>aaaaaaaaaa</div>", sheet);
  const layout::LayoutBox& lines = probe->at("d");
  ASSERT_TRUE(lines.inline_layout);
  const auto& t = std::get<layout::TextFragment>(lines.inline_layout->lines.at(0).fragments[0]);
  float c = t.width / 10;
  float e = probe->text->measure(lines.placed_lines().item(t).face, 20, "\u2026");
  std::string cut = sheet + "#d { width: " + std::to_string(3 * c + e + c / 2) +
                    "px; overflow: hidden; text-overflow: ellipsis; } #ib { display: inline-block; width: " +
                    std::to_string(2 * c) + "px; height: 10px; }";
  struct Case {
    const char* markup;
    float x;
    const char* over;
  } cases[] = {
      {"<div id=d><span id=a>aaa</span><span id=b>bbbbbbbbbb</span></div>", 1.5f * c, "a"},
      {"<div id=d><span id=a>aaa</span><span id=b>bbbbbbbbbb</span></div>", 3 * c + e / 2, "a"},
      {"<div id=d><span id=a>aaa</span><span id=b>bbbbbbbbbb</span></div>", 3 * c + e + c / 4, "b"},
      {"<div id=d><span id=a>aaa</span><span id=ib></span><span id=b>bbbbbbbbbb</span></div>", 3 * c + e / 2, "a"},
      {"<div id=d><span id=a>aaa</span><span id=ib></span><span id=b>bbbbbbbbbb</span></div>", 3 * c + e + c / 4,
       "d"},
  };
  for (const Case& k : cases) {
    LOAD_OR_SKIP(page, k.markup, cut);
    auto r = hit(*page, k.x, 10);
    EXPECT_EQ(r.node, page->id(k.over)) << k.markup << " at " << k.x;
  }
}

TEST(HitTest, TextFieldsCountAsText) {
  struct Case {
    const char* markup;
    uint8_t over_text;
  } cases[] = {
      {"<input id=f>", 1},           {"<input id=f type=password>", 1}, {"<textarea id=f></textarea>", 1},
      {"<input id=f type=submit>", 0}, {"<input id=f type=checkbox>", 0}, {"<button id=f>b</button>", 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + "#f { display: block; width: 100px; height: 30px; }");
    auto r = hit(*page, 98, 28);  // inside the box, past any text it shows
    EXPECT_EQ(r.node, page->id("f")) << c.markup;
    EXPECT_EQ(r.over_text, c.over_text) << c.markup;
  }
}

// Rows and row groups are never hit themselves: a cell spanning rows is hit
// over the rows below its first, and the spacing between cells and an
// empty row fall to the table, as in Chromium.
TEST(HitTest, TableRowsLeaveTheirAreaToTheCellsAndTheTable) {
  LOAD_OR_SKIP(page,
               "<table id=t style='border-spacing:6px'><tbody><tr><td id=a rowspan=2></td><td id=b></td></tr>"
               "<tr style='background:red'><td id=c></td></tr><tr style='height:30px'></tr></tbody></table>",
               std::string(kReset) + "td { padding: 0; width: 20px; height: 10px; }");
  struct Case {
    float x, y;
    const char* id;
  } cases[] = {{16, 30, "a"}, {29, 10, "t"}, {40, 3, "t"}, {40, 30, "c"}, {16, 55, "t"}, {40, 55, "t"}};
  for (const Case& c : cases) EXPECT_EQ(hit(*page, c.x, c.y).node, page->id(c.id)) << c.x << "," << c.y;
}

TEST(HitTest, FixedBoxUsesViewportPoint) {
  LOAD_OR_SKIP(page, "<div id=fixed></div><div id=tall></div>",
               std::string(kReset) + "#fixed { position: fixed; top: 0; left: 0; width: 100px; height: 20px; } "
                                     "#tall { height: 3000px; }");
  // Page scrolled by 1000: page point y 1005 is viewport point y 5.
  layout::HitResult r;
  layout::hit_test(page->root, 10, 1005, 10, 5, false, {}, r);
  // Absolutely positioned boxes sit at their static position until positioned
  // layout exists; the fixed box still starts at the top here.
  EXPECT_EQ(r.node, page->id("fixed"));
}

// A fixed box inside a transformed box is hit where it scrolls with it: #t
// lies at page y 100, #k is fixed at left 50, top 50, and the page is
// scrolled by 60, so viewport point (55, 95) is page point (55, 155).
TEST(HitTest, FixedBoxInsideATransformedBoxScrollsWithIt) {
  struct Case {
    const char* container;
    float viewport_y;
  } cases[] = {{"transform: scale(1)", 95}, {"filter: blur(2px)", 95}, {"position: relative", 55},
               {"contain: paint", 95},        {"contain: layout", 95},       {"content-visibility: auto", 95}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=t><div id=k></div></div><div id=tall></div>",
                 std::string(kReset) + "#t { margin-top: 100px; height: 100px; " + c.container +
                     " } #k { position: fixed; left: 50px; top: 50px; width: 10px; height: 10px; } "
                     "#tall { height: 3000px; }");
    for (float vy : {55.0f, 95.0f}) {
      layout::HitResult r;
      layout::hit_test(page->root, 55, vy + 60, 55, vy, false, {}, r);
      EXPECT_EQ(r.node == page->id("k"), vy == c.viewport_y) << c.container << " at " << vy;
    }
  }
}

TEST(HitTest, ScrolledContainerOffsetsThePoint) {
  LOAD_OR_SKIP(page, "<div id=s><div id=a></div><div id=b></div></div>",
               std::string(kReset) + "#s { overflow: auto; height: 50px; } #a, #b { height: 50px; }");
  EXPECT_EQ(hit(*page, 5, 10).node, page->id("a"));
  layout::ScrollOffsets scroll{{page->id("s"), {0, 50}}};
  EXPECT_EQ(hit(*page, 5, 10, scroll).node, page->id("b"));
  EXPECT_FLOAT_EQ(page->at("s").scroll_size.second, 100);
}

TEST(HitTest, OutsideOverflowNeverReachesChildren) {
  for (const char* clip : {"overflow: hidden", "contain: paint", "content-visibility: auto"}) {
    LOAD_OR_SKIP(page, "<div id=c><div id=k></div></div>",
                 std::string(kReset) + "#c { height: 10px; " + clip + " } #k { height: 40px; }");
    EXPECT_EQ(page->at("c").overflow.h, 10) << clip;
    EXPECT_EQ(hit(*page, 5, 5).node, page->id("k")) << clip;
    EXPECT_NE(hit(*page, 5, 20).node, page->id("k")) << clip;
  }
}

// The contents of a content-visibility: hidden box are never hit; the box is.
TEST(HitTest, HiddenContentsAreNotHit) {
  LOAD_OR_SKIP(page, "<div id=c><div id=k></div><span id=t>text</span></div>",
               std::string(kReset) + "#c { content-visibility: hidden; contain-intrinsic-height: 40px; } "
                                     "#k { height: 10px; }");
  EXPECT_EQ(hit(*page, 5, 5).node, page->id("c"));
  EXPECT_EQ(hit(*page, 5, 15).node, page->id("c"));
  EXPECT_FALSE(hit(*page, 5, 15).over_text);
}

// Positioned boxes that a clip does not cut when painted are hit where they
// show: a fixed box in a clipping box of no width, an absolutely positioned
// one whose containing block lies outside the clipping box; one inside a
// positioned clipping box is cut.
TEST(HitTest, PositionedBoxesPastAClipAreHitWhereTheyShow) {
  struct Case {
    const char* sheet;
    bool hit;
  } cases[] = {
      {"#c { position: fixed; top: 0; left: 0; width: 0; height: 100%; overflow: hidden; } "
       "#k { position: fixed; top: 0; left: 0; width: 50px; height: 50px; }", true},
      {"#c { overflow: hidden; width: 10px; height: 10px; margin-left: 100px; } "
       "#k { position: absolute; top: 0; left: 0; width: 50px; height: 50px; }", true},
      {"#c { position: relative; overflow: hidden; width: 10px; height: 10px; margin-left: 100px; } "
       "#k { position: absolute; top: 0; left: -100px; width: 50px; height: 50px; }", false},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=c><div id=k></div></div>", std::string(kReset) + c.sheet);
    EXPECT_EQ(hit(*page, 5, 5).node == page->id("k"), c.hit) << c.sheet;
  }
  // Nor does a scroll container between them move them: scrolled by 30 px,
  // the fixed box and the one placed from the root are still under the point.
  for (const char* k : {"position: fixed", "position: absolute"}) {
    LOAD_OR_SKIP(page, "<div id=c><div id=k></div><div id=t></div></div>",
                 std::string(kReset) + "#c { overflow: auto; height: 100px; } #t { height: 300px; } #k { " + k +
                     "; top: 0; left: 0; width: 50px; height: 50px; }");
    layout::ScrollOffsets scroll{{page->id("c"), {0, 30}}};
    EXPECT_EQ(hit(*page, 5, 30, scroll).node, page->id("k")) << k;
  }
}

// Scaled, rotated, skewed and nested transformed boxes are hit where they
// are drawn: the point goes back through each transform about its origin.
// A point in a corner a rotation cut off, or past a box scaled down, hits
// what lies beneath; a box scaled past its parent is hit there too; one
// flattened to nothing is not hit at all. #w holds #b and lies under it,
// #u under both, wider.
TEST(HitTest, TransformedBoxesAreHitWhereTheyAreDrawn) {
  struct Case {
    const char* sheet;
    float x, y;
    const char* winner;
  } cases[] = {
      {"#b { transform: scale(2); transform-origin: 0 0; }", 90, 90, "b"},
      {"#b { transform: scale(2); transform-origin: 0 0; }", 110, 10, "u"},
      {"#b { transform: scale(0.5); }", 10, 10, "w"},
      {"#b { transform: scale(0.5); }", 30, 30, "b"},
      {"#b { transform: rotate(45deg); }", 3, 3, "w"},
      {"#b { transform: rotate(45deg); }", 45, 25, "b"},
      {"#b { transform: rotate(45deg); }", 25, -8, "k"},
      {"#b { rotate: 45deg; }", 3, 3, "w"},
      {"#b { transform: skewX(45deg); transform-origin: 0 0; }", 5, 40, "w"},
      {"#b { transform: skewX(45deg); transform-origin: 0 0; }", 80, 45, "b"},
      {"#b { transform: scale(0); }", 25, 25, "w"},
      // Nested: the child of a box scaled twice over is scaled twice too.
      {"#b { transform: scale(2); transform-origin: 0 0; } #k { transform: scale(2); transform-origin: 0 0; }", 70, 70,
       "k"},
      {"#b { transform: scale(2); transform-origin: 0 0; } #k { transform: scale(2); transform-origin: 0 0; }", 90, 90,
       "b"},
      // 3D functions compose as 4×4s and flatten: rotateY(60deg) halves the
      // width about the centre, and rotateX after it turns nothing back.
      {"#b { transform: rotateY(60deg); }", 10, 25, "w"},
      {"#b { transform: rotateY(60deg); }", 15, 25, "b"},
      {"#b { transform: rotateY(60deg) rotateX(60deg); }", 15, 10, "w"},
      {"#b { transform: rotateY(60deg) rotateX(60deg); }", 15, 20, "b"},
      // The parent's perspective: 50px nearer at a depth of 100px doubles the
      // box about the perspective origin, the middle of #w by default.
      {"#w { perspective: 100px; } #b { transform: translateZ(50px); }", 70, 25, "b"},
      {"#w { perspective: 100px; } #b { transform: translateZ(50px); }", 80, 25, "u"},
      {"#w { perspective: 100px; perspective-origin: 0 0; } #b { transform: translateZ(50px); }", 90, 90, "b"},
      {"#w { perspective: 100px; perspective-origin: 0 0; } #b { transform: translateZ(50px); }", 105, 10, "u"},
      // Past the viewer the box is not drawn at all.
      {"#w { perspective: 100px; } #b { transform: translateZ(150px); }", 25, 25, "w"},
      // A tilt seen in perspective: the near (left) edge grows past where
      // the flat box ends, the far one shrinks inside it.
      {"#w { perspective: 100px; } #b { transform: rotateY(60deg); }", 11, 52, "b"},
      {"#w { perspective: 100px; } #b { transform: rotateY(60deg); }", 36, 47, "w"},
      {"#b { transform: rotateY(60deg); }", 36, 47, "b"},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=u></div><div id=w><div id=b><div id=k></div></div></div>",
                 std::string(kReset) + "#u { height: 200px; margin-bottom: -200px; } #w { width: 50px; height: 50px; } "
                                       "#b { width: 50px; height: 50px; position: relative; } "
                                       "#k { width: 20px; height: 20px; } " + c.sheet);
    EXPECT_EQ(hit(*page, c.x, c.y).node, page->id(c.winner)) << c.sheet << " at " << c.x << "," << c.y;
  }
}

// Positioned boxes with z-index auto or 0 paint over the flow in tree order
// across the whole stacking context, as the painter stacks them: a later
// one nested in a plain block covers an earlier sibling of that block.
TEST(HitTest, PositionedBoxesStackInTreeOrderAcrossTheContext) {
  for (const char* z : {"auto", "0"}) {
    LOAD_OR_SKIP(page, "<div id=a class=box></div><div><div id=b class=box></div></div>",
                 std::string(kReset) + ".box { position: relative; width: 50px; height: 50px; z-index: " + z +
                     "; } #a { margin-bottom: -50px; }");
    EXPECT_EQ(hit(*page, 10, 10).node, page->id("b")) << z;
  }
  // Boxes that make stacking contexts without being positioned stack with
  // the positioned ones in tree order: the later of the two takes the point.
  struct Case {
    const char *a, *b, *winner;
  } cases[] = {
      {"position: relative", "transform: scale(1.001)", "b"},
      {"transform: scale(1.001)", "position: relative", "b"},
      {"position: relative", "clip-path: inset(0)", "b"},
      {"transform: rotate(1deg)", "position: absolute; top: 0", "b"},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=a class=box></div><div><div id=b class=box></div></div>",
                 std::string(kReset) + ".box { width: 50px; height: 50px; } #a { margin-bottom: -50px; " + c.a +
                     "; } #b { " + c.b + "; }");
    EXPECT_EQ(hit(*page, 10, 10).node, page->id(c.winner)) << c.a << " / " << c.b;
  }
}

// overflow: clip with visible on the other axis cuts the content along the
// clipping axis alone; visible beside hidden acts as auto and clips too.
TEST(HitTest, ClipBesideVisibleCutsOneAxis) {
  struct Case {
    const char* overflow;
    float x, y;
    bool hit;
  } cases[] = {{"clip visible", 30, 80, true},    {"clip visible", 80, 30, false},  {"visible clip", 80, 30, true},
               {"visible clip", 30, 80, false},   {"clip", 30, 80, false},          {"clip", 80, 30, false},
               {"visible hidden", 80, 30, false}, {"hidden visible", 30, 80, false}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=c><div id=k></div></div>",
                 std::string(kReset) + "#c { width: 50px; height: 50px; overflow: " + c.overflow +
                     "; } #k { width: 100px; height: 100px; }");
    EXPECT_EQ(hit(*page, c.x, c.y).node == page->id("k"), c.hit) << c.overflow << " at " << c.x << "," << c.y;
  }
}

TEST(Geometry, TranslateMovesEverything) {
  LOAD_OR_SKIP(page, "<div id=d>text<span style='display:inline-block'>x</span></div>", kReset);
  auto& d = const_cast<layout::LayoutBox&>(page->at("d"));
  const auto& line = d.inline_layout->lines[0];
  float x = d.rect.x, base = d.placed_lines().baseline(line);
  auto& frag = std::get<layout::TextFragment>(line.fragments[0]);
  float fx = d.placed_lines().x(frag);
  const auto& atomic = *std::get<layout::AtomicItem>(d.inline_layout->items[1]).box;
  float ax = atomic.rect.x;
  d.translate(5, 7);
  EXPECT_FLOAT_EQ(d.rect.x, x + 5);
  EXPECT_FLOAT_EQ(d.placed_lines().baseline(line), base + 7);
  EXPECT_FLOAT_EQ(d.placed_lines().x(frag), fx + 5);
  EXPECT_FLOAT_EQ(atomic.rect.x, ax + 5);
}

// A move reaches every box of a wide subtree, more boxes than it keeps at
// once without the heap, and each text line with it.
TEST(Geometry, TranslateMovesEveryBoxOfAWideSubtree) {
  std::string markup = "<div id=d>";
  for (int i = 0; i < 70; ++i) markup += "<p>t<span style='display:inline-block'>x</span></p>";
  LOAD_OR_SKIP(page, markup + "</div>", std::string(kReset) + "p { margin: 0 }");
  auto& d = const_cast<layout::LayoutBox&>(page->at("d"));
  auto places = [&] {
    std::vector<float> out;
    std::vector<const layout::LayoutBox*> stack{&d};
    while (!stack.empty()) {
      const layout::LayoutBox* b = stack.back();
      stack.pop_back();
      out.insert(out.end(), {b->rect.x, b->rect.y});
      for (const auto& c : b->children) stack.push_back(&c);
      if (!b->inline_layout) continue;
      layout::PlacedLines il = b->placed_lines();
      for (const auto& line : il.lines) out.insert(out.end(), {il.content_right(line), il.top(line)});
      for (const auto& item : il.items) {
        if (const auto* a = std::get_if<layout::AtomicItem>(&item)) stack.push_back(a->box.get());
      }
    }
    return out;
  };
  std::vector<float> before = places();
  ASSERT_GT(before.size(), 4u * 70);
  d.translate(3, 11);
  std::vector<float> after = places();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_FLOAT_EQ(after[i], before[i] + (i % 2 ? 11 : 3)) << i;
}

// A move made later leaves the box's inside where it was until the moves
// owed are settled, and then reaches every box and line of each owed subtree
// as a move made at once does.
TEST(Geometry, MovesMadeLaterReachEveryBoxWhenSettled) {
  std::string markup;
  for (const char* id : {"a", "b"}) {
    markup += std::string("<div id=") + id + ">";
    for (int i = 0; i < 40; ++i) markup += "<p>t<span style='display:inline-block'>x</span></p>";
    markup += "</div>";
  }
  LOAD_OR_SKIP(page, markup, std::string(kReset) + "p { margin: 0 }");
  auto& a = const_cast<layout::LayoutBox&>(page->at("a"));
  auto& b = const_cast<layout::LayoutBox&>(page->at("b"));
  std::string before = page->dump();
  a.translate(3, 11);
  b.translate(-2, 5);
  std::string moved = page->dump();
  a.translate(-3, -11);
  b.translate(2, -5);
  ASSERT_EQ(page->dump(), before);
  a.translate_later(3, 11);
  b.translate_later(-2, 5);
  EXPECT_FLOAT_EQ(a.rect.y, a.children[0].rect.y + 11);
  layout::settle_moves();
  EXPECT_EQ(page->dump(), moved);
  layout::settle_moves();
  EXPECT_EQ(page->dump(), moved);
}

// Laying a box out makes the moves owed inside it first: the layout then
// places its boxes where a layout without the move would.
TEST(Geometry, LayingOutMakesTheMovesOwedFirst) {
  LOAD_OR_SKIP(page, "<div id=d><p>t <span style='display:inline-block'>x</span></p><p>two</p></div>",
               std::string(kReset) + "p { margin: 0 }");
  std::string before = page->dump();
  const_cast<layout::LayoutBox&>(page->at("d")).translate_later(0, 40);
  page->lay_out(800, 600);
  EXPECT_EQ(page->dump(), before);
}

}  // namespace
