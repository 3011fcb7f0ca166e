/*
 * Checks how css::AnimatableValue::interpolate mixes two values at a given progress, from plain
 * numbers to shadows, filters and transforms, and how the values compare for equality. Small
 * helpers build the values, and tables or direct calls compare the result with a hand-computed
 * one. The main questions are whether a pair mixes smoothly or switches at the halfway point, what
 * stands in for a missing part, and which results are clamped when progress lies outside 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "css/anim.h"
#include "css/transform.h"

namespace {

using css::AnimatableValue;
using css::Color;
using css::LengthPercentage;
using V = AnimatableValue;
using L = LengthPercentage;

V length(L l) { return {V::Length{l}}; }
V number(float f) { return {V::Number{f}}; }
// The leading 1 marks a real integer; a 0 there, as in auto_z below, means auto.
V z(int32_t v) { return {V::Integer{1, v}}; }

// Pairs that can't mix keep the first value below one half and take the second from one half on.
// Lengths in different units mix into a calc: 10px to 50% at 0.5 gives 5px plus 25%. In a
// translate each axis decides alone, so x can mix to 5px while y switches from auto to 20px.
TEST(Interpolate, TablePerKind) {
  const V auto_z{V::Integer{0, 0}};
  struct Case {
    const char* what;
    V from, to;
    // Progress may lie outside 0 to 1, as easing curves can overshoot: 0 to 10 at 1.5 gives 15.
    // For a pair that switches, NaN yields the second value.
    double t;
    // Compared exactly, so rounding and clamping are part of the rule. z-index 1 to 4 at 0.5 is
    // 2.5 and becomes 3, and -2.5 becomes -3. Colours mix weighted by alpha, so red fading to
    // transparent blue stays pure red, with alpha 127.5 rounded to 128. Visibility stays visible
    // for any progress strictly between visible and hidden, giving hidden only at the hidden end.
    V want;
  } cases[] = {
      {"kinds differ below half", length(L::px(1)), number(5), 0.4999, length(L::px(1))},
      {"kinds differ at half", length(L::px(1)), number(5), 0.5, number(5)},
      {"kinds differ at NaN", length(L::px(1)), number(5), NAN, number(5)},
      {"number", number(1), number(3), 0.25, number(1.5f)},
      {"number overshoot", number(0), number(10), 1.5, number(15)},
      {"auto width", length(L{}), length(L::px(100)), 0.4, length(L{})},
      {"px to percent", length(L::px(10)), length(L::percent(50)), 0.5, length(L{L::Calc, 5, 25})},
      {"percent to px stays calc", length(L::percent(50)), length(L::px(10)), 1, length(L{L::Calc, 10, 0})},
      {"calc to px", length(L{L::Calc, 10, 20}), length(L::px(30)), 1, length(L::px(30))},
      {"percent to percent", length(L::percent(10)), length(L::percent(30)), 0.5, length(L::percent(20))},
      {"z-index rounds away from zero", z(1), z(4), 0.5, z(3)},
      {"negative z-index", z(-1), z(-4), 0.5, z(-3)},
      {"auto z-index below half", auto_z, z(4), 0.49, auto_z},
      {"auto z-index at half", auto_z, z(4), 0.5, z(4)},
      {"z-index saturates", z(2147483000), z(2147483647), 4, z(2147483647)},
      {"red to transparent blue", {Color{255, 0, 0, 255}}, {Color{0, 0, 255, 0}}, 0.5, {Color{255, 0, 0, 128}}},
      {"alpha mixes to zero", {Color{255, 0, 0, 0}}, {Color{0, 0, 255, 255}}, -0.5, {Color{0, 0, 0, 0}}},
      {"black to white overshoot", {Color{0, 0, 0, 255}}, {Color{255, 255, 255, 255}}, 1.2,
       {Color{255, 255, 255, 255}}},
      {"black to white undershoot", {Color{0, 0, 0, 255}}, {Color{255, 255, 255, 255}}, -0.2, {Color{0, 0, 0, 255}}},
      {"currentcolor", {css::OptionalColor{}}, {css::OptionalColor{1, {9, 9, 9, 255}}}, 0.3, {css::OptionalColor{}}},
      {"line-height px", {css::LineHeight{1, 10}}, {css::LineHeight{1, 20}}, 0.5, {css::LineHeight{1, 15}}},
      {"line-height px to number", {css::LineHeight{1, 10}}, {css::LineHeight{2, 2}}, 0.6, {css::LineHeight{2, 2}}},
      {"line-height normal", {css::LineHeight{}}, {css::LineHeight{2, 2}}, 0.4, {css::LineHeight{}}},
      {"translate from none", {V::Translate{{L{css::kMarkerKind, 0, 0}, L::px(0)}}},
       {V::Translate{{L::px(10), L::px(20)}}}, 0.5, {V::Translate{{L::px(5), L::px(10)}}}},
      {"translate axis switches alone", {V::Translate{{L::px(0), L{}}}}, {V::Translate{{L::px(10), L::px(20)}}},
       0.5, {V::Translate{{L::px(5), L::px(20)}}}},
      {"scale from none", {V::Scale{}}, {V::Scale{1, 3, 3}}, 0.5, {V::Scale{1, 2, 2}}},
      {"rotate has no shortest path", {V::Rotate{1, 0}}, {V::Rotate{1, 360}}, 0.5, {V::Rotate{1, 180}}},
      {"rotate both none", {V::Rotate{}}, {V::Rotate{}}, 0.5, {V::Rotate{}}},
      {"hidden to visible", {V::Visibility{1}}, {V::Visibility{0}}, 0.01, {V::Visibility{0}}},
      {"visible to hidden", {V::Visibility{0}}, {V::Visibility{1}}, 0.99, {V::Visibility{0}}},
      {"visible to hidden at end", {V::Visibility{0}}, {V::Visibility{1}}, 1, {V::Visibility{1}}},
      {"hidden to collapse", {V::Visibility{1}}, {V::Visibility{2}}, 0.5, {V::Visibility{2}}},
      {"hidden to collapse early", {V::Visibility{1}}, {V::Visibility{2}}, 0.4, {V::Visibility{1}}},
  };
  // The row's label goes into the trace, so a failure names the case and not just the values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(V::interpolate(c.from, c.to, c.t), c.want);
  }
}

css::PaintValue paint_color(Color c) {
  css::PaintValue p;
  p.kind = css::PaintValue::Color;
  p.color = c;
  return p;
}

// Two colours mix channel by channel, 0 and 200 giving 100 at 0.5. A url and a colour have nothing
// to mix, so at 0.3 the url is kept whole.
TEST(Interpolate, PaintsMixOnlyColours) {
  css::PaintValue url;
  url.kind = css::PaintValue::Url;
  url.url = std::make_shared<const std::string>("#a");
  EXPECT_EQ(V::interpolate({paint_color({0, 0, 0, 255})}, {paint_color({200, 100, 0, 255})}, 0.5),
            (V{paint_color({100, 50, 0, 255})}));
  EXPECT_EQ(V::interpolate({url}, {paint_color({0, 0, 0, 255})}, 0.3), (V{url}));
  css::PaintValue other = url;
  // A separate string with the same text must compare equal, so equality has to look at the
  // contents and not at the shared pointer.
  other.url = std::make_shared<const std::string>("#a");
  EXPECT_EQ(V{url}, V{other});
  other.url = std::make_shared<const std::string>("#b");
  EXPECT_NE(V{url}, V{other});
}

// A shadow lists its two offsets, blur, spread, colour and inset flag in that order.
V shadows(std::vector<css::Shadow> list) { return {V::Shadows{std::make_shared<const std::vector<css::Shadow>>(list)}}; }

// A list facing none fades as if matched with a transparent shadow of zero size: at 0.5 the
// offsets 10 and 20 become 5 and 10, and alpha 200 becomes 100.
TEST(Interpolate, ShadowsFadeToNoneAndSwitchOnInset) {
  const V none{V::Shadows{}};
  const V one = shadows({{10, 20, 4, 2, {0, 0, 0, 200}, 0}});
  EXPECT_EQ(V::interpolate(one, none, 0.5), shadows({{5, 10, 2, 1, {0, 0, 0, 100}, 0}}));
  // At the end where the value is none, the result must be none itself and not a list holding an
  // invisible shadow.
  EXPECT_EQ(V::interpolate(one, none, 1), none);
  EXPECT_EQ(V::interpolate(none, one, 0), none);
  // Extrapolation doubles the lengths, while alpha would reach 400 and stops at 255.
  EXPECT_EQ(V::interpolate(none, one, 2), shadows({{20, 40, 8, 4, {0, 0, 0, 255}, 0}}));
  // Blur never goes below zero; offsets and spread may.
  EXPECT_EQ(V::interpolate(one, shadows({{0, 0, 0, 0, {0, 0, 0, 0}, 0}}), 2), shadows({{-10, -20, 0, -2, {0, 0, 0, 0}, 0}}));
  // An inset shadow can't mix with an outer one, so the whole list switches at one half, even
  // though all the other fields are numbers.
  const V inset = shadows({{0, 0, 0, 0, {0, 0, 0, 255}, 1}});
  EXPECT_EQ(V::interpolate(one, inset, 0.49), one);
  EXPECT_EQ(V::interpolate(one, inset, 0.5), inset);
  const V nan_blur = shadows({{0, 0, NAN, 0, {0, 0, 0, 255}, 0}});
  // Both sides share one list here, so equality may not take a matching pointer as proof: a NaN
  // inside must still make the value differ from itself.
  EXPECT_NE(nan_blur, nan_blur);
  EXPECT_NE(number(NAN), number(NAN));
  // The two zeros have different bits but are equal as numbers, so comparing raw bytes would be
  // wrong.
  EXPECT_EQ(number(-0.0f), number(0));
}

using Fk = css::FilterKind;
V filters(std::vector<css::ComputedFilter> list) {
  return {V::Filters{std::make_shared<const std::vector<css::ComputedFilter>>(std::move(list))}};
}
// For the kinds that carry one plain number. The radius, offsets and colour stay at zero, so
// equality depends on the kind and the amount.
css::ComputedFilter amount(Fk kind, float a) { return {kind, a, 0, 0, 0, {}}; }
css::ComputedFilter blur(float r) { return {Fk::Blur, 0, r, 0, 0, {}}; }
// The radius is stored ahead of the offsets, so the arguments are not passed on in the order they
// arrive.
css::ComputedFilter shadow(float dx, float dy, float r, Color c) { return {Fk::DropShadow, 0, r, dx, dy, c}; }

// Lists mix position by position. Where one is shorter, the missing function counts as its neutral
// value, which is 1 for brightness and opacity and 0 for blur, grayscale and sepia: none to
// brightness 2 at 0.5 gives 1.5. Unlike shadows, none at progress 0 gives blur(0) and not none.
TEST(Interpolate, FilterListsMixFunctionByFunction) {
  const V none{V::Filters{}};
  const Color blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  struct Case {
    const char* what;
    V from, to;
    // Values past either end are clamped by kind: grayscale 0.2 to 0.9 at 1.5 reaches 1.25 and
    // stops at 1, and blur 2 to 10 at -0.5 reaches -2 and stops at 0. Hue angles and shadow
    // offsets have no such limit.
    double t;
    // The same functions in a different order count as mismatched, so blur then grayscale against
    // grayscale then blur switches as a whole at one half.
    V want;
  } cases[] = {
      {"blur", filters({blur(2)}), filters({blur(10)}), 0.25, filters({blur(4)})},
      {"two functions", filters({blur(2), amount(Fk::Grayscale, 0)}), filters({blur(6), amount(Fk::Grayscale, 1)}),
       0.5, filters({blur(4), amount(Fk::Grayscale, 0.5f)})},
      {"hue-rotate keeps turns", filters({amount(Fk::HueRotate, 360)}), filters({amount(Fk::HueRotate, -90)}), 0.5,
       filters({amount(Fk::HueRotate, 135)})},
      // A missing function is its initial value, even at either end.
      {"none to brightness", none, filters({amount(Fk::Brightness, 2)}), 0.5, filters({amount(Fk::Brightness, 1.5f)})},
      {"none at the start", none, filters({blur(10)}), 0, filters({blur(0)})},
      {"to none", filters({blur(4), amount(Fk::Opacity, 0.5f)}), none, 0.5,
       filters({blur(2), amount(Fk::Opacity, 0.75f)})},
      {"shorter list", filters({blur(2)}), filters({blur(10), amount(Fk::Sepia, 1)}), 0.5,
       filters({blur(6), amount(Fk::Sepia, 0.5f)})},
      {"shadow from none", none, filters({shadow(10, 20, 5, blue)}), 0.25,
       filters({shadow(2.5f, 5, 1.25f, {0, 0, 255, 64})})},
      {"shadow colours", filters({shadow(0, 0, 0, red)}), filters({shadow(10, 20, 5, blue)}), 0.5,
       filters({shadow(5, 10, 2.5f, {128, 0, 128, 255})})},
      // Past either end the amounts stay within their ranges.
      {"grayscale past 1", filters({amount(Fk::Grayscale, 0.2f)}), filters({amount(Fk::Grayscale, 0.9f)}), 1.5,
       filters({amount(Fk::Grayscale, 1)})},
      {"brightness below 0", filters({amount(Fk::Brightness, 0.1f)}), filters({amount(Fk::Brightness, 1)}), -0.5,
       filters({amount(Fk::Brightness, 0)})},
      {"blur below 0", filters({blur(2)}), filters({blur(10)}), -0.5, filters({blur(0)})},
      {"shadow offsets below 0", filters({shadow(1, 1, 1, red)}), filters({shadow(5, 5, 5, red)}), -0.5,
       filters({shadow(-1, -1, 0, red)})},
      {"hue-rotate unbounded", filters({amount(Fk::HueRotate, 10)}), filters({amount(Fk::HueRotate, 20)}), -1,
       filters({amount(Fk::HueRotate, 0)})},
      // Functions of other kinds at one place switch the whole list halfway.
      {"mismatched before half", filters({blur(2)}), filters({amount(Fk::Grayscale, 1)}), 0.499, filters({blur(2)})},
      {"mismatched at half", filters({blur(2), amount(Fk::Grayscale, 1)}),
       filters({amount(Fk::Grayscale, 1), blur(2)}), 0.5, filters({amount(Fk::Grayscale, 1), blur(2)})},
      {"both none", none, none, 0.5, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(V::interpolate(c.from, c.to, c.t), c.want);
  }
}

// The length x is held outside the function list and mixes separately from it. The functions go in
// through push, in the order given.
css::TransformList transform(std::initializer_list<css::TransformFunction> fs, L x = L::px(0)) {
  css::TransformList list{x, L::px(0), {}};
  for (const auto& f : fs) css::TransformList::push(list.functions, f);
  return list;
}

TEST(Interpolate, TransformsMixFunctionByFunction) {
  using F = css::TransformFunction;
  // A default style's transform serves as none, so the test follows whatever the style itself
  // starts with.
  const V none{css::ComputedStyle{}.transform};
  auto mixed = V::interpolate(none, {transform({F{F::Rotate, {90}}})}, 0.5);
  EXPECT_EQ(mixed, (V{transform({F{F::Rotate, {45}}})}));
  // Angles mix as plain numbers: 0 to 360 passes through 180 and isn't shortened to no turn at
  // all.
  EXPECT_EQ(V::interpolate({transform({F{F::Rotate, {0}}})}, {transform({F{F::Rotate, {360}}})}, 0.5),
            (V{transform({F{F::Rotate, {180}}})}));
  // The first list lacks the skew, which then starts from 0 and reaches 10 of its 20 halfway. The
  // scale mixes to 3 and 2, and the lengths become a calc of 5px plus 25%.
  EXPECT_EQ(V::interpolate({transform({F{F::Scale, {2, 2}}}, L::px(10))},
                           {transform({F{F::Scale, {4, 2}}, F{F::Skew, {20, 0}}}, L::percent(50))}, 0.5),
            (V{transform({F{F::Scale, {3, 2}}, F{F::Skew, {10, 0}}}, L{L::Calc, 5, 25})}));
  EXPECT_EQ(V::interpolate(none, none, 0.5), none);
}

// A scale and a rotation in the same position don't switch halfway as filters do. Both lists are
// turned into matrices and mixed, and the result is a single matrix function even at progress 0
// and 1.
TEST(Interpolate, MismatchedTransformsMixAsOneMatrix) {
  using F = css::TransformFunction;
  const V scale{transform({F{F::Scale, {2, 2}}})}, rotate{transform({F{F::Rotate, {90}}})};
  for (double t : {0.0, 0.5, 1.0}) {
    auto mixed = std::get<css::TransformList>(V::interpolate(scale, rotate, t).payload);
    // An assertion, since the next line reads the first slot.
    ASSERT_EQ(mixed.functions.count, 1);
    EXPECT_EQ(mixed.functions.slots[0].kind, F::Matrix);
    auto m = css::to_matrix(mixed.functions);
    // The inputs are the two transforms written out as matrices: a scale by 2, and a quarter turn
    // with cosine 0 and sine 1.
    auto want = css::interpolate_matrix({2, 0, 0, 2}, {0, 1, -1, 0}, float(t));
    EXPECT_FLOAT_EQ(m.a, want.a);
    EXPECT_FLOAT_EQ(m.d, want.d);
  }
  // The loop above compares against the library's own matrix mixing, so the two ends are also
  // checked against known numbers. An absolute tolerance is used because a relative one would be
  // far too strict around the expected zeros.
  auto start = css::to_matrix(std::get<css::TransformList>(V::interpolate(scale, rotate, 0).payload).functions);
  EXPECT_NEAR(start.a, 2, 1e-5);
  EXPECT_NEAR(start.b, 0, 1e-5);
  auto end = css::to_matrix(std::get<css::TransformList>(V::interpolate(scale, rotate, 1).payload).functions);
  EXPECT_NEAR(end.a, 0, 1e-5);
  EXPECT_NEAR(end.b, 1, 1e-5);
}

}  // namespace
