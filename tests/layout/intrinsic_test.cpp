// Min-content and max-content widths and shrink-to-fit.
#include <cmath>

#include "layout_fixture.h"

namespace {

using layouttest::Page;

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } ";

// A fresh layout pass over the page, for asking intrinsic widths directly.
struct Pass {
  layout::LayoutContext ctx;
  explicit Pass(Page& p)
      : ctx{{layout::ContainingBlock{1, 600, 0, 0, 800}}, p.doc.document_element(), *p.text, p.doc,
            &p.image_sizes, 800, 600, 0, false} {
    Page::clear_intrinsic(p.root);
  }
};

float advance(Page& p, const char* id, std::string_view text) {
  const layout::LayoutBox& b = p.at(id);
  text::FontStyle fs = layout::font_style_of(*b.style);
  std::vector<text::PositionedGlyph> glyphs;
  return p.text->shape(p.text->face_for_style(fs), b.style->font_size, text, 0, 0, glyphs);
}

// Content widths are rounded up to the next 64th of a pixel.
float up_to_64th(float w) { return std::ceil(w * 64) / 64; }

layout::LayoutBox& mutable_box(Page& p, const char* id) { return const_cast<layout::LayoutBox&>(p.at(id)); }

TEST(Intrinsic, InlineText) {
  LOAD_OR_SKIP(page, "<div id=k>aa bbbbbb c</div>", kReset);
  Pass pass(*page);
  auto [mn, mx] = layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx);
  EXPECT_FLOAT_EQ(mn, up_to_64th(advance(*page, "k", "bbbbbb")));
  EXPECT_FLOAT_EQ(mx, up_to_64th(advance(*page, "k", "aa bbbbbb c")));
  EXPECT_EQ(page->at("k").intrinsic, std::make_optional(std::pair{mn, mx}));
}

// A box's widths are remembered for the measuring they were found in and
// asked again in any other, which forgets them without a walk over the boxes.
TEST(Intrinsic, RememberedWidthsHoldInTheirOwnMeasuringOnly) {
  LOAD_OR_SKIP(page, "<div id=k>aa bbbbbb c</div>", kReset);
  Pass pass(*page);
  layout::LayoutBox& k = mutable_box(*page, "k");
  pass.ctx.widths_epoch = 7;
  auto measured = layout::intrinsic_widths(k, pass.ctx);
  EXPECT_EQ(k.intrinsic_epoch, 7u);
  k.intrinsic = std::pair{1.0f, 2.0f};  // stands out from what measuring finds
  EXPECT_EQ(layout::intrinsic_widths(k, pass.ctx), (std::pair{1.0f, 2.0f}));
  pass.ctx.widths_epoch = 8;
  EXPECT_EQ(layout::intrinsic_widths(k, pass.ctx), measured);
  EXPECT_EQ(k.intrinsic_epoch, 8u);
}

TEST(Intrinsic, HyphensBreakInlineBoundariesGlue) {
  LOAD_OR_SKIP(page, "<div id=h>xx-yyyyy</div><div id=g>xxxx<b>yyyy</b> z</div><div id=p>aa bb cc</div>",
               std::string(kReset) + "#p { white-space: pre }");
  Pass pass(*page);
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "h"), pass.ctx).first,
                  up_to_64th(advance(*page, "h", "yyyyy")));
  float glued = advance(*page, "g", "xxxx") + advance(*page, "g", "yyyy");
  EXPECT_NEAR(layout::intrinsic_widths(mutable_box(*page, "g"), pass.ctx).first, up_to_64th(glued), 1.01);
  EXPECT_GT(layout::intrinsic_widths(mutable_box(*page, "g"), pass.ctx).first, advance(*page, "g", "xxxx") + 1);
  auto [pmn, pmx] = layout::intrinsic_widths(mutable_box(*page, "p"), pass.ctx);
  EXPECT_FLOAT_EQ(pmn, pmx);
}

TEST(Intrinsic, CjkCharactersBreakOnBothSides) {
  LOAD_OR_SKIP(page, "<div id=c>\u4e2d\u6587\u4e2d\u6587</div><div id=m>abcd\u4e2d\u6587</div>", kReset);
  Pass pass(*page);
  float widest = std::max(advance(*page, "c", "\u4e2d"), advance(*page, "c", "\u6587"));
  ASSERT_GT(widest, 0);
  auto [mn, mx] = layout::intrinsic_widths(mutable_box(*page, "c"), pass.ctx);
  EXPECT_FLOAT_EQ(mn, up_to_64th(widest));
  EXPECT_FLOAT_EQ(mx, up_to_64th(advance(*page, "c", "\u4e2d\u6587\u4e2d\u6587")));
  // Latin letters before an ideograph stay one word, which ends at the ideograph.
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "m"), pass.ctx).first,
                  up_to_64th(std::max(advance(*page, "m", "abcd"), widest)));
}

