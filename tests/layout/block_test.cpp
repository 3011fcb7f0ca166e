// Block flow: widths, auto margins, heights and margin collapsing.
#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } ";

TEST(BlockFlow, SiblingMarginsCollapse) {
  struct Case {
    const char* bottom;
    const char* top;
    float gap;
  };
  const Case cases[] = {{"20px", "30px", 30}, {"20px", "-5px", 15}, {"-10px", "-5px", -10}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "div { height: 10px; } #a { margin-bottom: " + c.bottom +
                        "; } #b { margin-top: " + c.top + "; }";
    LOAD_OR_SKIP(page, "<div id=a></div><div id=b></div>", sheet);
    const auto& a = page->at("a");
    const auto& b = page->at("b");
    EXPECT_FLOAT_EQ(b.rect.y - (a.rect.y + a.rect.h), c.gap) << c.bottom << " " << c.top;
  }
}

}  // namespace

namespace {

TEST(BlockFlow, WidthsAndAutoMargins) {
  struct Case {
    const char* style;
    float x, width, margin_left, margin_right;
  };
  const Case cases[] = {
      {"margin-left: 10px; margin-right: auto", 10, 490, 10, 0},
      {"width: 300px; margin-left: 10px; margin-right: auto", 10, 300, 10, 0},
      {"width: 300px; margin: 0 auto", 100, 300, 100, 100},
      {"width: 600px; margin: 0 auto", 0, 600, 0, 0},
      {"min-width: 200px; max-width: 100px; margin: 0", 0, 200, 0, 0},
      {"width: 100px; padding: 0 10px; border: 5px solid", 0, 130, 0, 0},
      {"width: 100px; padding: 0 10px; box-sizing: border-box", 0, 100, 0, 0},
      {"width: 50%", 0, 250, 0, 0},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#outer { width: 500px; } #k { " + c.style + "; }";
    LOAD_OR_SKIP(page, "<div id=outer><div id=k></div></div>", sheet);
    const auto& k = page->at("k");
    EXPECT_FLOAT_EQ(k.rect.x, c.x) << c.style;
    EXPECT_FLOAT_EQ(k.rect.w, c.width) << c.style;
    EXPECT_FLOAT_EQ(k.margin[3], c.margin_left) << c.style;
    EXPECT_FLOAT_EQ(k.margin[1], c.margin_right) << c.style;
  }
}

TEST(BlockFlow, WebkitCenterCentresChildren) {
  LOAD_OR_SKIP(page, "<div id=outer><div id=k></div></div>",
               std::string(kReset) + "#outer { width: 500px; text-align: -webkit-center; } "
                                     "#k { width: 300px; margin: 0 10px; }");
  EXPECT_FLOAT_EQ(page->at("k").margin[3], 100);
  EXPECT_FLOAT_EQ(page->at("k").margin[1], 100);
}

TEST(BlockFlow, Heights) {
  struct Case {
    const char* style;
    float height;
  };
  const Case cases[] = {
      {"height: 50%", 77},                       // no definite containing-block height: auto
      {"height: calc(10px + 50%)", 10},          // percentage part taken as 0
      {"width: 300px; aspect-ratio: 2", 150},
      // The ratio holds between the boxes box-sizing names, and between the
      // content boxes for "auto W / H".
      {"width: 300px; aspect-ratio: 2; padding: 10px", 170},
      {"width: 300px; aspect-ratio: 2; padding: 10px; box-sizing: border-box", 150},
      {"width: 300px; aspect-ratio: auto 2; padding: 10px; box-sizing: border-box", 160},
      {"height: 40px; padding: 5px; border: 1px solid", 52},
      {"height: 40px; max-height: 20px", 20},
      {"height: 10px; min-height: 30px", 30},
      {"container-type: size; padding: 10px", 20},
      // Size containment sizes as if empty, then as contain-intrinsic-size asks.
      {"contain: size; padding: 10px", 20},
      {"contain: strict; contain-intrinsic-size: 30px 40px", 40},
      {"content-visibility: hidden; contain-intrinsic-height: auto 25px", 25},
      {"contain: inline-size", 77},
      // Layout containment: the paragraph's margins stay inside.
      {"contain: content", 109},
      {"content-visibility: auto; contain-intrinsic-size: 5px", 109},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#k { " + c.style + "; }";
    LOAD_OR_SKIP(page, "<div><div id=k><p style='height: 77px'></p></div></div>", sheet);
    EXPECT_FLOAT_EQ(page->at("k").rect.h, c.height) << c.style;
  }
}

// A percentage height resolves against the height its parent takes once
// min-height and max-height hold it, as in Chromium; a cell's least height
// is left as it is.
TEST(BlockFlow, PercentageHeightsAgainstTheHeldHeight) {
  struct Case {
    const char* markup;
    float height;
  };
  const Case cases[] = {
      {"<div style='height: 78px; min-height: 450px'><div id=k style='height: 100%'></div></div>", 450},
      {"<div style='height: 500px; max-height: 100px'><div id=k style='height: 100%'></div></div>", 100},
      {"<div style='position: relative; height: 500px'><div style='position: absolute; height: 78px; min-height: 100%'>"
       "<div id=k style='height: 100%'></div></div></div>",
       500},
      {"<table><tr><td style='height: 60px; min-height: 200px'><div id=k style='height: 100%'></div></td></tr></table>",
       60},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, kReset);
    EXPECT_FLOAT_EQ(page->at("k").rect.h, c.height) << c.markup;
  }
}

TEST(BlockFlow, PercentageHeightAgainstDefiniteParent) {
  LOAD_OR_SKIP(page, "<div id=p><div id=k></div></div>",
               std::string(kReset) + "#p { height: 200px; } #k { height: 25%; }");
  EXPECT_FLOAT_EQ(page->at("k").rect.h, 50);
}

