// The values arrow keys and presses on the track give range and number inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "html/html.h"
#include "page/steps.h"

namespace {

page::StepBounds bounds(const char* attributes) {
  auto doc = html::parse_document(std::string("<input id=i ") + attributes + ">");
  auto b = page::step_bounds(*doc.element(*doc.get_element_by_id("i")));
  EXPECT_TRUE(b) << attributes;
  return b.value_or(page::StepBounds{0, 0, 1, 0, false});
}

TEST(Steps, BoundsOfRangesAndNumbers) {
  auto doc = html::parse_document("<input id=t><input id=c type=checkbox>");
  EXPECT_FALSE(page::step_bounds(*doc.element(*doc.get_element_by_id("t"))));
  EXPECT_FALSE(page::step_bounds(*doc.element(*doc.get_element_by_id("c"))));
  page::StepBounds range = bounds("type=range");
  EXPECT_EQ(range.min, 0);
  EXPECT_EQ(range.max, 100);
  EXPECT_EQ(range.step, 1);
  EXPECT_TRUE(range.range);
  page::StepBounds upside = bounds("type=RANGE min=10 max=5 step=-2");
  EXPECT_EQ(upside.max, 10);  // a maximum below the minimum is the minimum
  EXPECT_EQ(upside.step, 1);
  page::StepBounds number = bounds("type=number value=3 step=any");
  EXPECT_TRUE(std::isinf(number.min));
  EXPECT_TRUE(std::isinf(number.max));
  EXPECT_EQ(number.base, 3);  // without a minimum the steps count from the value attribute
  EXPECT_EQ(bounds("type=number min=1 value=3").base, 1);
}

TEST(Steps, KeysStepWithinTheBounds) {
  struct Case {
    const char* attributes;
    const char* value;
    int steps;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"type=number min=1 max=9 step=2", "5", 1, "7"},
      {"type=number min=1 max=9 step=2", "9", 1, std::nullopt},  // at the maximum
      {"type=number min=1 max=9 step=2", "9", -1, "7"},
      {"type=number min=1 max=9 step=2", "4", 1, "5"},   // off the steps: the next one up
      {"type=number min=1 max=9 step=2", "4", -1, "3"},  // and down
      {"type=number min=1 max=9 step=2", "", 1, "1"},    // no value: from 0, into the bounds
      {"type=number", "", -1, "-1"},
      {"type=number step=0.1", "0.2", 1, "0.3"},
      {"type=number step=0.1", "1", 3, "1.3"},
      {"type=number max=10", "50", 1, std::nullopt},
      {"type=number max=10", "50", -1, "10"},
      {"type=range min=0 max=100 step=10", "50", 1, "60"},
      {"type=range min=0 max=100 step=10", "100", 1, std::nullopt},
      {"type=range min=0 max=100 step=10", "", -1, "40"},  // no value: the middle
      {"type=range min=0 max=100 step=30", "90", 1, std::nullopt},  // 120 is past the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page::stepped_value(bounds(c.attributes), c.value, c.steps), c.want)
        << c.attributes << " " << c.value << " " << c.steps;
  }
}

TEST(Steps, PointsAlongTheTrack) {
  page::StepBounds b = bounds("type=range min=0 max=100 step=10");
  EXPECT_EQ(page::range_value_at(b, 0.934), "90");
  EXPECT_EQ(page::range_value_at(b, 0.95), "100");  // the higher of two as near
  EXPECT_EQ(page::range_value_at(b, -1), "0");
  EXPECT_EQ(page::range_value_at(b, 2), "100");
  EXPECT_EQ(page::range_value_at(bounds("type=range min=0 max=10 step=3"), 1), "9");
  EXPECT_EQ(page::range_value_at(bounds("type=range min=-1 max=1 step=0.5"), 0.3), "-0.5");
  EXPECT_EQ(page::number_text(0.1 + 0.2), "0.3");
  EXPECT_EQ(page::number_text(-0.0), "0");
  EXPECT_EQ(page::number_text(0.0001), "0.0001");
  EXPECT_EQ(page::number_text(1e21), "1e+21");
}

}  // namespace
