// Lengths and math functions: units, calc() folding, evaluation and computed forms.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "css/values_length.h"
#include "values_test_util.h"

namespace {

using css::Length;
using css::LengthPercentage;
using valuetest::one;
using valuetest::values_of;

// An empty result means the text was refused as a length. For accepted text, kind and value show
// how far it was folded: calc(10px + 5px) comes back as plain Px 15, not as a Calc.
std::optional<Length> lp(const std::string& text) {
  auto values = values_of(text);
  return css::parse_length_percentage(one(values));
}

struct UnitCase {
  const char* text;
  int32_t kind;
  float value;
};

// No name generator is passed, so GoogleTest names the instances by index, and a row inserted in
// the middle renumbers the later ones. The streamed text is what identifies a failing row.
class Units : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Units, FoldIntoTheirKind) {
  const UnitCase& c = GetParam();
  auto l = lp(c.text);
  ASSERT_TRUE(l) << c.text;
  EXPECT_EQ(l->kind, c.kind) << c.text;
  EXPECT_FLOAT_EQ(l->value, c.value) << c.text;
}

// Absolute units fold at 96px to the inch: 1pt is 96/72 and 10mm is 960/25.4. Viewport variants
// share a kind, so 1svh and 1dvb are both Vh. A half in round() goes towards positive infinity:
// -17.5px lies between -20px and -15px and gives -15px. mod() takes the sign of the step, so -7 by
// 5 is 3, while rem() keeps the sign of the dividend and gives -2. Infinity is capped at 10000000.
INSTANTIATE_TEST_SUITE_P(
    Table, Units,
    ::testing::Values(UnitCase{"1in", Length::Px, 96}, UnitCase{"1pt", Length::Px, 1.3333334f},
                      UnitCase{"1pc", Length::Px, 16}, UnitCase{"10mm", Length::Px, 37.795277f},
                      UnitCase{"1q", Length::Px, 0.944882f}, UnitCase{"2ex", Length::Ex, 2},
                      UnitCase{"2ch", Length::Ch, 2}, UnitCase{"1cap", Length::Cap, 1},
                      UnitCase{"3IC", Length::Ic, 3}, UnitCase{"2rex", Length::Rex, 2},
                      UnitCase{"2rch", Length::Rch, 2}, UnitCase{"1ric", Length::Ric, 1},
                      UnitCase{"1rcap", Length::Rcap, 1}, UnitCase{"1lh", Length::Lh, 1},
                      UnitCase{"1rlh", Length::Rlh, 1}, UnitCase{"1svh", Length::Vh, 1},
                      UnitCase{"1dvb", Length::Vh, 1}, UnitCase{"1cqi", Length::Cqw, 1},
                      UnitCase{"1PX", Length::Px, 1}, UnitCase{"0", Length::Px, 0},
                      UnitCase{"-0", Length::Px, 0}, UnitCase{"10%", Length::Percent, 10},
                      UnitCase{"2em", Length::Em, 2}, UnitCase{"3vmin", Length::Vmin, 3},
                      UnitCase{"calc(10px + 5px)", Length::Px, 15},
                      UnitCase{"CALC(1px)", Length::Px, 1},
                      UnitCase{"calc(2 * 3px)", Length::Px, 6},
                      UnitCase{"calc(10px/2)", Length::Px, 5},
                      UnitCase{"calc(pi * 1px)", Length::Px, 3.1415927f},
                      UnitCase{"calc(infinity * 1px)", Length::Px, 10000000},
                      UnitCase{"calc(0px - 5px)", Length::Px, -5},
                      UnitCase{"-webkit-calc(1in)", Length::Px, 96},
                      UnitCase{"clamp(10px, 5px, 20px)", Length::Px, 10},
                      UnitCase{"clamp(10px, 50px, 20px)", Length::Px, 20},
                      UnitCase{"clamp(none, 50px, 20px)", Length::Px, 20},
                      UnitCase{"clamp(10px, 50px, none)", Length::Px, 50},
                      UnitCase{"min(1px, 4px)", Length::Px, 1},
                      UnitCase{"max(1px, 4px, 2px)", Length::Px, 4},
                      UnitCase{"calc((1px + 2px) * 2)", Length::Px, 6},
                      UnitCase{"round(17px, 5px)", Length::Px, 15},
                      UnitCase{"round(17.5px, 5px)", Length::Px, 20},  // halfway rounds up
                      UnitCase{"round(-17.5px, 5px)", Length::Px, -15},
                      UnitCase{"round(up, 11px, 5px)", Length::Px, 15},
                      UnitCase{"ROUND(down, calc(1.6 * 595.276px), 1px)", Length::Px, 952},
                      UnitCase{"round(down, -11px, -5px)", Length::Px, -15},
                      UnitCase{"round(to-zero, -11px, 5px)", Length::Px, -10},
                      UnitCase{"calc(round(2.5) * 1px)", Length::Px, 3},
                      UnitCase{"mod(-7px, 5px)", Length::Px, 3},
                      UnitCase{"rem(-7px, 5px)", Length::Px, -2},
                      UnitCase{"calc(mod(7, -5) * 1px)", Length::Px, -3}));

