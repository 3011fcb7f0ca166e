/*
 * Turns transform text and style fields into numbers and compares them with values worked out by
 * hand. Text is parsed, computed against a default LengthContext, and then read in two parts: a
 * 2×2 matrix for the linear functions, and a translation whose percentages resolve against a 200 x
 * 100 box. Lists that need depth also carry a list of 4×4 steps, and a second group of tests
 * composes those, flattens them and splits off their translation. A last group mixes pairs of 2×2
 * matrices directly, without parsing anything.
 */
#include <gtest/gtest.h>

#include "css/computed_style.h"
#include "css/transform.h"
#include "css/values.h"
#include "values_test_util.h"

namespace {

using css::LengthPercentage;
using css::Matrix2;
using css::Point2;

// A failed parse is recorded but does not stop the test: the empty list stands in, so the caller's
// comparisons still run and may add failures of their own.
css::TransformList computed_transform(const char* text) {
  auto values = valuetest::values_of(text);
  auto list = css::parse_transform(css::non_whitespace(values));
  EXPECT_TRUE(list) << text;
  return css::compute_transform(list.value_or(css::SpecifiedTransformList{}), css::LengthContext{});
}

// Compares exactly, so a quarter turn has to give true zeros and ones, not a cosine of about 1e-8.
// The members a and b are the first column, c and d the second: x' = a·x + c·y and y' = b·x + d·y.
void expect_matrix(const Matrix2& m, Matrix2 want) {
  EXPECT_EQ(m.a, want.a);
  EXPECT_EQ(m.b, want.b);
  EXPECT_EQ(m.c, want.c);
  EXPECT_EQ(m.d, want.d);
}

// The default origin is the middle of the box, hence (100, 50) for 200 x 100.
TEST(TransformMatrix, NoTransformPropertiesGiveIdentityAndNoTranslation) {
  css::ComputedStyle style;
  expect_matrix(css::transform_matrix(style), css::kIdentityMatrix);
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{0, 0}));
  EXPECT_EQ(css::transform_origin_px(style, 200, 100), (Point2{100, 50}));
}

// The order of the factors shows in c: scale(2, 3)·skewX(45deg) leaves the skew scaled by 2, while
// skewX(45deg)·scale(2, 3) multiplies it by 3. The translations in matrix(…, 50, 60) and
// translate(10px) must leave no trace in these four numbers.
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

// A list longer than the four slots must keep its whole product although the count stops at 4.
TEST(TransformMatrix, FiveFunctionsFoldIntoTheFourthSlot) {
  auto list = computed_transform("scale(2) rotate(90deg) scale(1, 3) skewY(45deg) scale(5)");
  ASSERT_EQ(list.functions.count, 4);
  // scale(2)·rotate(90deg) = (0, 2, -2, 0); ·scale(1, 3) = (0, 2, -6, 0);
  // ·skewY(45deg) = (-6, 2, -6, 0); ·scale(5) = (-30, 10, -30, 0).
  expect_matrix(css::to_matrix(list.functions), {-30, 10, -30, 0});
}

// Adds one property at a time, so a failure points at the factor just added. Scale times rotate
// would give (0, 3, -2, 0) instead of the (0, 2, -3, 0) wanted after the second step.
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

// Both sources resolve percentages against the box before they are added: x is 10 + 5, y is 50% of
// 100 plus 10% of 100, which is 60.
TEST(TransformMatrix, TranslationAddsTranslatePropertyAndTransformTranslation) {
  css::ComputedStyle style;
  style.translate = {LengthPercentage::px(10), LengthPercentage::percent(50)};
  style.transform = computed_transform("translate(5px, 10%)");
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{15, 60}));

  // The marker kind in x switches the whole translate property off, so the 7px in y does not count
  // and y stays 0.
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
  // Percentages resolve first and are mapped afterwards: rotate(90deg) turns (50%, 10%), which is
  // (100, 10), into (-10, 100). In the last case the second translate passes through four linear
  // functions: (1, 0) becomes (3, 0), then (0, 3), then (0, 6), and the leading 1px makes it (1,
  // 6).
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
  // The scale property acts on the translation inside transform but not on the translate property:
  // x is 1 + 2·10 and y is 1 + 3·10.
  css::ComputedStyle style;
  style.scale_kind = 1;
  style.scale_x = 2;
  style.scale_y = 3;
  style.translate = {LengthPercentage::px(1), LengthPercentage::px(1)};
  style.transform = computed_transform("translate(10px, 10px)");
  EXPECT_EQ(css::translation_px(style, 200, 100), (Point2{21, 31}));
}

