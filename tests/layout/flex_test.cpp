// Flex layout: item sizing, flexing, wrapping, order, alignment and gaps.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } ";

std::string items(int n) {
  std::string out = "<div id=c>";
  for (int i = 0; i < n; ++i) out += "<div id=i" + std::to_string(i) + "></div>";
  return out + "</div>";
}

struct Box {
  float x, y, w, h;
};

void expect_boxes(const layouttest::Page& page, const std::vector<Box>& want, const std::string& what) {
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& r = page.at("i" + std::to_string(i)).rect;
    EXPECT_NEAR(r.x, want[i].x, 0.02) << what << " item " << i;
    EXPECT_NEAR(r.y, want[i].y, 0.02) << what << " item " << i;
    EXPECT_NEAR(r.w, want[i].w, 0.02) << what << " item " << i;
    EXPECT_NEAR(r.h, want[i].h, 0.02) << what << " item " << i;
  }
}

struct Case {
  const char* sheet;
  int count;
  std::vector<Box> boxes;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, items(c.count), std::string(kReset) + c.sheet);
    expect_boxes(*page, c.boxes, c.sheet);
  }
}

TEST(FlexLayout, GrowAndShrink) {
  run({
      {"#c { display: flex; width: 300px; } #c div { flex: 1 1 0; height: 10px; }", 3,
       {{0, 0, 100, 10}, {100, 0, 100, 10}, {200, 0, 100, 10}}},
      {"#c { display: flex; width: 300px; column-gap: 10px; } #c div { flex: 1 1 0; height: 10px; }", 3,
       {{0, 0, 93.333f, 10}, {103.333f, 0, 93.333f, 10}, {206.667f, 0, 93.333f, 10}}},
      // Grow factors summing below 1 take only their share of the free space.
      {"#c { display: flex; width: 200px; } #c div { width: 50px; flex-grow: 0.2; height: 10px; }", 2,
       {{0, 0, 70, 10}, {70, 0, 70, 10}}},
      {"#c { display: flex; width: 300px; } #c div { width: 200px; height: 10px; } #i0 { flex-shrink: 0; }", 2,
       {{0, 0, 200, 10}, {200, 0, 100, 10}}},
      // Shrinking is in proportion to flex-shrink times the base size.
      {"#c { display: flex; width: 240px; } #c div { height: 10px; } #i0 { width: 200px; } #i1 { width: 100px; }",
       2, {{0, 0, 160, 10}, {160, 0, 80, 10}}},
      {"#c { display: flex; width: 300px; } #c div { flex: 1 1 0; height: 10px; } #i0 { max-width: 50px; }", 3,
       {{0, 0, 50, 10}, {50, 0, 125, 10}, {175, 0, 125, 10}}},
      {"#c { display: flex; width: 100px; } #c div { width: 100px; height: 10px; } #i0 { min-width: 80px; }", 2,
       {{0, 0, 80, 10}, {80, 0, 20, 10}}},
      // A min-width above max-width wins.
      {"#c { display: flex; width: 300px; } #i0 { min-width: 60px; max-width: 40px; height: 10px; }", 1,
       {{0, 0, 60, 10}}},
      {"#c { display: flex; width: 300px; } #i0 { flex: 1 0 0; padding: 0 10px; height: 10px; }", 1,
       {{0, 0, 300, 10}}},
      {"#c { display: flex; width: 300px; } #i0 { flex-basis: 50%; height: 10px; }", 1, {{0, 0, 150, 10}}},
      // The weights count the base size inside padding and border.
      {"#c { display: flex; width: 200px; } #c div { height: 10px; } #i0 { width: 100px; padding: 0 50px; } "
       "#i1 { width: 100px; }",
       2, {{0, 0, 150, 10}, {150, 0, 50, 10}}},
      // Shrink factors summing below 1 take only their share of the overflow,
      // also once an item held at its minimum from the start is left out.
      {"#c { display: flex; width: 100px; } #i0 { width: 200px; flex-shrink: 0.5; min-width: 0; height: 10px; }", 1,
       {{0, 0, 150, 10}}},
      {"#c { display: flex; width: 200px; } #c div { height: 10px; } #i0 { width: 10px; min-width: 100px; } "
       "#i1 { width: 200px; flex-shrink: 0.5; min-width: 0; }",
       2, {{0, 0, 100, 10}, {100, 0, 150, 10}}},
  });
}

