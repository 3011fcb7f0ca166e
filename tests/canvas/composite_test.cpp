#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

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

// The row compositor reads channel bytes as their double product with 1/255
// rounded to float, which must be the float quotient i / 255 that the
// one-pixel compositor's table holds, for every byte.
TEST(CanvasComposite, ByteUnitsAreTheRoundedDoubleProducts) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(float(double(i) * (1.0 / 255)), canvas::kByteUnit[size_t(i)]) << i;
}

// Rows drawn source-over four pixels at a time give the bits of the
// one-pixel compositor for every byte value of every channel underneath,
// fully and partly covered, with a solid colour and with a picture.
TEST(CanvasComposite, RowsMatchTheOnePixelCompositorForEveryByte) {
  const canvas::CompositeOp over{0};
  std::vector<uint32_t> under(256 * 4);
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 4; ++y) {
      const uint32_t a = (x + 85 * y) & 255;
      under[y * 256 + x] = a << 24 | x * a / 255 << 16 | (255 - x) * a / 255 << 8 | (x * 7 & 255) * a / 255;
    }
  const Color colours[] = {{0.2f, 0.6f, 0.9f, 0.6f}, {1, 0.5f, 0, 1}, {0.3f, 0.3f, 0.3f, 0.01f}};
  for (const Color& colour : colours) {
    // Whole pixels; edges covering a quarter of their pixels; rows whose
    // lengths leave pixels past the widest steps.
    const std::pair<double, double> spans[] = {{0, 256}, {0.75, 255.25}, {0.75, 250.25}, {0, 254}};
    for (auto [x0, x1] : spans) {
      canvas::Canvas cv(256, 4);
      cv.pixels() = under;
      canvas::Paint paint;
      paint.color = colour;
      cv.set_fill_paint(paint);
      cv.fill_rect(x0, 0, x1 - x0, 4);
      for (size_t i = 0; i < under.size(); ++i) {
        const double x = double(i % 256);
        const float k = float(std::max(0.0, std::min(x + 1, x1) - std::max(x, x0)));
        const uint32_t want = k > 0 ? canvas::composite_pixel(over, colour, k, under[i], nullptr) : under[i];
        ASSERT_EQ(cv.pixels()[i], want) << "pixel " << i << " under " << std::hex << under[i] << " from " << x0;
      }
    }
  }
  // A picture drawn at its size: each pixel's colour over the one beneath.
  image::Image picture;
  picture.width = 256, picture.height = 4;
  picture.pixels.resize(under.size());
  for (size_t i = 0; i < under.size(); ++i) picture.pixels[i] = under[(i * 97) % under.size()];
  canvas::Canvas cv(256, 4);
  cv.pixels() = under;
  cv.draw_image_at(picture, 0, 0);
  for (size_t i = 0; i < under.size(); ++i) {
    const canvas::Premul p = canvas::unpack_pixel(picture.pixels[i]);
    ASSERT_EQ(cv.pixels()[i], canvas::composite_premul(over, p, 1, under[i], nullptr)) << "pixel " << i;
  }
}

// Rectangles of every width from one pixel past the widest steps, whole,
// with fractional edges and past either side, under a global alpha, over
// rows that are mostly of one or two colours with odd pixels among them
// (where a row step may reuse the result of the pixels before it, and must
// not when one differs), give the bits of the one-pixel compositor.
TEST(CanvasComposite, RectanglesOfEveryWidthMatchTheOnePixelCompositor) {
  const canvas::CompositeOp over{0};
  constexpr uint32_t kWidth = 40, kHeight = 6;
  std::vector<uint32_t> under(kWidth * kHeight);
  for (uint32_t i = 0; i < under.size(); ++i) {
    const uint32_t x = i % kWidth, y = i / kWidth;
    under[i] = (x / 9 + y) % 3 == 0 ? 0xff336699u : (x * 7 + y * 3) % 19 == 0 ? 0x80402010u : 0u;
  }
  const Color colours[] = {{0.2f, 0.6f, 0.9f, 0.6f}, {1, 0.5f, 0, 1}};
  const double alphas[] = {1, 0.35};
  for (const Color& colour : colours)
    for (double alpha : alphas)
      for (int width = 1; width <= 19; ++width)
        for (double x0 : {0.0, 3.0, 2.5, 21.25, -1.5})
          for (double y0 : {0.0, 0.5}) {
            const double x1 = x0 + width, y1 = std::min(y0 + 5, double(kHeight));
            canvas::Canvas cv(kWidth, kHeight);
            cv.pixels() = under;
            canvas::Paint paint;
            paint.color = colour;
            cv.set_fill_paint(paint);
            cv.set_global_alpha(alpha);
            cv.fill_rect(x0, y0, width, y1 - y0);
            for (size_t i = 0; i < under.size(); ++i) {
              const double x = double(i % kWidth), y = double(i / kWidth);
              const double cx = std::max(0.0, std::min(x + 1, x1) - std::max(x, x0));
              const double cy = std::max(0.0, std::min(y + 1, y1) - std::max(y, y0));
              const float k = float(alpha) * float(cx * cy);
              const uint32_t want = k > 0 ? canvas::composite_pixel(over, colour, k, under[i], nullptr) : under[i];
              ASSERT_EQ(cv.pixels()[i], want) << "pixel " << i << " width " << width << " at " << x0 << "," << y0
                                               << " alpha " << alpha << " colour alpha " << colour.a;
            }
          }
}

}  // namespace

// A picture's colours over a row, as a pattern fill gives them, where whole
// runs of eight are opaque (whose pixels beneath need not be read) and where
// opaque and translucent pixels mix, under every canvas byte: each pixel is
// the one-pixel compositor's.
TEST(CanvasComposite, OpaquePictureRowsMatchTheOnePixelCompositor) {
  const canvas::CompositeOp over{0};
  const uint32_t w = 256, h = 3;
  std::vector<uint32_t> under(w * h);
  for (uint32_t i = 0; i < under.size(); ++i) {
    const uint32_t a = (i * 37) & 255;
    under[i] = a << 24 | (i * 11 % 256) * a / 255 << 16 | (i * 3 % 256) * a / 255 << 8 | (i % 256) * a / 255;
  }
  auto picture = base::Rc<image::Image>::make();
  picture->width = w, picture->height = h;
  for (uint32_t i = 0; i < w * h; ++i) {
    // Rows: all opaque; opaque but for one pixel in every nine; all translucent.
    const uint32_t a = i / w == 0 ? 255 : i / w == 1 ? (i % 9 ? 255 : 90) : 30 + i % 200;
    picture->pixels.push_back(a << 24 | (i * 53 % 256) * a / 255 << 16 | (i * 29 % 256) * a / 255 << 8 |
                              (i * 5 % 256) * a / 255);
  }
  canvas::Canvas cv(w, h);
  cv.pixels() = under;
  canvas::Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(picture, "no-repeat"));
  cv.set_fill_paint(paint);
  cv.fill_rect(0, 0, w, h);
  for (size_t i = 0; i < under.size(); ++i) {
    const canvas::Premul p = canvas::unpack_pixel(picture->pixels[i]);
    ASSERT_EQ(cv.pixels()[i], canvas::composite_premul(over, p, 1, under[i], nullptr)) << "pixel " << i;
  }
}