// A calc origin adds its pixels to its percentage, 4 + 50% of 200 = 104, and a negative origin
// outside the box is kept as it is.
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

// Lists with a 3D function compose as 4×4 matrices (rows here, for a 200 x
// 100 box) before anything is flattened.
TEST(TransformMatrix4, FunctionsComposeAsFourByFourMatrices) {
  // The wanted values are rows, while matrix3d() lists its arguments by column, so its twelfth
  // argument, -0.004, lands in row 3, column 2. For perspective(100px) translateZ(50px) the w-w
  // entry is 1 - 50/100 = 0.5. A perspective of 0 acts like 1px and gives -1, and
  // perspective(none) leaves the product unchanged.
  const double s60 = 0.8660254037844386;
  struct Case {
    const char* text;
    double want[4][4];
  } cases[] = {
      {"rotateX(60deg)", {{1, 0, 0, 0}, {0, 0.5, -s60, 0}, {0, s60, 0.5, 0}, {0, 0, 0, 1}}},
      {"rotateY(90deg)", {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
      {"rotate3d(1, 1, 0, 180deg)", {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}},
      {"rotate3d(0, 0, 2, 90deg) rotateX(0)", {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"perspective(100px) translateZ(50px)", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 50}, {0, 0, -0.01, 0.5}}},
      {"perspective(0) scaleZ(1)", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 1}}},
      {"translate3d(50%, 10px, 5px) scale3d(1, 2, 3)", {{1, 0, 0, 100}, {0, 2, 0, 10}, {0, 0, 3, 5}, {0, 0, 0, 1}}},
      {"matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.004, 10, 20, 30, 1)",
       {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}, {0, 0, -0.004, 1}}},
      // The x row of rotateY takes z from rotateX: flattening each function
      // on its own loses that.
      {"rotateY(60deg) rotateX(30deg)", {{0.5, 0.4330127, 0.75, 0}, {0, s60, -0.5, 0}, {-s60, 0.25, 0.4330127, 0},
                                         {0, 0, 0, 1}}},
      {"rotateY(90deg) translateZ(100px) skewX(45deg)", {{0, 0, 1, 100}, {0, 1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 0, 1}}},
      {"perspective(none) translate(10px) rotateY(180deg) translateX(10px)",
       {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    css::TransformList list = computed_transform(c.text);
    ASSERT_TRUE(list.three_d);
    css::Matrix4 m = list.three_d->compose(200, 100);
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m[r][k], c.want[r][k], 1e-6) << r << "," << k;
    }
  }
}