// Zero may go without a unit, but 0.0001 and 5 may not. Types must balance: 1px * 1px is no
// length, and 1px + 2 mixes a length with a number. round(1px) fails for want of a step, whereas
// round(2.5) in the table above steps by 1. A zero divisor or step refuses the whole value.
TEST(Calc, RefusesWhatIsNotALength) {
  for (const char* text : {"0.0001", "5", "calc(1px + 2)", "calc(3px / 0)", "calc(2)",
                           "calc(1px * 1px)", "var(--x)", "calc()", "calc(1px +)",
                           "calc(1px 2px)", "1foo", "calc(foo)", "min()", "clamp(1px, 2px)",
                           "calc([1px])", "calc(1px + 2s)", "round(1px)", "round(1px, 2)",
                           "round(1px, 0px)", "round(sideways, 1px, 2px)", "round(up, 1px, 2px, 3px)",
                           "mod(1px)", "rem(1px, 0px)"}) {
    EXPECT_FALSE(lp(text)) << text;
  }
}

TEST(Calc, KeepsRelativeExpressions) {
  auto l = lp("calc(10% + 5px)");
  ASSERT_TRUE(l);
  // The percentage has no basis while parsing, so the sum stays an expression.
  ASSERT_EQ(l->kind, Length::Calc);
  css::LengthContext ctx;
  // The computed form splits the sum into its pixel part and its percentage, in that order.
  EXPECT_EQ(css::compute_length_percentage(*l, ctx), (LengthPercentage{LengthPercentage::Calc, 5, 10}));
  // The last argument is the percentage basis: 10% of 200 is 20, plus 5px.
  EXPECT_FLOAT_EQ(css::resolve_length(*l, ctx, 200), 25);
  auto em = lp("calc(1em + 1rem)");
  ASSERT_TRUE(em);
  // Both font sizes also feed the stepped case at the end of this test, so changing them moves its
  // expected value too.
  ctx.font_size = 10;
  ctx.root_font_size = 20;
  EXPECT_FLOAT_EQ(css::resolve_length(*em, ctx, 0), 30);
  EXPECT_EQ(lp("calc(1px + 1em)")->kind, Length::Calc);
  // The middle value is a percentage, so the clamp cannot be decided while parsing.
  EXPECT_EQ(lp("clamp(1px, 50%, 9px)")->kind, Length::Calc);
  // A step of relative lengths is taken when they are known.
  auto stepped = lp("round(down, 2.55em, 1rem)");
  ASSERT_TRUE(stepped);
  ASSERT_EQ(stepped->kind, Length::Calc);
  // 2.55em is 25.5px and 1rem is 20px here, so rounding down to whole steps of 20 leaves 20.
  EXPECT_FLOAT_EQ(css::resolve_length(*stepped, ctx, 0), 20);
}