TEST(BlockFlow, ParentAndFirstChildMarginsCollapse) {
  LOAD_OR_SKIP(page, "<div id=s></div><div id=p><div id=c></div></div>",
               std::string(kReset) + "#s { height: 10px; margin-bottom: 20px; } #p { margin-top: 10px; } "
                                     "#c { margin-top: 30px; height: 5px; }");
  const auto& s = page->at("s");
  const auto& p = page->at("p");
  const auto& c = page->at("c");
  EXPECT_FLOAT_EQ(p.rect.y, s.rect.y + s.rect.h + 30);
  EXPECT_FLOAT_EQ(c.rect.y, p.rect.y);
  EXPECT_FLOAT_EQ(p.rect.h, 5);
}

TEST(BlockFlow, EmptyBlockMarginsCollapseThrough) {
  LOAD_OR_SKIP(page, "<p id=a>x</p><div id=e></div><p id=b>y</p>",
               std::string(kReset) + "p { margin: 16px 0; } #e { margin-top: 10px; margin-bottom: 40px; }");
  const auto& a = page->at("a");
  const auto& b = page->at("b");
  EXPECT_FLOAT_EQ(b.rect.y - (a.rect.y + a.rect.h), 40);

  // Empty inline elements alone between blocks, or alone in a block, take
  // no height and let margins through; a list item's marker still holds a line.
  struct Case {
    const char* markup;
    float gap;  // between #a's bottom and #b's top
  } cases[] = {
      {"<p id=a>x</p><span></span><p id=b>y</p>", 16},
      {"<p id=a>x</p> <a name=n></a> <span><i></i></span> <p id=b>y</p>", 16},
      {"<p id=a>x</p><div><span></span></div><p id=b>y</p>", 16},
      {"<p id=a>x</p><b> </b><p id=b>y</p>", 16},
      // A block holding only floats is empty as well (a footer of a
      // floated link), and the floats' own margins stay out of it.
      {"<p id=a>x</p><div style='margin: 20px 0'><i style='float: right; margin: 50px'>z</i></div><p id=b>y</p>", 20},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(p, c.markup, std::string(kReset) + "p { margin: 16px 0; }");
    EXPECT_FLOAT_EQ(p->at("b").rect.y - (p->at("a").rect.y + p->at("a").rect.h), c.gap) << c.markup;
  }
  LOAD_OR_SKIP(item, "<ul><li id=l><span></span></li></ul>", kReset);
  EXPECT_GT(item->at("l").rect.h, 10);
}

// Lengths are laid out in whole 64ths of a pixel, what lies past the last
// one dropped (toward zero for a negative margin), as in a reference
// browser: blocks stack at the same places as there down a long page.
TEST(BlockFlow, LengthsTakeWhole64thsOfAPixel) {
  LOAD_OR_SKIP(page,
               "<div id=a style='height: 10.3px'></div><div id=b style='height: 0.999px'></div>"
               "<div id=c style='margin-top: 1.3px; padding-top: 1.3px; height: 1.3px'></div>"
               "<div id=d style='height: calc(1px / 3)'></div><div id=e style='height: 1.0234px'></div>"
               "<div id=f style='height: 1.0234px; margin-top: -1.3px'></div>"
               "<div style='width: 100.5px'><div id=g style='width: 33.3%; height: 14.4px; margin: 0.9em 0'></div></div>",
               kReset);
  struct Box {
    const char* id;
    float y, h;
  } boxes[] = {{"a", 0, 659 / 64.f},          {"b", 659 / 64.f, 63 / 64.f}, {"c", 805 / 64.f, 166 / 64.f},
               {"d", 971 / 64.f, 21 / 64.f}, {"e", 992 / 64.f, 65 / 64.f}, {"f", 974 / 64.f, 65 / 64.f}};
  for (const Box& b : boxes) {
    EXPECT_FLOAT_EQ(page->at(b.id).rect.y, b.y) << b.id;
    EXPECT_FLOAT_EQ(page->at(b.id).rect.h, b.h) << b.id;
  }
  // 33.3% of 100.5px and margins of 0.9 x 16px, each in 64ths.
  EXPECT_FLOAT_EQ(page->at("g").rect.w, 2141 / 64.f);
  EXPECT_FLOAT_EQ(page->at("g").rect.h, 921 / 64.f);
  EXPECT_FLOAT_EQ(page->at("g").rect.y - page->at("f").rect.y - page->at("f").rect.h, 921 / 64.f);
}

