#include <gtest/gtest.h>

#include "canvas/canvas.h"

namespace {

using canvas::Color;

TEST(CanvasComposite, OperatorsOnOnePixel) {
  const Color red{1, 0, 0, 1}, white{1, 1, 1, 1}, half_blue{0, 0, 1, 0.5f};
  struct Case {
    const char* op;
    uint32_t dest;
    Color source;
    float k;
    uint32_t want;
  } cases[] = {
      {"source-over", 0, red, 0.5f, 0x80800000},
      {"source-over", 0xff0000ff, half_blue, 1, 0xff0000ff},
      {"source-over", 0xff00ff00, red, 0, 0xff00ff00},  // bounded: no coverage, no change
      {"source-in", 0xff00ff00, red, 0, 0},             // unbounded: cleared
      {"source-in", 0x80000080, red, 1, 0x80800000},
      {"source-out", 0xff00ff00, red, 1, 0},
      {"source-atop", 0, red, 1, 0},
      {"destination-over", 0xff00ff00, red, 1, 0xff00ff00},
      {"destination-in", 0xff00ff00, half_blue, 1, 0x80008000},
      {"destination-out", 0xff00ff00, half_blue, 1, 0x80008000},
      {"destination-atop", 0, red, 1, 0xffff0000},
      {"lighter", 0x80800000, half_blue, 1, 0xff800080},
      {"copy", 0xff00ff00, half_blue, 1, 0x80000080},
      {"xor", 0xff00ff00, red, 1, 0},
      {"multiply", 0, red, 1, 0xffff0000},
      {"multiply", 0xff808080, red, 1, 0xff800000},
      {"screen", 0xff0000ff, red, 1, 0xffff00ff},
      {"difference", 0xffffffff, white, 1, 0xff000000},
      {"exclusion", 0xffffffff, white, 1, 0xff000000},
      {"darken", 0xff808080, red, 1, 0xff800000},
      {"lighten", 0xff808080, red, 1, 0xffff8080},
      {"hard-light", 0xff808080, white, 1, 0xffffffff},
      {"color-dodge", 0xff000000, white, 1, 0xff000000},
      {"color-burn", 0xffffffff, Color{0, 0, 0, 1}, 1, 0xffffffff},
      {"hue", 0xff808080, red, 1, 0xff808080},
      {"luminosity", 0xffff0000, white, 1, 0xffffffff},
      {"saturation", 0xff808080, red, 1, 0xff808080},
  };
  for (const Case& c : cases) {
    std::optional<canvas::CompositeOp> op = canvas::CompositeOp::parse(c.op);
    ASSERT_TRUE(op) << c.op;
    EXPECT_EQ(canvas::composite_pixel(*op, c.source, c.k, c.dest, nullptr), c.want)
        << c.op << " over " << std::hex << c.dest;
  }
  const float half = 0.5f, none = 0;
  const canvas::CompositeOp over{0};
  EXPECT_EQ(canvas::composite_pixel(over, red, 1, 0, &half), 0x80800000u);
  EXPECT_EQ(canvas::composite_pixel(canvas::CompositeOp{9}, red, 1, 0xff00ff00, &none), 0xff00ff00u);
}

TEST(CanvasComposite, FillsUseTheCurrentOperator) {
  canvas::Canvas cv(2, 1);
  cv.set_fill_color("#808080");
  cv.fill_rect(0, 0, 2, 1);
  cv.set_composite("multiply");
  cv.set_fill_color("red");
  cv.fill_rect(0, 0, 1, 1);
  EXPECT_EQ(cv.pixels()[0], 0xff800000u);
  EXPECT_EQ(cv.pixels()[1], 0xff808080u);
}

}  // namespace