// A font unit source with sizes of its own for the element and the root,
// counting how often it is asked.
struct FixedFontUnits final : css::FontUnitSource {
  // The order is ex, ch, ic, cap, as the table below shows: 10ex measures 90 and 10cap 110. The
  // eight sizes differ from one another, so reading the wrong unit, or the root for the element,
  // changes a result.
  css::FontUnitSizes element{9, 7, 15, 11}, root{4, 6, 20, 13};
  // Mutable because the overrides that count are const.
  mutable int asked = 0;
  // The comma expression yields the member itself, not a copy, so the reference is good for as
  // long as this object lives.
  const css::FontUnitSizes& element_units() const override { return ++asked, element; }
  const css::FontUnitSizes& root_units() const override { return ++asked, root; }
  float element_line_height() const override { return ++asked, 17; }
  float root_line_height() const override { return ++asked, 23; }
};

struct FontUnitCase {
  const char* text;
  float measured;  // with the source
  float fallback;  // without: ex and ch half an em, ic an em, cap 0.7 em, lh 1.2 em
};

class FontUnits : public ::testing::TestWithParam<FontUnitCase> {};

TEST_P(FontUnits, MeasureTheFontOrFallBack) {
  const FontUnitCase& c = GetParam();
  auto l = lp(c.text);
  ASSERT_TRUE(l) << c.text;
  FixedFontUnits units;
  css::LengthContext ctx;
  ctx.font_size = 10;
  // Twice the element size, so that a root unit falling back on the wrong font shows: 10ex gives
  // 50 and 10rex 100.
  ctx.root_font_size = 20;
  ctx.viewport_width = 500;
  // This must run before font_units is set below, or it would measure instead of falling back.
  EXPECT_FLOAT_EQ(css::resolve_length(*l, ctx, 300), c.fallback) << c.text;
  ctx.font_units = &units;
  EXPECT_FLOAT_EQ(css::resolve_length(*l, ctx, 300), c.measured) << c.text;
  // Where both columns agree, as for 1ric with 20, only this count shows that the source was used.
  EXPECT_GT(units.asked, 0) << c.text;
}

// Percentages resolve against 300 and 1vw is 5px. 10% + 1ch is 30 + 7 measured and 30 + 5 without
// a source. max(1ic, 2ex) picks 18 over 15, but both sides fall back to 10. round(up, 10ch, 1ex)
// lifts 70 to 72, the next multiple of 9, while the fallback 50 is already a multiple of 5.
INSTANTIATE_TEST_SUITE_P(
    Table, FontUnits,
    ::testing::Values(FontUnitCase{"10ex", 90, 50}, FontUnitCase{"10ch", 70, 50}, FontUnitCase{"2ic", 30, 20},
                      FontUnitCase{"10cap", 110, 70}, FontUnitCase{"10rex", 40, 100},
                      FontUnitCase{"10rch", 60, 100}, FontUnitCase{"1ric", 20, 20},
                      FontUnitCase{"10rcap", 130, 140}, FontUnitCase{"-2ch", -14, -10},
                      FontUnitCase{"calc(2ch + 3px)", 17, 13}, FontUnitCase{"calc(1ex + 1em)", 19, 15},
                      FontUnitCase{"calc(10% + 1ch)", 37, 35}, FontUnitCase{"max(1ic, 2ex)", 18, 10},
                      FontUnitCase{"min(1vw * 3, 1cap)", 11, 7}, FontUnitCase{"calc(1rch * 3 - 1ch)", 11, 25},
                      FontUnitCase{"round(up, 10ch, 1ex)", 72, 50}, FontUnitCase{"2lh", 34, 24},
                      FontUnitCase{"1rlh", 23, 24}, FontUnitCase{"calc(2lh - 1rlh)", 11, 0}));