// clear parts margins only where a float could be cleared. With no float
// in the formatting context a cleared box collapses as any other: Sphinx
// gives every blockquote clear: left and a clearing ::after block, which
// must not add a blank line below each one. With a float reaching below
// where it would lie, a cleared child keeps its top margin inside its
// parent; a float that ends above that place is no reason to (a TeX
// margin note high up, and every clear: both verbatim block in a
// blockquote further down the page). Floats on the side a box does not
// clear are none of its business either (Sphinx's clear: left notes
// beside a right-floated sidebar), in its own flow or its parent's walk.
TEST(BlockFlow, ClearWithoutFloatsCollapsesAsAnyBlock) {
  LOAD_OR_SKIP(page,
               "<p id=a>x</p><blockquote id=q><div></div></blockquote><p id=b>y</p>"
               "<div id=s1></div><div id=o1><div id=i1></div></div>"
               "<div id=s2></div><div id=fl></div><div id=o2><div id=i2></div></div>"
               "<div id=s3></div><div id=fl3></div><div id=o3><div id=i3></div></div>",
               std::string(kReset) +
                   "p { margin: 16px 0; } blockquote { margin: 16px 0; clear: left; } "
                   "blockquote::after { display: block; content: ''; clear: both; } "
                   "#s1, #s2, #s3 { height: 10px; margin-bottom: 20px; } #o1, #o2, #o3 { margin-top: 10px; } "
                   "#i1, #i2, #i3 { clear: both; margin-top: 30px; height: 5px; } "
                   "#fl { float: right; width: 5px; height: 50px; } #fl3 { float: right; width: 5px; height: 1px; }");
  EXPECT_FLOAT_EQ(page->at("b").rect.y - (page->at("a").rect.y + page->at("a").rect.h), 16);
  float s1 = page->at("s1").rect.y + 10;
  EXPECT_FLOAT_EQ(page->at("o1").rect.y, s1 + 30);
  EXPECT_FLOAT_EQ(page->at("i1").rect.y, s1 + 30);
  float s2 = page->at("s2").rect.y + 10;
  EXPECT_FLOAT_EQ(page->at("o2").rect.y, s2 + 20);
  EXPECT_FLOAT_EQ(page->at("i2").rect.y, s2 + 20 + 50);
  float s3 = page->at("s3").rect.y + 10;
  EXPECT_FLOAT_EQ(page->at("fl3").rect.y, s3 + 20);
  EXPECT_FLOAT_EQ(page->at("o3").rect.y, s3 + 30);
  EXPECT_FLOAT_EQ(page->at("i3").rect.y, s3 + 30);
  LOAD_OR_SKIP(sides,
               "<div id=s4></div><div id=fl4></div><div id=o4><div id=i4></div></div>"
               "<div id=s5></div><div id=o5><div id=fl5></div><div id=i5></div></div>",
               std::string(kReset) +
                   "#s4, #s5 { height: 10px; margin-bottom: 20px; } #o4, #o5 { margin-top: 10px; } "
                   "#i4, #i5 { clear: left; margin-top: 30px; height: 5px; } "
                   "#fl4, #fl5 { float: right; width: 5px; height: 50px; }");
  for (const char* n : {"4", "5"}) {
    float s = sides->at(std::string("s") + n).rect.y + 10;
    EXPECT_FLOAT_EQ(sides->at(std::string("o") + n).rect.y, s + 30) << n;
    EXPECT_FLOAT_EQ(sides->at(std::string("i") + n).rect.y, s + 30) << n;
  }
}

// An empty cleared block that needs no clearance still keeps the margins
// before it inside its parent, apart from those after it, when a float on
// a side it clears reaches further below the parent's top than the
// margins collapsed there take (Chromium's rule; Sphinx ends every page's
// body with one after a right-floated sidebar). Heights as Chromium's.
TEST(BlockFlow, EmptyClearedBlockKeepsMarginsApartBelowAFloat) {
  struct Case {
    const char* inside;
    float height;
  } cases[] = {
      {"<i style='height: 5px'></i><p></p><div class=c></div>", 100},     // float above the margins: they pass out
      {"<i style='height: 13px'></i><p></p><div class=c></div>", 110},    // reaches below them: kept inside
      {"<i style='height: 13px'></i><p></p><div class=c style='clear: left'></div>", 100},  // other side
      {"<b></b><i style='height: 5px'></i><p></p><div class=c></div>", 210},  // float lower in the parent
      {"<i style='height: 13px'></i><p></p><div class=c></div><p style='margin: 20px 0 0; height: 5px'></p>", 135},
      {"<i style='height: 13px'></i><p></p><div class=c style='margin-bottom: 7px'></div>", 117},
      {"<i style='height: 13px'></i><p></p><div class=c style='margin-top: 17px'></div>", 100},
      {"<i style='height: 20px'></i><p></p><div class=c style='margin-top: 17px'></div>", 117},
  };
  std::string sheet = std::string(kReset) +
                      "#o { display: flow-root; } i { display: block; float: right; width: 10px; } "
                      "b { display: block; height: 100px; } p { margin: 0 0 10px; height: 100px; } .c { clear: both; }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=o><div id=a>") + c.inside + "</div></div>", sheet);
    EXPECT_FLOAT_EQ(page->at("a").rect.h, c.height) << c.inside;
  }
}

size_t count_boxes(const layout::LayoutBox& b) {
  size_t n = 1;
  for (const auto& c : b.children) n += count_boxes(c);
  return n;
}

// Nesting as deep as the parser keeps, around thousands of empty blocks
// followed by a paragraph: every level asks how the margins below it
// collapse, and the walks answering must still work each box out a bounded
// number of times. Widths shrinking at every level, and percentages, must
// not make them start over; the margins still all collapse into one.
TEST(BlockFlow, CollapsingWalksStayLinearInDeepNesting) {
  struct Case {
    const char* sheet;
    float top;
  };
  const Case cases[] = {{"div { margin: 1px; }", 1}, {"div { margin: 1% 0; }", 8}, {"div { margin: 0; }", 0}};
  std::string markup;
  for (int i = 0; i < 300; ++i) markup += "<div>";
  for (int i = 0; i < 4000; ++i) markup += "<div></div>";
  markup += "<p id=t>x</p>";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, markup, std::string(kReset) + c.sheet + " p { margin: 0; }", 800, 600, false);
    layout::LayoutContext ctx{{layout::ContainingBlock{1, 600, 0, 0, 800}}, page->doc.document_element(), *page->text,
                              page->doc, &page->image_sizes, 800, 600, 0, false};
    layout::layout_box(page->root, ctx, 0, 0, 800, 600, std::nullopt, std::nullopt, page->floats);
    EXPECT_LE(ctx.collapse_walk_boxes, 3 * count_boxes(page->root)) << c.sheet;
    EXPECT_FLOAT_EQ(page->at("t").rect.y, c.top) << c.sheet;
  }
}