// An item's base size is its content's width before its own max-width,
// which only limits where it ends: a wide item held by its maximum still
// takes its share of the shrinking by that content width.
TEST(FlexLayout, BaseSizeIsTheContentBeforeTheMaximum) {
  LOAD_OR_SKIP(page,
               "<div id=c><div id=i0><span style='display: inline-block; width: 400px; height: 10px'></span></div>"
               "<div id=i1></div></div>",
               std::string(kReset) +
                   "#c { display: flex; width: 300px; } #i0 { max-width: 300px; min-width: 0; } "
                   "#i1 { width: 200px; min-width: 0; height: 10px; }");
  EXPECT_NEAR(page->at("i0").rect.w, 200, 0.02);
  EXPECT_NEAR(page->at("i1").rect.w, 100, 0.02);
}

TEST(FlexLayout, ContentBasedMinimumWidth) {
  const char* markup = "<div id=c><div id=a><span style='display:inline-block;width:150px;height:5px'></span>"
                       "</div><div id=b></div></div>";
  struct Want {
    const char* extra;
    float a;
  };
  for (const Want& w : {Want{"", 150}, Want{"#a { overflow: hidden; }", 50}}) {
    LOAD_OR_SKIP(page, markup,
                 std::string(kReset) + "#c { display: flex; width: 100px; } #a { flex-basis: 300px; } "
                                       "#b { flex: 0 0 50px; } " + w.extra);
    EXPECT_NEAR(page->at("a").rect.w, w.a, 0.01) << w.extra;
    EXPECT_NEAR(page->at("b").rect.x, w.a, 0.01) << w.extra;
  }
}

// An item with a width of its own keeps its content's min-content width as
// its least size, whether the line shrinks it to that width or beyond.
TEST(FlexLayout, DefiniteWidthItemsShrinkToTheirContent) {
  const char* markup = "<div id=c><div id=a><span style='display:inline-block;width:70px;height:5px'></span>"
                       "</div><div id=b></div></div>";
  struct Want {
    const char* sheet;
    float a, b;
  };
  for (const Want& w : {
           // Shrunk in proportion, a would be 50 wide: its content stops it at 70.
           Want{"#c { width: 100px; } #a, #b { width: 80px; }", 70, 30},
           Want{"#c { width: 150px; } #a, #b { width: 80px; }", 75, 75},
           // A maximum below the width caps the content minimum too.
           Want{"#c { width: 100px; } #a { width: 80px; max-width: 60px; } #b { width: 80px; }", 60, 40},
           // A basis below the width: the item starts below it and stops at its content.
           Want{"#c { width: 300px; } #a { width: 80px; flex-basis: 10px; } #b { width: 80px; }", 70, 80},
           Want{"#c { width: 100px; } #a { width: 80px; flex-shrink: 0; } #b { width: 80px; }", 80, 20},
       }) {
    LOAD_OR_SKIP(page, markup, std::string(kReset) + "#c { display: flex; } #b { height: 5px; } " + w.sheet);
    EXPECT_NEAR(page->at("a").rect.w, w.a, 0.01) << w.sheet;
    EXPECT_NEAR(page->at("b").rect.w, w.b, 0.01) << w.sheet;
  }
}

