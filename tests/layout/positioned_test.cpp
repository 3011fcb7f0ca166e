// Absolutely, fixed and relatively positioned boxes.
#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } ";

struct Expect {
  float x, y, w, h;
};

void expect_rect(const layout::LayoutBox& b, const Expect& e, const std::string& what) {
  EXPECT_NEAR(b.rect.x, e.x, 0.01) << what;
  EXPECT_NEAR(b.rect.y, e.y, 0.01) << what;
  EXPECT_NEAR(b.rect.w, e.w, 0.01) << what;
  EXPECT_NEAR(b.rect.h, e.h, 0.01) << what;
}

TEST(Absolute, AgainstARelativeContainingBlock) {
  struct Case {
    const char* style;
    Expect rect;
    float margin_left, margin_right;
  };
  // The containing block is #cb's padding box: x 25, y 45, 300 x 200; the
  // static position is below a 30 px paragraph, at y 75.
  const Case cases[] = {
      {"left: 10px; right: 10px; height: 20px", {35, 75, 280, 20}, 0, 0},
      {"left: 10px; right: 10px; width: 100px; height: 20px; margin: 0 auto", {125, 75, 100, 20}, 90, 90},
      {"left: 10px; right: 10px; width: 400px; height: 20px; margin: 0 auto", {35, 75, 400, 20}, 0, -120},
      {"left: 10px; right: 10px; width: 100px; height: 20px; margin-left: auto", {215, 75, 100, 20}, 180, 0},
      {"right: 5px; width: 50px; height: 20px; margin-right: 5px", {265, 75, 50, 20}, 0, 5},
      {"left: 10%; top: 10%; width: 10%; height: 10%", {55, 65, 30, 20}, 0, 0},
      {"top: 10px; bottom: 10px; left: 0; width: 10px", {25, 55, 10, 180}, 0, 0},
      {"top: 0; bottom: 0; left: 0; width: 10px; height: 50px; margin: auto 0", {25, 120, 10, 50}, 0, 0},
      {"bottom: 10px; left: 0; width: 10px; height: 50px", {25, 185, 10, 50}, 0, 0},
      {"left: 0; top: 0; height: 20px; padding: 0 4px; border: 1px solid", {25, 45, 60, 22}, 0, 0},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) +
                        "#cb { position: relative; width: 300px; height: 200px; margin: 40px 20px; border: 5px "
                        "solid; } #k { position: absolute; " + c.style + " } #w { width: 50px }";
    LOAD_OR_SKIP(page, "<div id=cb><p style='margin: 0; height: 30px'></p><div id=k><div id=w></div></div></div>",
                 sheet);
    const layout::LayoutBox& k = page->at("k");
    expect_rect(k, c.rect, c.style);
    EXPECT_NEAR(k.margin[3], c.margin_left, 0.01) << c.style;
    EXPECT_NEAR(k.margin[1], c.margin_right, 0.01) << c.style;
  }
}

TEST(Absolute, StaticPositionAndShrinkToFit) {
  LOAD_OR_SKIP(page,
               "<div id=cb><div style='height: 30px'></div><div id=k><div style='width: 120px; height: 5px'></div>"
               "</div><div id=next style='height: 10px'></div></div>",
               std::string(kReset) + "#cb { position: relative; width: 500px; padding-left: 7px; } "
                                     "#k { position: absolute; margin-left: 3px; }");
  expect_rect(page->at("k"), {10, 30, 120, 5}, "static position, shrink-to-fit width");
  // The absolute box takes no room in the flow.
  EXPECT_FLOAT_EQ(page->at("next").rect.y, 30);
  EXPECT_FLOAT_EQ(page->at("cb").rect.h, 40);
}