// The flattened matrix and the translation come from the 4×4 product, and
// the 4×4 left for paint less that translation maps every point where the
// whole product does.
TEST(TransformMatrix4, FlattensTheProductAndSplitsOffTheTranslation) {
  // Flattening keeps the x and y rows and columns without dividing by w. In the perspective case w
  // is 0.5 at the box's corner, yet the translation is (10, 20), not (20, 40).
  struct Case {
    const char* text;
    Matrix2 flat;
    Point2 translation;
  } cases[] = {
      {"rotateY(60deg) rotateX(30deg)", {0.5f, 0, 0.4330127f, 0.8660254f}, {0, 0}},
      {"rotateY(90deg) translateZ(100px)", {0, 0, 0, 1}, {100, 0}},
      {"rotateX(180deg) translate(50%, 10%)", {1, 0, 0, -1}, {100, -10}},
      {"perspective(100px) translate3d(10px, 20px, 50px)", {1, 0, 0, 1}, {10, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    css::ComputedStyle style;
    style.transform = computed_transform(c.text);
    expect_near(css::transform_matrix(style), c.flat);
    css::Point2 t = css::translation_px(style, 200, 100);
    EXPECT_NEAR(t.x, c.translation.x, 1e-4f);
    EXPECT_NEAR(t.y, c.translation.y, 1e-4f);
    auto split = css::transform_matrix4(style, 200, 100);
    ASSERT_TRUE(split);
    css::Matrix4 whole = style.transform.three_d->compose(200, 100);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {30.0, -20.0}, {-70.0, 45.0}}) {
      auto project = [&](const css::Matrix4& m, double& px, double& py) {
        // The box lies at z = 0, so the z column drops out, but w still has to divide.
        double w = m.m[3][0] * x + m.m[3][1] * y + m.m[3][3];
        px = (m.m[0][0] * x + m.m[0][1] * y + m.m[0][3]) / w;
        py = (m.m[1][0] * x + m.m[1][1] * y + m.m[1][3]) / w;
      };
      // The translation is added after the division by w, so the split matrix has to allow for it.
      // In the perspective case the corner goes to (20, 40) as a whole, and the split matrix must
      // bring it to (10, 20).
      double wx, wy, sx, sy;
      project(whole, wx, wy);
      project(*split, sx, sy);
      EXPECT_NEAR(sx + t.x, wx, 1e-4);
      EXPECT_NEAR(sy + t.y, wy, 1e-4);
    }
  }
}

// Lists that stay in the plane keep the 2D path (no 4×4 steps), and
// arguments the 3D functions refuse fail the whole list.
TEST(TransformMatrix4, PlanarListsStayTwoDimensionalAndBadArgumentsFail) {
  // The values decide, not the function names: a z offset of 0, a z scale of 1 or a turn about the
  // z axis keeps a list planar.
  for (const char* text : {"translate3d(1px, 2px, 0) rotate3d(0, 0, 1, 30deg)", "scale3d(2, 3, 1) translateZ(0)",
                           "matrix3d(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1)", "rotate(30deg) scale(2)"}) {
    EXPECT_FALSE(computed_transform(text).three_d) << text;
  }
  // These fail on a negative distance, a percentage along z, or the wrong number of arguments. A
  // perspective of 0 does parse, as the cases above show.
  for (const char* text : {"perspective(-10px)", "translateZ(10%)", "rotate3d(1, 0, 0)", "scaleZ(2, 3)",
                           "translate3d(1px, 2px)", "perspective(10px, 20px)"}) {
    auto values = valuetest::values_of(text);
    EXPECT_FALSE(css::parse_transform(css::non_whitespace(values))) << text;
  }
}

TEST(InterpolateMatrix, DecompositionRoundTripsAtTheEnds) {
  // The pool includes mirrored matrices and three with a zero determinant, the all-zero one among
  // them. Each pair must return both ends, so decomposition may not divide by a zero scale or
  // determinant.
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

// Angles take the short way: from 10 to 350 degrees is 20 degrees through 0, so half way is 0 and
// not 180. Scales mix per axis, 2 to 4 giving 3 and 2 to 6 giving 4. An exact half turn could go
// either way, and the wanted 270 fixes the direction.
TEST(InterpolateMatrix, MixesScaleAndAngle) {
  expect_near(css::interpolate_matrix(rotation(10), rotation(350), 0.5f), rotation(0));
  expect_near(css::interpolate_matrix(rotation(0), rotation(90), 0.5f), rotation(45));
  expect_near(css::interpolate_matrix({2, 0, 0, 2}, {4, 0, 0, 6}, 0.5f), {3, 0, 0, 4});
  // A flip on both axes is a half turn: it rotates rather than passing through zero.
  expect_near(css::interpolate_matrix({1, 0, 0, 1}, {-1, 0, 0, -1}, 0.5f), rotation(270));
}

}  // namespace