// The automatic minimum of a row item never passes its max-width, whether
// the item has a width of its own or not, the maximum is a length or a
// percentage, and the line grows or shrinks it.
TEST(FlexLayout, AutomaticMinimumStaysWithinTheMaximum) {
  const char* markup = "<div id=c><div id=a><div style='width:34px;height:5px'></div></div></div>";
  struct Want {
    const char* sheet;
    float a;
  };
  for (const Want& w : {
           Want{"#c { width: 200px; } #a { width: 22px; flex: 2 0 6px; max-width: 16px; }", 16},
           Want{"#c { width: 200px; } #a { width: 40px; max-width: 10%; }", 20},
           Want{"#c { width: 10px; } #a { width: 40px; max-width: 30px; }", 30},
           Want{"#c { width: 200px; } #a { max-width: 10%; }", 20},
           Want{"#c { width: 10px; } #a { max-width: 25px; }", 25},
           // Without a maximum the content still holds the item up.
           Want{"#c { width: 10px; } #a { width: 40px; }", 34},
       }) {
    LOAD_OR_SKIP(page, markup, std::string(kReset) + "#c { display: flex; } #a { height: 5px; } " + w.sheet);
    EXPECT_NEAR(page->at("a").rect.w, w.a, 0.01) << w.sheet;
  }
}

// A text field, select, text area or range whose width or maximum is a
// percentage shrinks in a row down to its edges (here to the 10 px its
// line leaves), as in other browsers;
// without one, and for buttons and pictures, its natural width holds it up.
TEST(FlexLayout, PercentageSizedControlsShrinkToTheirEdges) {
  struct Want {
    const char* item;
    float width;
  };
  for (const Want& w : {
           Want{"<input id=a style='width: 100%; padding: 0 5px; border: 2px solid'>", 14},
           Want{"<textarea id=a style='width: 100%; border: 0; padding: 0'></textarea>", 10},
           Want{"<select id=a style='width: 100%; border: 0; padding: 0'><option>An option</select>", 10},
           Want{"<input id=a type=range style='width: 100%; margin: 0'>", 10},
           // A set width under a percentage maximum is the least it takes.
           Want{"<input id=a style='max-width: 100%; width: 300px; box-sizing: border-box'>", 170},
           Want{"<input id=a type=submit value=Go style='width: 100%'>", -1},
           Want{"<input id=a style='border: 0; padding: 0'>", -1},
           Want{"<img id=a src=p.png style='max-width: 100%'>", 48},
           Want{"<img id=a src=p.png width=48 style='max-width: 100%'>", 48},
           // Inside an item such a picture gives way: the item shrinks to
           // the room left, and the picture with it.
           Want{"<div id=a><img src=p.png width=48 style='max-width: 100%'></div>", 10},
           Want{"<div id=a><img src=p.png width=48 style='max-width: 100%; min-width: 20px'></div>", 20},
       }) {
    LOAD_OR_SKIP(page, std::string("<div id=c>") + w.item + "<div style='width: 160px; flex: none'></div></div>",
                 std::string(kReset) + "#c { display: flex; width: 170px; }", 800, 600, false);
    page->image_sizes = {{"p.png", {48, 48}}};
    page->lay_out(800, 600);
    const layout::LayoutBox& a = page->at("a");
    if (w.width >= 0) {
      EXPECT_NEAR(a.rect.w, w.width, 0.01) << w.item;
    } else {
      EXPECT_GT(a.rect.w, 10.5) << w.item;  // held at its natural width, past the 10 px left
    }
  }
}