// An absolutely positioned child of a flex or grid container stands where
// it would as the container's only item: a flex child as justify-content
// and its own alignment place one item in the content box, a grid child
// as its justify-self and align-self place it in the padding box. Only the
// axes without insets move. The figures are headless Chromium's, from the
// container's border-box corner.
TEST(Absolute, StaticPositionInFlexAndGridContainers) {
  struct Case {
    const char* container;
    const char* child;
    float x, y;
  } cases[] = {
      {"display: flex", "", 9, 7},
      {"display: flex; justify-content: center; align-items: center", "", 99, 52},
      {"display: flex; flex-direction: row-reverse", "", 189, 7},
      {"display: flex; flex-direction: row-reverse; justify-content: flex-end; align-items: flex-end", "", 9, 97},
      {"display: flex; flex-wrap: wrap-reverse", "", 9, 97},
      {"display: flex; flex-direction: column-reverse; align-items: center", "", 99, 97},
      {"display: flex; justify-content: space-between; align-items: center", "margin: 5px", 14, 52},
      {"display: flex; justify-content: center; align-items: center", "align-self: flex-start", 99, 7},
      {"display: flex; justify-content: center; align-items: center", "left: 3px", 5, 52},
      {"display: flex; justify-content: center; align-items: center", "margin: auto", 99, 52},
      {"display: grid", "", 2, 2},
      {"display: grid; place-items: center", "", 99, 52},
      {"display: grid; justify-items: end; align-items: end", "", 196, 102},
      {"display: grid", "justify-self: center; align-self: end", 99, 102},
      {"display: grid; place-items: center", "top: 0", 99, 2},
      {"display: grid; place-content: center; grid-template-columns: 50px", "", 2, 2},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) +
                        "#f { position: relative; width: 200px; height: 100px; padding: 5px 7px; border: 2px solid; " +
                        c.container + " } #k { position: absolute; width: 20px; height: 10px; " + c.child + " }";
    LOAD_OR_SKIP(page, "<div id=f><span id=k></span></div>", sheet);
    std::string what = std::string(c.container) + " / " + c.child;
    EXPECT_NEAR(page->at("k").rect.x - page->at("f").rect.x, c.x, 0.01) << what;
    EXPECT_NEAR(page->at("k").rect.y - page->at("f").rect.y, c.y, 0.01) << what;
  }
}

// An absolutely positioned box among a line's content stays where it stands
// in the line, taking no room there: the line does not break around it, and
// a shrink-to-fit block around the line does not grow by it.
TEST(Absolute, InsideALineKeepsItsPlaceInIt) {
  LOAD_OR_SKIP(page,
               "<div id=cb><p id=p>text <span id=k style='position: absolute; width: 40px; height: 5px'></span> "
               "more</p><div id=fit style='float: left'>ab<span id=z style='position: absolute; width: 300px'>"
               "</span></div></div>",
               std::string(kReset) + "#cb { position: relative; width: 500px; font: 16px/20px sans-serif } "
                                     "p { margin: 0 }");
  const layout::LayoutBox& p = page->at("p");
  EXPECT_FLOAT_EQ(p.rect.h, 20);  // one line
  const layout::LayoutBox& k = page->at("k");
  EXPECT_GT(k.rect.x, 20);  // after "text "
  EXPECT_FLOAT_EQ(k.rect.y, 0);
  EXPECT_LT(page->at("fit").rect.w, 40);  // the width of "ab", not the 300 px box
}

// An absolutely positioned box that was block-level before positioning
// blockified it stands, in a line, at the block's content edge (floats
// aside) below the line's content before it, or at the line's top when it
// comes first on it; an inline one stands where the line has got to.
TEST(Absolute, BlockLevelInALineStandsBelowIt) {
  struct Case {
    const char* markup;
    float x, y;
  } cases[] = {
      {"aaa <span id=k style='display: block'></span> bbb", 7, 20},
      {"aaa<br><span id=k style='display: block'></span> bbb", 7, 20},
      {"aaa<br>bbb <span style='padding-left: 9px'><span id=k style='display: block'></span>x</span>", 7, 40},
      {"aaa <span id=k></span> bbb", 0, 0},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page,
                 std::string("<div id=cb><div id=fl></div><p id=p>") + c.markup + "</p></div>",
                 std::string(kReset) + "#cb { position: relative; width: 300px; padding-left: 7px; "
                     "font: 16px/20px sans-serif } #fl { float: left; width: 40px; height: 100px } p { margin: 0 } "
                     "#k { position: absolute; width: 5px; height: 5px }");
    const layout::LayoutBox& k = page->at("k");
    if (c.x == 0) {
      EXPECT_GT(k.rect.x, 47 + 20) << c.markup;  // after the float and "aaa "
    } else {
      EXPECT_FLOAT_EQ(k.rect.x, c.x) << c.markup;
    }
    EXPECT_FLOAT_EQ(k.rect.y, c.y) << c.markup;
  }
}