TEST(BlockFlow, BottomMarginPassesOutOnlyWithoutPaddingOrBorder) {
  struct Case {
    const char* padding;
    float gap;
  };
  for (const Case& c : {Case{"0", 25}, Case{"1px", 10}}) {
    std::string sheet = std::string(kReset) + "#p { margin-bottom: 10px; padding-bottom: " + c.padding +
                        "; } #c { height: 5px; margin-bottom: 25px; } #n { height: 5px; }";
    LOAD_OR_SKIP(page, "<div id=p><div id=c></div></div><div id=n></div>", sheet);
    const auto& p = page->at("p");
    EXPECT_FLOAT_EQ(page->at("n").rect.y - (p.rect.y + p.rect.h), c.gap) << c.padding;
  }
}

TEST(BlockFlow, RootNeverCollapsesWithChildren) {
  LOAD_OR_SKIP(page, "<body><div id=c></div></body>",
               "html { margin: 0; } body { margin: 0; } #c { margin-top: 20px; height: 5px; }");
  EXPECT_FLOAT_EQ(page->root.rect.y, 0);
  EXPECT_FLOAT_EQ(page->at("c").rect.y, 20);
  EXPECT_FLOAT_EQ(page->root.rect.h, 25);
}

// A closed details element keeps its summary's bottom margin inside it
// (the figures are Chromium's); an open one lets its last child's pass.
TEST(BlockFlow, ClosedDetailsKeepsTheSummaryMargin) {
  LOAD_OR_SKIP(page,
               "<details id=c><summary>s</summary><p>hidden</p></details>"
               "<details id=o open><summary>s</summary><p id=p>shown</p></details>",
               "body { margin: 0; font: 16px/20px sans-serif } summary { margin: 8px 0; padding: 8px 0 }"
               " p { margin: 5px 0 }");
  EXPECT_FLOAT_EQ(page->at("c").rect.y, 8);
  EXPECT_FLOAT_EQ(page->at("c").rect.h, 44);
  EXPECT_FLOAT_EQ(page->at("o").rect.y, 60);
  EXPECT_FLOAT_EQ(page->at("o").rect.h, 64);
}

// The content of a closed details element (all but its summary, text too)
// is laid out below the summary for scripts to measure, as Chromium does,
// but counts as empty: the details is as tall as its summary, what follows
// moves up, and nothing scrolls to the hidden content. Opening it shows the
// same boxes in the flow; a flex details hides its content alike.
TEST(BlockFlow, ClosedDetailsLaysItsContentOutUnseen) {
  const char* markup =
      "<details id=d>loose<summary id=s>s</summary><p id=p style='height: 2000px'>hidden</p>"
      "<div id=q style='width: 100px; height: 50px'></div></details><div id=after>after</div>"
      "<details id=f style='display: flex'><summary>s</summary><p id=fp>hidden</p></details><div id=end></div>";
  const char* sheet = "body { margin: 0; font: 16px/20px sans-serif } p { margin: 10px 0 }";
  LOAD_OR_SKIP(page, markup, sheet);
  EXPECT_FLOAT_EQ(page->at("d").rect.h, 20);
  EXPECT_FLOAT_EQ(page->at("s").rect.y, 0);
  // The hidden text and blocks follow the summary where an open details
  // would put them: the text's line, then the paragraph past its margin.
  EXPECT_FLOAT_EQ(page->at("p").rect.y, 50);
  EXPECT_FLOAT_EQ(page->at("p").rect.h, 2000);
  EXPECT_FLOAT_EQ(page->at("q").rect.y, 2060);
  EXPECT_FLOAT_EQ(page->at("q").rect.w, 100);
  EXPECT_FLOAT_EQ(page->at("after").rect.y, 20);
  EXPECT_FLOAT_EQ(page->at("f").rect.h, 20);
  EXPECT_FLOAT_EQ(page->at("end").rect.y, 60);
  EXPECT_LT(page->root.overflow.y + page->root.overflow.h, 100);
  EXPECT_FLOAT_EQ(layout::scrollable_size(page->at("d")).second, 20);

  std::string open_markup = markup;
  open_markup.replace(open_markup.find("<details id=d>"), 14, "<details id=d open>");
  LOAD_OR_SKIP(opened, open_markup, sheet);
  EXPECT_FLOAT_EQ(opened->at("p").rect.y, 50);
  EXPECT_FLOAT_EQ(opened->at("d").rect.h, 2110);
  EXPECT_FLOAT_EQ(opened->at("after").rect.y, 2110);
}

TEST(BlockFlow, QuirksBodyFillsViewport) {
  LOAD_OR_SKIP(page, "<html><body id=b></body></html>", "", 800, 800);
  ASSERT_TRUE(page->doc.quirks);
  EXPECT_FLOAT_EQ(page->at("b").rect.h, 784);
}

