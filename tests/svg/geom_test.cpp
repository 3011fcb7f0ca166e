/*
 * Pins down the number, transform, length, viewBox and number-formatting helpers on literal inputs
 * whose results can be worked out by hand. The parsers return an optional, so the tests can tell
 * input that is refused from input that is tolerated. Transforms go through one comparison helper
 * with a tolerance, as they come from float arithmetic.
 */
#include "svg/geom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace svg {
namespace {

void expect_near(const Transform& t, const Transform& want) {
  EXPECT_NEAR(t.a, want.a, 1e-5);
  EXPECT_NEAR(t.b, want.b, 1e-5);
  EXPECT_NEAR(t.c, want.c, 1e-5);
  EXPECT_NEAR(t.d, want.d, 1e-5);
  // Offsets here reach 50 in size, where floats are coarser than near 1, so they get ten times the
  // tolerance of the other entries.
  EXPECT_NEAR(t.e, want.e, 1e-4);
  EXPECT_NEAR(t.f, want.f, 1e-4);
}

TEST(NumberReader, SeparatorsSignsAndExponents) {
  NumberReader r{"+.5e-1x"};
  EXPECT_FLOAT_EQ(*r.next_number(), 0.05f);
  EXPECT_EQ(r.text.substr(r.pos), "x");

  NumberReader commas{"1,,2"};
  EXPECT_EQ(commas.next_number(), 1.0f);
  EXPECT_EQ(commas.next_number(), std::nullopt);

  NumberReader lone{" - "};
  EXPECT_EQ(lone.next_number(), std::nullopt);

  // An e with no digits after it is no exponent: the value ends at 5 and pos stays on the e.
  NumberReader e{"5e"};
  EXPECT_EQ(e.next_number(), 5.0f);
  EXPECT_EQ(e.text.substr(e.pos), "e");

  NumberReader list{"1 , 2\t3 .5 5."};
  for (float want : {1.0f, 2.0f, 3.0f, 0.5f, 5.0f}) EXPECT_EQ(list.next_number(), want);
  EXPECT_EQ(list.next_number(), std::nullopt);

  // 1e39 is beyond the largest float, about 3.4e38, and reads as 0 rather than as infinity or a
  // failure.
  NumberReader big{"1e39"};
  EXPECT_EQ(big.next_number(), 0.0f);
}

TEST(ParseTransform, ListsAndFailures) {
  expect_near(*parse_transform(""), Transform{});
  expect_near(*parse_transform("  \n "), Transform{});
  // The leftmost item is applied last: a point is scaled, then moved, so x goes to 2x + 10. The
  // other order would give an offset of 20.
  expect_near(*parse_transform("translate(10) scale(2)"), Transform{2, 0, 0, 2, 10, 0});
  expect_near(*parse_transform("translate(10px, 20px)"), Transform{1, 0, 0, 1, 10, 20});
  expect_near(*parse_transform("translate(5 junk)"), Transform{1, 0, 0, 1, 5, 0});
  // rotate(90, 10, 10) keeps (10, 10) in place and sends (20, 10) to (10, 20).
  Transform r = *parse_transform("rotate(90, 10, 10)");
  Point p = r.map({10, 10}), q = r.map({20, 10});
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 10, 1e-4);
  EXPECT_NEAR(q.x, 10, 1e-4);
  EXPECT_NEAR(q.y, 20, 1e-4);
  // Units are ignored: one radian reads as one degree.
  Transform rad = *parse_transform("rotate(1rad)");
  EXPECT_NEAR(rad.b, std::sin(0.017453292f), 1e-6);
  for (const char* bad : {"scale()", "matrix(1 0 0 1 0 0 7)", "Scale(2)", "skewX(10, 20)",
                          "translate(1) scale(2", "foo"}) {
    EXPECT_EQ(parse_transform(bad), std::nullopt) << bad;
  }
}

TEST(ParseLength, Units) {
  struct Case {
    const char* text;
    float base;
    std::optional<float> want;
  } cases[] = {{"2in", 0, 192.0f},  {"10 PX", 0, 10.0f}, {"50%", 300, 150.0f}, {"1e40", 0, 0.0f},
               {"12foo", 0, std::nullopt}, {"", 0, std::nullopt}, {"3pc", 0, 48.0f},
               {" 2em ", 0, 32.0f}, {"1ex", 0, 8.0f}, {"10mm", 0, 37.795277f}};
  for (const Case& c : cases) {
    auto got = parse_length(c.text, c.base);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(ViewBox, ParseAndFit) {
  EXPECT_EQ(parse_view_box("0 0 0 10").has_value(), false);
  ViewBox v = *parse_view_box("0,0,100,50 extra");
  EXPECT_EQ(v.width, 100);
  EXPECT_EQ(v.height, 50);

  // A 10 × 10 box in 100 × 50 could scale by 10 or by 5. Without slice the smaller wins and the 50
  // left over in width is split, 25 a side; slice takes 10 and lets the box overflow.
  ViewBox box{0, 0, 10, 10};
  expect_near(view_box_transform(box, std::nullopt, 100, 50), Transform{5, 0, 0, 5, 25, 0});
  expect_near(view_box_transform(box, "xMinYMin slice", 100, 50), Transform{10, 0, 0, 10, 0, 0});
  expect_near(view_box_transform(box, "none", 100, 50), Transform{10, 0, 0, 5, 0, 0});
  expect_near(view_box_transform(box, "defer xMaxYMax", 100, 50), Transform{5, 0, 0, 5, 50, 0});
  expect_near(view_box_transform(box, "xMaxYMax slice", 50, 100), Transform{10, 0, 0, 10, -50, 0});
}

TEST(FormatNumber, ShortestPlainDecimal) {
  EXPECT_EQ(format_number(300), "300");
  EXPECT_EQ(format_number(12.5f), "12.5");
  EXPECT_EQ(format_number(0.1f), "0.1");
  EXPECT_EQ(format_number(1e20f), "100000000000000000000");
  EXPECT_EQ(format_number(-0.00125f), "-0.00125");
  EXPECT_EQ(format_number(123456.7f), "123456.7");
}

}  // namespace
}  // namespace svg