// An absolutely positioned box that was inline stands where the line's
// alignment puts it, first on its line or alone there (on a line of no
// height); one that was block-level stands at the content edge.
TEST(Absolute, InlineOneFollowsTheLineAlignment) {
  struct Case {
    const char* block;  // the block's style
    const char* markup;
    float x;
  } cases[] = {
      {"text-align: center", "<span id=k></span>", 150},
      {"text-align: center", "<span id=k></span><span style='display: inline-block; width: 100px'></span>", 100},
      {"text-align: right", "<b><span id=k></span></b>", 300},
      {"text-align: center", "<span id=k style='display: block'></span>", 0},
      {"", "<span id=k></span>", 0},
      // After the space that ends the line: where the space went.
      {"text-align: right", "aaa <span id=k></span>", 300},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=cb><p id=p style='") + c.block + "'>" + c.markup + "</p><p id=q>x</p></div>",
                 std::string(kReset) + "#cb { position: relative; width: 300px; font: 16px/20px sans-serif } "
                                       "p { margin: 0 } #k { position: absolute; width: 5px; height: 5px }");
    EXPECT_FLOAT_EQ(page->at("k").rect.x, c.x) << c.block << " " << c.markup;
    EXPECT_FLOAT_EQ(page->at("k").rect.y, 0) << c.markup;
    std::string_view markup = c.markup;
    bool holds_line = markup.find("100px") != markup.npos || markup.starts_with("aaa");
    EXPECT_FLOAT_EQ(page->at("q").rect.y, holds_line ? 20 : 0) << c.markup;
  }
}

// On a line that holds nothing but floats, each inline absolutely
// positioned box stands beside the floats placed before it, not those after
// (jQuery UI's hidden radios between floated labels); once the line holds
// content, it moves over with that content. Positions are Chromium's.
TEST(Absolute, AloneAmongFloatsStandsBesideTheFloatsBeforeIt) {
  struct Case {
    const char* block;
    const char* markup;
    std::vector<float> xs;
  } cases[] = {
      {"", "<b></b><i id=a0></i><b></b><i id=a1></i><b></b><i id=a2></i>", {55, 110, 165}},
      {"", "<b></b> <i id=a0></i> <b></b> <i id=a1></i>", {55, 110}},
      {"text-align: center", "<b></b><i id=a0></i><b></b><i id=a1></i>", {55 + 122.5f, 110 + 95}},
      {"width: 120px", "<b></b><i id=a0></i><b></b><i id=a1></i><b></b><i id=a2></i>", {55, 110, 110}},
      {"", "<b></b><i id=a0></i><b></b>text", {110}},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=cb><p style='") + c.block + "'>" + c.markup + "</p></div>",
                 std::string(kReset) + "#cb { position: relative; width: 300px; font: 16px/20px sans-serif } "
                                       "p { margin: 0 } b { float: left; width: 50px; height: 20px; margin-right: 5px } "
                                       "i { position: absolute; width: 4px; height: 4px }");
    for (size_t k = 0; k < c.xs.size(); ++k) {
      std::string id = "a" + std::to_string(k);
      EXPECT_FLOAT_EQ(page->at(id.c_str()).rect.x, c.xs[k]) << c.block << " " << c.markup << " " << id;
    }
  }
}

TEST(Absolute, WaitsForAnAutoHeightContainingBlock) {
  struct Case {
    const char* style;
    float y;
  };
  // #cb is auto height (100 px of content) at y 20.
  const Case cases[] = {
      {"bottom: 0; height: 20px", 100},
      {"bottom: 10%; height: 20px", 90},
      {"top: 50%; height: 20px", 70},
      {"top: 10px; height: 20px", 30},
      {"top: 0; height: 50%", 20},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#cb { position: relative; margin-top: 20px; } #k { position: absolute; " +
                        c.style + " }";
    LOAD_OR_SKIP(page, "<div id=cb><div id=k></div><div style='height: 100px'></div></div>", sheet);
    EXPECT_NEAR(page->at("k").rect.y, c.y, 0.01) << c.style;
  }
  LOAD_OR_SKIP(page, "<div id=cb><div id=k></div><div style='height: 100px'></div></div>",
               std::string(kReset) + "#cb { position: relative } #k { position: absolute; top: 0; height: 50% }");
  EXPECT_NEAR(page->at("k").rect.h, 50, 0.01);
}

