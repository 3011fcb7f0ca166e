// Fieldsets and their rendered legends: the legend over the top border,
// where it stands along it, and what the fieldset makes room for. The
// figures are Chromium's for the same markup.
#include "layout_fixture.h"

namespace {

constexpr const char* kSheet = "body { margin: 0; font: 16px/20px sans-serif } legend { padding: 0 } ";

// The legend's border box is centred on the top border, or stands at the
// top when taller; its top margin moves nothing, its bottom margin pushes
// the content down when it reaches below the border.
TEST(Fieldset, LegendStandsOnTheTopBorder) {
  struct Case {
    int border;
    const char* margin;
    float legend_y, content_y;
  };
  const Case cases[] = {
      {30, "0 0 20px 0", 5, 45},  {30, "20px 0 0 0", 5, 30},  {2, "0", 0, 20},
      {2, "0 0 -8px 0", 0, 12},   {2, "0 0 -30px 0", 0, 2},   {10, "30px 0 0 0", 0, 20},
      {25, "0 0 5px 0", 2.5, 27.5}, {2, "10px 0 5px 0", 0, 25},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kSheet) + "fieldset { padding: 0; border: " + std::to_string(c.border) +
                        "px solid } #l { height: 20px; margin: " + c.margin + " } #c { height: 20px }";
    LOAD_OR_SKIP(page, "<fieldset id=f><legend id=l>x</legend><div id=c></div></fieldset>", sheet);
    const auto& f = page->at("f");
    EXPECT_FLOAT_EQ(page->at("l").rect.y, c.legend_y) << c.border << " " << c.margin;
    EXPECT_FLOAT_EQ(page->at("c").rect.y, c.content_y) << c.border << " " << c.margin;
    EXPECT_FLOAT_EQ(f.rect.h, c.content_y + 20 + float(c.border)) << c.border << " " << c.margin;
  }
}

// Along the top edge: the start margin from the content box's start, auto
// margins sharing the room, text-align centring (shifted by the start
// margin) or putting it at the end less the end margin; mirrored in a
// right-to-left fieldset.
TEST(Fieldset, LegendAlongTheTopEdge) {
  struct Case {
    const char* style;
    bool rtl;
    float x;
  };
  const Case cases[] = {
      {"margin: 0 30px 0 10px", false, 10},
      {"margin: 0 30px 0 10px", true, 220},
      {"margin: 0 30px 0 10px; text-align: center", false, 135},
      {"margin: 0 30px 0 10px; text-align: center", true, 95},
      {"margin: 0 10px 0 30px; text-align: right", false, 270},
      {"margin: 0 -30px 0 10px; text-align: right", false, 290},
      {"margin: 0 30px 0 10px; text-align: left", true, -20},
      {"margin: 0 30px 0 auto", false, 220},
      {"margin: 0 auto", false, 125},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string(kSheet) + "fieldset { width: 300px; padding: 0; border: 0 } #l { width: 50px; " +
                        c.style + " }";
    std::string markup = std::string("<fieldset id=f") + (c.rtl ? " dir=rtl" : "") + "><legend id=l>x</legend>c</fieldset>";
    LOAD_OR_SKIP(page, markup, sheet);
    EXPECT_FLOAT_EQ(page->at("l").rect.x - page->at("f").rect.x, c.x) << c.style << (c.rtl ? " rtl" : "");
  }
}

// A legend is shrink-to-fit wide and the fieldset at least as wide as its
// legend; a given height holds the legend's band; a flex fieldset leaves
// its legend out of its items; an absolutely positioned child's top is the
// padding box's, below the band.
TEST(Fieldset, RoomForTheLegend) {
  LOAD_OR_SKIP(page,
               "<fieldset id=a><legend id=al style='width: 400px'>x</legend></fieldset>"
               "<fieldset id=b style='height: 100px'><legend id=bl>Name</legend></fieldset>"
               "<fieldset id=c style='display: flex'><legend>x</legend><div id=c1>c</div><div id=c2>d</div></fieldset>"
               "<fieldset id=d style='position: relative'><legend>x</legend>"
               "<div id=d1 style='position: absolute; top: 0'>c</div></fieldset>",
               std::string(kSheet) + "fieldset { width: 300px; margin: 0 } #b, #c, #d { width: auto }");
  EXPECT_FLOAT_EQ(page->at("a").rect.w, 428);
  EXPECT_FLOAT_EQ(page->at("al").rect.w, 400);
  const auto& bl = page->at("bl");
  EXPECT_GT(bl.rect.w, 10);
  EXPECT_LT(bl.rect.w, 100);
  EXPECT_FLOAT_EQ(page->at("b").rect.h, 119.59375f);
  const auto& c = page->at("c");
  EXPECT_FLOAT_EQ(page->at("c1").rect.y - c.rect.y, 25.59375f);
  EXPECT_FLOAT_EQ(page->at("c2").rect.y - c.rect.y, 25.59375f);
  EXPECT_FLOAT_EQ(page->at("c1").rect.x - c.rect.x, 14);
  const auto& d = page->at("d");
  EXPECT_FLOAT_EQ(page->at("d1").rect.y - d.rect.y, 20);
}

// Which legend is rendered, and what happens to the inline content around
// it: a floated first legend leaves the place to the next one; text before
// and after the legend share their line; a legend that asks to be inline
// is a block; an inline fieldset is an inline block.
TEST(Fieldset, TheRenderedLegend) {
  LOAD_OR_SKIP(page,
               "<fieldset id=a><legend id=a1 style='float: left'>f</legend><legend id=a2>x</legend>c</fieldset>"
               "<fieldset id=b>before <legend>x</legend><span id=b1 style='display: inline-block'>t</span></fieldset>"
               "<fieldset id=c><legend id=c1 style='display: inline'>x</legend>c</fieldset>"
               "<div id=d>a<fieldset id=d1 style='display: inline'><legend>x</legend>c</fieldset></div>",
               kSheet);
  const auto& a = page->at("a");
  EXPECT_FLOAT_EQ(page->at("a2").rect.y, a.rect.y);
  EXPECT_GT(page->at("a1").rect.y, a.rect.y + 20);
  const auto& b = page->at("b");
  EXPECT_FLOAT_EQ(page->at("b1").rect.y - b.rect.y, 25.59375f);
  EXPECT_GT(page->at("b1").rect.x - b.rect.x, 40);
  const auto& c1 = page->at("c1");
  EXPECT_FLOAT_EQ(c1.rect.y, page->at("c").rect.y);
  EXPECT_FLOAT_EQ(c1.rect.h, 20);
  const auto& d1 = page->at("d1");
  EXPECT_LT(d1.rect.w, 60);
  EXPECT_FLOAT_EQ(d1.rect.h, 57.59375f);
}

}  // namespace