// Where a line may break between any letters (break-all, word-break:
// break-word, overflow-wrap: anywhere) the least width is the widest
// letter's; overflow-wrap: break-word breaks words only where nothing
// fits, so they count whole, across inline boxes too.
TEST(Intrinsic, BreakingAnywhereNeedsOnlyTheWidestLetter) {
  struct Case {
    const char* style;
    bool by_letter;
  } cases[] = {{"word-break: break-all", true},
               {"word-break: break-word", true},
               {"overflow-wrap: anywhere", true},
               {"overflow-wrap: break-word", false}};
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=k>wi<b>wi</b>iw ii</div>", std::string(kReset) + "#k { " + c.style + " }");
    Pass pass(*page);
    float least = advance(*page, "k", c.by_letter ? "w" : "wiwiiw");
    EXPECT_NEAR(layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx).first, least, 0.1) << c.style;
  }
}

TEST(Intrinsic, SpacesEndingALineDoNotWidenIt) {
  LOAD_OR_SKIP(page,
               "<div id=n>aaaa <br>bb</div><div id=s><span>aaaa </span><b>\u200b</b></div>"
               "<div id=w>aaaa <br>bb</div><div id=k>aaaa </div><div id=e><span>aaaa </span> </div>",
               std::string(kReset) + "#w { white-space: pre-wrap } #k, #e { white-space: nowrap }"
                                     " #e span { padding-right: 7px }");
  Pass pass(*page);
  float word = up_to_64th(advance(*page, "n", "aaaa"));
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "n"), pass.ctx).second, word);
  // Nor the spaces ending a nowrap run (a texinfo-made table's cells).
  EXPECT_EQ(layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx),
            std::make_pair(up_to_64th(advance(*page, "k", "aaaa")), up_to_64th(advance(*page, "k", "aaaa"))));
  // Also when the run's last inline box closes after them: its end edges
  // follow the last word (a LaTeX-made table's cells).
  float closed = up_to_64th(advance(*page, "e", "aaaa")) + 7;
  EXPECT_EQ(layout::intrinsic_widths(mutable_box(*page, "e"), pass.ctx), std::make_pair(closed, closed));
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "s"), pass.ctx).second,
                  up_to_64th(advance(*page, "s", "aaaa \u200b")));
  // Preserved spaces stay part of the line.
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "w"), pass.ctx).second,
                  up_to_64th(advance(*page, "w", "aaaa ")));
}

// Floats add up with the box right after them when it keeps off floats (a
// table, a box of its own formatting context), not with a plain block nor
// with one that clears them; a float at the end of a line leaves the
// spaces before it ending the line. Figures as headless Chromium sizes them.
TEST(Intrinsic, FloatsBesideTheBoxesAfterThem) {
  const char* kFloat = "<div style='float:left;width:50px;height:10px'></div>";
  const char* kBlock80 = "<span style='display:inline-block;width:80px'></span>";
  struct Case {
    std::string markup;
    float max;
  };
  const Case cases[] = {
      {std::string(kFloat) + "<div style='display:table'>" + kBlock80 + "</div>", 130},
      {std::string(kFloat) + "<div style='overflow:hidden'>" + kBlock80 + "</div>", 130},
      {std::string(kFloat) + "<div>" + kBlock80 + "</div>", 80},
      {std::string(kFloat) + "<div style='display:table;clear:left;width:30px'></div>", 50},
      {std::string(kFloat) + "<div style='display:table;clear:right;width:30px'></div>", 80},
      {std::string(kFloat) + "<div style='display:table;width:30px'></div><div style='display:table;width:80px'></div>",
       80},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=k>" + c.markup + "</div>", kReset);
    Pass pass(*page);
    EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx).second, c.max) << c.markup;
  }
  LOAD_OR_SKIP(page, std::string("<div id=k>aa ") + kFloat + "</div>", kReset);
  Pass pass(*page);
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx).second,
                  up_to_64th(advance(*page, "k", "aa")) + 50);
}

