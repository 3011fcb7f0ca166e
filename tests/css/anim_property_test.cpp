/*
 * Pins down how animatable properties are numbered, named and ordered, how their values are read
 * from a computed style and reduced to a canonical form, and how floats are printed. A property is
 * a pair of a numeric id and a side, where the side matters just for ids that have sides or
 * corners. The tests write ids as bare numbers (12 is margin, 39 fill, 40 stroke), so renumbering
 * the properties means editing these tables too. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "css/anim.h"
#include "css/values.h"

namespace {

using css::AnimatableProperty;
using css::AnimatableValue;
using css::LengthPercentage;

// Sides count 0 to 3 as top, right, bottom, left, and corners run clockwise from the top left, so
// corner 2 is the bottom right. The side wraps at four: 5 names the same border as 1. An id
// without sides ignores the number, as opacity does with side 3.
TEST(AnimatableProperty, NamesBySideAndCorner) {
  struct Case {
    uint8_t id, side;
    const char* name;
  } cases[] = {
      {12, 3, "margin-left"}, {11, 0, "top"}, {15, 2, "border-bottom-right-radius"},
      {3, 1, "border-right-color"}, {3, 5, "border-right-color"}, {14, 2, "border-bottom-width"},
      {0, 3, "opacity"}, {40, 0, "stroke"}, {22, 0, "transform"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnimatableProperty::name(c.id, c.side), c.name);
}

// Goes from declaration kinds to animatable ids and compares the two name tables, so a kind mapped
// to the wrong id shows up as a name mismatch. Kinds with a sub index are tried with all four
// subs.
TEST(AnimatableProperty, EveryNameIsALonghandThatMapsBack) {
  for (uint8_t kind = 0; kind < css::Declaration::kCssWide; ++kind) {
    for (uint8_t sub = 0; sub < (css::kind_has_sub_index(kind) ? 4 : 1); ++sub) {
      uint8_t id = css::animatable_property_of(kind, sub);
      if (id == AnimatableProperty::kNotAnimatable) continue;
      EXPECT_EQ(AnimatableProperty::name(id, sub), css::property_name(css::property_id(kind, sub)));
    }
  }
  // The reverse check counts ids whose name some kind yields at sub 0. The shared kind gives
  // "fill" there, so "stroke" finds no partner and the count ends one short of kCount.
  int found = 0;
  for (uint8_t id = 0; id < AnimatableProperty::kCount; ++id) {
    for (uint8_t kind = 0; kind < css::Declaration::kCssWide; ++kind) {
      found += css::property_name(css::property_id(kind, 0)) == AnimatableProperty::name(id, 0) ? 1 : 0;
    }
  }
  // Fill and stroke share one kind; every other property has its own.
  EXPECT_EQ(found, AnimatableProperty::kCount - 1);
}

TEST(AnimatableProperty, DeclarationsMapToTheirProperty) {
  std::vector<css::Declaration> out;
  // Parses one declaration and returns the first result. The output vector is shared between
  // calls, hence the clear. A failed parse is reported as a test failure and gives a default
  // Declaration, so the test runs on without reading an empty vector.
  auto kind_of = [&](const char* name, const char* value) {
    out.clear();
    auto values = css::parse_component_values(value);
    EXPECT_TRUE(css::parse_property_value(name, values, [](std::string_view u) { return std::string(u); }, out));
    return out.empty() ? css::Declaration{} : out.front();
  };
  auto fill = kind_of("fill", "red");
  auto stroke = kind_of("stroke", "red");
  EXPECT_EQ(css::animatable_property_of(fill.kind, fill.sub), 39);
  EXPECT_EQ(css::animatable_property_of(stroke.kind, stroke.sub), 40);
  // The sub index alone separates the two paints: fill's own kind with sub 1 is already stroke.
  EXPECT_EQ(css::animatable_property_of(fill.kind, 1), 40);
  auto display = kind_of("display", "block");
  EXPECT_EQ(css::animatable_property_of(display.kind, 0), AnimatableProperty::kNotAnimatable);
  auto margin = kind_of("margin-left", "3px");
  EXPECT_EQ(css::animatable_property_of(margin.kind, margin.sub), 12);
  EXPECT_EQ(margin.sub, 3);
}

// Six keys shrink to four. The second {12, 1} is a plain duplicate, and {0, 3} goes because
// opacity has no sides and {0, 0} already stands for it. {12, 0} and {12, 1} are different margins
// and both stay.
TEST(AnimatableProperty, SortAndDedupKeepSidesApart) {
  std::vector<AnimatableProperty> keys{{12, 1}, {0, 0}, {12, 0}, {0, 3}, {12, 1}, {5, 2}};
  std::stable_sort(keys.begin(), keys.end());
  css::dedup_animated_properties(keys);
  std::vector<std::pair<int, int>> got;
  for (auto k : keys) got.emplace_back(k.id, k.side);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {5, 2}, {12, 0}, {12, 1}}));
}

TEST(AnimatableValue, ReadsTheComputedFields) {
  css::ComputedStyle style;
  style.font_weight = 700;
  style.order = 3;
  style.margin[3] = LengthPercentage::percent(10);
  style.border_width = {1, 2, 3, 4};
  EXPECT_EQ(AnimatableValue::from_style(17, 0, style), (AnimatableValue{AnimatableValue::Number{700}}));
  // Integer holds a flag and then the number: {0, 0} is the auto state of a property the style
  // leaves alone, {1, 3} is a set value of 3.
  EXPECT_EQ(AnimatableValue::from_style(29, 0, style), (AnimatableValue{AnimatableValue::Integer{0, 0}}));
  EXPECT_EQ(AnimatableValue::from_style(33, 0, style), (AnimatableValue{AnimatableValue::Integer{1, 3}}));
  EXPECT_EQ(AnimatableValue::from_style(12, 3, style),
            (AnimatableValue{AnimatableValue::Length{LengthPercentage::percent(10)}}));
  // Side 6 wraps to 2, which reads the bottom width, 3.
  EXPECT_EQ(AnimatableValue::from_style(14, 6, style), (AnimatableValue{AnimatableValue::Number{3}}));
  EXPECT_EQ(AnimatableValue::from_style(22, 0, style).kind(), AnimatableValue::kTransform);
  EXPECT_EQ(AnimatableValue::from_style(39, 0, style).kind(), AnimatableValue::kPaint);
}

TEST(AnimatableValue, ClonesShareThePaintUrl) {
  css::ComputedStyle style;
  style.fill.kind = css::PaintValue::Url;
  style.fill.url = std::make_shared<const std::string>("#g");
  auto value = AnimatableValue::from_style(39, 0, style);
  auto copy = AnimatableValue::clone(value);
  EXPECT_EQ(std::get<css::PaintValue>(copy.payload).url.get(), style.fill.url.get());
  // The three owners are the style, the value read from it and the clone; a copied string would
  // leave the count at 2.
  EXPECT_EQ(style.fill.url.use_count(), 3);
}

css::TransformList transform_of(LengthPercentage x, std::initializer_list<css::TransformFunction> fs) {
  css::TransformList list{x, LengthPercentage::px(0), {}};
  for (const auto& f : fs) css::TransformList::push(list.functions, f);
  return list;
}

// An identity becomes none when it has no effect and its translation is a plain 0px. Zero percent
// and a default-constructed length are other kinds of length, so they block the change even though
// nothing moves. Negative zero equals zero and passes, while NaN equals nothing and stays as it
// is.
TEST(AnimatableValue, CanonicalFormTurnsIdentitiesIntoNone) {
  using F = css::TransformFunction;
  const AnimatableValue transform_none{css::ComputedStyle{}.transform};
  const AnimatableValue translate_none{AnimatableValue::Translate{css::ComputedStyle{}.translate}};
  struct Case {
    const char* what;
    AnimatableValue value;
    bool becomes_none;
  } cases[] = {
      {"scale 1 rotate 0", {transform_of(LengthPercentage::px(0), {F{F::Scale, {1, 1}}, F{F::Rotate, {0}}})}, true},
      {"no slots", {transform_of(LengthPercentage::px(-0.0f), {})}, true},
      {"skew (0, 1)", {transform_of(LengthPercentage::px(0), {F{F::Scale, {1, 1}}, F{F::Skew, {0, 1}}})}, false},
      {"kind zero", {transform_of(LengthPercentage{}, {F{F::Scale, {1, 1}}})}, false},
      {"identity matrix", {transform_of(LengthPercentage::px(0), {F{F::Matrix, {1, 0, 0, 1}}})}, true},
      {"NaN rotate", {transform_of(LengthPercentage::px(0), {F{F::Rotate, {NAN}}})}, false},
      {"translate 0 0", {AnimatableValue::Translate{{LengthPercentage::px(0), LengthPercentage::px(0)}}}, true},
      {"translate 0 0%", {AnimatableValue::Translate{{LengthPercentage::px(0), LengthPercentage::percent(0)}}}, false},
      {"scale 1 1", {AnimatableValue::Scale{1, 1, 1}}, true},
      {"scale 1 2", {AnimatableValue::Scale{1, 1, 2}}, false},
      {"rotate 0", {AnimatableValue::Rotate{1, 0}}, true},
      {"rotate -0", {AnimatableValue::Rotate{1, -0.0f}}, true},
      {"rotate 1", {AnimatableValue::Rotate{1, 1}}, false},
  };
  // None has its own form per value kind, so the expected value is picked by the kind of the
  // input; Rotate takes the default branch.
  auto none_of = [&](AnimatableValue::Kind kind) -> AnimatableValue {
    switch (kind) {
      case AnimatableValue::kTransform: return transform_none;
      case AnimatableValue::kTranslate: return translate_none;
      case AnimatableValue::kScale: return {AnimatableValue::Scale{}};
      default: return {AnimatableValue::Rotate{}};
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto canonical = AnimatableValue::canonicalize(c.value);
    if (c.becomes_none) {
      EXPECT_EQ(canonical, none_of(c.value.kind()));
    } else {
      // A value that is no identity must keep its kind and differ from none; its exact canonical
      // form is not compared here.
      EXPECT_EQ(canonical.kind(), c.value.kind());
      EXPECT_NE(canonical, none_of(c.value.kind()));
    }
  }
}

// Numbers are rounded to four decimals with trailing zeros dropped, and large ones are written out
// without an exponent, even past the 32-bit integer range. A tiny negative rounds to "-0" with its
// sign kept, and NaN prints as "0".
TEST(FormatNumber, ShortestPlainText) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3, "3"}, {-2, "-2"}, {0.5f, "0.5"}, {1.23456f, "1.2346"}, {2.5e9f, "2500000000"}, {0.1f, "0.1"},
      {100, "100"}, {1e10f, "10000000000"}, {-0.00001f, "-0"}, {NAN, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(css::format_number(c.value), c.text) << c.value;
}

}  // namespace