// A picture's base size is its natural width, with its height's limits
// carried over by its ratio but before its own min- and max-width, which
// limit only where it ends (a 60 x 30 picture beside a 100 px basis).
TEST(FlexLayout, PictureBaseSizeIsItsNaturalWidth) {
  struct Want {
    const char* sheet;
    float a, width, height;
  };
  for (const Want& w : {
           // From 60, not from the minimum 139, both grow by 120.
           Want{"#a { flex-grow: 1 } #p { flex: 1 1 auto; min-width: 139px }", 220, 180, 90},
           Want{"#a { flex-grow: 1 } #p { flex: none; min-height: 50px }", 300, 100, 50},
           Want{"#a { flex-grow: 1 } #p { flex: none; max-height: 20px }", 360, 40, 20},
           Want{"#a { flex-grow: 1 } #p { flex: 1 1 auto; max-width: 50px }", 350, 50, 25},
           // Its automatic minimum is that width too.
           Want{"#c { width: 100px } #p { min-height: 40px }", 20, 80, 40},
       }) {
    LOAD_OR_SKIP(page, "<div id=c><div id=a></div><img id=p src=p.png></div>",
                 std::string(kReset) + "#c { display: flex; align-items: flex-start; width: 400px } "
                                       "#a { flex: 0 1 100px; height: 5px } " + w.sheet,
                 800, 600, false);
    page->image_sizes = {{"p.png", {60, 30}}};
    page->lay_out(800, 600);
    EXPECT_NEAR(page->at("a").rect.w, w.a, 0.02) << w.sheet;
    EXPECT_NEAR(page->at("p").rect.w, w.width, 0.02) << w.sheet;
    EXPECT_NEAR(page->at("p").rect.h, w.height, 0.02) << w.sheet;
  }
}

// Only a line that shrinks an item below its width asks what its content
// needs at least: the items of a line with room to spare leave their
// content's intrinsic widths unmeasured.
TEST(FlexLayout, ItemsWithRoomLeaveTheirContentUnmeasured) {
  const char* markup = "<div id=c><div id=a><div id=inner>some words</div></div><div id=b></div></div>";
  struct Want {
    const char* sheet;
    bool measured;
  };
  for (const Want& w : {Want{"#c { width: 300px; } #a { width: 100%; margin-right: -100%; }", false},
                        Want{"#c { width: 300px; } #a { width: 100px; flex-grow: 1; }", false},
                        Want{"#c { width: 150px; } #a { width: 100px; }", true}}) {
    LOAD_OR_SKIP(page, markup, std::string(kReset) + "#c { display: flex; } #b { width: 100px; } " + w.sheet);
    EXPECT_EQ(page->at("inner").intrinsic.has_value(), w.measured) << w.sheet;
  }
}

TEST(FlexLayout, WrapAndOrder) {
  run({
      {"#c { display: flex; flex-wrap: wrap; width: 300px; } #c div { width: 120px; height: 10px; }", 3,
       {{0, 0, 120, 10}, {120, 0, 120, 10}, {0, 10, 120, 10}}},
      {"#c { display: flex; width: 300px; } #c div { width: 120px; height: 10px; }", 3,
       {{0, 0, 100, 10}, {100, 0, 100, 10}, {200, 0, 100, 10}}},
      {"#c { display: flex; flex-wrap: wrap; width: 300px; gap: 5px 10px; } #c div { width: 120px; height: 10px; }",
       3, {{0, 0, 120, 10}, {130, 0, 120, 10}, {0, 15, 120, 10}}},
      // Lines are as tall as their tallest item; a stretched item fills its line.
      {"#c { display: flex; flex-wrap: wrap; width: 300px; } #c div { width: 120px; } #i0 { height: 30px; } "
       "#i1 { height: 10px; align-self: start; } #i2 { height: 20px; }",
       3, {{0, 0, 120, 30}, {120, 0, 120, 10}, {0, 30, 120, 20}}},
      {"#c { display: flex; width: 300px; } #c div { width: 100px; height: 10px; } #i0 { order: 2; } "
       "#i1 { order: 1; } #i2 { order: 1; }",
       3, {{200, 0, 100, 10}, {0, 0, 100, 10}, {100, 0, 100, 10}}},
      {"#c { display: flex; width: 300px; } #c div { width: 100px; height: 10px; } #i1 { order: -1; }", 3,
       {{100, 0, 100, 10}, {0, 0, 100, 10}, {200, 0, 100, 10}}},
  });
}