// Atomic inlines break from their neighbours only where lines may wrap: in
// a nowrap run (a typeset formula's pieces) they glue to the text around.
TEST(Intrinsic, AtomicInlinesGlueInNowrapRuns) {
  LOAD_OR_SKIP(page,
               "<div id=n>aaaa <span class=a>bbbb</span> cc</div><div id=w>aaaa <span class=a>bbbb</span> cc</div>"
               "<div id=i>aa<span class=a>bbbb</span><b>cc</b></div>",
               std::string(kReset) + "#n { white-space: nowrap } .a { display: inline-block } #i b { white-space: nowrap }");
  Pass pass(*page);
  auto [nmn, nmx] = layout::intrinsic_widths(mutable_box(*page, "n"), pass.ctx);
  EXPECT_FLOAT_EQ(nmn, nmx);
  EXPECT_NEAR(nmn, advance(*page, "n", "aaaa bbbb cc"), 2.01);
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "w"), pass.ctx).first,
                  up_to_64th(std::max(advance(*page, "w", "aaaa"), advance(*page, "w", "bbbb"))));
  // The box's parent decides: a nowrap run after it does not glue it to its left.
  EXPECT_FLOAT_EQ(layout::intrinsic_widths(mutable_box(*page, "i"), pass.ctx).first,
                  up_to_64th(advance(*page, "i", "bbbb")));
}

// Where one element's text meets the next's ("n(n+1)" | "(2n+1)", a
// typeset formula's pieces), the min-content width breaks there only when
// the text before wraps or the element holding both does, as lines do.
TEST(Intrinsic, TextsOfElementsGlueUnlessTheTextBeforeOrTheirParentWraps) {
  struct Case {
    const char *outer, *before, *after;
    bool breaks;
  } cases[] = {
      {"nowrap", "nowrap", "nowrap", false}, {"nowrap", "nowrap", "normal", false},
      {"nowrap", "normal", "nowrap", true},  {"normal", "nowrap", "nowrap", true},
      {"normal", "nowrap", "normal", true},
  };
  for (const Case& c : cases) {
    std::string markup = std::string("<div id=k style='white-space: ") + c.outer + "'><span style='white-space: " +
                         c.before + "'>n(n+1)</span><span style='white-space: " + c.after + "'>(2n+1)</span></div>";
    LOAD_OR_SKIP(page, markup, kReset);
    Pass pass(*page);
    float glued = advance(*page, "k", "n(n+1)(2n+1)");
    float apart = std::max(advance(*page, "k", "n(n+1)"), advance(*page, "k", "(2n+1)"));
    EXPECT_NEAR(layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx).first, c.breaks ? apart : glued, 0.1)
        << markup;
  }
}

TEST(Intrinsic, BoxesByKind) {
  struct Case {
    const char* markup;
    const char* sheet;
    float min, max;
  };
  const Case cases[] = {
      {"<div id=k><div style='width: 50px'></div><div style='width: 80px'></div></div>", "", 80, 80},
      {"<div id=k><div style='float: left; width: 50px'></div><div style='float: left; width: 80px'></div></div>",
       "", 80, 130},
      {"<div id=k style='padding: 0 5px; border: 0 solid; border-width: 0 2px; margin: 0 3px'>"
       "<div style='width: 50px'></div></div>", "", 70, 70},
      {"<div id=k style='width: 40px; padding: 0 5px; margin-left: 10%'></div>", "", 50, 50},
      {"<div id=k style='width: 40px; padding: 0 5px; box-sizing: border-box'></div>", "", 40, 40},
      {"<div id=k style='width: 40px; max-width: 30px; min-width: 35px'></div>", "", 35, 35},
      {"<div id=k style='max-width: 30px'><div style='width: 50px'></div></div>", "", 30, 30},
      // A max-width with a percentage has nothing to take it of here: no limit.
      {"<div id=k style='max-width: calc(100% - 20px)'><div style='width: 50px'></div></div>", "", 50, 50},
      {"<div id=k style='display: flex'><div style='max-width: calc(100% - 20px)'>"
       "<div style='width: 50px'></div></div></div>", "", 50, 50},
      {"<div id=k style='max-width: calc(10px + 20px)'><div style='width: 50px'></div></div>", "", 30, 30},
      {"<div id=k style='container-type: inline-size; padding: 0 4px'><div style='width: 50px'></div></div>", "",
       8, 8},
      {"<div id=k><div style='position: absolute; width: 500px'></div></div>", "", 0, 0},
      {"<div id=k style='contain: inline-size; padding: 0 4px'><div style='width: 50px'></div></div>", "", 8, 8},
      {"<div id=k style='contain: size; contain-intrinsic-size: 30px 5px'><div style='width: 50px'></div></div>",
       "", 30, 30},
      {"<div id=k style='content-visibility: hidden; contain-intrinsic-width: auto 20px'>"
       "<div style='width: 50px'></div></div>", "", 20, 20},
      {"<div id=k style='contain: paint'><div style='width: 50px'></div></div>", "", 50, 50},
      {"<div id=k style='display: flex'><div style='width: 50px'></div><div style='width: 80px'></div></div>",
       "#k { column-gap: 10px }", 140, 140},
      {"<div id=k style='display: flex; flex-wrap: wrap'><div style='width: 50px'></div><div style='width: "
       "80px'></div></div>", "#k { column-gap: 10px }", 80, 140},
      {"<div id=k style='display: flex; flex-direction: column'><div style='width: 50px'></div><div "
       "style='width: 80px'></div></div>", "", 80, 80},
      {"<div id=k><img src=p.png style='width: 50%'></div>", "", 0, 200},
      {"<div id=k><img src=p.png></div>", "", 200, 200},
      {"<div id=k><span style='display: inline-block; width: 30px'></span>"
       "<span style='display: inline-block; width: 40px'></span></div>", "", 40, 70},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup, std::string(kReset) + c.sheet, 800, 600, false);
    page->image_sizes = {{"p.png", {200, 100}}};
    Pass pass(*page);
    auto [mn, mx] = layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx);
    EXPECT_NEAR(mn, c.min, 0.01) << c.markup;
    EXPECT_NEAR(mx, c.max, 0.01) << c.markup;
    EXPECT_EQ(pass.ctx.depth, 0u);
  }
}

