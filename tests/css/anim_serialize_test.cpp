/*
 * Checks the CSS text that to_css gives for animatable values, one table row per property and
 * value. The property is passed along with the value because the same payload can print
 * differently: a Number is bare for opacity but gets px for a font size, and an unset paint is
 * black for fill and none for stroke.
 */
#include <gtest/gtest.h>

#include "css/anim.h"

namespace {

using css::AnimatableProperty;
using css::LengthPercentage;
using V = css::AnimatableValue;
using L = LengthPercentage;
using F = css::TransformFunction;

// The translation is an explicit 0px by default. That is why an empty list prints as
// translate(0px, 0px), while the transform of a fresh ComputedStyle prints as none.
css::TransformList transform(std::initializer_list<F> fs, L x = L::px(0)) {
  css::TransformList list{x, L::px(0), {}};
  for (const auto& f : fs) css::TransformList::push(list.functions, f);
  return list;
}

TEST(AnimatableValueText, TablePerPropertyAndKind) {
  css::PaintValue red;
  red.kind = css::PaintValue::Color;
  red.color = {255, 0, 0, 128};
  css::PaintValue unset;
  // Lengths of kind Calc hold pixels first and percent second but print the percent first, with
  // the sign of the pixels as the operator. Color alpha is a byte printed to three decimals: 128 /
  // 255 gives 0.502. A drop shadow stores its blur before the offsets but prints it last. A zero
  // translation is left out once a transform has functions.
  struct Case {
    AnimatableProperty property;
    V value;
    const char* text;
  } cases[] = {
      {{0, 0}, {V::Number{0.33333334f}}, "0.3333"},
      {{16, 0}, {V::Number{16}}, "16px"},
      {{14, 2}, {V::Number{1.5f}}, "1.5px"},
      {{26, 0}, {V::Filters{}}, "none"},
      {{26, 0},
       {V::Filters{std::make_shared<const std::vector<css::ComputedFilter>>(std::vector<css::ComputedFilter>{
           {css::FilterKind::Blur, 0, 3.5f, 0, 0, {}},
           {css::FilterKind::HueRotate, -90, 0, 0, 0, {}},
           {css::FilterKind::DropShadow, 0, 2, 1, -1, {255, 0, 0, 128}},
           {css::FilterKind::Opacity, 0.25f, 0, 0, 0, {}}})}},
       "blur(3.5px) hue-rotate(-90deg) drop-shadow(rgba(255, 0, 0, 0.502) 1px -1px 2px) opacity(0.25)"},
      {{33, 0}, {V::Integer{1, -3}}, "-3"},
      {{29, 0}, {V::Integer{0, 0}}, "auto"},
      {{5, 0}, {V::Length{L{L::Calc, -10, 50}}}, "calc(50% - 10px)"},
      {{5, 0}, {V::Length{L{L::Calc, 10, 50}}}, "calc(50% + 10px)"},
      {{5, 0}, {V::Length{L{}}}, "auto"},
      {{1, 0}, {css::Color{255, 0, 0, 255}}, "rgb(255, 0, 0)"},
      {{1, 0}, {css::Color{255, 0, 0, 128}}, "rgba(255, 0, 0, 0.502)"},
      {{4, 0}, {css::OptionalColor{}}, "currentcolor"},
      {{18, 0}, {css::LineHeight{}}, "normal"},
      {{18, 0}, {css::LineHeight{1, 20}}, "20px"},
      {{18, 0}, {css::LineHeight{2, 1.5f}}, "1.5"},
      {{22, 0}, {css::ComputedStyle{}.transform}, "none"},
      {{22, 0}, {transform({})}, "translate(0px, 0px)"},
      {{22, 0}, {transform({F{F::Rotate, {90}}})}, "rotate(90deg)"},
      {{22, 0}, {transform({F{F::Rotate, {45}}}, L::px(10))}, "translate(10px, 0px) rotate(45deg)"},
      {{22, 0}, {transform({F{F::Scale, {2, 2}}, F{F::Skew, {10, 0}}, F{F::Matrix, {1, 2, 3, 4}}})},
       "scale(2, 2) skew(10deg, 0deg) matrix(1, 2, 3, 4, 0, 0)"},
      {{23, 0}, {V::Translate{{L::px(5), L::percent(10)}}}, "5px 10%"},
      {{24, 0}, {V::Scale{1, 2, 2}}, "2 2"},
      {{25, 0}, {V::Rotate{}}, "none"},
      {{27, 0},
       {V::Shadows{std::make_shared<const std::vector<css::Shadow>>(
           std::vector<css::Shadow>{{1, 2, 3, 0, {0, 0, 0, 255}, 1}})}},
       "rgb(0, 0, 0) 1px 2px 3px 0px inset"},
      {{28, 0}, {V::Visibility{2}}, "collapse"},
      {{39, 0}, {unset}, "rgb(0, 0, 0)"},
      {{40, 0}, {unset}, "none"},
      {{39, 0}, {red}, "rgba(255, 0, 0, 0.502)"},
  };
  for (const auto& c : cases) EXPECT_EQ(V::to_css(c.value, c.property), c.text);
  // paint_to_css has a format of its own, without spaces and with a longer alpha: 128 / 255 prints
  // as 0.5019608 here, not 0.502.
  EXPECT_EQ(css::paint_to_css(red), "rgba(255,0,0,0.5019608)");
}

}  // namespace
