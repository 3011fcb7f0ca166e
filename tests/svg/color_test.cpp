/*
 * Checks svg::parse_color against tables of accepted and rejected text, comparing the tag and, for
 * plain colours, the packed ARGB value.
 */
#include "svg/color.h"

#include <gtest/gtest.h>

namespace {

using svg::ColorValue;

TEST(SvgColor, ParsesEveryForm) {
  struct Case {
    const char* text;
    uint32_t argb;
  };
  // Alpha is written last but packed first: #ff000080 gives 0x80FF0000. Short forms double each
  // digit, so #f008 has alpha 0x88. Channels clamp and round, 10.5 giving 0x0B, and hues wrap, 480
  // and -240 both giving 120. A missing closing parenthesis is accepted.
  const Case cases[] = {
      {"#FFF", 0xFFFFFFFF},
      {"#fff", 0xFFFFFFFF},
      {" #ffffff ", 0xFFFFFFFF},
      {"#ff000080", 0x80FF0000},
      {"#f008", 0x88FF0000},
      {"#12345678 trailing", 0x78123456},
      {"rgb(255, 0, 0)", 0xFFFF0000},
      {"rgb(100% 0% 0%)", 0xFFFF0000},
      {"RGB(255 0 0 / 1)", 0xFFFF0000},
      {"rgba(0,0,255,0.5)", 0x800000FF},
      {"rgb(0 0 255 / 50%)", 0x800000FF},
      {"rgb(300, -20, 0)", 0xFFFF0000},
      {"rgb(10.4, 10.5, 0", 0xFF0A0B00},
      {"hsl(120, 100%, 50%)", 0xFF00FF00},
      {"hsl(480deg, 100%, 50%)", 0xFF00FF00},
      {"hsla(-240 100 50 / 0)", 0x0000FF00},
      {"hsl(0, 0%, 100%)", 0xFFFFFFFF},
      {"RebeccaPurple", 0xFF663399},
      {"grey", 0xFF808080},
      {"gray", 0xFF808080},
      {"Transparent", 0x00000000},
  };
  for (const Case& c : cases) EXPECT_EQ(svg::parse_color(c.text), (ColorValue{ColorValue::Color, c.argb})) << c.text;
}

TEST(SvgColor, CurrentColorAndInvalidValues) {
  for (const char* t : {"currentColor", "CURRENTCOLOR", " currentcolor "})
    EXPECT_EQ(svg::parse_color(t).tag, ColorValue::CurrentColor) << t;
  // Text after a complete hex colour is ignored in the table above, but a second word after a
  // colour name makes the value invalid.
  for (const char* t : {"", "  ", "#ff", "#fffff", "#ggg", "#ff00zz", "rgb(1, 2)", "rgb(1 2 3 4 5)",
                        "rgb(1 2 / 3)", "rgb(1 2 3 / 4 / 5)", "hwb(0 0% 0%)", "rgb(a, 0, 0)",
                        "rgb(inf, 0, 0)", "nosuchcolour", "red blue", "hsl(1x, 1%, 1%)"})
    EXPECT_EQ(svg::parse_color(t).tag, ColorValue::Invalid) << t;
}

}  // namespace