TEST(Absolute, DeferredBoxInsideStaticDescendants) {
  LOAD_OR_SKIP(page,
               "<div id=cb><div><p><span style='display: inline-block'><b id=k></b></span></p></div>"
               "<div style='height: 80px'></div></div>",
               std::string(kReset) + "p { margin: 0 } #cb { position: relative } "
                                     "#k { position: absolute; bottom: 0; right: 0; width: 10px; height: 10px }");
  const layout::LayoutBox& cb = page->at("cb");
  expect_rect(page->at("k"), {790, cb.rect.y + cb.rect.h - 10, 10, 10}, "placed from the settled ancestor");
  // One that waits in a line, after text or first in it, and a fixed one;
  // also on the containing block's own lines.
  for (const char* p : {"text <b id=k></b>", "<b id=k></b>", "<b id=k style='position: fixed; top: auto'></b>"}) {
    LOAD_OR_SKIP(own, std::string("<div id=cb>text<br>") + p + "<br>text</div>",
                 std::string(kReset) + "#cb { position: relative; transform: scale(1) } "
                                       "#k { position: absolute; bottom: 0; right: 0; width: 10px; height: 10px }");
    const layout::LayoutBox& c = own->at("cb");
    expect_rect(own->at("k"), {790, c.rect.y + c.rect.h - 10, 10, 10}, p);
  }
  for (const char* p : {"text <b id=k></b>", "<b id=k></b>", "<b id=k style='position: fixed; top: auto'></b>"}) {
    LOAD_OR_SKIP(inl, std::string("<div id=cb><p>") + p + "</p><div style='height: 80px'></div></div>",
                 std::string(kReset) + "p { margin: 0 } #cb { position: relative; transform: scale(1) } "
                                       "#k { position: absolute; bottom: 0; right: 0; width: 10px; height: 10px }");
    const layout::LayoutBox& c = inl->at("cb");
    expect_rect(inl->at("k"), {790, c.rect.y + c.rect.h - 10, 10, 10}, p);
  }
}

TEST(Absolute, ReplacedBoxKeepsItsOwnHeightBetweenInsets) {
  struct Case {
    const char* style;
    Expect rect;
  };
  // #cb is 300 x 200 at the origin; p.png is 200 x 100.
  const Case cases[] = {
      {"top: 10px; bottom: 10px; left: 0", {0, 10, 200, 100}},
      {"top: 10px; bottom: 10px; left: 0; width: 100px", {0, 10, 100, 50}},
      {"top: 0; bottom: 0; left: 0; width: 100px; margin: auto 0", {0, 75, 100, 50}},
      {"top: 10px; bottom: 10px; left: 0; height: 40px", {0, 10, 80, 40}},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "#cb { position: relative; width: 300px; height: 200px } "
                                              "#k { position: absolute; " + c.style + " }";
    LOAD_OR_SKIP(page, "<div id=cb><img id=k src=p.png></div>", sheet, 800, 600, false);
    page->image_sizes = layout::ImageSizes{{"p.png", {200, 100}}};
    page->lay_out(800, 600);
    expect_rect(page->at("k"), c.rect, c.style);
  }
}