TEST(FlexLayout, JustifyContent) {
  struct J {
    const char* value;
    float x0, x1;
  };
  const J cases[] = {{"start", 0, 50},           {"flex-start", 0, 50},    {"end", 200, 250},
                     {"flex-end", 200, 250},     {"center", 100, 150},     {"space-between", 0, 250},
                     {"space-around", 50, 200},  {"space-evenly", 66.667f, 183.333f}, {"stretch", 0, 50},
                     {"normal", 0, 50}};
  for (const J& j : cases) {
    LOAD_OR_SKIP(page, items(2),
                 std::string(kReset) + "#c { display: flex; width: 300px; justify-content: " + j.value +
                     "; } #c div { width: 50px; height: 10px; }");
    EXPECT_NEAR(page->at("i0").rect.x, j.x0, 0.01) << j.value;
    EXPECT_NEAR(page->at("i1").rect.x, j.x1, 0.01) << j.value;
  }
  run({
      {"#c { display: flex; width: 300px; justify-content: space-between; } #i0 { width: 50px; height: 1px; }", 1,
       {{0, 0, 50, 1}}},
      {"#c { display: flex; width: 300px; justify-content: space-around; } #i0 { width: 50px; height: 1px; }", 1,
       {{125, 0, 50, 1}}},
      // An overflowing line overflows on the start side with end, both sides with center.
      {"#c { display: flex; width: 100px; justify-content: end; } #i0 { flex: none; width: 150px; height: 1px; }",
       1, {{-50, 0, 150, 1}}},
      {"#c { display: flex; width: 100px; justify-content: center; } #i0 { flex: none; width: 150px; height: 1px; }",
       1, {{-25, 0, 150, 1}}},
  });
}

TEST(FlexLayout, AutoMarginsTakeFreeSpace) {
  run({
      {"#c { display: flex; width: 300px; justify-content: center; } #c div { width: 50px; height: 10px; } "
       "#i1 { margin-left: auto; }",
       2, {{0, 0, 50, 10}, {250, 0, 50, 10}}},
      {"#c { display: flex; width: 300px; } #c div { width: 50px; height: 10px; } #i0 { margin: 0 auto; }", 1,
       {{125, 0, 50, 10}}},
      {"#c { display: flex; width: 300px; height: 100px; } #i0 { width: 50px; height: 20px; margin: auto; }", 1,
       {{125, 40, 50, 20}}},
      {"#c { display: flex; width: 300px; height: 100px; } #i0 { width: 50px; height: 20px; margin-top: auto; }", 1,
       {{0, 80, 50, 20}}},
  });
}

TEST(FlexLayout, AlignItemsAndSelf) {
  struct A {
    const char* rule;
    float y, h;
  };
  const A cases[] = {
      {"#c { align-items: start; } #i0 { height: 20px; }", 0, 20},
      {"#c { align-items: flex-end; } #i0 { height: 20px; }", 80, 20},
      {"#c { align-items: center; } #i0 { height: 20px; }", 40, 20},
      {"#c { align-items: baseline; } #i0 { height: 20px; }", 0, 20},
      {"#c { align-items: stretch; } #i0 { height: 20px; }", 0, 20},
      {"#c { align-items: stretch; }", 0, 100},
      {"#i0 { margin: 5px 0 15px; }", 5, 80},
      {"#i0 { max-height: 30px; }", 0, 30},
      {"#c { align-items: center; } #i0 { height: 20px; align-self: end; }", 80, 20},
      {"#c { align-items: end; } #i0 { height: 20px; align-self: auto; }", 80, 20},
      {"#c { align-items: center; } #i0 { align-self: stretch; }", 0, 100},
  };
  for (const A& a : cases) {
    LOAD_OR_SKIP(page, items(1),
                 std::string(kReset) + "#c { display: flex; width: 300px; height: 100px; } #i0 { width: 10px; } " +
                     a.rule);
    EXPECT_NEAR(page->at("i0").rect.y, a.y, 0.01) << a.rule;
    EXPECT_NEAR(page->at("i0").rect.h, a.h, 0.01) << a.rule;
  }
}