// In quirks mode the body and table cells drop the margins the built-in
// sheet gives p, h1-h6, lists, dl, blockquote and pre where they meet their
// content edges: at the top through nested first children and empty boxes
// (an empty box with such a top margin loses its bottom one too), at the
// bottom unless the margins pass out through the body's bottom. Author
// margins, other built-in ones (figure, the bottoms of headings and lists)
// and standards mode keep theirs. Figures from Chromium.
TEST(BlockFlow, QuirksBodyAndCellsDropBuiltinMarginsAtTheirEdges) {
  struct Case {
    const char* container;  // cell, table-cell, body, padded-body
    const char* markup;
    float quirks_top, quirks_bottom, standards_top, standards_bottom;
  } cases[] = {
      {"cell", "<p id=t></p>", 0, 0, 16, 16},
      {"cell", "<div><div><p id=t></p></div></div>", 0, 0, 16, 16},
      {"cell", "<p id=t style='margin-top: 10px; margin-bottom: 4px'></p>", 10, 4, 10, 4},
      {"cell", "<div style='margin-top: 5px'></div><p id=t></p>", 5, 0, 16, 16},
      {"cell", "<p></p><h2 id=t></h2>", 0, 19.90625f, 19.90625f, 19.90625f},  // 0.83em in 64ths
      {"cell", "<p style='margin-bottom: 20px'></p><div id=t></div>", 0, 0, 20, 0},
      {"cell", "<h1 id=t></h1>", 0, 21.44f, 21.44f, 21.44f},
      {"cell", "<figure id=t></figure>", 16, 16, 16, 16},
      {"cell", "<form id=t></form>", 0, 16, 0, 0},
      {"cell", "<blockquote style='margin-top: 0'><pre id=t></pre></blockquote>", 0, 16, 13, 16},
      {"cell", "<div id=t></div><p></p>", 0, 0, 0, 16},
      {"cell", "<div id=t></div><ul></ul>", 0, 0, 0, 16},
      {"cell", "<div style='padding-top: 1px'><p id=t></p></div>", 17, 0, 17, 16},
      {"cell", "<div style='float: left; width: 5px; height: 5px'></div><p id=t></p>", 0, 0, 16, 16},
      {"table-cell", "<p id=t></p>", 0, 0, 16, 16},
      {"body", "<p id=t></p>", 8, -1, 16, -1},
      {"padded-body", "<p id=t></p>", 9, -1, 25, -1},
      // The document's height: the p's bottom margin passes out through the
      // body's bottom and stays, or stops at its padding and goes.
      {"body", "<div style='height: 1000px'></div><p id=t></p>", -1, 1050, -1, 1050},
      {"padded-body", "<div style='height: 1000px'></div><p id=t></p>", -1, 1044, -1, 1060},
  };
  const std::string sheet = "#t, #t * { height: 10px; } td { padding: 0; } pre { font: 13px monospace; }";
  for (const Case& c : cases) {
    std::string container = c.container;
    std::string markup = container == "cell"         ? "<table cellspacing=0><tr><td id=c>" + std::string(c.markup) +
                                                           "</td></tr></table>"
                         : container == "table-cell" ? "<div style='display: table'><div id=c style='display: "
                                                       "table-cell'>" + std::string(c.markup) + "</div></div>"
                         : container == "body"       ? "<body id=c>" + std::string(c.markup) + "</body>"
                                                     : "<body id=c style='padding: 1px'>" + std::string(c.markup) + "</body>";
    for (bool quirks : {true, false}) {
      LOAD_OR_SKIP(page, quirks ? "<html>" + markup + "</html>" : markup, sheet);
      ASSERT_EQ(page->doc.quirks, quirks);
      float top = quirks ? c.quirks_top : c.standards_top, bottom = quirks ? c.quirks_bottom : c.standards_bottom;
      const auto& t = page->at("t");
      const auto& box = page->at("c");
      bool in_body = container.ends_with("body");
      if (top >= 0) EXPECT_NEAR(t.rect.y - (in_body ? 0 : box.rect.y), top, 0.01f) << c.markup << " quirks " << quirks;
      if (bottom >= 0 && in_body) {
        EXPECT_NEAR(page->root.rect.h, bottom, 0.01f) << c.markup << " quirks " << quirks;
      } else if (bottom >= 0) {
        EXPECT_NEAR(box.rect.y + box.rect.h - (t.rect.y + t.rect.h), bottom, 0.01f)
            << c.markup << " quirks " << quirks;
      }
    }
  }
}

TEST(Floats, ClearanceAndFormattingContexts) {
  LOAD_OR_SKIP(page, "<div id=f></div><div id=bfc></div><div id=plain></div><div id=cl></div>",
               std::string(kReset) +
                   "#f { float: left; width: 100px; height: 50px; } "
                   "#bfc { overflow: hidden; height: 10px; } #plain { height: 10px; } "
                   "#cl { clear: both; margin-top: 5px; height: 10px; }");
  const auto& bfc = page->at("bfc");
  EXPECT_FLOAT_EQ(bfc.rect.x, 100);
  EXPECT_FLOAT_EQ(bfc.rect.w, 700);
  const auto& plain = page->at("plain");
  EXPECT_FLOAT_EQ(plain.rect.x, 0);
  EXPECT_FLOAT_EQ(plain.rect.w, 800);
  EXPECT_FLOAT_EQ(page->at("cl").rect.y, 50);
}

// float and clear by inline-start and inline-end go by the direction of the
// containing block (the block container, not an inline box in between nor
// the float's own), as in Chromium. The floats are 50 px wide and 20 px
// tall in a 300 px block; `x` and `y` are #f's.
TEST(Floats, LogicalSidesGoByTheContainingBlock) {
  struct Case {
    const char* markup;
    float x, y;
  };
  const Case cases[] = {
      {"<div dir=rtl><i id=f style='float: inline-start'></i></div>", 250, 0},
      {"<div dir=rtl><i id=f style='float: inline-end'></i></div>", 0, 0},
      {"<div><i id=f style='float: inline-end'></i></div>", 250, 0},
      {"<div dir=rtl><i id=f dir=ltr style='float: inline-start'></i></div>", 250, 0},
      {"<div><span dir=rtl>x<i id=f style='float: inline-start'></i></span></div>", 0, 0},
      // Clearance: inline-end in a right-to-left block clears the left floats.
      {"<div dir=rtl><i style='float: left'></i><i id=f style='float: right; clear: inline-end'></i></div>", 250, 20},
      {"<div dir=rtl><i style='float: left'></i><i id=f style='float: right; clear: inline-start'></i></div>", 250, 0},
      {"<div dir=rtl><i style='float: right'></i><b id=f style='display: block; clear: inline-start; width: 10px'></b></div>", 290, 20},
      {"<div><i style='float: right'></i><b id=f style='display: block; clear: inline-start; width: 10px'></b></div>", 0, 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup,
                 std::string(kReset) + "div { width: 300px; } i { display: block; width: 50px; height: 20px; }");
    EXPECT_FLOAT_EQ(page->at("f").rect.x, c.x) << c.markup;
    EXPECT_FLOAT_EQ(page->at("f").rect.y, c.y) << c.markup;
  }
}

