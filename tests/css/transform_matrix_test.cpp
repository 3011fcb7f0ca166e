#include <gtest/gtest.h>

#include "css/computed_style.h"
#include "css/transform.h"
#include "css/values.h"
#include "values_test_util.h"

namespace {

using css::LengthPercentage;
using css::Matrix2;
using css::Point2;

css::TransformList computed_transform(const char* text) {
  auto values = valuetest::values_of(text);
  auto list = css::parse_transform(css::non_whitespace(values));
  EXPECT_TRUE(list) << text;
  return css::compute_transform(list.value_or(css::SpecifiedTransformList{}), css::LengthContext{});
}

void expect_matrix(const Matrix2& m, Matrix2 want) {
  EXPECT_EQ(m.a, want.a);
  EXPECT_EQ(m.b, want.b);
  EXPECT_EQ(m.c, want.c);
  EXPECT_EQ(m.d, want.d);
}

TEST(TransformMatrix, NoTransformPropertiesGiveIdentityAndNoTranslation) {
  css::ComputedStyle style;
  expect_matrix(css::transform_matrix(style), css::kIdentityMatrix);
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{0, 0}));
  EXPECT_EQ(css::transform_origin_px(style, 200, 100), (Point2{100, 50}));
}

TEST(TransformMatrix, SlotBlocksMultiplyInOrder) {
  struct Case {
    const char* text;
    Matrix2 want;
  } cases[] = {
      {"rotate(180deg)", {-1, 0, 0, -1}},
      {"rotate(90deg)", {0, 1, -1, 0}},
      {"scale(2, 3) skewX(45deg)", {2, 0, 2, 3}},
      {"skewX(45deg) scale(2, 3)", {2, 0, 3, 3}},
      {"matrix(1, 2, 3, 4, 50, 60) scale(2)", {2, 4, 6, 8}},
      {"translate(10px) rotate(90deg)", {0, 1, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_matrix(css::to_matrix(computed_transform(c.text).functions), c.want);
  }
  expect_matrix(css::to_matrix(css::TransformSlots{}), css::kIdentityMatrix);
}

TEST(TransformMatrix, FiveFunctionsFoldIntoTheFourthSlot) {
  auto list = computed_transform("scale(2) rotate(90deg) scale(1, 3) skewY(45deg) scale(5)");
  ASSERT_EQ(list.functions.count, 4);
  // scale(2)·rotate(90deg) = (0, 2, -2, 0); ·scale(1, 3) = (0, 2, -6, 0);
  // ·skewY(45deg) = (-6, 2, -6, 0); ·scale(5) = (-30, 10, -30, 0).
  expect_matrix(css::to_matrix(list.functions), {-30, 10, -30, 0});
}

TEST(TransformMatrix, ElementMatrixIsRotateTimesScaleTimesTransform) {
  css::ComputedStyle style;
  style.rotate_kind = 1;
  style.rotate = 90;
  expect_matrix(css::transform_matrix(style), {0, 1, -1, 0});
  style.scale_kind = 1;
  style.scale_x = 2;
  style.scale_y = 3;
  expect_matrix(css::transform_matrix(style), {0, 2, -3, 0});
  style.transform = computed_transform("skewX(45deg)");
  expect_matrix(css::transform_matrix(style), {0, 2, -3, 2});
}

TEST(TransformMatrix, TranslationAddsTranslatePropertyAndTransformTranslation) {
  css::ComputedStyle style;
  style.translate = {LengthPercentage::px(10), LengthPercentage::percent(50)};
  style.transform = computed_transform("translate(5px, 10%)");
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{15, 60}));

  style.translate = {LengthPercentage{css::kMarkerKind, 0, 0}, LengthPercentage::px(7)};
  style.transform = computed_transform("translate(10px) rotate(30deg)");
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{10, 0}));
  auto m = css::transform_matrix(style);
  EXPECT_FLOAT_EQ(m.a, 0.8660254f);
  EXPECT_FLOAT_EQ(m.b, 0.5f);
}