TEST(FlexLayout, AlignContent) {
  struct A {
    const char* value;
    float y0, y1;
  };
  // Two lines of 10 px items in 100 px: 80 px free.
  const A cases[] = {{"start", 0, 10},         {"end", 80, 90},          {"center", 40, 50},
                     {"space-between", 0, 90}, {"space-around", 20, 70}, {"space-evenly", 26.667f, 63.333f},
                     {"stretch", 0, 50}};
  for (const A& a : cases) {
    LOAD_OR_SKIP(page, items(2),
                 std::string(kReset) + "#c { display: flex; flex-wrap: wrap; width: 100px; height: 100px; "
                                       "align-items: start; align-content: " + a.value +
                     "; } #c div { width: 60px; height: 10px; }");
    EXPECT_NEAR(page->at("i0").rect.y, a.y0, 0.01) << a.value;
    EXPECT_NEAR(page->at("i1").rect.y, a.y1, 0.01) << a.value;
  }
}

TEST(FlexLayout, WrapReverseAndBaseline) {
  run({
      {"#c { display: flex; flex-wrap: wrap-reverse; width: 300px; } #c div { width: 120px; height: 10px; }", 3,
       {{0, 10, 120, 10}, {120, 10, 120, 10}, {0, 0, 120, 10}}},
      {"#c { display: flex; flex-wrap: wrap-reverse; width: 300px; height: 100px; align-items: start; } "
       "#c div { width: 50px; height: 20px; }",
       1, {{0, 80, 50, 20}}},
      {"#c { display: flex; flex-wrap: wrap-reverse; width: 300px; height: 100px; } "
       "#c div { width: 50px; height: 20px; margin-bottom: auto; }",
       1, {{0, 0, 50, 20}}},
      // Boxes without text align their bottom edges on the baseline.
      {"#c { display: flex; align-items: baseline; width: 300px; } #c div { width: 50px; } "
       "#i0 { height: 30px; } #i1 { height: 10px; margin-bottom: 5px; }",
       2, {{0, 0, 50, 30}, {50, 20, 50, 10}}},
  });
  LOAD_OR_SKIP(page, items(2),
               std::string(kReset) + "#c { display: flex; align-items: baseline; width: 300px; } "
                                     "#i0 { height: 30px; } #i1 { height: 10px; margin-bottom: 5px; }");
  EXPECT_NEAR(page->at("c").rect.h, 35, 0.01);  // the line reaches the lower margin edge
}