// Layout and paint containment make the box a formatting context root (it
// sits beside a float and holds its own floats) and the containing block of
// its absolutely positioned descendants; style containment does neither.
TEST(Floats, ContainmentMakesFormattingContextsAndContainingBlocks) {
  struct Case {
    const char* style;
    bool contained;
  } cases[] = {{"contain: layout", true},         {"contain: paint", true},     {"contain: content", true},
               {"content-visibility: auto", true}, {"contain: style", false},   {"contain: inline-size", false}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=f></div><div id=c><div id=in></div><div id=abs></div></div>",
                 std::string(kReset) + "#f { float: left; width: 100px; height: 50px; } #c { margin-top: 20px; " +
                     c.style + " } #in { float: left; width: 10px; height: 30px; } "
                     "#abs { position: absolute; top: 5px; left: 5px; width: 5px; height: 5px; }");
    const auto& box = page->at("c");
    EXPECT_FLOAT_EQ(box.rect.x, c.contained ? 100 : 0) << c.style;
    EXPECT_FLOAT_EQ(box.rect.h, c.contained ? 30 : 0) << c.style;
    EXPECT_FLOAT_EQ(page->at("abs").rect.x, c.contained ? 105 : 5) << c.style;
    EXPECT_FLOAT_EQ(page->at("abs").rect.y, c.contained ? 25 : 5) << c.style;
  }
}

// A box that avoids floats (its own formatting context, a table, a
// replaced box) sits beside them only where its border box meets none:
// narrowed to the room they leave when its width is auto, moved down past
// them when its width, least width or content does not fit that room or
// when floats further down beside it would leave less. Beside floats its
// margins count from the container's edges and a negative one for nothing.
TEST(Floats, BoxesThatAvoidFloatsMoveDownUntilTheyFit) {
  constexpr const char* kLeft100 = "<div class=f style='width:100px;height:50px'></div>";
  constexpr const char* kStaggered =
      "<div class=f style='width:200px;height:20px'></div><div class=f style='width:250px;height:30px'></div>";
  constexpr const char* kBothSides =
      "<div class=f style='width:100px;height:50px'></div>"
      "<div class=f style='float:right;width:100px;height:30px'></div>";
  struct Case {
    const char* floats;
    const char* box;
    float x, y, w;
  } cases[] = {
      {kLeft100, "<div id=b style='overflow:hidden'></div>", 100, 0, 200},
      {kLeft100, "<div id=b style='overflow:hidden;width:250px'></div>", 0, 50, 250},
      {kLeft100, "<div id=b style='display:flow-root;width:50%'></div>", 100, 0, 150},
      {kLeft100, "<div id=b style='display:flow-root;width:80%'></div>", 0, 50, 240},
      {kLeft100, "<div id=b style='overflow:hidden;min-width:220px'></div>", 0, 50, 300},
      {kLeft100, "<div id=b style='display:flex;width:210px'></div>", 0, 50, 210},
      {kLeft100, "<div id=b style='overflow:hidden;margin-left:20px'></div>", 100, 0, 200},
      {kLeft100, "<div id=b style='overflow:hidden;margin-left:120px'></div>", 120, 0, 180},
      {kLeft100, "<div id=b style='overflow:hidden;margin:0 -20px 0 -30px'></div>", 100, 0, 200},
      {kLeft100, "<div id=b style='display:table'><div style='display:table-cell'><span class=i></span></div></div>",
       0, 50, 250},
      {kLeft100, "<canvas id=b width=250 height=10 style='display:block'></canvas>", 0, 50, 250},
      {kLeft100, "<div id=b style='overflow:hidden;clear:right'></div>", 100, 0, 200},
      // A float inside an earlier sibling is in the same context.
      {"<div><div class=f style='width:100px;height:50px'></div></div>",
       "<div id=b style='overflow:hidden;width:250px'></div>", 0, 50, 250},
      // 40px tall: the wider float below the first narrows it further.
      {kStaggered, "<div id=b style='overflow:hidden;height:40px'></div>", 250, 0, 50},
      {kStaggered, "<div id=b style='overflow:hidden;height:40px;width:80px'></div>", 0, 50, 80},
      {kBothSides, "<div id=b style='overflow:hidden'></div>", 100, 0, 100},
      {kBothSides, "<div id=b style='overflow:hidden;width:150px'></div>", 100, 30, 150},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=w>") + c.floats + c.box + "</div>",
                 std::string(kReset) +
                     "#w { width: 300px; display: flow-root; line-height: 10px; } .f { float: left; } "
                     "#b { height: 10px; } .i { display: inline-block; vertical-align: top; width: 250px; "
                     "height: 10px; }");
    const auto& b = page->at("b");
    float x0 = page->at("w").rect.x, y0 = page->at("w").rect.y;
    EXPECT_FLOAT_EQ(b.rect.x - x0, c.x) << c.floats << c.box;
    EXPECT_FLOAT_EQ(b.rect.y - y0, c.y) << c.floats << c.box;
    EXPECT_FLOAT_EQ(b.rect.w, c.w) << c.floats << c.box;
  }
}

// A line whose first content is wider than the room floats leave beside
// it moves down past them, its indent with it; content that fits stays
// beside them.
TEST(Floats, LinesMoveDownPastFloatsTheirContentDoesNotFit) {
  struct Case {
    const char* block;
    float width;
    float x, y;
  } cases[] = {{"", 100, 0, 30}, {"", 40, 250, 0}, {"text-indent: 20px", 40, 20, 30}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=w><div id=f></div><p id=p><span id=i></span></p></div>",
                 std::string(kReset) +
                     "#w { width: 300px; display: flow-root; line-height: 10px; } "
                     "#f { float: left; width: 250px; height: 30px; } #p { margin: 0; " + c.block +
                     " } #i { display: inline-block; vertical-align: top; height: 10px; width: " +
                     std::to_string(c.width) + "px; }");
    EXPECT_FLOAT_EQ(page->at("i").rect.x, c.x) << c.block << " " << c.width;
    EXPECT_FLOAT_EQ(page->at("i").rect.y, c.y) << c.block << " " << c.width;
    EXPECT_FLOAT_EQ(page->at("p").rect.h, c.y + 10) << c.block << " " << c.width;
  }
}

