// Timing functions: grammar, and evaluation against a numeric reference; times and list values.
#include <cmath>

#include <gtest/gtest.h>

#include "css/values_easing.h"
#include "values_test_util.h"

namespace {

using css::Easing;
using valuetest::parse;

// Gives nullopt for a text the grammar rejects. Many tests below dereference the result at once,
// so those have to use texts that parse.
std::optional<Easing> easing(const char* text) { return css::parse_easing_text(text); }

// Reference cubic Bézier: bisection on x(t) in long double to full precision.
double reference_bezier(double x1, double y1, double x2, double y2, double x) {
  // One coordinate of a curve that runs from 0 to 1. The start point's term is zero and the end
  // point's is t cubed, which leaves only the two control values as parameters.
  auto bez = [](long double p1, long double p2, long double t) {
    long double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  // Bisection needs x(t) never to decrease, which holds because the grammar keeps both x control
  // values within 0..1. 200 halvings are more than a long double can resolve, so lo and hi end up
  // as close as they can get.
  long double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    long double mid = (lo + hi) / 2;
    if (bez(x1, x2, mid) < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // The t found for x is put into the y curve, which may leave 0..1 when its control values do.
  return double(bez(y1, y2, (lo + hi) / 2));
}

TEST(Easing, CubicBezierMatchesTheReference) {
  struct Curve {
    const char* text;
    double x1, y1, x2, y2;
  };
  // The later curves are the awkward ones. With controls (1, 0, 0, 1), x(t) is 3t - 6t² + 4t³,
  // whose slope is zero at t = 0.5, so a solver that divides by the slope gets no help there. With
  // (0, 1, 1, 0) the slope of x is zero at both ends.
  const Curve curves[] = {{"ease", 0.25, 0.1, 0.25, 1.0},
                          {"ease-in", 0.42, 0, 1, 1},
                          {"ease-out", 0, 0, 0.58, 1},
                          {"ease-in-out", 0.42, 0, 0.58, 1},
                          {"cubic-bezier(0.5, -2, 0.5, 3)", 0.5, -2, 0.5, 3},
                          {"cubic-bezier(0, 1, 1, 0)", 0, 1, 1, 0},
                          {"cubic-bezier(1, 0, 0, 1)", 1, 0, 0, 1},
                          {"cubic-bezier(0.1, 0.7, 1, 0.1)", 0.1, 0.7, 1, 0.1}};
  for (const Curve& c : curves) {
    auto e = easing(c.text);
    ASSERT_TRUE(e) << c.text;
    // Only points strictly inside the interval; beyond the ends the bisection has no meaning, and
    // the next test covers that range.
    for (int i = 1; i < 100; ++i) {
      double x = i / 100.0;
      // The control values are narrowed to float first, so 0.1 enters the reference as the nearest
      // float. Otherwise the two sides would be working on slightly different curves.
      double want = reference_bezier(float(c.x1), float(c.y1), float(c.x2), float(c.y2), x);
      EXPECT_NEAR(e->evaluate(x), want, 1e-6) << c.text << " at " << x;
    }
  }
}

// Before 0 and after 1 the curve goes on as a straight line along its end tangent. For ease the
// start slope is 0.1 / 0.25 = 0.4, so -0.5 gives -0.2.
TEST(Easing, OutsideTheUnitIntervalFollowsTheEndSlopes) {
  EXPECT_NEAR(easing("ease")->evaluate(0.5), 0.8024033877399112, 1e-6);
  EXPECT_NEAR(easing("ease")->evaluate(-0.5), -0.2, 1e-6);
  // The second control point of ease-in is the end point itself and gives no direction, so the
  // slope is taken from the first one: (0 - 1) / (0.42 - 1), about 1.724, which puts 1.5 at about
  // 1.862.
  EXPECT_NEAR(easing("ease-in")->evaluate(1.5), 1.0 + 0.5 * (0.0f - 1) / (0.42f - 1), 1e-6);
  // Control points on the diagonal make y equal x, so the input has to come back unchanged.
  EXPECT_DOUBLE_EQ(easing("cubic-bezier(0.3, 0.3, 0.7, 0.7)")->evaluate(0.37), 0.37);
}

// The value is the number of steps taken over the number of jumps. At 0.5, four steps have taken
// two, giving 2/4. The second argument matters exactly on a boundary, where it selects the step
// before: 1/4.
TEST(Easing, Steps) {
  EXPECT_DOUBLE_EQ(easing("steps(4, jump-end)")->evaluate(0.5), 0.5);
  EXPECT_DOUBLE_EQ(easing("steps(4, jump-end)")->evaluate(0.5, true), 0.25);
  EXPECT_DOUBLE_EQ(easing("steps(4, jump-start)")->evaluate(0), 0.25);
  EXPECT_DOUBLE_EQ(easing("steps(4, jump-start)")->evaluate(0, true), 0);
  // jump-both has one jump more than it has steps: at 0.5 two of three are done. jump-none has one
  // fewer, so three steps make two jumps, and one of them is done at 0.5.
  EXPECT_DOUBLE_EQ(easing("steps(2, jump-both)")->evaluate(0.5), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(easing("steps(3, jump-none)")->evaluate(0.5), 0.5);
  EXPECT_DOUBLE_EQ(easing("step-start")->evaluate(0.1), 1);
  EXPECT_DOUBLE_EQ(easing("step-end")->evaluate(0.9), 0);
  // The step count is capped at one million, not rejected.
  EXPECT_EQ(easing("steps(5000000)")->step_count, 1000000u);
  EXPECT_EQ(easing("steps(3, END)")->step_position, Easing::JumpEnd);
}

TEST(Easing, LinearStops) {
  EXPECT_DOUBLE_EQ(easing("linear(0, 1)")->evaluate(0.3), 0.3);
  // Stops without a position take 0 at the start and 1 at the end. Input 0.375 is halfway to the
  // 75% stop, giving 0.125; 0.875 is halfway from there to the end, between 0.25 and 1, giving
  // 0.625.
  auto e = easing("linear(0, 0.25 75%, 1)");
  ASSERT_TRUE(e);
  ASSERT_EQ(e->stops->size(), 3u);
  EXPECT_FLOAT_EQ((*e->stops)[1].input, 0.75f);
  EXPECT_NEAR(e->evaluate(0.375), 0.125, 1e-9);
  EXPECT_NEAR(e->evaluate(0.875), 0.625, 1e-9);
  // Two stops at one position make a jump, and at exactly that input the later stop counts.
  auto jump = easing("linear(0, 0 50%, 1 50%, 1)");
  EXPECT_DOUBLE_EQ(jump->evaluate(0.49), 0);
  EXPECT_DOUBLE_EQ(jump->evaluate(0.5), 1);
  // Positions may not go backwards: the 10% is raised to the 20% before it.
  EXPECT_FLOAT_EQ((*easing("linear(0 20%, 1 10%)")->stops)[1].input, 0.2f);
  // Stops without positions between two placed ones are spread evenly, here at thirds.
  auto spread = easing("linear(0, 0.5, 0.7, 1)");
  EXPECT_FLOAT_EQ((*spread->stops)[1].input, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ((*spread->stops)[2].input, 2.0f / 3.0f);
  // Past the last stop the last segment is extended, so slope 1 gives 1.5.
  EXPECT_NEAR(easing("linear(0, 1)")->evaluate(1.5), 1.5, 1e-9);
}

TEST(Easing, Grammar) {
  // Names ignore case, outer whitespace is allowed, and only the x control values are limited to
  // 0..1, so y may be -2 or 3. calc() is accepted among the Bézier numbers.
  for (const char* ok : {"EASE-IN-OUT", "CUBIC-BEZIER(0, 0, 1, 1)", "Steps(2)",
                         "cubic-bezier(0.5, -2, 0.5, 3)", "steps(2, jump-none)", "  ease-in  ",
                         "cubic-bezier(calc(0.5), 0, 1, 1)", "linear(0, 0.5 25% 75%, 1)"}) {
    EXPECT_TRUE(easing(ok)) << ok;
  }
  // steps(1, jump-none) would have zero jumps to divide by. A step count has to be written as an
  // integer, so 2.0 and calc(2) fail, and linear() needs at least two stops with at most two
  // positions each.
  for (const char* bad : {"cubic-bezier(1.1, 0, 0.5, 1)", "cubic-bezier(0, 0, -0.1, 1)",
                          "cubic-bezier(0, 0, 1, 1, 0)", "steps(0)", "steps(1, jump-none)",
                          "steps(2.0)", "steps(calc(2))", "steps(2, middle)", "linear(0.5)",
                          "linear(0, 1 10% 20% 30%)", "linear(0, 1px)", "linear(0, calc(1))",
                          "ease ease", "", "bounce", "linear(0 1, 1)"}) {
    EXPECT_FALSE(easing(bad)) << bad;
  }
}

// Different spellings of one function give one text. A curve is recognised by its numbers,
// whatever name it was written with, and jump-end is left out as the default. Numbers are cut to
// four decimals only for printing: 1.00001 prints as 1, yet that curve isn't turned into ease-in.
// A stop with two positions is written as two stops.
TEST(Easing, ToCss) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"linear", "linear"},
      {"ease", "ease"},
      {"cubic-bezier(0.25, 0.1, 0.25, 1)", "ease"},
      {"ease-in", "ease-in"},
      {"cubic-bezier(0, 0, 0.58, 1)", "ease-out"},
      {"ease-in-out", "ease-in-out"},
      {"cubic-bezier(0.1, 0.7, 1, 0.1)", "cubic-bezier(0.1, 0.7, 1, 0.1)"},
      {"cubic-bezier(0.123456, 0, 1, 1)", "cubic-bezier(0.1235, 0, 1, 1)"},
      {"cubic-bezier(0.42, 0, 1, 1.00001)", "cubic-bezier(0.42, 0, 1, 1)"},
      {"cubic-bezier(0, -0.00001, 1, -2.5)", "cubic-bezier(0, 0, 1, -2.5)"},
      {"steps(4)", "steps(4)"},
      {"steps(4, end)", "steps(4)"},
      {"steps(4, start)", "steps(4, start)"},
      {"steps(1, jump-start)", "steps(1, start)"},
      {"step-start", "steps(1, start)"},
      {"step-end", "steps(1)"},
      {"steps(2, jump-none)", "steps(2, jump-none)"},
      {"steps(3, jump-both)", "steps(3, jump-both)"},
      {"linear(0, 0.25 75%, 1)", "linear(0 0%, 0.25 75%, 1 100%)"},
      {"linear(0, 0.5 25% 75%, 1)", "linear(0 0%, 0.5 25%, 0.5 75%, 1 100%)"},
  };
  for (const Case& c : cases) {
    auto e = easing(c.text);
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->to_css(), c.want) << c.text;
  }
}

// At most four decimals, without trailing zeros and without an exponent. -0.00001 rounds to
// negative zero, which has to print as plain "0", while 0.00006 rounds up to "0.0001".
TEST(Easing, NumberFormat) {
  struct Case {
    float value;
    const char* want;
  } cases[] = {{0.25f, "0.25"}, {1, "1"}, {0.58f, "0.58"}, {-0.00001f, "0"}, {-0.0f, "0"},
               {1.0f / 3, "0.3333"}, {2.5e9f, "2500000000"}, {-12.34567f, "-12.3457"}, {0.00006f, "0.0001"},
               {NAN, "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}};
  for (const Case& c : cases) EXPECT_EQ(css::format_easing_number(c.value), c.want) << c.value;
}

// The vector belongs to the shared list inside the declaration. When the declaration comes from a
// temporary parse result, the reference is good only until the end of that statement.
template <class T>
const std::vector<T>& list_of(const css::Declaration& d) {
  return *d.get<css::SharedList<T>>();
}

// Times are stored in milliseconds, and calc() is already worked out: 1s + 500ms is 1500. Delays
// may be negative, and auto as an animation duration becomes 0. In the animation shorthand the
// durations are the second list.
TEST(Times, DurationLists) {
  auto d = parse("transition-duration", "1s, 250ms");
  ASSERT_TRUE(d);
  EXPECT_EQ(list_of<float>((*d)[0]), (std::vector<float>{1000, 250}));
  EXPECT_EQ(list_of<float>((*parse("transition-delay", "-1s"))[0]), (std::vector<float>{-1000}));
  EXPECT_EQ(list_of<float>((*parse("transition-duration", "calc(1s + 500ms)"))[0])[0], 1500);
  EXPECT_EQ(list_of<float>((*parse("transition-duration", "calc(2 * 1s)"))[0])[0], 2000);
  EXPECT_EQ(list_of<float>((*parse("transition-duration", "calc(1s / 2)"))[0])[0], 500);
  EXPECT_EQ(list_of<float>((*parse("animation-duration", "AUTO"))[0])[0], 0);
  EXPECT_EQ(list_of<float>((*parse("animation", "1S"))[1])[0], 1000);
}

// The shorthand yields four lists: property, duration, delay and easing. Of two times in one layer
// the first is the duration and the second the delay.
TEST(Transitions, Shorthand) {
  auto none = parse("transition", "none");
  ASSERT_TRUE(none);
  ASSERT_EQ(none->size(), 4u);
  EXPECT_EQ(list_of<css::TransitionProperty>((*none)[0])[0].kind, css::TransitionProperty::None);
  EXPECT_EQ(list_of<Easing>((*none)[3])[0], Easing::ease());
  auto t = parse("transition", "opacity 1s -2s");
  EXPECT_EQ(list_of<float>((*t)[2])[0], -2000);
  // normal and allow-discrete are accepted and passed over, so neither takes the place of the
  // property name.
  auto skipped = parse("transition", "opacity normal allow-discrete 200ms");
  EXPECT_EQ(*list_of<css::TransitionProperty>((*skipped)[0])[0].name, "opacity");
  EXPECT_EQ(list_of<float>((*skipped)[1])[0], 200);
  // A lone comma counts as two empty layers, each filled with the initial values.
  auto comma = parse("transition", ",");
  ASSERT_TRUE(comma);
  EXPECT_EQ(list_of<float>((*comma)[1]).size(), 2u);
  // The first ease is used up as the timing function, so the second can only be a property name.
  auto ease = parse("transition", "ease ease");
  EXPECT_EQ(*list_of<css::TransitionProperty>((*ease)[0])[0].name, "ease");
  // The vendor prefix is dropped, and property names are stored in lower case as well.
  auto prefixed = parse("transition", "-webkit-transform 1s");
  EXPECT_EQ(*list_of<css::TransitionProperty>((*prefixed)[0])[0].name, "transform");
  auto all = parse("transition-property", "ALL, Opacity");
  EXPECT_EQ(list_of<css::TransitionProperty>((*all)[0])[0].kind, css::TransitionProperty::All);
  EXPECT_EQ(*list_of<css::TransitionProperty>((*all)[0])[1].name, "opacity");
}

// The shorthand yields eight lists. A word goes to the first part still open to it and otherwise
// becomes the animation name, which is why a second infinite, or linear after ease, ends up as a
// name. Names keep their case.
TEST(Animations, Shorthand) {
  // A name of none is stored as a null pointer, so it can't be confused with an animation called
  // "none".
  auto a = parse("animation", "none 1s");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 8u);
  EXPECT_EQ(list_of<css::AnimationName>((*a)[0])[0], nullptr);
  EXPECT_EQ(list_of<uint8_t>((*a)[6])[0], 0);
  auto named = parse("animation", "1s infinite infinite");
  EXPECT_EQ(*list_of<css::AnimationName>((*named)[0])[0], "infinite");
  EXPECT_TRUE(std::isinf(list_of<float>((*named)[4])[0]));
  auto slide = parse("animation", "Slide 2");
  EXPECT_EQ(*list_of<css::AnimationName>((*slide)[0])[0], "Slide");
  EXPECT_EQ(list_of<float>((*slide)[4])[0], 2);
  // Here auto is a name, although animation-duration by itself accepts it as a time.
  auto autoname = parse("animation", "auto");
  EXPECT_EQ(*list_of<css::AnimationName>((*autoname)[0])[0], "auto");
  auto linear = parse("animation", "ease linear");
  EXPECT_EQ(*list_of<css::AnimationName>((*linear)[0])[0], "linear");
  auto nones = parse("animation", "none none");
  EXPECT_EQ(list_of<css::AnimationName>((*nones)[0])[0], nullptr);
  auto full = parse("animation", "spin 2s ease-in 1s 3 reverse both paused");
  EXPECT_EQ(list_of<uint8_t>((*full)[5])[0], 1);
  EXPECT_EQ(list_of<uint8_t>((*full)[6])[0], 3);
  EXPECT_EQ(list_of<uint8_t>((*full)[7])[0], 1);
  EXPECT_EQ(list_of<uint8_t>((*parse("animation-direction", "Alternate-Reverse"))[0])[0], 3);
  EXPECT_TRUE(std::isinf(list_of<float>((*parse("animation-iteration-count", "INFINITE"))[0])[0]));
  EXPECT_EQ(list_of<float>((*parse("animation-iteration-count", "2.5"))[0])[0], 2.5f);
  // Each entry of the list is judged alone: the bare NONE becomes null in any case, and the quoted
  // name keeps its space.
  auto names = parse("animation-name", "Foo, NONE, \"bar baz\"");
  EXPECT_EQ(*list_of<css::AnimationName>((*names)[0])[0], "Foo");
  EXPECT_EQ(list_of<css::AnimationName>((*names)[0])[1], nullptr);
  EXPECT_EQ(*list_of<css::AnimationName>((*names)[0])[2], "bar baz");
}

}  // namespace