TEST(FlexLayout, ColumnDirection) {
  run({
      {"#c { display: flex; flex-direction: column; width: 300px; } #c div { height: 20px; }", 2,
       {{0, 0, 300, 20}, {0, 20, 300, 20}}},
      {"#c { display: flex; flex-direction: column; width: 300px; row-gap: 5px; } #c div { height: 20px; }", 2,
       {{0, 0, 300, 20}, {0, 25, 300, 20}}},
      {"#c { display: flex; flex-direction: column; width: 300px; height: 100px; } #c div { flex: 1; }", 2,
       {{0, 0, 300, 50}, {0, 50, 300, 50}}},
      // In a column of auto height a percentage basis (flex: 1 reads 0%)
      // is the content's height, not the item's own: empty items shrink to
      // nothing, as in Chromium.
      {"#c { display: flex; flex-direction: column; width: 300px; } #c div { height: 45px; flex: 2; }", 2,
       {{0, 0, 300, 0}, {0, 0, 300, 0}}},
      {"#c { display: flex; flex-direction: column; width: 300px; } #c div { height: 45px; flex-basis: 50%; }", 2,
       {{0, 0, 300, 0}, {0, 0, 300, 0}}},
      {"#c { display: flex; flex-direction: column; width: 300px; min-height: 300px; } "
       "#c div { height: 50px; flex-grow: 1; }",
       2, {{0, 0, 300, 150}, {0, 150, 300, 150}}},
      {"#c { display: flex; flex-direction: column; width: 300px; min-height: 300px; } "
       "#c div { height: 100px; flex-grow: 1; }",
       4, {{0, 0, 300, 100}, {0, 100, 300, 100}, {0, 200, 300, 100}, {0, 300, 300, 100}}},
      {"#c { display: flex; flex-direction: column; width: 300px; height: 100px; justify-content: end; } "
       "#c div { height: 20px; }",
       2, {{0, 60, 300, 20}, {0, 80, 300, 20}}},
      {"#c { display: flex; flex-direction: column; width: 300px; align-items: center; } "
       "#c div { height: 20px; width: 100px; }",
       1, {{100, 0, 100, 20}}},
      {"#c { display: flex; flex-direction: column; width: 300px; align-items: end; } "
       "#c div { height: 20px; width: 100px; }",
       1, {{200, 0, 100, 20}}},
      // The content-based minimum of a fixed-height item is its content's
      // height, so an empty item shrinks below its own height.
      {"#c { display: flex; flex-direction: column; width: 300px; height: 100px; } #c div { height: 80px; }", 2,
       {{0, 0, 300, 50}, {0, 50, 300, 50}}},
      {"#c { display: flex; flex-direction: column; width: 300px; height: 100px; } "
       "#c div { height: 80px; min-height: 70px; }",
       2, {{0, 0, 300, 70}, {0, 70, 300, 70}}},
  });
}

TEST(FlexLayout, ReversedDirections) {
  run({
      {"#c { display: flex; flex-direction: row-reverse; width: 300px; } #c div { width: 50px; height: 10px; }", 2,
       {{250, 0, 50, 10}, {200, 0, 50, 10}}},
      {"#c { display: flex; flex-direction: row-reverse; width: 300px; justify-content: end; } "
       "#c div { width: 50px; height: 10px; }",
       2, {{50, 0, 50, 10}, {0, 0, 50, 10}}},
      {"#c { display: flex; flex-direction: row-reverse; width: 300px; } #c div { width: 50px; height: 10px; } "
       "#i0 { margin-right: 10px; }",
       2, {{240, 0, 50, 10}, {190, 0, 50, 10}}},
      {"#c { display: flex; flex-direction: column-reverse; width: 300px; height: 100px; } "
       "#c div { height: 20px; }",
       2, {{0, 80, 300, 20}, {0, 60, 300, 20}}},
      {"#c { display: flex; flex-direction: column-reverse; width: 300px; } #c div { height: 20px; }", 2,
       {{0, 20, 300, 20}, {0, 0, 300, 20}}},
  });
}

TEST(FlexLayout, ContainerHeight) {
  struct H {
    const char* sheet;
    float h;
  };
  const H cases[] = {
      {"#c { display: flex; width: 300px; } #i0 { height: 20px; } #i1 { height: 35px; }", 35},
      {"#c { display: flex; flex-wrap: wrap; row-gap: 5px; width: 300px; } #c div { width: 200px; } "
       "#i0 { height: 20px; } #i1 { height: 35px; }",
       60},
      {"#c { display: flex; width: 300px; min-height: 50px; } #i0 { height: 20px; }", 50},
      {"#c { display: flex; flex-direction: column; width: 300px; } #i0 { height: 20px; } #i1 { height: 35px; }",
       55},
      {"#c { display: flex; width: 300px; }", 0},
  };
  for (const H& c : cases) {
    LOAD_OR_SKIP(page, items(2), std::string(kReset) + c.sheet);
    EXPECT_NEAR(page->at("c").rect.h, c.h, 0.01) << c.sheet;
  }
}

TEST(FlexLayout, RowItemStretchesToMinHeight) {
  LOAD_OR_SKIP(page, items(1), std::string(kReset) + "#c { display: flex; width: 300px; min-height: 80px; }");
  EXPECT_NEAR(page->at("i0").rect.h, 80, 0.01);
}