TEST(Floats, PlacementBesideAndBelowEachOther) {
  LOAD_OR_SKIP(page, "<div id=w><div id=a></div><div id=b></div><div id=c></div><div id=r></div></div>",
               std::string(kReset) +
                   "#w { width: 300px; overflow: hidden; } #a, #b, #c { float: left; width: 120px; height: 20px; } "
                   "#c { height: 30px; } #r { float: right; width: 50px; height: 10px; }");
  EXPECT_FLOAT_EQ(page->at("a").rect.x, 0);
  EXPECT_FLOAT_EQ(page->at("b").rect.x, 120);
  EXPECT_FLOAT_EQ(page->at("c").rect.x, 0);  // no room beside a and b: below them
  EXPECT_FLOAT_EQ(page->at("c").rect.y, 20);
  EXPECT_FLOAT_EQ(page->at("r").rect.x, 250);
  EXPECT_FLOAT_EQ(page->at("r").rect.y, 20);  // not above c, which came before it
  EXPECT_FLOAT_EQ(page->at("w").rect.h, 50);  // a formatting-context root contains its floats
}

// A right float that follows a line of inline content rises beside that
// line only when it fits between the line's content and the right floats
// already there; otherwise it goes below and the line keeps its content.
TEST(Floats, RightFloatAfterALineRisesOnlyWhereItFits) {
  struct Case {
    const char* before;  // a right float ahead of the line, or nothing
    float width;         // of the float after the line
    float x, y;          // where that float lands
  } cases[] = {
      {"", 80, 220, 0},
      {"<div id=e></div>", 40, 160, 0},
      {"<div id=e></div>", 50, 150, 0},
      {"<div id=e></div>", 80, 220, 20},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page,
                 std::string("<div id=w>") + c.before + "<span id=i></span><div id=f></div></div>",
                 std::string(kReset) + "#w { width: 300px; line-height: 20px; font-size: 10px; } "
                     "#e { float: right; width: 100px; height: 5px; } "
                     "#i { display: inline-block; width: 150px; height: 10px; } "
                     "#f { float: right; height: 10px; width: " + std::to_string(c.width) + "px; }");
    EXPECT_FLOAT_EQ(page->at("f").rect.x, c.x) << c.before << " " << c.width;
    EXPECT_FLOAT_EQ(page->at("f").rect.y, c.y) << c.before << " " << c.width;
    EXPECT_FLOAT_EQ(page->at("i").rect.x, 0) << c.before << " " << c.width;
    EXPECT_LT(page->at("i").rect.y, 20) << c.before << " " << c.width;  // still on the first line
  }
}

// A float met among a line's content goes beside that line when it fits
// in the room the content so far leaves (a trailing space that would hang
// aside, the end edges of the boxes closing right after it counted) and
// nothing pushes its top lower; left, it moves that content over.
// Otherwise it goes below the line, and the next line is shortened beside
// it.
TEST(Floats, FloatsMetInALine) {
  struct Case {
    const char* markup;
    float fx, fy;  // where #f lands
    float bx, by;  // and #b, the inline-block after it
  } cases[] = {
      {"<i id=a style='width: 100px'></i><s id=f style='width: 80px'></s><i id=b style='width: 100px'></i>", 0, 0,
       180, 0},
      {"<i style='width: 100px'></i><s id=f style='width: 80px; float: right'></s><i id=b style='width: 100px'></i>",
       220, 0, 100, 0},
      {"<i style='width: 100px'></i><s id=f style='width: 250px'></s><i id=b style='width: 100px'></i>", 0, 20,
       100, 0},
      {"<i style='width: 200px'></i> <s id=f style='width: 99px'></s><i id=b style='width: 0'></i>", 0, 0, 0, 20},
      {"<span style='padding-right: 20px'><i style='width: 200px'></i><s id=f style='width: 90px'></s></span>"
       "<i id=b style='width: 0'></i>",
       0, 20, 220, 0},
      {"<span style='padding-right: 20px'><i style='width: 200px'></i><s id=f style='width: 70px'></s></span>"
       "<i id=b style='width: 0'></i>",
       0, 0, 290, 0},
      // A float that clears one beside the line, and any float after it, go below.
      {"<i style='width: 100px'></i><s style='width: 50px; height: 40px'></s><s id=f style='width: 50px; clear: "
       "left'></s><s id=b style='width: 10px; float: right'></s>",
       0, 40, 290, 40},
      {"<i style='width: 250px'></i><s id=f style='width: 100px; height: 30px'></s><i id=b style='width: 150px'></i>",
       0, 20, 100, 20},
      // Spaces that stay take their room.
      {"<span style='white-space: pre'><i style='width: 200px'></i> <s id=f style='width: 99px'></s>"
       "<i id=b style='width: 0'></i></span>",
       0, 20, 202.78f, 0},
      {"<span style='white-space: pre-wrap'><i style='width: 200px'></i> <s id=f style='width: 99px'></s>"
       "<i id=b style='width: 0'></i></span>",
       0, 20, 202.78f, 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=w>") + c.markup + "</div>",
                 std::string(kReset) + "#w { width: 300px; font: 10px/20px sans-serif; } "
                     "i { display: inline-block; height: 10px; vertical-align: top; } "
                     "s { float: left; height: 10px; }");
    EXPECT_FLOAT_EQ(page->at("f").rect.x, c.fx) << c.markup;
    EXPECT_FLOAT_EQ(page->at("f").rect.y, c.fy) << c.markup;
    EXPECT_NEAR(page->at("b").rect.x, c.bx, 0.01) << c.markup;
    EXPECT_FLOAT_EQ(page->at("b").rect.y, c.by) << c.markup;
  }
}

