// Sizes given by min-content, max-content and fit-content wherever a box
// takes a width or height: blocks, floats, inline-blocks, absolutely
// positioned boxes, flex and grid items, and as limits.
#include "layout_fixture.h"

namespace {

// #k holds pieces 60, 60 and 30 px wide: min-content 60, max-content 150.
constexpr const char* kMarkup = "<div id=c><div id=k><i></i><i></i><b></b></div></div>";
// With font-size 0 the text strut adds no height, so a line is as tall as its 10px pieces and #k's
// content height counts its lines. At 150px the pieces sit on one line (10); at 100px the second
// 60 no longer fits beside the first, giving 60 | 60+30 (20); at 60px each piece has its own line
// (30). The relative position makes #c the containing block for the absolutely positioned rows.
constexpr const char* kSheet =
    "html, body { margin: 0; } #c { font-size: 0; position: relative; } "
    "i { display: inline-block; width: 60px; height: 10px; } "
    "b { display: inline-block; width: 30px; height: 10px; } ";

// One table row: declarations pasted into the #c and #k rules, then the expected box of #k. An
// empty string leaves the rule without extra declarations.
struct Case {
  const char* container;
  const char* box;
  // x is measured from the left edge of #c. Width and height include padding and border:
  // min-content 60 with 5px padding on both sides is expected as 70.
  float x, width, height;
};

void check(const Case& c) {
  // The row's rules come after kSheet, so at equal specificity they override its #c declarations.
  std::string sheet = std::string(kSheet) + "#c { " + c.container + " } #k { " + c.box + " }";
  LOAD_OR_SKIP(page, kMarkup, sheet);
  const auto& k = page->at("k");
  const auto& outer = page->at("c");
  // Many rows share one check, so the failure message carries both declaration strings to identify
  // the row.
  std::string what = std::string(c.container) + " / " + c.box;
  EXPECT_FLOAT_EQ(k.rect.x - outer.rect.x, c.x) << what;
  EXPECT_FLOAT_EQ(k.rect.w, c.width) << what;
  EXPECT_FLOAT_EQ(k.rect.h, c.height) << what;
}

TEST(SizeKeywords, WidthsInEveryFormattingContext) {
  // fit-content resolves to min(max-content, max(min-content, available)): 150 in a 400px
  // container, but 100 in a 100px one, where the content wraps to two lines. Offsets come from the
  // leftover space: auto margins give (400 - 150) / 2 = 125, a right float 400 - 60 = 340. In the
  // flex row with width 20px, flex-basis: content takes precedence over the width, hence 150.
  const Case cases[] = {
      {"width: 400px", "width: fit-content; margin: 0 auto", 125, 150, 10},
      {"width: 100px", "width: fit-content", 0, 100, 20},
      {"width: 100px", "width: max-content", 0, 150, 10},
      {"width: 400px", "width: min-content", 0, 60, 30},
      {"width: 400px", "width: min-content; padding: 0 5px", 0, 70, 30},
      {"width: 400px", "float: right; width: min-content", 340, 60, 30},
      {"width: 400px", "float: left; width: max-content", 0, 150, 10},
      {"width: 100px", "float: left; width: max-content", 0, 150, 10},
      {"width: 400px", "display: inline-block; width: min-content", 0, 60, 30},
      {"width: 100px", "display: inline-block; width: max-content", 0, 150, 10},
      {"width: 400px", "position: absolute; left: 0; right: 0; width: fit-content", 0, 150, 10},
      {"width: 400px", "position: absolute; left: 0; right: 0; width: fit-content; margin: 0 auto", 125, 150, 10},
      {"width: 400px", "position: absolute; left: 0; width: min-content", 0, 60, 30},
      {"width: 100px", "position: absolute; left: 0; width: max-content", 0, 150, 10},
      {"width: 400px; display: flex", "width: min-content", 0, 60, 30},
      {"width: 400px; display: flex", "width: 20px; flex-basis: content", 0, 150, 10},
      {"width: 400px; display: flex", "flex-basis: min-content", 0, 60, 30},
      {"width: 400px; display: flex; flex-direction: column", "width: fit-content", 0, 150, 10},
      {"width: 400px; display: flex; flex-direction: column", "width: min-content", 0, 60, 30},
      {"width: 400px; display: grid", "width: fit-content", 0, 150, 10},
      {"width: 400px; display: grid", "width: min-content", 0, 60, 30},
      {"width: 400px; display: grid; grid-template-columns: fit-content(100px)", "", 0, 100, 20},
  };
  for (const Case& c : cases) check(c);
}

TEST(SizeKeywords, KeywordsAsMinimumsAndMaximums) {
  // Limits apply after the preferred size, so min-width: max-content lifts 100 to 150, and
  // max-width: fit-content cuts 300 to 150. In the last two rows the 60px item needs 30px of
  // height: a nowrap line is clamped to the container's 20px and the item stretches to that, while
  // a wrap container's line stays 30 and overflows.
  const Case cases[] = {
      {"width: 100px", "min-width: max-content", 0, 150, 10},
      {"width: 400px", "max-width: min-content", 0, 60, 30},
      {"width: 400px", "width: 300px; max-width: fit-content", 0, 150, 10},
      {"width: 100px", "width: 20px; min-width: min-content", 0, 60, 30},
      {"width: 400px", "display: inline-block; max-width: min-content", 0, 60, 30},
      {"width: 400px; display: flex", "width: 300px; flex-shrink: 0; max-width: max-content", 0, 150, 10},
      {"width: 100px; display: flex", "min-width: max-content", 0, 150, 10},
      {"width: 400px", "height: 50px; max-height: min-content", 0, 400, 10},
      {"width: 400px", "height: 2px; min-height: max-content", 0, 400, 10},
      {"width: 400px", "max-height: fit-content", 0, 400, 10},
      // A keyword height is not auto: the item keeps its content's height.
      {"width: 400px; height: 100px; display: flex", "height: min-content", 0, 150, 10},
      {"width: 400px; height: 100px; display: flex", "", 0, 150, 100},
      {"width: 400px; height: 100px; display: flex; flex-direction: column", "flex-grow: 1", 0, 400, 100},
      {"width: 400px; height: 100px; display: flex; flex-direction: column", "max-height: min-content; flex-grow: 1",
       0, 400, 10},
      // Stretched items keep within their max-height, and a single-line row
      // within its container's.
      {"width: 400px; display: grid; grid-template-rows: 80px", "", 0, 400, 80},
      {"width: 400px; display: grid; grid-template-rows: 80px", "max-height: min-content", 0, 400, 10},
      {"width: 400px; display: grid; grid-template-rows: 80px", "max-height: 30px", 0, 400, 30},
      {"width: 400px; display: flex; max-height: 20px", "width: 60px", 0, 60, 20},
      {"width: 400px; display: flex; flex-wrap: wrap; max-height: 20px", "width: 60px", 0, 60, 30},
  };
  for (const Case& c : cases) check(c);
}

// A box's intrinsic contributions follow its keywords, so a shrink-to-fit
// parent is as wide as the keyword makes the child.
TEST(SizeKeywords, ContributionsToTheParent) {
  // These rows still measure #k, not its parent. In the first, 5px borders add 10 to both axes: 60
  // becomes 70 and 30 becomes 40.
  const Case cases[] = {
      {"width: 400px", "width: min-content; border: 5px solid", 0, 70, 40},
      {"float: left", "width: min-content", 0, 60, 30},
      {"float: left", "max-width: min-content", 0, 60, 30},
      {"width: 100px; display: flex", "min-width: min-content; width: 10px", 0, 60, 30},
  };
  for (const Case& c : cases) check(c);
  // Here the parent is measured, which check() does not do, so each child style loads its own
  // page. With #c at max-content, its width equals the child's contribution.
  for (const char* child : {"width: min-content", "max-width: min-content", "min-width: max-content"}) {
    std::string sheet = std::string(kSheet) + "#c { float: left; width: max-content; } #k { " + child + " }";
    LOAD_OR_SKIP(page, kMarkup, sheet);
    // Searching for "min-width" does not match "width: min-content" or "max-width: min-content",
    // so those two expect 60 and the min-width: max-content child expects 150.
    float expect = std::string(child).find("min-width") != std::string::npos ? 150 : 60;
    EXPECT_FLOAT_EQ(page->at("c").rect.w, expect) << child;
  }
}

}  // namespace