// The source is asked on demand: setting it costs nothing for lengths without a font unit, even
// inside calc() with em.
TEST(FontUnits, OtherLengthsAskNothing) {
  FixedFontUnits units;
  css::LengthContext ctx;
  ctx.font_units = &units;
  for (const char* text : {"2em", "1rem", "3px", "10%", "calc(1em + 5vw)"}) {
    css::resolve_length(*lp(text), ctx, 100);
  }
  EXPECT_EQ(units.asked, 0);
}

TEST(Calc, ComputedKinds) {
  css::LengthContext ctx;
  // A zero percentage part is dropped, which leaves a plain pixel kind; the next check does the
  // same for a zero pixel part.
  EXPECT_EQ(css::compute_length_percentage(*lp("calc(10px + 0%)"), ctx).kind, LengthPercentage::Px);
  EXPECT_EQ(css::compute_length_percentage(*lp("calc(100% - 0px)"), ctx),
            LengthPercentage::percent(100));
  // The cap is the one that calc(infinity * 1px) meets in the table above.
  EXPECT_EQ(css::compute_length_percentage(*lp("1e30px"), ctx), LengthPercentage::px(10000000));
  EXPECT_EQ(css::compute_length_percentage(Length::auto_(), ctx).kind, LengthPercentage::Auto);
}

TEST(Calc, MinComparesPercentagesAgainstTheViewportWidth) {
  auto l = lp("min(10px, 5%)");
  ASSERT_TRUE(l);
  ASSERT_EQ(l->kind, Length::Calc);
  css::LengthContext wide;
  wide.viewport_width = 400;
  // 5% of 400 is 20, so 10px is the smaller.
  EXPECT_EQ(css::compute_length_percentage(*l, wide), LengthPercentage::px(10));
  css::LengthContext narrow;
  narrow.viewport_width = 100;
  // 5% of 100 is 5, less than 10px. The winner stays a percentage; the viewport width serves only
  // for the comparison.
  EXPECT_EQ(css::compute_length_percentage(*l, narrow), LengthPercentage::percent(5));
}

std::string nested_calc(int depth) {
  std::string s = "1px";
  for (int i = 0; i < depth; ++i) s = "calc(" + s + ")";
  return s;
}

TEST(Calc, NestingLimit) {
  // The count includes the outermost calc(), so 17 levels pass and the 18th is refused.
  EXPECT_TRUE(lp(nested_calc(17)));
  EXPECT_FALSE(lp(nested_calc(18)));
}

// The leading 1px counts as a term, so 65 terms hold 64 operators. Later terms are the bare number
// 1, which suits products but not sums with a length.
std::string chain(int terms, const char* op) {
  std::string s = "calc(1px";
  for (int i = 1; i < terms; ++i) s += std::string(" ") + op + " 1";
  return s + ")";
}

TEST(Calc, OperatorChainsAreBoundedByTheEvaluationDepth) {
  EXPECT_EQ(lp(chain(65, "*"))->value, 1);
  EXPECT_FALSE(lp(chain(66, "*")));
  std::string sum = "calc(0px";
  // 64 additions after 0px reach the same limit as the 65-term product. The closing parenthesis is
  // left off so that one more term can be appended for the refusal.
  for (int i = 0; i < 64; ++i) sum += " + 1px";
  EXPECT_EQ(lp(sum + ")")->value, 64);
  EXPECT_FALSE(lp(sum + " + 1px)"));
  // A page-sized chain is refused without building a tree whose destruction
  // would run out of stack.
  std::string huge = "calc(1px";
  for (int i = 0; i < 2000000; ++i) huge += " + 1px";
  EXPECT_FALSE(lp(huge + ")"));
}

