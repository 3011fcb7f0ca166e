// The per-property value parser: accepted and refused values, and what they store.
#include <gtest/gtest.h>

#include "values_test_util.h"

namespace {

using valuetest::parse;

// One row of the acceptance table. It records a verdict only; what an accepted value stores is
// checked separately in the last test, for a few properties.
struct ValidityCase {
  // Property names are matched by exact case: Position is refused, although the keyword ABSOLUTE
  // is accepted for position. Prefixed spellings count one by one, so -webkit-appearance and
  // -moz-appearance pass and -ms-appearance does not.
  const char* name;
  // The value has to be used up as a whole. A valid start does not save it: absolute alone would
  // do, but absolute fixed is refused, as are a value of blanks, a trailing comma in font-family
  // and an empty item in a list of durations.
  const char* value;
  // True says that the parser returned a result, not that it understood every part: text-wrap
  // accepts foo, and animation-range accepts anything at all. Tightening such a property means
  // changing its row here as well.
  bool valid;
};

// The rows run as separate tests named by their index, so one wrong verdict does not hide the
// others, and the numbers shift when a row is inserted.
class PropertyValidity : public ::testing::TestWithParam<ValidityCase> {};

// Refusal shows as an empty result, so one comparison covers both directions: a row fails when a
// bad value gets through and also when a good one is turned away.
TEST_P(PropertyValidity, AcceptsOrRefuses) {
  const ValidityCase& c = GetParam();
  // Name and value are streamed because the index in the test name says nothing about the grammar
  // concerned.
  EXPECT_EQ(parse(c.name, c.value).has_value(), c.valid) << c.name << ": " << c.value;
}

// Many rows sit on either side of a boundary. oblique takes -90deg but not -100deg or 100deg; font
// takes five normal keywords before the size but not six; polygon needs more than two points.
// Where negatives are barred, -10px is refused for width, yet calc(-10px) passes because math
// results are clamped. The same holds for the third length of box-shadow, while its fourth may be
// negative as written. A unitless 0 is no duration, and calc(1s / 1s) is a number, so
// transition-duration refuses both.
INSTANTIATE_TEST_SUITE_P(
    Grammars, PropertyValidity,
    ::testing::Values(
        // Dispatch and keywords.
        ValidityCase{"Position", "absolute", false}, ValidityCase{"position", "ABSOLUTE", true},
        ValidityCase{"position", "absolute fixed", false}, ValidityCase{"position", "   ", false},
        ValidityCase{"z-index", "AUTO", true}, ValidityCase{"z-index", "1.5", false},
        ValidityCase{"text-indent", "2em hanging", true},
        ValidityCase{"text-indent", "hanging", false},
        ValidityCase{"text-overflow", "ellipsis ellipsis", true},
        ValidityCase{"text-overflow", "clip clip clip", false},
        ValidityCase{"transitionx", "1s", false}, ValidityCase{"unknown-name", "1px", false},
        ValidityCase{"text-align", "match-parent", false},
        ValidityCase{"appearance", "none", true}, ValidityCase{"-webkit-appearance", "textfield", true},
        ValidityCase{"-moz-appearance", "auto", true}, ValidityCase{"appearance", "none auto", false},
        ValidityCase{"appearance", "base-select", false}, ValidityCase{"-ms-appearance", "none", false},
        // Box model.
        ValidityCase{"margin", "1px 2px 3px 4px 5px", false},
        ValidityCase{"margin-top", "1px 2px", false}, ValidityCase{"padding-block", "-1px", false},
        ValidityCase{"margin-block", "-1px", true}, ValidityCase{"border-foo-width", "1px", false},
        ValidityCase{"outline", "solid solid", false}, ValidityCase{"border", "1px 2px", false},
        ValidityCase{"border", "solid dashed", false},
        ValidityCase{"border", "1px solid red blue", false},
        ValidityCase{"overflow", "10px", false}, ValidityCase{"gap", "-1px", false},
        ValidityCase{"gap", "10%", true}, ValidityCase{"transform-origin", "left top 5px", true},
        ValidityCase{"transform-origin", "left top 5%", false},
        ValidityCase{"transform-origin", "1px 2px 3px 4px", false},
        ValidityCase{"border-spacing", "10%", false},
        ValidityCase{"border-spacing", "1px 2px 3px", false},
        ValidityCase{"padding", "-1px", false},
        // Sizing: a negative math result is accepted and clamped.
        ValidityCase{"width", "none", false}, ValidityCase{"max-width", "none", true},
        ValidityCase{"width", "-10px", false}, ValidityCase{"width", "-5%", false},
        ValidityCase{"width", "calc(-10px)", true}, ValidityCase{"width", "10", false},
        ValidityCase{"height", "-webkit-fill-available", true},
        ValidityCase{"width", "fit-content(banana)", true},
        ValidityCase{"padding-left", "calc(0px - 5px)", true},
        ValidityCase{"row-gap", "-1px", false},
        // Flex and alignment.
        ValidityCase{"flex", "1 1 5", false}, ValidityCase{"flex", "1 2 3 4", false},
        ValidityCase{"flex", "1 auto 2", false}, ValidityCase{"flex", "-1", false},
        ValidityCase{"flex-flow", "row column", false},
        ValidityCase{"align-items", "auto", false}, ValidityCase{"justify-content", "safe", false},
        ValidityCase{"align-content", "last stretch", false},
        ValidityCase{"container-type", "size inline-size", false},
        ValidityCase{"container-type", "normal size", false},
        ValidityCase{"container-name", "a none", false},
        ValidityCase{"container-name", "AND", false},
        // Containment.
        ValidityCase{"contain", "STRICT", true}, ValidityCase{"contain", "paint layout style", true},
        ValidityCase{"contain", "inline-size layout", true}, ValidityCase{"contain", "size inline-size", false},
        ValidityCase{"contain", "paint paint", false}, ValidityCase{"contain", "none paint", false},
        ValidityCase{"contain", "strict paint", false}, ValidityCase{"contain", "block-size", false},
        ValidityCase{"content-visibility", "hidden", true}, ValidityCase{"content-visibility", "collapse", false},
        ValidityCase{"contain-intrinsic-size", "1px auto 5000px", true},
        ValidityCase{"contain-intrinsic-size", "auto none", true},
        ValidityCase{"contain-intrinsic-size", "auto 1px auto 2px", true},
        ValidityCase{"contain-intrinsic-size", "auto", false},
        ValidityCase{"contain-intrinsic-size", "auto auto 1px", false},
        ValidityCase{"contain-intrinsic-size", "1px 2px 3px", false},
        ValidityCase{"contain-intrinsic-size", "-1px", false},
        ValidityCase{"contain-intrinsic-size", "10%", false},
        ValidityCase{"contain-intrinsic-width", "1px 2px", false},
        ValidityCase{"contain-intrinsic-block-size", "auto 3em", true},
        ValidityCase{"contain-intrinsic-inline-size", "none", true},
        // Grid.
        ValidityCase{"grid-template-areas", "\"a b\" \"c\"", false},
        ValidityCase{"grid-area", "a / b / c / d / e", false},
        ValidityCase{"grid-template-columns", "none 10px", false},
        ValidityCase{"grid-template-columns", "repeat(0, 10px)", false},
        ValidityCase{"grid-template-columns", "repeat(2.5, 10px)", false},
        ValidityCase{"grid-template-columns", "repeat(2, repeat(2, 10px))", false},
        ValidityCase{"grid-template-columns",
                     "repeat(1000, 1px 1px 1px 1px 1px 1px 1px 1px 1px 1px 1px)", false},
        ValidityCase{"grid-template-columns", "minmax(1fr, 100px)", false},
        ValidityCase{"grid-template-columns", "fit-content(-1px)", false},
        ValidityCase{"grid-row-start", "0", false}, ValidityCase{"grid-row-start", "span 0", false},
        ValidityCase{"grid-row-start", "span span 2", false},
        ValidityCase{"grid-row-start", "2.5", false},
        // Fonts and text.
        ValidityCase{"font-style", "oblique 100deg", false},
        ValidityCase{"font-style", "oblique -100deg", false},
        ValidityCase{"font-style", "oblique -90deg", true},
        ValidityCase{"font-style", "italic 10deg", false},
        ValidityCase{"font-stretch", "-10%", false},
        ValidityCase{"text-decoration-line", "underline wavy", false},
        ValidityCase{"text-decoration", "none underline", false},
        ValidityCase{"text-decoration", "red blue", false},
        ValidityCase{"text-decoration", "underline underline", false},
        ValidityCase{"text-decoration", "underline wavy dotted", false},
        ValidityCase{"text-decoration", "underline 1px auto", false},
        ValidityCase{"text-decoration", "underline overline wavy red 2px", true},
        ValidityCase{"white-space", "preserve-breaks nowrap", false},
        ValidityCase{"text-wrap-mode", "wrap", false}, ValidityCase{"text-wrap", "foo", true},
        ValidityCase{"list-style", "inside outside", false},
        ValidityCase{"font-weight", "0.5", false}, ValidityCase{"font-size", "-1px", false},
        ValidityCase{"line-height", "-1", false},
        ValidityCase{"font-family", "Times \"New Roman\"", false},
        ValidityCase{"font-family", "\"Arial\" Black", false},
        ValidityCase{"font-family", "a,,b", false}, ValidityCase{"font-family", "a,", false},
        ValidityCase{"font-variation-settings", "\"wght\"", false},
        ValidityCase{"font-variation-settings", "\"wgh\" 1", false},
        ValidityCase{"font-variation-settings", "normal, \"wght\" 1", false},
        ValidityCase{"font", "oblique 100deg 12px serif", false},
        ValidityCase{"font", "normal normal normal normal normal normal 12px serif", false},
        ValidityCase{"font", "normal normal normal normal normal 12px serif", true},
        ValidityCase{"font", "bold italic", false}, ValidityCase{"font", "12px", false},
        ValidityCase{"font", "12px / serif", false},
        // Backgrounds, paint, filter, transforms.
        ValidityCase{"background", "red, url(a.png)", false},
        ValidityCase{"background-image", "url(a.png), 5px", false},
        ValidityCase{"background-position-x", "top", false},
        ValidityCase{"background", "red blue", false},
        ValidityCase{"background", "center /", false},
        ValidityCase{"background", "url(a.png) url(b.png)", false},
        ValidityCase{"background-position", "top 10px", false},
        ValidityCase{"background-repeat", "repeat-x repeat", false},
        ValidityCase{"background-size", "-10px", false},
        ValidityCase{"background-size", "cover contain", false},
        ValidityCase{"filter", "blur(1px, 2px)", false}, ValidityCase{"filter", "5px", false},
        ValidityCase{"filter", "grayscale(1, 2)", false}, ValidityCase{"filter", "sepia(-5%)", false},
        ValidityCase{"filter", "hue-rotate(5px)", false}, ValidityCase{"filter", "drop-shadow(red)", false},
        ValidityCase{"filter", "shine(1)", false}, ValidityCase{"mix-blend-mode", "multiply screen", false},
        ValidityCase{"scale", "1 2 3 4", false}, ValidityCase{"aspect-ratio", "-1", false},
        ValidityCase{"aspect-ratio", "-1 / -2", false}, ValidityCase{"aspect-ratio", "auto 1 / 1 auto", false},
        ValidityCase{"aspect-ratio", "1 / 1 auto", true}, ValidityCase{"row-gap", "auto", false},
        ValidityCase{"rotate", "45deg 90deg", false},
        ValidityCase{"rotate", "z 1 0 0 45deg", false},
        ValidityCase{"transform", "translate(10px 20px)", false},
        ValidityCase{"transform", "rotate(45)", false},
        ValidityCase{"transform", "rotate(calc(45deg))", false},
        ValidityCase{"transform", "foo(1)", false},
        ValidityCase{"transform", "rotate(1deg) bar", false},
        ValidityCase{"fill", "url(\"#g\")", true}, ValidityCase{"fill", "url(\"#g\") red", true},
        ValidityCase{"fill", "red blue", false},
        // Shadows and clip paths.
        ValidityCase{"box-shadow", "1px red 1px", false},
        ValidityCase{"box-shadow", "1px 2px 3px 4px 5px", false},
        ValidityCase{"box-shadow", "1px", false}, ValidityCase{"box-shadow", "1px 2px -3px", false},
        ValidityCase{"box-shadow", "1px 2px calc(0px - 3px)", true},
        ValidityCase{"box-shadow", "1px 2px 3px -4px", true},
        ValidityCase{"box-shadow", "10% 10%", false},
        ValidityCase{"box-shadow", "1px 1px inset inset", false},
        ValidityCase{"box-shadow", "none, 1px 1px", false},
        ValidityCase{"box-shadow", "1px 1px,", false}, ValidityCase{"clip-path", "none border-box", false},
        ValidityCase{"clip-path", "url(#c) border-box", false},
        ValidityCase{"clip-path", "circle(10px 20px)", false},
        ValidityCase{"clip-path", "ellipse(10px)", false},
        ValidityCase{"clip-path", "inset(1px 2px 3px 4px 5px)", false},
        ValidityCase{"clip-path", "polygon(0 0, 10px 0)", false},
        ValidityCase{"clip-path", "polygon(1vw 0, 0 0, 0 1vw)", false},
        ValidityCase{"clip-path", "polygon(calc(10px + 5%) 0, 0 0, 0 10px)", false},
        ValidityCase{"clip-path", "circle() inset(1px)", false},
        ValidityCase{"clip-path", "circle(10vw)", false},
        // Counters and content.
        ValidityCase{"counter-reset", "a 1.5", false}, ValidityCase{"counter-reset", "none 1", false},
        ValidityCase{"counter-reset", "INITIAL", false},
        ValidityCase{"content", "counter(x, none)", false},
        ValidityCase{"content", "counters(x)", false},
        ValidityCase{"content", "conic-gradient(red, blue)", false},
        ValidityCase{"content", "/ \"alt\"", false},
        // Transitions and animations.
        ValidityCase{"transition", "none, opacity 1s", false},
        ValidityCase{"transition-property", "none, opacity", false},
        ValidityCase{"transition", "opacity 1s 2s 3s", false},
        ValidityCase{"transition", "-1s", false}, ValidityCase{"transition", "0 opacity", false},
        ValidityCase{"animation", "slide slide", false},
        ValidityCase{"animation", "spin 1s infinite infinite", false},
        ValidityCase{"animation", "spin -1", false}, ValidityCase{"animation", "x inherit", false},
        ValidityCase{"animation-name", "x, inherit", true},
        ValidityCase{"animation-fill-mode", "auto", false},
        ValidityCase{"animation-range", "anything at all", true},
        ValidityCase{"animation-foo", "1s", false},
        ValidityCase{"transition-duration", "0", false},
        ValidityCase{"transition-duration", "1s,,2s", false},
        ValidityCase{"transition-duration", "1s 2s", false},
        ValidityCase{"transition-duration", "calc(1s * 1s)", false},
        ValidityCase{"transition-duration", "calc(1s / 0)", false},
        ValidityCase{"transition-duration", "calc(1s / 1s)", false},
        ValidityCase{"transition-duration", "calc(1s + 2)", false},
        ValidityCase{"transition-duration", "calc(2)", false},
        ValidityCase{"animation-iteration-count", "-1", false},
        ValidityCase{"animation-iteration-count", "calc(2)", false},
        ValidityCase{"display", "block inline", false}, ValidityCase{"display", "flex grid", false},
        ValidityCase{"display", "list-item list-item", false},
        ValidityCase{"display", "list-item flex", false},
        ValidityCase{"display", "block flow list-item inline", false},
        ValidityCase{"display", "block 1", false}));

// An id packs a family and a side: the numbers here fit side * 256 + kind. Sides count clockwise
// from the top as 0 to 3, corners likewise from the top left. Parsing, naming and the mapping to
// physical sides must agree on this layout, so renumbering a kind breaks the literals below.
TEST(Property, SidedFamiliesKeepTheirSide) {
  auto d = parse("margin-left", "5px");
  // The assertion ends the test on a refusal, before the result is dereferenced and indexed.
  ASSERT_TRUE(d);
  // 778 is 3 * 256 + 10: the left side of kind 10, the margins.
  EXPECT_EQ((*d)[0].property_id(), 778);
  auto b = parse("border-block-end-color", "red");
  ASSERT_TRUE(b);
  // The kind is the same for the four sides of a border colour; the side is kept apart in sub.
  EXPECT_EQ((*b)[0].kind, 14);
  // Block-end is stored directly as 2, the bottom, with no logical flag. Only the inline direction
  // depends on the text direction in these checks, so the block sides can be settled while
  // parsing.
  EXPECT_EQ((*b)[0].sub, 2);
  auto s = parse("stroke", "none");
  ASSERT_TRUE(s);
  // 367 is 1 * 256 + 111. The sub value is not always a side: here it belongs to a property that
  // has none.
  EXPECT_EQ((*s)[0].property_id(), 367);
  // This is the way back from the id that margin-left gave above, so a name survives the round
  // trip.
  EXPECT_EQ(css::property_name(778), "margin-left");
  // 1802 is 7 * 256 + 10, the margin kind again. Its side is 3 with 4 added, which marks it as
  // logical and keeps it distinct from margin-left.
  EXPECT_EQ(css::property_name(1802), "margin-inline-start");
  // 1302 is 5 * 256 + 22, so the side is 1 plus the logical mark: the end side sits where right
  // does.
  EXPECT_EQ(css::property_name(1302), "inset-inline-end");
  // 1807 is 7 * 256 + 15. For corners, 3 is the bottom left, and with the logical mark it becomes
  // end-start.
  EXPECT_EQ(css::property_name(1807), "border-end-start-radius");
  // The last argument is the direction. With 0, text runs left to right and inline-start is the
  // left side, so 3 comes back with the mark removed.
  EXPECT_EQ(css::physical_side(11, 3 | css::kLogicalSide, 0), 3);
  // With 1 the direction is reversed, and the same logical side becomes 1, the right.
  EXPECT_EQ(css::physical_side(11, 3 | css::kLogicalSide, 1), 1);
  // Without the logical mark the direction has no effect, even when it is reversed.
  EXPECT_EQ(css::physical_side(11, 1, 1), 1);  // padding-right stays
  // Corners need a mapping of their own: reversal swaps 0 with 1 and 3 with 2, where for sides it
  // swaps 3 with 1. The kind argument is what selects between the two.
  EXPECT_EQ(css::physical_side(15, 0 | css::kLogicalSide, 1), 1);  // start-start: top-right
  EXPECT_EQ(css::physical_side(15, 3 | css::kLogicalSide, 1), 2);  // end-start: bottom-right
  // 527 is 2 * 256 + 15: the physical corner 2, with no logical mark, so the name is the physical
  // one.
  EXPECT_EQ(css::property_name(527), "border-bottom-right-radius");
  EXPECT_EQ(css::property_name(367), "stroke");
}

}  // namespace