TEST(Intrinsic, DeepNestingStopsAtTheDepthLimit) {
  std::string markup;
  for (int i = 0; i < 200; ++i) markup += "<span style='display: inline-block'>";
  markup += "<b style='display: inline-block; width: 10px'></b>";
  LOAD_OR_SKIP(page, "<div id=k>" + markup + "</div>", kReset, 800, 600, false);
  Pass pass(*page);
  pass.ctx.depth = 800;  // already deep in a layout pass
  auto [mn, mx] = layout::intrinsic_widths(mutable_box(*page, "k"), pass.ctx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(pass.ctx.depth, 800u);
}

TEST(ShrinkToFit, Widths) {
  struct Case {
    const char* style;
    uint8_t align;
    float available, expected;
  };
  // #k holds a 120 px wide block.
  const Case cases[] = {
      {"", 1, 500, 500},                                  // stretch with set margins: all the room
      {"", 4, 500, 120},                                  // center: the max-content
      {"", 4, 100, 120},                                  // never below the min-content
      {"margin-left: auto", 1, 500, 120},                 // an auto margin stops stretching
      {"align-self: flex-start", 1, 500, 120},
      {"width: 50%; padding: 0 5px", 1, 300, 160},
      {"padding: 0 5px; max-width: 60px", 4, 500, 70},
      {"max-width: calc(50% - 10px)", 4, 200, 90},        // a percentage of the room
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, "<div id=k><div style='width: 120px'></div></div>",
                 std::string(kReset) + "#k { " + c.style + " }", 800, 600, false);
    Pass pass(*page);
    EXPECT_NEAR(layout::shrink_to_fit_width(mutable_box(*page, "k"), pass.ctx, c.align, c.available, 0, 0),
                c.expected, 0.01)
        << c.style;
  }
}

TEST(ShrinkToFit, FloatsAndInlineBlocks) {
  LOAD_OR_SKIP(page,
               "<div style='width: 300px'><div id=f>aa bbbbbb c</div></div>"
               "<div style='width: 1px'><span id=i style='display: inline-block'>aa bbbbbb c</span></div>",
               std::string(kReset) + "#f { float: left }");
  EXPECT_FLOAT_EQ(page->at("f").rect.w, up_to_64th(advance(*page, "f", "aa bbbbbb c")));
  EXPECT_FLOAT_EQ(page->at("i").rect.w, up_to_64th(advance(*page, "i", "bbbbbb")));
}

// A float sized to its content keeps it on one line when the content's
// inline boxes have padding off the 64ths of a pixel (as em paddings are)
// and their text may break anywhere: the line measures those edges as the
// widths do.
TEST(ShrinkToFit, PaddedInlineBoxesFitTheirOwnWidth) {
  LOAD_OR_SKIP(page, "<div id=f><span style='padding: 0 4.5752px'>Gtk.Text:buffer</span></div>",
               std::string(kReset) + "#f { float: left; word-break: break-word; line-height: 20px }");
  EXPECT_FLOAT_EQ(page->at("f").rect.h, 20);
}

// The first line's indent, which a float inherits, widens its first line.
TEST(ShrinkToFit, TextIndentWidensTheFirstLine) {
  LOAD_OR_SKIP(page, "<div style='width: 300px; text-indent: 21px'><div id=f>aa</div>text</div>",
               std::string(kReset) + "#f { float: left }");
  EXPECT_FLOAT_EQ(page->at("f").rect.w, up_to_64th(21 + advance(*page, "f", "aa")));
}

}  // namespace
