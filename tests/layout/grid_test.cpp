// Grid layout: placement, track sizing, gaps, alignment, and the limits on
// page-driven counts.
#include <random>
#include <vector>

#include "layout/grid.h"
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

struct Case {
  const char* sheet;
  int count;
  std::vector<Box> boxes;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, items(c.count), std::string(kReset) + c.sheet);
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const auto& r = page->at("i" + std::to_string(i)).rect;
      const Box& want = c.boxes[i];
      EXPECT_NEAR(r.x, want.x, 0.02) << c.sheet << " item " << i;
      EXPECT_NEAR(r.y, want.y, 0.02) << c.sheet << " item " << i;
      EXPECT_NEAR(r.w, want.w, 0.02) << c.sheet << " item " << i;
      EXPECT_NEAR(r.h, want.h, 0.02) << c.sheet << " item " << i;
    }
  }
}

TEST(GridLayout, Placement) {
  run({
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; }", 4,
       {{0, 0, 100, 10}, {100, 0, 100, 10}, {200, 0, 100, 10}, {0, 10, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i0 { grid-column: 2 / 4; }",
       2, {{100, 0, 200, 10}, {0, 10, 100, 10}}},  // the cursor moved past the first item
      // The last line starts an implicit column (auto, and empty here).
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i0 { grid-column-start: -1; }",
       1, {{300, 0, 0, 10}}},
      // Lines before the explicit grid add implicit tracks in front of it.
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px; grid-auto-columns: 50px; "
       "grid-auto-rows: 10px; } #i0 { grid-column: -4 / span 2; } #i1 { grid-row: -3; }",
       2, {{0, 10, 150, 10}, {0, 0, 50, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i0 { grid-column: span 2; } #i1 { grid-column: span 2; }",
       2, {{0, 0, 200, 10}, {0, 10, 200, 10}}},
      // A row given with the column auto: the first free column of that row.
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i0 { grid-row: 2; grid-column: 1; } #i1 { grid-row: 2; }",
       2, {{0, 10, 100, 10}, {100, 10, 100, 10}}},
      // A column given with the row auto: the first free row of that column.
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i0 { grid-column: 3; grid-row: 1; } #i1 { grid-column: 3; }",
       2, {{200, 0, 100, 10}, {200, 10, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i2 { order: -1; }",
       3, {{100, 0, 100, 10}, {200, 0, 100, 10}, {0, 0, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: [a] 100px [b] 100px [c] 100px [d]; "
       "grid-auto-rows: 10px; } #i0 { grid-column: b / d; } #i1 { grid-column-start: c; }",
       2, {{100, 0, 200, 10}, {200, 10, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px; grid-template-rows: 10px 10px; "
       "grid-template-areas: 'a b' 'c c'; } #i0 { grid-area: c / c / c / c; } #i1 { grid-area: b / b / b / b; }",
       2, {{0, 10, 200, 10}, {100, 0, 100, 10}}},
      // Names no line has (or too few lines have): every implicit line
      // after the explicit grid has them.
      {"#c { display: grid; width: 300px; grid-template-columns: [a] 100px 100px; grid-template-rows: 10px; "
       "grid-auto-columns: 50px; grid-auto-rows: 10px; } #i0 { grid-area: nope; } #i1 { grid-column: a 2; } "
       "#i2 { grid-column: 1 / nope; }",
       3, {{250, 20, 50, 10}, {250, 0, 50, 10}, {0, 10, 250, 10}}},
  });
}

TEST(GridLayout, AutoFlow) {
  run({
      {"#c { display: grid; width: 300px; grid-auto-flow: column; grid-template-rows: 10px 10px; "
       "grid-auto-columns: 50px; }",
       3, {{0, 0, 50, 10}, {0, 10, 50, 10}, {50, 0, 50, 10}}},
      // Dense packing fills the hole a wide item left with a later small one;
      // without it the cursor only moves on.
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; "
       "grid-auto-flow: row dense; } #i1 { grid-column: span 3; }",
       3, {{0, 0, 100, 10}, {0, 10, 300, 10}, {100, 0, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: 100px 100px 100px; grid-auto-rows: 10px; } "
       "#i1 { grid-column: span 3; }",
       3, {{0, 0, 100, 10}, {0, 10, 300, 10}, {0, 20, 100, 10}}},
      // Column flow adds columns of grid-auto-columns for items past the rows.
      {"#c { display: grid; width: 300px; grid-auto-flow: column; grid-template-rows: 10px; "
       "grid-auto-columns: 50px; } #i1 { grid-row: span 2; }",
       3, {{0, 0, 50, 10}, {50, 0, 50, 10}, {100, 0, 50, 10}}},
  });
}

TEST(GridLayout, TrackSizing) {
  struct T {
    const char* columns;
    std::vector<float> widths;
  };
  const T cases[] = {
      {"100px 1fr 2fr", {100, 100, 200}},
      {"25% auto", {100, 300}},
      {"auto auto", {200, 200}},
      {"minmax(100px, 200px) 1fr", {200, 200}},
      {"minmax(100px, 150px) minmax(100px, 150px)", {150, 150}},
      {"1fr 1fr 1fr 1fr", {100, 100, 100, 100}},
      {"0.5fr 0.5fr", {200, 200}},  // factors below 1 in total do not divide
      {"repeat(2, 50px) 1fr", {50, 50, 300}},
      {"repeat(auto-fill, 100px)", {100, 100, 100, 100}},
      {"repeat(auto-fill, minmax(150px, 1fr))", {200, 200}},
      {"fit-content(50px) 1fr", {0, 400}},
  };
  for (const T& t : cases) {
    std::string sheet = std::string(kReset) + "#c { display: grid; width: 400px; grid-template-columns: " +
                        t.columns + "; grid-auto-rows: 10px; }";
    LOAD_OR_SKIP(page, items(int(t.widths.size())), sheet);
    for (size_t i = 0; i < t.widths.size(); ++i) {
      EXPECT_NEAR(page->at("i" + std::to_string(i)).rect.w, t.widths[i], 0.02) << t.columns << " column " << i;
    }
  }
}

TEST(GridLayout, ContentSizedTracks) {
  const char* markup = "<div id=c><div id=a><span style='display:inline-block;width:150px;height:5px'></span></div>"
                       "<div id=b></div><div id=d></div></div>";
  struct T {
    const char* columns;
    float a, b;
  };
  const T cases[] = {
      // A fr column whose content is wider than its share keeps its min-content.
      {"1fr 1fr 1fr", 150, 75},
      {"min-content 1fr 1fr", 150, 75},
      {"max-content 1fr 1fr", 150, 75},
      {"auto 100px 100px", 150, 100},  // an auto track never goes below min-content
      {"minmax(auto, 1fr) 1fr 1fr", 150, 75},
  };
  for (const T& t : cases) {
    LOAD_OR_SKIP(page, markup,
                 std::string(kReset) + "#c { display: grid; width: 300px; grid-template-columns: " + t.columns + "; }");
    EXPECT_NEAR(page->at("a").rect.w, t.a, 0.02) << t.columns;
    EXPECT_NEAR(page->at("b").rect.w, t.b, 0.02) << t.columns;
  }
}

// Auto tracks start from their min-content and grow in equal shares with
// the minmax and fit-content tracks, each up to its limit (auto: its
// max-content), a minmax minimum kept; auto tracks stretch over the rest.
// Widths from Chromium.
TEST(GridLayout, ContentTracksShareTheFreeSpace) {
  const char* long_text = "a bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn ooo ppp qqq rrr sss";
  struct T {
    const char* columns;
    std::vector<std::string> texts;
    std::vector<float> widths;
  };
  const T cases[] = {
      {"auto auto", {"a bbbbbbbbb", long_text}, {105.6f, 194.4f}},
      {"auto auto auto", {"aaaa bbbb cccc", "dd", "eeeeee ffffff gggggg hhhhhh iiiiii jjjjjj"}, {130.8f, 19.2f, 150}},
      {"fit-content(30%) auto", {"<span style='word-break: break-word'>Parameters:</span>", long_text}, {90, 210}},
      {"fit-content(30%) auto", {"Parameters:", long_text}, {105.6f, 194.4f}},
      {"minmax(50px, 200px) auto", {"aaaa", long_text}, {160.6f, 139.4f}},
      {"minmax(60px, auto) 250px", {"a", "b"}, {60, 250}},
      {"minmax(10px, max-content) 1fr", {"a bbbbbbbbb", "c"}, {105.6f, 194.4f}},
  };
  for (const T& t : cases) {
    std::string markup = "<div id=c>";
    for (size_t i = 0; i < t.texts.size(); ++i) markup += "<div id=i" + std::to_string(i) + ">" + t.texts[i] + "</div>";
    LOAD_OR_SKIP(page, markup + "</div>",
                 std::string(kReset) + "#c { display: grid; width: 300px; font: 16px/20px monospace; "
                                       "grid-template-columns: " + t.columns + "; }");
    for (size_t i = 0; i < t.widths.size(); ++i) {
      EXPECT_NEAR(page->at("i" + std::to_string(i)).rect.w, t.widths[i], 0.1) << t.columns << " column " << i;
    }
  }
}

// Content distribution, collapsed auto-fit repetitions, percentage and
// flexible rows of an auto height, aspect ratios, an item spanning tracks
// that have no room, and one in a column too narrow for its padding.
// Boxes from Chromium.
TEST(GridLayout, SizesAsChromiumDoes) {
  run({
      {"#c { display: grid; width: 300px; grid-template-columns: 50px 50px; justify-content: center; "
       "grid-auto-rows: 10px; }",
       2, {{100, 0, 50, 10}, {150, 0, 50, 10}}},
      {"#c { display: grid; width: 300px; height: 100px; grid-template-columns: 100px; "
       "grid-template-rows: 10px 10px; align-content: space-between; }",
       2, {{0, 0, 100, 10}, {0, 90, 100, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: repeat(auto-fit, minmax(100px, 1fr)); "
       "grid-auto-rows: 10px; }",
       1, {{0, 0, 300, 10}}},
      {"#c { display: grid; width: 300px; grid-template-columns: repeat(auto-fill, minmax(100px, 1fr)); "
       "grid-auto-rows: 10px; }",
       1, {{0, 0, 100, 10}}},
      // 50% of the 40px the rows need as auto ones.
      {"#c { display: grid; width: 100px; grid-template-rows: 50% auto; } #i1 { height: 40px; }", 2,
       {{0, 0, 100, 20}, {0, 20, 100, 40}}},
      {"#c { display: grid; width: 100px; grid-auto-rows: 1fr; } #i0 { height: 10px; } #i1 { height: 30px; }", 3,
       {{0, 0, 100, 10}, {0, 30, 100, 30}, {0, 60, 100, 30}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 200px; } #i0 { aspect-ratio: 2; }", 1,
       {{0, 0, 200, 100}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 200px; } #i0 { aspect-ratio: 2; height: 50px; }", 1,
       {{0, 0, 100, 50}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 200px; grid-template-rows: 150px; } "
       "#i0 { aspect-ratio: 2; justify-self: start; }",
       1, {{0, 0, 300, 150}}},
      {"#c { display: grid; width: 300px; grid-template-columns: auto auto; justify-content: start; "
       "grid-auto-rows: 10px; } #i0 { grid-column: span 2; width: 100px; } #i1 { width: 20px; }",
       3, {{0, 0, 100, 10}, {0, 10, 20, 10}, {60, 10, 40, 10}}},
      // A column of no width still leaves an item its padding.
      {"#c { display: grid; width: 100px; grid-template-columns: minmax(0, 1fr) 100px; grid-auto-rows: 10px; } "
       "#i0 { padding: 0 6px; min-width: 0; overflow: hidden; }",
       2, {{0, 0, 12, 10}, {0, 0, 100, 10}}},
  });
}

// Items keep to their own limits and margins in their areas: max-width and
// min-width (percentages of the area) bound a stretched or fitted width,
// auto margins take the room left in either axis instead of stretching,
// and percentage heights and limits are of the area once the rows are
// sized. Rects are Chromium's.
TEST(GridLayout, ItemsKeepTheirLimitsAndAutoMargins) {
  const char* grid = "#c { display: grid; width: 400px; grid-template-columns: 100px 300px; grid-template-rows: 100px; } ";
  auto sheet = [&](const char* items) { return std::string(grid) + items; };
  std::string sheets[] = {
      sheet("#i0 { max-width: 40px; } #i1 { max-width: 50%; min-width: 20px; }"),
      sheet("#i0 { min-width: 150px; } #i1 { max-width: 10px; min-width: 60px; }"),
      sheet("#i0 { margin: auto; width: 20px; height: 10px; } #i1 { margin-left: auto; width: 30px; margin-top: auto; "
            "height: 20px; }"),
      sheet("#i0 { height: 50%; } #i1 { max-height: 30%; }"),
  };
  const std::vector<Box> want[] = {
      {{0, 0, 40, 100}, {100, 0, 150, 100}},
      {{0, 0, 150, 100}, {100, 0, 60, 100}},
      {{40, 45, 20, 10}, {370, 80, 30, 20}},
      {{0, 0, 100, 50}, {100, 0, 300, 30}},
  };
  for (size_t k = 0; k < std::size(sheets); ++k) run({{sheets[k].c_str(), 2, want[k]}});
}

// A stretched item taller than its fixed row shrinks to it; a box whose
// aspect ratio gives its height still holds its content.
TEST(GridLayout, StretchShrinksAndRatioHoldsContent) {
  LOAD_OR_SKIP(page, "<div id=c><div id=a><div style='height:50px'></div></div></div><div id=r>a b c d e f</div>",
               std::string(kReset) + "#c { display: grid; width: 100px; grid-template-rows: 10px; } "
                                     "#a { overflow: hidden; padding-top: 4px; } "
                                     "#r { width: 20px; aspect-ratio: 4; font: 10px/10px monospace; }");
  EXPECT_NEAR(page->at("a").rect.h, 10, 0.02);
  EXPECT_NEAR(page->at("r").rect.h, 30, 0.02);  // three lines, not the 5px of the ratio
}

TEST(GridLayout, AutoFillWithGap) {
  LOAD_OR_SKIP(page, items(4),
               std::string(kReset) + "#c { display: grid; width: 650px; gap: 10px; "
                                     "grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); "
                                     "grid-auto-rows: 20px; }");
  EXPECT_NEAR(page->at("i0").rect.w, 210, 0.02);
  EXPECT_NEAR(page->at("i2").rect.x, 440, 0.02);
  EXPECT_NEAR(page->at("i3").rect.x, 0, 0.02);
  EXPECT_NEAR(page->at("i3").rect.y, 30, 0.02);
  EXPECT_NEAR(page->at("c").rect.h, 50, 0.02);
}

TEST(GridLayout, RowsAndSpans) {
  run({
      // A two-row item taller than both auto rows shares the difference out
      // between them; fixed rows keep their size.
      {"#c { display: grid; width: 200px; grid-template-columns: 100px 100px; } #i0 { grid-row: span 2; "
       "height: 100px; } #i1 { height: 20px; } #i2 { height: 20px; }",
       3, {{0, 0, 100, 100}, {100, 0, 100, 20}, {100, 50, 100, 20}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 100px 100px; grid-template-rows: 30px auto; } "
       "#i0 { grid-row: span 2; height: 100px; } #i1 { height: 20px; } #i2 { height: 20px; }",
       3, {{0, 0, 100, 100}, {100, 0, 100, 20}, {100, 30, 100, 20}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 100px 100px; grid-template-rows: 30px 1fr; "
       "height: 100px; }",
       3, {{0, 0, 100, 30}, {100, 0, 100, 30}, {0, 30, 100, 70}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 100px; min-height: 60px; } ", 2,
       {{0, 0, 100, 30}, {0, 30, 100, 30}}},
      {"#c { display: grid; width: 200px; grid-template-columns: 100px; row-gap: 5px; grid-auto-rows: 10px; } ",
       2, {{0, 0, 100, 10}, {0, 15, 100, 10}}},
  });
}

TEST(GridLayout, PercentageRowGaps) {
  run({
      // A definite height is the basis of a percentage row gap: 10% of 200px.
      {"#c { display: grid; height: 200px; grid-template-rows: 50px 50px; row-gap: 10%; }", 2,
       {{0, 0, 800, 50}, {0, 70, 800, 50}}},
      // With an auto height (even with a min-height to grow to) the gap is 0,
      // and so it stays: the rows do not move once the height is known.
      {"#c { display: grid; grid-auto-rows: 50px; row-gap: 10%; }", 2, {{0, 0, 800, 50}, {0, 50, 800, 50}}},
      {"#c { display: grid; min-height: 300px; row-gap: 10%; } #c div { height: 20px; }", 2,
       {{0, 0, 800, 20}, {0, 150, 800, 20}}},
      // Column gaps take their percentage of the width.
      {"#c { display: grid; width: 200px; grid-template-columns: 50px 50px; column-gap: 10%; "
       "grid-auto-rows: 10px; }",
       2, {{0, 0, 50, 10}, {70, 0, 50, 10}}},
  });
}

TEST(GridLayout, Alignment) {
  struct A {
    const char* rule;
    Box box;
  };
  const A cases[] = {
      {"", {0, 0, 100, 50}},
      {"#i0 { height: 20px; }", {0, 0, 100, 20}},
      {"#c { align-items: center; } #i0 { height: 20px; }", {0, 15, 100, 20}},
      {"#c { align-items: end; } #i0 { height: 20px; }", {0, 30, 100, 20}},
      {"#c { align-items: start; }", {0, 0, 100, 0}},
      {"#c { justify-items: center; } #i0 { width: 40px; }", {30, 0, 40, 50}},
      {"#c { justify-items: end; } #i0 { width: 40px; }", {60, 0, 40, 50}},
      {"#c { justify-items: start; } #i0 { width: 40px; }", {0, 0, 40, 50}},
      {"#c { justify-items: center; } #i0 { width: 40px; justify-self: end; }", {60, 0, 40, 50}},
      {"#c { align-items: center; } #i0 { height: 20px; align-self: start; }", {0, 0, 100, 20}},
      {"#i0 { margin: 5px; }", {5, 5, 90, 40}},
  };
  for (const A& a : cases) {
    LOAD_OR_SKIP(page, items(1),
                 std::string(kReset) + "#c { display: grid; width: 100px; grid-template-columns: 100px; "
                                       "grid-template-rows: 50px; } " + a.rule);
    const auto& r = page->at("i0").rect;
    EXPECT_NEAR(r.x, a.box.x, 0.02) << a.rule;
    EXPECT_NEAR(r.y, a.box.y, 0.02) << a.rule;
    EXPECT_NEAR(r.w, a.box.w, 0.02) << a.rule;
    EXPECT_NEAR(r.h, a.box.h, 0.02) << a.rule;
  }
}

// Items aligned by their baselines: those of a row line up, the row takes
// the room that needs, and the grid's own baseline comes from its first row.
TEST(GridLayout, BaselineAlignment) {
  const char* sheet =
      "html, body { margin: 0; padding: 0; font: 16px/20px sans-serif; } "
      "#c { display: grid; grid-template-columns: 100px 100px 100px; } ";
  auto y = [](const auto& page, const char* id) { return page->at(id).rect.y; };
  {
    // First baselines: the padded item's text sets the row's baseline; the
    // empty box stands on its bottom edge.
    LOAD_OR_SKIP(page, "<div id=c><div id=a>a</div><div id=b style='padding-top:15px'>b</div>"
                       "<div id=e style='height:50px'></div></div>",
                 std::string(sheet) + "#c { align-items: baseline; }");
    auto base = [&](const char* id) { return *page->at(id).first_baseline(); };
    const auto& e = page->at("e").rect;
    EXPECT_NEAR(base("a"), base("b"), 0.02);
    EXPECT_NEAR(base("a"), e.y + e.h, 0.02);
    EXPECT_NEAR(y(page, "e"), 0, 0.02);
    EXPECT_NEAR(page->at("c").rect.h, y(page, "a") + page->at("a").rect.h, 0.02);
  }
  {
    // Last baselines meet toward the end of a fixed row; the one with the
    // most room below its baseline ends the row.
    LOAD_OR_SKIP(page, "<div id=c><div id=a>a<br>a</div><div id=b style='padding-bottom:7px'>b</div>"
                       "<div id=s style='align-self:start'>s</div></div>",
                 std::string(sheet) + "#c { grid-template-rows: 100px; align-items: last baseline; }");
    const auto& b = page->at("b").rect;
    EXPECT_NEAR(b.y + b.h, 100, 0.02);
    EXPECT_NEAR(*page->at("a").last_baseline(), *page->at("b").last_baseline(), 0.02);
    EXPECT_NEAR(y(page, "s"), 0, 0.02);
  }
  {
    // Groups are per row and per kind: a spanning item joins the row it starts in.
    LOAD_OR_SKIP(page, "<div id=c><div id=a style='align-self:baseline'>a</div>"
                       "<div id=b style='align-self:baseline;padding-top:9px'>b</div>"
                       "<div id=l style='align-self:last baseline;padding-bottom:5px'>l</div>"
                       "<div id=s style='align-self:baseline;grid-row:span 2;padding-top:4px'>s</div>"
                       "<div id=t style='align-self:baseline'>t</div></div>",
                 sheet);
    EXPECT_NEAR(y(page, "a"), 9, 0.02);
    EXPECT_NEAR(y(page, "l"), 4, 0.02);  // alone, it ends its row
    EXPECT_NEAR(y(page, "t") - y(page, "s"), 4, 0.02);
  }
  {
    // In the inline axis items have no baseline of lines: it lies at the
    // left border edge. The items of a column line those edges up, first
    // baselines after the widest left margin, last ones so that the
    // widest item ends the column.
    LOAD_OR_SKIP(page, "<div id=c><div id=a style='width:50px'>a</div><div id=m style='width:10px;margin-left:7px'>m</div>"
                       "<div id=b class=l style='grid-column:2'>b</div><div id=w class=l style='width:80px;grid-column:2'>w</div>"
                       "<div id=n class=l style='width:20px;grid-column:3'>n</div></div>",
                 std::string(sheet) + "#c { justify-items: baseline; } #c div { width: 50px; } "
                                      ".l { justify-self: last baseline; } #a, #m { grid-column: 1; }");
    EXPECT_NEAR(page->at("a").rect.x, 7, 0.02);
    EXPECT_NEAR(page->at("m").rect.x, 7, 0.02);
    EXPECT_NEAR(page->at("b").rect.x, 120, 0.02);
    EXPECT_NEAR(page->at("w").rect.x, 120, 0.02);
    EXPECT_NEAR(page->at("n").rect.x, 280, 0.02);  // alone, it ends its column
  }
  // The grid's baseline, as a flex item aligned by baselines: its first
  // row's first item in grid order, whatever the document order.
  const char* grids[] = {
      "<div id=g><div style='grid-row:2'>a</div><div id=b style='grid-row:1;grid-column:2;padding-top:10px'>b</div></div>",
      "<div id=g><div style='order:2'>a</div><div id=b style='order:1;padding-top:14px'>b</div></div>",
      "<div id=g><div style='grid-column:2'>a</div><div id=b style='grid-area:1/1;padding-top:3px'>b</div></div>",
      // Aligned by its last baseline, a spanning item lines up in its last row.
      "<div id=g><div id=b style='padding-top:5px'>a</div><div style='grid-row:span 2;align-self:last baseline'>b<br>b</div></div>",
  };
  for (const char* g : grids) {
    LOAD_OR_SKIP(page, std::string("<div style='display:flex;align-items:baseline'><div id=x>x</div>") + g + "</div>",
                 std::string(sheet) + "#g { display: grid; grid-template-columns: 50px 50px; }");
    EXPECT_NEAR(*page->at("x").first_baseline(), *page->at("b").first_baseline(), 0.02) << g;
  }
  // An item of the first row aligned by its last baseline comes first and
  // gives that baseline.
  LOAD_OR_SKIP(page, "<div style='display:flex;align-items:baseline'><div id=x>x</div><div id=g>"
                     "<div style='grid-row:span 2'>a</div><div id=b style='align-self:last baseline'>b<br>b</div></div></div>",
               std::string(sheet) + "#g { display: grid; grid-template-columns: 50px 50px; }");
  EXPECT_NEAR(*page->at("x").first_baseline(), *page->at("b").last_baseline(), 0.02);
}

// repeat(auto-fill) and repeat(auto-fit) rows: as many as the height, or
// else the max-height, holds; as many as reach the min-height; else one.
// Flexible rows keep within the max-height.
TEST(GridLayout, AutoRepeatRows) {
  struct R {
    const char* rule;
    int count;
    float height;                 // the grid's content height
    std::vector<float> tops, hs;  // its items'
  };
  const R cases[] = {
      // The implicit auto row takes the height left.
      {"height: 200px; grid-template-rows: repeat(auto-fill, 50px); row-gap: 10px;", 4, 200, {0, 60, 120, 180}, {50, 50, 50, 20}},
      {"max-height: 200px; grid-template-rows: repeat(auto-fill, 50px); row-gap: 10px;", 2, 170, {0, 60}, {50, 50}},
      {"min-height: 200px; grid-template-rows: repeat(auto-fill, 50px); row-gap: 10px;", 2, 230, {0, 60}, {50, 50}},
      {"grid-template-rows: repeat(auto-fill, 50px); grid-auto-rows: 20px;", 2, 70, {0, 50}, {50, 20}},
      {"height: 200px; grid-template-rows: repeat(auto-fit, 50px); row-gap: 10px;", 2, 200, {0, 60}, {50, 50}},
      {"height: 300px; grid-template-rows: repeat(auto-fit, minmax(80px, 1fr));", 2, 300, {0, 150}, {150, 150}},
      {"height: 300px; grid-template-rows: 40px repeat(auto-fill, 70px) 30px;", 3, 300, {0, 40, 110}, {40, 70, 70}},
      {"height: 200px; padding: 10px; box-sizing: border-box; grid-template-rows: repeat(auto-fill, 45px);", 5, 180,
       {10, 55, 100, 145, 190}, {45, 45, 45, 45, 0}},
      // Flexible rows too tall for the max-height are sized in it.
      {"max-height: 100px; grid-template-rows: minmax(0, 1fr) minmax(0, 1fr) } #c div { height: 80px;", 2, 100,
       {0, 50}, {80, 80}},
  };
  for (const R& r : cases) {
    LOAD_OR_SKIP(page, items(r.count), std::string(kReset) + "#c { display: grid; " + r.rule + " }");
    const auto& c = page->at("c");
    EXPECT_NEAR(c.rect.h - c.padding[0] - c.padding[2], r.height, 0.02) << r.rule;
    for (size_t i = 0; i < r.tops.size(); ++i) {
      const auto& box = page->at("i" + std::to_string(i)).rect;
      EXPECT_NEAR(box.y, r.tops[i], 0.02) << r.rule << " item " << i;
      EXPECT_NEAR(box.h, r.hs[i], 0.02) << r.rule << " item " << i;
    }
  }
}

TEST(GridLayout, IntrinsicWidthOfInlineGrid) {
  struct W {
    const char* sheet;
    float width;
  };
  const W cases[] = {
      {"#c { display: inline-grid; grid-template-columns: 50px 70px; column-gap: 10px; }", 130},
      {"#c { display: inline-grid; grid-template-columns: minmax(20px, 60px) 1fr; } #i1 { width: 30px; }", 90},
      {"#c { display: inline-grid; grid-auto-flow: column; } #c div { width: 25px; }", 75},
      {"#c { display: inline-grid; } #i0 { width: 40px; } #i1 { width: 25px; }", 40},
      // Without a width to fill, auto-fill repeats once.
      {"#c { display: inline-grid; grid-template-columns: repeat(auto-fill, 10px); } #c div { width: 20px; }", 10},
  };
  for (const W& w : cases) {
    LOAD_OR_SKIP(page, items(3), std::string(kReset) + w.sheet);
    EXPECT_NEAR(page->at("c").rect.w, w.width, 0.02) << w.sheet;
  }
}

TEST(GridLayout, PageDrivenCountsAreCapped) {
  // A huge container asks for millions of auto-fill columns; the count stops at the cap.
  LOAD_OR_SKIP(page, items(2),
               std::string(kReset) + "#c { display: grid; width: 10000000px; "
                                     "grid-template-columns: repeat(auto-fill, 1px); grid-auto-rows: 1px; } "
                                     "#i0 { grid-column-start: -1; } "
                                     "#i1 { grid-column: span 30000; grid-row: 30000 / span 30000; }");
  EXPECT_NEAR(page->at("i0").rect.x, float(layout::kMaxGridColumns - 1), 0.02);
  const auto& big = page->at("i1").rect;
  EXPECT_NEAR(big.x, 0, 0.02);
  EXPECT_NEAR(big.w, float(layout::kMaxGridColumns), 0.02);
  EXPECT_NEAR(big.y, 999, 0.02);  // line numbers are clamped to 1000 when parsed
  EXPECT_NEAR(big.h, 1000, 0.02);  // and the span to 1000 rows
}

// Dense packing that starts each item's scan where the last item of its
// spans went puts every item where scanning from the start does. Seeded
// grids of row or column flow (dense on odd seeds) with 1 to 4 explicit
// tracks across, items of spans 1 to 3 (some longer than the grid is
// wide) with now and then a line of their own, more items than the
// explicit grid holds.
TEST(GridLayout, DenseScansFromTheLastAreaOfTheSameSpans) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    bool column = seed % 4 < 2;
    int across = 1 + int(rng() % 4), n = 100 + int(rng() % 600);
    const char* along = column ? "grid-column" : "grid-row";
    const char* cross = column ? "grid-row" : "grid-column";
    std::string markup = "<div id=g>";
    for (int i = 0; i < n; ++i) {
      std::string style;
      if (rng() % 3 == 0) style += std::string(along) + ": span " + std::to_string(1 + rng() % 3) + ";";
      if (rng() % 4 == 0) style += std::string(cross) + ": span " + std::to_string(1 + rng() % (across + 1)) + ";";
      if (rng() % 40 == 0) style += std::string(cross) + ": " + std::to_string(1 + rng() % across) + ";";
      if (rng() % 40 == 0) style += std::string(along) + ": " + std::to_string(1 + rng() % 30) + ";";
      markup += "<div style='" + style + "'></div>";
    }
    std::string tracks = "repeat(" + std::to_string(across) + ", auto)";
    std::string sheet = std::string(kReset) + "#g { display: grid; grid-auto-flow: " + (column ? "column" : "row") +
                        (seed % 2 ? " dense" : "") + "; grid-template-" + (column ? "rows: " : "columns: ") +
                        tracks + " }";
    LOAD_OR_SKIP(page, markup + "</div>", sheet, 800, 600, false);
    dom::NodeId grid = page->id("g");
    std::vector<size_t> order;
    std::vector<const css::ComputedStyle*> styles;
    for (auto c = page->doc.node(grid).first_child; c; c = page->doc.node(*c).next_sibling) {
      order.push_back(order.size());
      styles.push_back(page->styles.styles[*c].get());
    }
    const css::ComputedStyle& container = *page->styles.styles[grid];
    uint32_t columns = column ? 0 : uint32_t(across), rows = uint32_t(container.grid_template_rows->size());
    auto skipping = layout::place_grid_items(container, order, styles, columns, rows);
    auto scanning = layout::place_grid_items(container, order, styles, columns, rows, false);
    ASSERT_EQ(skipping.areas.size(), scanning.areas.size());
    EXPECT_EQ(skipping.columns, scanning.columns);
    EXPECT_EQ(skipping.rows, scanning.rows);
    for (size_t i = 0; i < skipping.areas.size(); ++i) {
      const layout::GridArea &a = skipping.areas[i], &b = scanning.areas[i];
      EXPECT_EQ(a.index, b.index);
      EXPECT_EQ(a.column, b.column) << "seed " << seed << " item " << i;
      EXPECT_EQ(a.row, b.row) << "seed " << seed << " item " << i;
      EXPECT_EQ(a.column_span, b.column_span);
      EXPECT_EQ(a.row_span, b.row_span);
    }
    EXPECT_GT(column ? scanning.columns : scanning.rows, uint32_t(n / 4 / across)) << "seed " << seed;
  }
}

TEST(GridLayout, AreaFreeChecksBoundsAndTakenCells) {
  layout::GridOccupancy occ;
  EXPECT_TRUE(layout::grid_area_free(occ, 3, 2, 1, 2, 2));
  EXPECT_EQ(occ.size(), 4u);  // rows are made on demand
  EXPECT_FALSE(layout::grid_area_free(occ, 3, 0, 2, 1, 2));
  occ[3][1] = true;
  EXPECT_FALSE(layout::grid_area_free(occ, 3, 2, 1, 2, 2));
  EXPECT_TRUE(layout::grid_area_free(occ, 3, 2, 0, 1, 3));
}

TEST(GridLayout, FindGridLine) {
  css::GridLineNames names;
  auto n = [](const char* s) { return std::make_shared<const std::string>(s); };
  names.lines = {{n("a")}, {n("x-start")}, {n("a"), n("x")}, {n("x-end")}, {n("a")}};
  struct L {
    const char* name;
    int16_t count;
    const char* suffix;
    std::optional<int32_t> line;
  };
  const L cases[] = {{"x", 0, "start", 2}, {"x", 0, "end", 4},  {"a", 0, "start", 1}, {"a", 2, "start", 3},
                     {"a", -1, "end", 5},  {"a", -3, "end", 1}, {"a", 4, "start", {}}, {"zz", 0, "start", {}}};
  for (const L& l : cases) {
    css::GridLineName ref{n(l.name), l.count, 0};
    EXPECT_EQ(layout::find_grid_line(names, ref, l.suffix), l.line) << l.name << " " << l.count;
  }
}

}  // namespace
