// Gradients, image values and transform lists.
#include <cmath>

#include <gtest/gtest.h>

#include "css/gradient.h"
#include "css/values_transform.h"
#include "values_test_util.h"

namespace {

using css::Color;
using css::Gradient;
using css::GradientStop;
using css::ImageValue;
using css::LengthPercentage;
using valuetest::one;
using valuetest::values_of;

// Turns short CSS strings into parsed values and checks the numbers that come out. Image text
// passes through values_of and one into parse_image, with a resolver that makes relative URLs
// absolute; transform and position text has its whitespace dropped first. Stop placement is also
// tested directly on hand-built GradientStop lists, without the parser. Each test parses its own
// input, so the tests can run in any order.
ImageValue image(const char* text) {
  auto values = values_of(text);
  return css::parse_image(one(values), valuetest::resolve);
}

// Dereferences without a check, so the text must parse to a gradient. The result refers into the
// argument, which is often a temporary: callers that keep it use plain auto, which copies before
// the temporary dies. Binding it to auto& would dangle.
const Gradient& gradient(const ImageValue& v) { return *v.gradient; }

std::vector<float> offsets(const std::vector<css::ResolvedStop>& stops) {
  std::vector<float> out;
  for (const auto& s : stops) out.push_back(s.offset);
  return out;
}

// Packed with alpha in the top byte and red in the lowest, so 0xff0000ff is opaque red.
constexpr uint32_t kRed = 0xff0000ff, kGreen = 0xff008000, kBlue = 0xffff0000, kYellow = 0xff00ffff;

TEST(Gradient, ResolveStops) {
  // The second field says whether the stop has a position; the third is a fraction and the fourth
  // a pixel length.
  auto at = [](uint32_t c, float f) { return GradientStop{c, 1, f, 0}; };
  auto bare = [](uint32_t c) { return GradientStop{c, 0, 0, 0}; };
  std::vector<GradientStop> two{bare(kRed), bare(kBlue)};
  EXPECT_EQ(offsets(Gradient::resolve_stops(two, 0)), (std::vector<float>{0, 1}));
  std::vector<GradientStop> three{bare(kRed), bare(kGreen), bare(kBlue)};
  EXPECT_EQ(offsets(Gradient::resolve_stops(three, 0)), (std::vector<float>{0, 0.5f, 1}));
  // Offsets may not go backwards: 0.2 after 0.5 is raised to 0.5.
  std::vector<GradientStop> back{at(kRed, 0.5f), at(kBlue, 0.2f)};
  EXPECT_EQ(offsets(Gradient::resolve_stops(back, 0)), (std::vector<float>{0.5f, 0.5f}));
  // A lone stop is doubled so there is a range to paint: 0 and 1 without a position, or its own
  // offset twice with one.
  std::vector<GradientStop> single{bare(kRed)};
  auto s = Gradient::resolve_stops(single, 0);
  EXPECT_EQ(offsets(s), (std::vector<float>{0, 1}));
  EXPECT_EQ(s[1].color, Color::from_u32(kRed));
  std::vector<GradientStop> single_at{at(kRed, 0.3f)};
  EXPECT_EQ(offsets(Gradient::resolve_stops(single_at, 0)), (std::vector<float>{0.3f, 0.3f}));
  // Unplaced stops share the gap between placed neighbours: the last defaults to 1, so yellow
  // lands at 0.4 + (1 - 0.4) / 2 = 0.7.
  std::vector<GradientStop> spread{bare(kRed), at(kGreen, 0.4f), bare(kYellow), bare(kBlue)};
  auto sp = offsets(Gradient::resolve_stops(spread, 0));
  EXPECT_FLOAT_EQ(sp[2], 0.7f);
  // The second argument is the gradient line's length in pixels: 100 of 200 gives 0.5, and a zero
  // length gives 0 instead of dividing by it.
  std::vector<GradientStop> px{bare(kRed), GradientStop{kBlue, 1, 0, 100}, bare(kGreen)};
  EXPECT_FLOAT_EQ(Gradient::resolve_stops(px, 0)[1].offset, 0);
  EXPECT_FLOAT_EQ(Gradient::resolve_stops(px, 200)[1].offset, 0.5f);
  EXPECT_TRUE(Gradient::resolve_stops({}, 0).empty());
}

// Angles run clockwise from the top, and word order is free. Two words on the same axis, an empty
// list or a third word give no angle.
TEST(Gradient, SideOrCornerAngles) {
  auto angle = [](std::vector<std::string> words) { return css::side_or_corner_angle(words); };
  EXPECT_EQ(angle({"top", "right"}), 45.0f);
  EXPECT_EQ(angle({"left", "top"}), 315.0f);
  EXPECT_EQ(angle({"bottom"}), 180.0f);
  EXPECT_FALSE(angle({"top", "bottom"}));
  EXPECT_FALSE(angle({"left", "right"}));
  EXPECT_FALSE(angle({}));
  EXPECT_FALSE(angle({"top", "left", "top"}));
}

TEST(Gradient, CenterPositions) {
  auto center = [](const char* text) {
    auto values = values_of(text);
    return css::parse_center_position(css::non_whitespace(values));
  };
  // With a single keyword the other axis falls back to 50%.
  auto top = center("top");
  EXPECT_EQ(top->x, LengthPercentage::percent(50));
  EXPECT_EQ(top->y, LengthPercentage::percent(0));
  EXPECT_EQ(center("left")->x, LengthPercentage::percent(0));
  EXPECT_EQ(center("top left")->x, LengthPercentage::percent(0));
  EXPECT_EQ(center("left top")->y, LengthPercentage::percent(0));
  auto em = center("1em 2rem");
  EXPECT_EQ(em->x, LengthPercentage::px(16));
  EXPECT_EQ(em->y, LengthPercentage::px(32));
  EXPECT_FALSE(center("10vw"));
  EXPECT_FALSE(center("left 10px 20px"));
}

TEST(Gradient, ParsedImages) {
  EXPECT_EQ(image("NONE").tag, ImageValue::None);
  EXPECT_EQ(image("url()").tag, ImageValue::None);
  EXPECT_EQ(image("url(\"\")").tag, ImageValue::None);
  EXPECT_EQ(*image("URL(\"a.png\")").url, "https://example.test/a.png");
  EXPECT_EQ(*image("image-set(\"a.png\" 1x, \"b.png\" 2x)").url, "https://example.test/a.png");
  EXPECT_EQ(*image("image-set(foo 1x, \"b.png\" 2x)").url, "https://example.test/b.png");
  EXPECT_EQ(image("element(#x)").tag, ImageValue::Invalid);
  // The prefixed form names the side where the gradient starts, so left means pointing right, 90
  // degrees. Prefixed angles also run counterclockwise from the right, hence 90 - 30 = 60 below.
  EXPECT_EQ(gradient(image("-webkit-linear-gradient(left, red, blue)")).angle, 90);
  EXPECT_EQ(image("linear-gradient(left, red, blue)").tag, ImageValue::Invalid);
  EXPECT_EQ(gradient(image("-webkit-linear-gradient(30deg, red, blue)")).angle, 60);
  EXPECT_EQ(gradient(image("-moz-linear-gradient(0deg, red, blue)")).angle, 90);
  EXPECT_EQ(gradient(image("linear-gradient(in oklab, red, blue)")).angle, 180);
  EXPECT_EQ(gradient(image("linear-gradient(-90deg, red, blue)")).angle, 270);
  EXPECT_EQ(gradient(image("linear-gradient(to top right, red, blue)")).angle, 45);
  // A colour with two positions becomes two stops of that colour, so this list has three.
  auto two = gradient(image("linear-gradient(red 10% 20%, blue)"));
  ASSERT_EQ(two.stops.size(), 3u);
  EXPECT_EQ(two.stops[1].color, (Color{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(two.stops[1].offset, 0.2f);
  // A bare percentage between colours is a hint and adds no stop.
  EXPECT_EQ(gradient(image("linear-gradient(red, 50%, blue)")).stops.size(), 2u);
  auto circle = gradient(image("radial-gradient(10px, red, blue)"));
  EXPECT_TRUE(circle.circle);
  EXPECT_EQ(circle.radii[0], LengthPercentage::px(10));
  EXPECT_FALSE(gradient(image("radial-gradient(10px 20px, red, blue)")).circle);
  EXPECT_EQ(image("radial-gradient(1vw, red, blue)").tag, ImageValue::Invalid);
  EXPECT_EQ(gradient(image("radial-gradient(red, blue)")).size_keyword, Gradient::FarthestCorner);
  EXPECT_EQ(gradient(image("radial-gradient(circle closest-side at 10% 20%, red, blue)")).center_y,
            LengthPercentage::percent(20));
  auto conic = gradient(image("conic-gradient(from 90deg at 25% 75%, red 0.25turn, blue)"));
  EXPECT_EQ(conic.start_angle, 90);
  EXPECT_FLOAT_EQ(conic.stops[0].offset, 0.25f);
  EXPECT_EQ(conic.center_x, LengthPercentage::percent(25));
  // Unlike the linear angle, where -90 wraps to 270, the conic start angle is kept as written.
  EXPECT_EQ(gradient(image("conic-gradient(from 450deg, red, blue)")).start_angle, 450);
  auto slot = gradient(image("linear-gradient(10vw red, blue)"));
  EXPECT_EQ(slot.stops[0].offset, 0);
  EXPECT_EQ(image("linear-gradient(50%, 10%)").tag, ImageValue::Invalid);
  // Pixel positions need the line length, unknown while parsing, so the stops are also kept raw;
  // 2em is stored as 32 pixels.
  auto raw = gradient(image("repeating-linear-gradient(red 10px, blue 2em)"));
  EXPECT_TRUE(raw.repeating);
  ASSERT_TRUE(raw.raw_stops);
  EXPECT_EQ((*raw.raw_stops)[1].length, 32);
  EXPECT_EQ(gradient(image("linear-gradient(currentcolor, red)")).stops[0].color,
            (Color{0, 0, 0, 255}));
}

std::optional<css::SpecifiedTransformList> transform(const char* text) {
  auto values = values_of(text);
  return css::parse_transform(css::non_whitespace(values));
}

// Translations are stored apart from the functions, so both lists hold the same single rotation
// and differ only in the offset. After rotate(90deg), the vector (10, 0) turns into (0, 10).
TEST(Transform, TranslationGoesThroughTheLinearPartBeforeIt) {
  auto a = transform("translate(10px) rotate(90deg)");
  auto b = transform("rotate(90deg) translate(10px)");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->functions, b->functions);
  css::LengthContext ctx;
  auto ca = css::compute_transform(*a, ctx), cb = css::compute_transform(*b, ctx);
  EXPECT_EQ(ca.x, LengthPercentage::px(10));
  EXPECT_EQ(ca.y, LengthPercentage::px(0));
  EXPECT_EQ(cb.x, LengthPercentage::px(0));
  EXPECT_EQ(cb.y, LengthPercentage::px(10));
  // Compared exactly, so a quarter turn must give a true 0, not the tiny remainder a
  // floating-point cosine of pi/2 leaves.
  auto m = a->functions.slots[0].matrix();
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, 1);
  EXPECT_EQ(m.c, -1);
  EXPECT_EQ(m.d, 0);
}

TEST(Transform, Functions) {
  using TF = css::TransformFunction;
  auto first = [](const char* text) { return transform(text)->functions.slots[0]; };
  EXPECT_EQ(first("scale(50%)"), first("scale(0.5)"));
  EXPECT_EQ(first("scale(2, 50%)").p[1], 0.5f);
  EXPECT_EQ(first("rotate(0.25turn)").p[0], 90);
  EXPECT_FLOAT_EQ(first("rotate(100grad)").p[0], 90);
  EXPECT_EQ(first("ROTATE(45DEG)").p[0], 45);
  EXPECT_EQ(first("rotate(0)").p[0], 0);
  EXPECT_EQ(first("rotate3d(0, 0, 1, 30deg)"), first("rotate(30deg)"));
  // Only the sign of the z component counts: -2 flips the angle and its size is ignored.
  EXPECT_EQ(first("rotate3d(0, 0, -2, 30deg)"), first("rotate(-30deg)"));
  // Accepted but takes no slot, as do the z and perspective functions below, whose arguments are
  // not even checked.
  EXPECT_EQ(transform("rotate3d(1, 0, 0, 30deg)")->functions.count, 0);
  EXPECT_EQ(transform("translatez(foo) scalez() perspective(bar)")->functions.count, 0);
  auto mx = transform("matrix(1, 0, 0, 1, 5, 6)");
  EXPECT_EQ(mx->functions.slots[0].kind, TF::Matrix);
  EXPECT_EQ(mx->translations[0].x, css::Length::px(5));
  EXPECT_EQ(mx->translations[0].y, css::Length::px(6));
  // Left without its closing bracket so a 17th argument can be added; extras are tolerated, but 15
  // values fail.
  std::string m16 = "matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1";
  EXPECT_TRUE(transform((m16 + ", 9)").c_str()));
  EXPECT_EQ(transform((m16 + ")").c_str())->translations[0].x, css::Length::px(7));
  EXPECT_FALSE(transform("matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 0)"));
  // Flattened to two dimensions, a turn about x shrinks y by cos 60 = 0.5.
  EXPECT_NEAR(first("rotatex(60deg)").p[1], 0.5f, 1e-6);
  EXPECT_EQ(first("skewy(10deg)").p[1], 10);
  // One bad function rejects the whole list. A unitless angle is allowed only when it is zero, as
  // in rotate(0) above.
  for (const char* bad : {"rotate(1)", "rotate(45)", "rotate(calc(45deg))", "translate(10px 20px)",
                          "translate(10px,)", "rotate()", "rotate3d(0, 0, 1)",
                          "matrix(1, 0, 0, 1, 5)", "matrix(1, 0, 0, 1, 5px, 6)", "foo(1)",
                          "rotate(1deg) bar", "scale(1px)"}) {
    EXPECT_FALSE(transform(bad)) << bad;
  }
}

// There are four slots, so a fifth function is multiplied into the last, which becomes a matrix
// while the earlier slots keep their kinds. Here rotate(20deg) times scale(3) gives 3 cos 20 on
// the diagonal.
TEST(Transform, FifthFunctionFoldsIntoTheFourthSlot) {
  auto t = transform("rotate(10deg) scale(2) skew(5deg) rotate(20deg) scale(3)");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->functions.count, 4);
  EXPECT_EQ(t->functions.slots[0].kind, css::TransformFunction::Rotate);
  EXPECT_EQ(t->functions.slots[2].kind, css::TransformFunction::Skew);
  auto m = t->functions.slots[3];
  EXPECT_EQ(m.kind, css::TransformFunction::Matrix);
  auto r = transform("rotate(20deg)")->functions.slots[0].matrix();
  EXPECT_FLOAT_EQ(m.p[0], r.a * 3);
  EXPECT_FLOAT_EQ(m.p[3], r.d * 3);
}

}  // namespace