TEST(Calc, NumbersAndIntegers) {
  auto num = [](const std::string& t) {
    auto v = values_of(t);
    return css::calc_number(one(v));
  };
  auto integer = [](const std::string& t) {
    auto v = values_of(t);
    return css::parse_integer(one(v));
  };
  EXPECT_EQ(num("calc(3 * 2)"), 6.0f);
  EXPECT_EQ(num("CALC(2)"), 2.0f);
  EXPECT_EQ(num("min(1, 2)"), 1.0f);
  EXPECT_FALSE(num("calc(10px)"));
  // A plain number is not a math function, so calc_number gives nothing for it.
  EXPECT_FALSE(num("2"));
  EXPECT_EQ(integer("5"), 5);
  // The notation counts, not the value: a decimal point rules out an integer, although a calc()
  // result is rounded to one.
  EXPECT_FALSE(integer("5.0"));
  EXPECT_EQ(integer("calc(2.5)"), 3);
  // Halves are rounded away from zero here, unlike in round(), where -17.5px by 5px goes up to
  // -15px.
  EXPECT_EQ(integer("calc(-2.5)"), -3);
  // Results beyond the range stop at 2000000000, which still fits a signed 32-bit integer.
  EXPECT_EQ(integer("calc(1e12)"), 2000000000);
}

TEST(Calc, AbsoluteTrees) {
  auto tree = [](const std::string& t) {
    auto v = values_of(t);
    auto* f = one(v).function();
    return css::parse_math_function(f->name, f->args, 0);
  };
  EXPECT_TRUE(css::CalcNode::is_absolute(*tree("calc(2px * 3)")));
  EXPECT_TRUE(css::CalcNode::is_absolute(*tree("min(1px, 4px)")));
  EXPECT_FALSE(css::CalcNode::is_absolute(*tree("calc(1px + 1em)")));
  // One relative argument is enough to make the whole function relative.
  EXPECT_FALSE(css::CalcNode::is_absolute(*tree("clamp(1px, 50%, 9px)")));
}

TEST(Calc, NegativeMathResultsAreClampedWhereNegativesAreRefused) {
  auto v = values_of("calc(-10px)");
  auto l = css::parse_non_negative_length_percentage(one(v));
  ASSERT_TRUE(l);
  // A negative math result becomes zero, whereas the same value written plainly is refused below.
  EXPECT_EQ(*l, Length::px(0));
  auto plain = values_of("-10px");
  EXPECT_FALSE(css::parse_non_negative_length_percentage(one(plain)));
  auto rel = values_of("calc(10% - 50px)");
  // The sign depends on the percentage basis, so the expression is kept and cannot be clamped yet.
  EXPECT_EQ(css::parse_non_negative_length_percentage(one(rel))->kind, Length::Calc);
}

TEST(Steppers, AutoOrLengthAndOverflow) {
  auto values = values_of("AUTO Auto 10px 5% calc(1px + 2%) autox");
  auto refs = css::non_whitespace(values);
  css::ValueCursor c{refs};
  int count = 0;
  while (css::next_auto_or_length(c)) ++count;
  EXPECT_EQ(count, 5);
  // The loop ends at autox, after five accepted values. The error flag tells this stop from
  // running out of values.
  EXPECT_TRUE(c.error);
  auto ov = values_of("hidden scroll");
  auto ov_refs = css::non_whitespace(ov);
  css::ValueCursor o{ov_refs};
  EXPECT_EQ(css::next_overflow_keyword(o), 1);
  EXPECT_EQ(css::next_overflow_keyword(o), 3);
  // 255 means that no keyword was read. It comes back both at the end of the input and on a bad
  // value, so the error flag has to be checked to tell them apart.
  EXPECT_EQ(css::next_overflow_keyword(o), 255);
  EXPECT_FALSE(o.error);
  auto bad = values_of("hidden 3px");
  auto bad_refs = css::non_whitespace(bad);
  css::ValueCursor b{bad_refs};
  EXPECT_EQ(css::next_overflow_keyword(b), 1);
  EXPECT_EQ(css::next_overflow_keyword(b), 255);
  EXPECT_TRUE(b.error);
}

}  // namespace