TEST(Absolute, KeepsItsPlaceWhenItsContainerIsMovedIntoPlace) {
  struct Case {
    const char* what;
    float x, y;
    const char* inside;
  };
  // #cb's padding box is 406 x 206 at (0, 100); the boxes before #k sit at
  // the top of their lines, so that no font decides where they go. Each
  // container is laid out away from its place and then moved there: #k keeps
  // the axes its insets set against #cb and moves with it on the others.
  // The positions are Chromium's for the same page.
  const Case cases[] = {
      {"an inline-block", 5, 110,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></span>"},
      {"the static x", 40, 110,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='top: 10px'></div></span>"},
      {"the static y", 5, 120,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='left: 5px'></div></span>"},
      {"the far sides", 376, 276,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='right: 10px; bottom: 10px'></div></span>"},
      {"no insets", 40, 120,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style=''></div></span>"},
      {"an inline-flex", 5, 110,
       "<span class=pre></span><span class=c style='display: inline-flex'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></span>"},
      {"an inline-grid", 5, 110,
       "<span class=pre></span><span class=c style='display: inline-grid'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></span>"},
      {"an inline-table", 5, 110,
       "<span class=pre></span><span class=c style='display: inline-table'>"
       "<span style='display: table-cell; padding: 3px'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></span></span>"},
      {"nested inline-blocks", 5, 110,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></span></span>"},
      {"nested, the static x", 77, 110,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='top: 10px'></div></span></span>"},
      {"a positioned inline-block", 38, 113,
       "<span class=pre></span><span class=c style='display: inline-block; position: relative'><div class=h>"
       "</div><div id=k style='top: 10px; left: 5px'></div></span>"},
      {"inside another absolute box", 23, 143,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div style='position: absolute; top: 30px; left: 20px; padding: 3px'><div class=h></div><div id=k>"
       "</div></div></span>"},
      {"a fixed box", 5, 10,
       "<span class=pre></span><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='position: fixed; top: 10px; left: 5px'></div></span>"},
      {"a centred line", 376, 110,
       "<div style='text-align: center'><span class=c style='display: inline-block'><div class=h></div>"
       "<div id=k style='top: 10px; right: 10px'></div></span></div>"},
      {"a centred flex item", 5, 110,
       "<div style='display: flex; justify-content: center; align-items: center; height: 100px'>"
       "<div class=c><div class=h></div><div id=k style='top: 10px; left: 5px'></div></div></div>"},
      {"a centred grid item", 5, 110,
       "<div style='display: grid; justify-items: center; align-items: center; height: 100px'><div class=c>"
       "<div class=h></div><div id=k style='top: 10px; left: 5px'></div></div></div>"},
      {"a middle table cell", 5, 110,
       "<table style='border-spacing: 0'><tr><td class=c style='height: 100px; vertical-align: middle'>"
       "<div class=h></div><div id=k style='top: 10px; left: 5px'></div></td></tr></table>"},
      {"a float, the static x", 50, 110,
       "<div class=h></div><div class=c style='float: left; margin-left: 40px'><div class=h></div>"
       "<div id=k style='top: 10px'></div></div>"},
      {"a float", 5, 110,
       "<div class=h></div><div class=c style='float: left; margin-left: 40px'><div class=h></div>"
       "<div id=k style='top: 10px; left: 5px'></div></div>"},
  };
  const std::string sheet =
      std::string(kReset) +
      "#cb { position: relative; margin-top: 100px; padding: 3px; width: 400px; height: 200px } "
      ".pre { display: inline-block; width: 30px; height: 10px; vertical-align: top } "
      ".c { padding: 7px; vertical-align: top } .h { height: 10px; width: 50px } "
      "#k { position: absolute; width: 20px; height: 20px }";
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=cb>") + c.inside + "</div>", sheet);
    expect_rect(page->at("k"), {c.x, c.y, 20, 20}, c.what);
  }
}

// A positioned inline element is the containing block of the absolutely
// positioned boxes inside it: from the padding edge where its first piece
// starts to where its last one ends, over the lines between (MathJax's
// hidden copies of each formula). Rectangles as Chromium's.
TEST(Absolute, AgainstAPositionedInlineElement) {
  LOAD_OR_SKIP(page,
               "<p>aaaa bbbb <span style='position: relative'>cc dddddd eeee ffff gg<i id=a1 style='top: 0; left: "
               "0'></i><i id=b1 style='bottom: 0; right: 0'></i><i id=c1 style='top: 50%; left: 50%'></i><i "
               "id=s1></i></span> hh</p>"
               "<p>aaaa <span style='position: relative; padding: 3px; border: 2px solid'>cc<i id=a2 style='top: 0; "
               "left: 0'></i><i id=b2 style='bottom: 0; right: 0'></i></span> hh</p>",
               "p { width: 200px; font: 16px/20px monospace; } i { position: absolute; width: 5px; height: 5px; }");
  // x, and y below the box at the element's top left corner.
  const struct {
    const char *id, *corner;
    float x, y;
  } cases[] = {{"a1", "a1", 104, 0},    {"b1", "a1", 118.2f, 37}, {"c1", "a1", 113.6f, 21},
               {"s1", "a1", 123.2f, 21}, {"a2", "a2", 58, 0},      {"b2", "a2", 78.2f, 23}};
  for (const auto& c : cases) {
    EXPECT_NEAR(page->at(c.id).rect.x, c.x, 0.05) << c.id;
    EXPECT_NEAR(page->at(c.id).rect.y - page->at(c.corner).rect.y, c.y, 0.05) << c.id;
  }
}

TEST(Fixed, UsesTheViewport) {
  LOAD_OR_SKIP(page, "<div style='position: relative; margin: 50px; height: 20px'><div id=k></div></div>",
               std::string(kReset) + "#k { position: fixed; right: 0; bottom: 0; width: 50px; height: 40px }");
  expect_rect(page->at("k"), {750, 560, 50, 40}, "fixed at the viewport's corner");
}

// A box with a transform (even one that moves nothing) or a filter contains
// the fixed boxes inside it, and the absolutely positioned ones, as its
// padding box: x 52, y 52, 696 wide, 110 high (40 when its height is auto,
// which the fixed box then waits for; 50 with the relative box that holds
// the fixed one in a further case).
TEST(Fixed, PlacedAgainstAnAncestorThatContainsThem) {
  struct Case {
    const char* what;
    const char* container;
    const char* box;
    bool wrapped;
    float x, y;
  };
  const Case cases[] = {
      {"identity transform", "transform: scale(1)", "position: fixed; right: 0; bottom: 0", false, 698, 122},
      {"rotation", "transform: rotate(10deg)", "position: fixed; right: 0; bottom: 0", false, 698, 122},
      {"blur filter", "filter: blur(2px)", "position: fixed; right: 0; bottom: 0", false, 698, 122},
      {"percentages", "transform: scale(1)", "position: fixed; left: 10%; top: 10%", false, 121.6f, 63},
      {"auto height", "transform: scale(1); height: auto", "position: fixed; right: 0; bottom: 0", false, 698, 52},
      {"auto height, inside a relative box", "transform: scale(1); height: auto",
       "position: fixed; right: 0; bottom: 0", true, 698, 62},
      {"absolute box", "transform: scale(1)", "position: absolute; right: 0; bottom: 0", false, 698, 122},
      {"relative container only", "position: relative", "position: fixed; right: 0; bottom: 0", false, 750, 560},
  };
  for (const Case& c : cases) {
    std::string k = "<div id=k></div>";
    if (c.wrapped) k = "<div style='position: relative; height: 10px'>" + k + "</div>";
    std::string markup = "<div id=t><p style='margin: 0; height: 30px'></p>" + k + "</div>";
    std::string sheet = std::string(kReset) + "#t { margin: 50px; padding: 5px; border: 2px solid; height: 100px; " +
                        c.container + " } #k { width: 50px; height: 40px; " + c.box + " }";
    LOAD_OR_SKIP(page, markup, sheet);
    expect_rect(page->at("k"), {c.x, c.y, 50, 40}, c.what);
  }
}

TEST(Relative, MovesAfterFlow) {
  struct Case {
    const char* style;
    float dx, dy;
  };
  const Case cases[] = {
      {"top: 10px; bottom: 20px", 0, 10},
      {"bottom: 20px", 0, -20},
      {"left: 5px; right: 7px", 5, 0},
      {"right: 7px", -7, 0},
      {"top: 50%; bottom: 3px", 0, -3},  // no definite height: the percentage counts as auto
      {"left: 10%", 80, 0},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "div { height: 10px } #k { position: relative; " + c.style + " }";
    LOAD_OR_SKIP(page, "<section><div id=a></div><div id=k></div><div id=b></div></section>", sheet);
    EXPECT_FLOAT_EQ(page->at("k").rect.x, c.dx) << c.style;
    EXPECT_FLOAT_EQ(page->at("k").rect.y, 10 + c.dy) << c.style;
    EXPECT_FLOAT_EQ(page->at("b").rect.y, 20) << c.style;
  }
}

}  // namespace