// The floats of lines count in the formatting context they are in: a root
// of one holds them and later blocks' lines flow around them.
TEST(Floats, FloatsOfLinesBelongToTheirFormattingContext) {
  LOAD_OR_SKIP(page,
               "<div id=w><div id=r><i></i><s id=f></s></div><p id=p><i id=b></i></p></div>",
               std::string(kReset) + "#w { width: 300px; font: 10px/20px sans-serif; } "
                   "#r { overflow: hidden; } p { margin: 0; } "
                   "i { display: inline-block; width: 50px; height: 10px; vertical-align: top; } "
                   "s { float: left; width: 60px; height: 50px; }");
  EXPECT_FLOAT_EQ(page->at("r").rect.h, 50);  // holds its float
  EXPECT_FLOAT_EQ(page->at("b").rect.x, 0);   // which stays inside it
  EXPECT_FLOAT_EQ(page->at("p").rect.y, 50);
  LOAD_OR_SKIP(open, "<div id=w><div id=r><i></i><s id=f></s></div><p id=p><i id=b></i></p></div>",
               std::string(kReset) + "#w { width: 300px; font: 10px/20px sans-serif; } "
                   "p { margin: 0; } i { display: inline-block; width: 50px; height: 10px; vertical-align: top; } "
                   "s { float: left; width: 60px; height: 50px; }");
  EXPECT_FLOAT_EQ(open->at("r").rect.h, 20);
  EXPECT_FLOAT_EQ(open->at("b").rect.x, 60);  // beside the float of the line above
  EXPECT_FLOAT_EQ(open->at("b").rect.y, 20);
}

TEST(Floats, WiderThanContainerGoesToTheLeft) {
  LOAD_OR_SKIP(page, "<div id=w><div id=f></div></div>",
               std::string(kReset) + "#w { width: 200px; } #f { float: left; width: 300px; height: 5px; }");
  EXPECT_FLOAT_EQ(page->at("f").rect.x, 0);
}

TEST(Floats, ShrinkToFitWidth) {
  LOAD_OR_SKIP(page, "<div id=f><div id=i></div></div>",
               std::string(kReset) + "#f { float: right; padding: 5px; } #i { width: 60px; height: 5px; }");
  EXPECT_FLOAT_EQ(page->at("f").rect.w, 70);
  EXPECT_FLOAT_EQ(page->at("f").rect.x, 730);
}

TEST(Positioned, RelativeOffsetMovesTheBoxNotTheFlow) {
  LOAD_OR_SKIP(page, "<div id=a></div><div id=b></div>",
               std::string(kReset) + "div { height: 10px; } #a { position: relative; top: 5px; left: 7px; }");
  EXPECT_FLOAT_EQ(page->at("a").rect.y, 5);
  EXPECT_FLOAT_EQ(page->at("a").rect.x, 7);
  EXPECT_FLOAT_EQ(page->at("b").rect.y, 10);
}

// A relative float is moved from its float position; the room it takes
// stays where it was placed, so the float after it and the text beside it
// do not move. Floats among text are placed from inside the line.
TEST(Positioned, RelativeOffsetMovesAFloatNotItsRoom) {
  LOAD_OR_SKIP(page,
               "<div id=a></div><div id=b></div><div id=c></div>"
               "<p id=p>text <span id=d></span> more</p>",
               std::string(kReset) + "#a, #b, #c, #d { float: left; width: 100px; height: 10px; } "
                                     "#b { position: relative; left: -100px; top: 3px; } "
                                     "#c { position: relative; right: 30px; bottom: 2px; } "
                                     "#d { position: relative; left: 10%; top: 5px; } #p { clear: both; }");
  EXPECT_FLOAT_EQ(page->at("a").rect.x, 0);
  EXPECT_FLOAT_EQ(page->at("b").rect.x, 0);
  EXPECT_FLOAT_EQ(page->at("b").rect.y, 3);
  EXPECT_FLOAT_EQ(page->at("c").rect.x, 170);
  EXPECT_FLOAT_EQ(page->at("c").rect.y, -2);
  EXPECT_FLOAT_EQ(page->at("d").rect.x, 80);
  EXPECT_FLOAT_EQ(page->at("d").rect.y, page->at("p").rect.y + 5);
}

// A button taller than its content centres the content in the room left;
// other boxes keep their content at the top, and a button with less than
// half a pixel of room does not move it.
TEST(BlockFlow, ButtonCentresItsContentInTheRoomLeft) {
  struct Case {
    const char* tag;
    const char* style;
    float inner_y;
  } cases[] = {
      {"button", "height: 40px", 10},
      {"button", "height: 40px; padding-top: 4px; border-top: 2px solid", 16},
      {"button", "min-height: 30px", 5},
      {"button", "height: 20.4px", 0},
      {"div", "height: 40px", 0},
      {"button", "", 0},
  };
  for (const Case& c : cases) {
    std::string markup = std::string("<") + c.tag + " id=b><div id=inner></div></" + c.tag + ">";
    LOAD_OR_SKIP(page, markup,
                 std::string(kReset) + "#b { display: block; width: 100px; margin: 0; padding: 0; border: 0; " +
                     "box-sizing: content-box; } #b { " + c.style + "; } #inner { height: 20px; }");
    EXPECT_NEAR(page->at("inner").rect.y, c.inner_y, 0.01) << c.tag << " " << c.style;
  }
}

}  // namespace