// A translation moves the box through the linear functions written before it
// (and through the rotate and scale properties), as the matrices compose.
TEST(TransformMatrix, TranslationsGoThroughTheFunctionsBeforeThem) {
  struct Case {
    const char* text;
    Point2 want;  // for a 200 x 100 box
  } cases[] = {
      {"scale(2) translate(10px)", {20, 0}},
      {"translate(10px) scale(2)", {10, 0}},
      {"scale(2, 3) translate(10px, 10px) translate(1px)", {22, 30}},
      {"rotate(90deg) translate(10px, 5px)", {-5, 10}},
      {"scale(2) translate(50%, 10%)", {200, 20}},
      {"rotate(90deg) translate(50%, 10%)", {-10, 100}},
      {"matrix(2, 0, 0, 2, 5, 6) translate(10px)", {25, 6}},
      {"translate(1px) scale(2) rotate(90deg) scale(3) skewX(45deg) translate(1px)", {1, 6}},
  };
  for (const auto& c : cases) {
    css::ComputedStyle style;
    style.transform = computed_transform(c.text);
    css::Point2 t = css::translation_px(style, 200, 100);
    EXPECT_NEAR(t.x, c.want.x, 1e-4f) << c.text;
    EXPECT_NEAR(t.y, c.want.y, 1e-4f) << c.text;
  }
  css::ComputedStyle style;
  style.scale_kind = 1;
  style.scale_x = 2;
  style.scale_y = 3;
  style.translate = {LengthPercentage::px(1), LengthPercentage::px(1)};
  style.transform = computed_transform("translate(10px, 10px)");
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{21, 31}));
}

TEST(TransformMatrix, OriginResolvesEachAxisAgainstItsBoxSide) {
  css::ComputedStyle style;
  style.transform_origin = {LengthPercentage{LengthPercentage::Calc, 4, 50}, LengthPercentage::px(-3)};
  EXPECT_EQ(css::transform_origin_px(style, 200, 100), (Point2{104, -3}));
}

}  // namespace

namespace {

void expect_near(const Matrix2& m, const Matrix2& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(m.a, want.a, tolerance);
  EXPECT_NEAR(m.b, want.b, tolerance);
  EXPECT_NEAR(m.c, want.c, tolerance);
  EXPECT_NEAR(m.d, want.d, tolerance);
}

TEST(InterpolateMatrix, DecompositionRoundTripsAtTheEnds) {
  const Matrix2 matrices[] = {
      {1, 0, 0, 1},    {2, 0, 0, 3},   {0, 1, -1, 0},  {-1, 0, 0, -1}, {1, 0, 1, 1},     {1, 0.5f, 0, 1},
      {-1, 0, 0, 1},   {1, 0, 0, -1},  {1, 2, 3, 4},   {0, 2, -3, 2},  {0.3f, -2, 5, 1}, {0, 0, 0, 0},
      {0, 0, 1, 1},    {2, 1, 4, 2},
  };
  for (const auto& from : matrices) {
    for (const auto& to : matrices) {
      SCOPED_TRACE(testing::Message() << from.a << "," << from.b << "," << from.c << "," << from.d << " -> "
                                      << to.a << "," << to.b << "," << to.c << "," << to.d);
      expect_near(css::interpolate_matrix(from, to, 0), from);
      expect_near(css::interpolate_matrix(from, to, 1), to);
      expect_near(css::interpolate_matrix(from, from, 0.37f), from);
    }
  }
}

Matrix2 rotation(float degrees) { return css::TransformFunction{css::TransformFunction::Rotate, {degrees}}.matrix(); }

TEST(InterpolateMatrix, MixesScaleAndAngle) {
  expect_near(css::interpolate_matrix(rotation(10), rotation(350), 0.5f), rotation(0));
  expect_near(css::interpolate_matrix(rotation(0), rotation(90), 0.5f), rotation(45));
  expect_near(css::interpolate_matrix({2, 0, 0, 2}, {4, 0, 0, 6}, 0.5f), {3, 0, 0, 4});
  // A flip on both axes is a half turn: it rotates rather than passing through zero.
  expect_near(css::interpolate_matrix({1, 0, 0, 1}, {-1, 0, 0, -1}, 0.5f), rotation(270));
}

}  // namespace