TEST(FlexLayout, TextItemsShrinkToTheirContent) {
  LOAD_OR_SKIP(page, "<div id=c><span id=a>Hello</span><span id=b>there</span></div>",
               std::string(kReset) + "#c { display: flex; width: 400px; font: 16px/20px sans-serif; }");
  const auto& a = page->at("a");
  const auto& b = page->at("b");
  EXPECT_GT(a.rect.w, 10);
  EXPECT_LT(a.rect.w, 100);
  EXPECT_NEAR(b.rect.x, a.rect.x + a.rect.w, 0.01);
  EXPECT_NEAR(a.rect.h, 20, 0.01);
}

}  // namespace

namespace {

TEST(FlexLayout, StretchedButtonCentresItsContent) {
  LOAD_OR_SKIP(page, "<div id=c><button id=b><div id=inner></div></button></div>",
               std::string(kReset) + "#c { display: flex; width: 300px; height: 40px; } "
                                     "#b { padding: 0; border: 0; margin: 0; } #inner { height: 20px; width: 10px; }");
  EXPECT_NEAR(page->at("b").rect.h, 40, 0.01);
  EXPECT_NEAR(page->at("inner").rect.y, 10, 0.01);
}

}  // namespace

namespace {

TEST(FlexLayout, PercentHeightsResolveAgainstAnUnchangedStretch) {
  // The stretched height equals the item's first height, so only the
  // percentage child needs the second layout.
  struct Case {
    const char* sheet;
    float want;
  } cases[] = {
      {"#s { max-height: 300px; } #w { height: 100%; box-sizing: border-box; padding-top: 10px; overflow-y: auto; }"
       "#in { height: 2000px; }",
       300},
      {"#a { height: 100px; } #w { height: 50%; } #in { height: 100px; }", 50},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=c><div id=a></div><div id=s><div id=w><div id=in></div></div></div></div>",
                 std::string(kReset) + "#c { display: flex; } #a { width: 10px; min-height: 100px; } " + c.sheet);
    EXPECT_NEAR(page->at("w").rect.h, c.want, 0.01) << c.sheet;
  }
}

}  // namespace

namespace {

// Column flex items with a zero flex basis, nested in each other: each item
// is as tall as its content (its automatic minimum), or its own height when
// that is smaller. The containers measure each item's content and lay it
// out again to place it; laid out twice per level, forty levels would take
// some 2^40 layouts of the innermost box.
TEST(FlexLayout, NestedColumnItemsSizedByTheirContent) {
  constexpr int kDepth = 40;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::vector<int> pad(kDepth), cap(kDepth);
    std::string markup;
    for (int d = 0; d < kDepth; ++d) {
      pad[d] = int(rng() % 4);
      cap[d] = rng() % 3 == 0 ? int(20 + rng() % 80) : 0;
      std::string item = "flex: 1 1 0px";
      if (cap[d]) item += "; height: " + std::to_string(cap[d]) + "px";
      markup += "<div style='display: flex; flex-direction: column; padding-top: " + std::to_string(pad[d]) +
                "px'><div id=i" + std::to_string(d) + " style='" + item + "'>";
    }
    markup += "<div id=leaf>" + std::string(int(rng() % 40) + 1, 'x') + " words that wrap at a narrow width</div>";
    LOAD_OR_SKIP(page, markup, kReset);
    for (float width : {800.0f, 90.0f}) {
      page->lay_out(width, 600);
      // From the innermost out: an item holds the next container, which is
      // its padding over its own item.
      float content = page->at("leaf").rect.h;
      for (int d = kDepth - 1; d >= 0; --d) {
        float item = cap[d] ? std::fmin(content, float(cap[d])) : content;
        std::string id = "i" + std::to_string(d);
        ASSERT_NEAR(page->at(id).rect.h, item, 0.02) << "seed " << seed << " width " << width << " #" << id;
        content = float(pad[d]) + item;
      }
    }
  }
}

}  // namespace
