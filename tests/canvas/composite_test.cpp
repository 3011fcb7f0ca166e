#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/cpu.h"
#include "canvas/canvas.h"
#include "canvas/lanes8.h"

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

#if defined(CANVAS_AVX2)
// byte_unit8 of eight byte values from `from`.
__attribute__((target("avx2,fma"))) void byte_units8(int from, float* out) {
  const __m256i bytes = _mm256_add_epi32(_mm256_set1_epi32(from), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_storeu_ps(out, canvas::byte_unit8(bytes));
}

// The eight-lane compositors and samplers read bytes with byte_unit8's two
// partial products, which must sum to the float quotient kByteUnit holds
// for every byte.
TEST(CanvasComposite, LaneByteUnitsAreTheQuotients) {
  if (!base::have_avx2_fma()) GTEST_SKIP() << "no vector unit";
  for (int from = 0; from < 256; from += 8) {
    float units[8];
    byte_units8(from, units);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(units[i], canvas::kByteUnit[size_t(from + i)]) << from + i;
  }
}

// byte_unit_scaled8 of channel byte c of eight pixels whose channel c runs
// from `from`, the other bytes seeded.
__attribute__((target("avx2,fma"))) void scaled_units8(int from, int c, std::mt19937& rng, float* out) {
  alignas(32) uint32_t pixels[8];
  for (int i = 0; i < 8; ++i)
    pixels[i] = (uint32_t(rng()) & ~(0xffu << (8 * c))) | uint32_t(from + i) << (8 * c);
  const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
  _mm256_storeu_ps(out, canvas::byte_unit_scaled8(v, char(c)));
}

// The faded pictures' steps read every byte of every channel as kByteUnit's
// quotient times 2^24, which times a weight w × 2^-24 is the quotient's
// product with w, for seeded weights down to 2^-100 and up to below 1.
TEST(CanvasComposite, ScaledLaneByteUnitsAreTheQuotients) {
  if (!base::have_avx2_fma()) GTEST_SKIP() << "no vector unit";
  std::mt19937 rng(96);
  std::vector<float> weights = {0x1p-100f, 1e-30f, 1.0f / 255, 0.5f, 1 - 0x1p-24f};
  for (int i = 0; i < 20; ++i) weights.push_back(std::uniform_real_distribution<float>(0, 1)(rng));
  for (int c = 0; c < 4; ++c)
    for (int from = 0; from < 256; from += 8) {
      float units[8];
      scaled_units8(from, c, rng, units);
      for (int i = 0; i < 8; ++i) {
        const float unit = canvas::kByteUnit[size_t(from + i)];
        ASSERT_EQ(units[i] * 0x1p-24f, unit) << "channel " << c << " byte " << from + i;
        for (float w : weights)
          ASSERT_EQ(units[i] * (w * 0x1p-24f), unit * w) << "byte " << from + i << " weight " << w;
      }
    }
}
#endif

// Four rows of 256 premultiplied pixels: every byte value of every channel
// and of alpha.
std::vector<uint32_t> every_byte_under() {
  std::vector<uint32_t> under(256 * 4);
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 4; ++y) {
      const uint32_t a = (x + 85 * y) & 255;
      under[y * 256 + x] = a << 24 | x * a / 255 << 16 | (255 - x) * a / 255 << 8 | (x * 7 & 255) * a / 255;
    }
  return under;
}

// Seeded translucent colours source-over every byte value beneath, under
// seeded global alphas and edge coverages, each row of 256 pixels and
// shorter ones: the bits of the one-pixel compositor, whose weight of the
// pixel beneath turns a byte at the last bit of its rounding.
// The operators said to be bounded leave a pixel as it is under no
// coverage (which lets a mask's compositing pass over its uncovered
// columns), for every byte value of every channel underneath and seeded
// colours; each of the others changes some pixel there.
TEST(CanvasComposite, BoundedOperatorsAloneLeavePixelsUnderNoCoverage) {
  const std::vector<uint32_t> under = every_byte_under();
  std::mt19937 rng(2027);
  auto unit = [&] { return float(std::uniform_real_distribution<double>(0, 1)(rng)); };
  for (uint8_t value = 0; value < 26; ++value) {
    const canvas::CompositeOp op{value};
    size_t changed = 0;
    for (int round = 0; round < 8; ++round) {
      const Color colour{unit(), unit(), unit(), round == 0 ? 1.0f : round == 1 ? 0.0f : unit()};
      for (uint32_t pixel : under) changed += canvas::composite_pixel(op, colour, 0, pixel, nullptr) != pixel;
    }
    EXPECT_EQ(changed == 0, op.bounded()) << op.name() << " changed " << changed;
  }
}

TEST(CanvasComposite, SeededColoursOverEveryByteMatchTheOnePixelCompositor) {
  const canvas::CompositeOp over{0};
  const std::vector<uint32_t> under = every_byte_under();
  std::mt19937 rng(96);
  auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(rng); };
  for (int round = 0; round < 1500; ++round) {
    const Color colour{float(unit()), float(unit()), float(unit()), round % 5 == 0 ? 1.0f : float(unit())};
    const double alpha = round % 3 == 0 ? 1 : unit(), x0 = unit() * 3, x1 = 256 - unit() * (round % 2 ? 3 : 12);
    canvas::Canvas cv(256, 4);
    cv.written_pixels().assign(under.begin(), under.end());
    cv.set_global_alpha(alpha);
    canvas::Paint paint;
    paint.color = colour;
    cv.set_fill_paint(paint);
    cv.fill_rect(x0, 0, x1 - x0, 4);
    for (size_t i = 0; i < under.size(); ++i) {
      const double x = double(i % 256);
      const float k = float(alpha) * float(std::max(0.0, std::min(x + 1, x1) - std::max(x, x0)));
      const uint32_t want = k > 0 ? canvas::composite_pixel(over, colour, k, under[i], nullptr) : under[i];
      ASSERT_EQ(cv.pixels()[i], want) << "round " << round << " pixel " << i << " under " << std::hex << under[i];
    }
  }
}

// Rows drawn source-over four pixels at a time give the bits of the
// one-pixel compositor for every byte value of every channel underneath,
// fully and partly covered, with a solid colour and with a picture.
TEST(CanvasComposite, RowsMatchTheOnePixelCompositorForEveryByte) {
  const canvas::CompositeOp over{0};
  const std::vector<uint32_t> under = every_byte_under();
  const Color colours[] = {{0.2f, 0.6f, 0.9f, 0.6f}, {1, 0.5f, 0, 1}, {0.3f, 0.3f, 0.3f, 0.01f}};
  for (const Color& colour : colours) {
    // Whole pixels; edges covering a quarter of their pixels; rows whose
    // lengths leave pixels past the widest steps.
    const std::pair<double, double> spans[] = {{0, 256}, {0.75, 255.25}, {0.75, 250.25}, {0, 254}};
    for (auto [x0, x1] : spans) {
      canvas::Canvas cv(256, 4);
      cv.written_pixels().assign(under.begin(), under.end());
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
  cv.written_pixels().assign(under.begin(), under.end());
  cv.draw_image_at(picture, 0, 0);
  for (size_t i = 0; i < under.size(); ++i) {
    const canvas::Premul p = canvas::unpack_pixel(picture.pixels[i]);
    ASSERT_EQ(cv.pixels()[i], canvas::composite_premul(over, p, 1, under[i], nullptr)) << "pixel " << i;
  }
}

// A picture drawn at whole pixels under a global alpha gives the bits of
// the one-pixel compositor for every pair of a texel's alpha and colour
// byte over every byte beneath, some texels' colours past their alpha and
// some of the pixels' beneath too, at seeded alphas from near 0 to near 1 and at 1,
// with rows of every remainder of eight; and the same over the pixels made
// opaque, and over rows made clear and rows whose alpha bytes alone were
// cleared (whose rows of eight the steps take apart).
TEST(CanvasComposite, FadedPicturesMatchTheOnePixelCompositorForEveryByte) {
  const canvas::CompositeOp over{0};
  const uint32_t w = 256, h = 256;
  image::Image picture;
  picture.width = w, picture.height = h;
  std::vector<uint32_t> under(size_t(w) * h);
  std::mt19937 rng(96);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Texel alpha y, colour bytes x and its mirror cut to the alpha
      // (every eighth row not cut); beneath, each byte in each channel.
      const uint32_t a = y, c = y % 8 == 5 ? x : x * a / 255, m = y % 8 == 5 ? 255 - x : (255 - x) * a / 255;
      picture.pixels.push_back(a << 24 | c << 16 | m << 8 | (c ^ 0x55) * (y % 8 == 5 ? 1 : a) / (y % 8 == 5 ? 1 : 255));
      const uint32_t b = (x * 7 + y * 13) & 255, r = rng() % 4 ? (x + y) % (b + 1) : rng() & 255;
      under[size_t(y) * w + x] = b << 24 | r << 16 | (x * y) % (b + 1) << 8 | (255 - x) * b / 255;
    }
  std::vector<uint32_t> opaque = under, clear = under;
  for (uint32_t& p : opaque) p |= 0xff000000u;
  for (size_t i = 0; i < clear.size(); ++i)
    if (i / w % 3) clear[i] = i / w % 3 == 1 ? 0 : clear[i] & 0x00ffffffu;
  std::vector<double> alphas = {0.001, 0.1, 0.5, 0.6, 0.999, 1 - 1e-7, 1};
  for (int i = 0; i < 6; ++i) alphas.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
  for (const std::vector<uint32_t>* beneath : {&under, &opaque, &clear})
  for (double alpha : alphas)
    for (int32_t left : {0, 3}) {
      const std::vector<uint32_t>& under = *beneath;
      canvas::Canvas cv(w, h);
      cv.written_pixels().assign(under.begin(), under.end());
      cv.set_global_alpha(alpha);
      // From column `left` on, rows of 256 - left pixels.
      cv.draw_image(picture, left, 0, w - left, h, left, 0, w - left, h);
      for (size_t i = 0; i < under.size(); ++i) {
        const uint32_t want = int32_t(i % w) < left ? under[i]
                                                    : canvas::composite_premul(over, canvas::unpack_pixel(picture.pixels[i]),
                                                                               float(alpha), under[i], nullptr);
        ASSERT_EQ(cv.pixels()[i], want) << "alpha " << alpha << " pixel " << i % w << "," << i / w << " texel "
                                        << std::hex << picture.pixels[i] << " under " << under[i];
      }
    }
}

// The other Porter-Duff operators and the blend modes draw rows eight pixels
// at a time with the bits of the one-pixel compositor, for every byte value
// underneath, partly covered edges and the pixels beside them (which
// unbounded operators clear), under a global alpha, with a translucent and an
// opaque solid colour, a grey and one with two equal channels (whose order
// the non-separable modes' sort keeps) and with a picture.
TEST(CanvasComposite, OperatorRowsMatchTheOnePixelCompositor) {
  const std::vector<uint32_t> under = every_byte_under();
  image::Image picture;
  picture.width = 256, picture.height = 4;
  for (size_t i = 0; i < under.size(); ++i) picture.pixels.push_back(under[(i * 97 + 13) % under.size()]);
  for (const Color& colour : {Color{0.2f, 0.6f, 0.9f, 0.6f}, Color{0.8f, 0.3f, 0.1f, 1}, Color{0.5f, 0.5f, 0.5f, 0.8f},
                              Color{0.3f, 0.7f, 0.3f, 1}})
  for (uint8_t op = 1; op <= 25; ++op) {
    for (double alpha : {1.0, 0.7}) {
      SCOPED_TRACE(testing::Message() << canvas::CompositeOp{op}.name() << " at " << alpha << " colour alpha "
                                      << colour.a);
      // Long rows, and rows shorter than eight pixels.
      for (auto [x0, x1] : {std::pair{3.25, 244.75}, {5.5, 9.25}, {17.0, 18.5}}) {
        canvas::Canvas cv(256, 4);
        cv.written_pixels().assign(under.begin(), under.end());
        ASSERT_TRUE(cv.set_composite(canvas::CompositeOp{op}.name()));
        cv.set_global_alpha(alpha);
        canvas::Paint paint;
        paint.color = colour;
        cv.set_fill_paint(paint);
        cv.fill_rect(x0, 0, x1 - x0, 4);
        for (size_t i = 0; i < under.size(); ++i) {
          const double x = double(i % 256);
          const float k = float(alpha) * float(std::max(0.0, std::min(x + 1, x1) - std::max(x, x0)));
          ASSERT_EQ(cv.pixels()[i], canvas::composite_pixel(canvas::CompositeOp{op}, colour, k, under[i], nullptr))
              << "pixel " << i << " of " << x0 << ".." << x1;
        }
      }
      canvas::Canvas pictured(256, 4);
      pictured.written_pixels().assign(under.begin(), under.end());
      ASSERT_TRUE(pictured.set_composite(canvas::CompositeOp{op}.name()));
      pictured.set_global_alpha(alpha);
      pictured.draw_image_at(picture, 0, 0);
      for (size_t i = 0; i < under.size(); ++i) {
        const canvas::Premul p = canvas::unpack_pixel(picture.pixels[i]);
        ASSERT_EQ(pictured.pixels()[i], canvas::composite_premul(canvas::CompositeOp{op}, p, float(alpha), under[i], nullptr))
            << "picture pixel " << i;
      }
    }
  }
}

// Hue and saturation sort a colour's channels, and where two equal ones
// are the largest, which of them counts as the middle one changes the
// last bit of the other's value: rows keep the one-pixel compositor's
// order. Each case is a tied colour whose order turns a byte.
TEST(CanvasComposite, BlendRowsKeepTheOrderOfEqualChannels) {
  auto unit = [](uint32_t b) { return float(double(b) / 255); };
  const struct {
    const char* op;
    uint32_t under;
    Color colour;
  } cases[] = {
      {"hue", 0xff25d4a2, {unit(173), unit(229), unit(229), 1}},
      {"saturation", 0xff8aa6a6, {unit(245), unit(152), unit(167), 1}},
      {"saturation", 0xff48b5b5, {unit(56), unit(220), unit(165), 1}},
      {"hue", 0xffa57327, {unit(156), unit(156), unit(141), 1}},
      {"saturation", 0xffa276a2, {unit(99), unit(57), unit(251), 1}},
  };
  for (const auto& c : cases) {
    canvas::Canvas cv(16, 1);
    cv.written_pixels().assign(16, c.under);
    ASSERT_TRUE(cv.set_composite(c.op));
    canvas::Paint paint;
    paint.color = c.colour;
    cv.set_fill_paint(paint);
    cv.fill_rect(0, 0, 16, 1);
    const uint32_t want = canvas::composite_pixel(*canvas::CompositeOp::parse(c.op), c.colour, 1, c.under, nullptr);
    for (uint32_t p : cv.pixels()) ASSERT_EQ(p, want) << c.op << " over " << std::hex << c.under;
  }
}


// The blend rows over eight opaque pixels write an alpha byte of 255
// without working it out: every blend mode's alpha over an opaque pixel,
// (a + 1) - a rounded twice, has that byte for weighted alphas a from the
// least above 0 to 1, every texel alpha times seeded weights among them,
// the floats just below 1 and just above the smallest normal.
TEST(CanvasComposite, BlendAlphaOverOpaquePixelsIsWhole) {
  std::vector<float> alphas = {0x1p-149f, 0x1p-126f, 0x1p-25f, 0x1p-24f, 0.5f, 1};
  for (int j = 1; j <= 4096; ++j) alphas.push_back(1 - float(j) * 0x1p-24f), alphas.push_back(float(j) * 0x1p-126f);
  std::mt19937 rng(96);
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      alphas.push_back(canvas::kByteUnit[size_t(b)] * std::uniform_real_distribution<float>(0, 1)(rng));
  for (uint8_t op = 11; op <= 25; ++op)
    for (float a : alphas) {
      const canvas::Premul colour{a, a * 0.25f, a * 0.5f, a};
      const uint32_t out = canvas::composite_premul(canvas::CompositeOp{op}, colour, 1, 0xff336699u, nullptr);
      ASSERT_EQ(out >> 24, 255u) << canvas::CompositeOp{op}.name() << " at alpha " << a;
    }
}
// Through a clip, every operator, source-over among them, draws
// each pixel as the one-pixel compositor does with the clip's value there:
// pixels the clip hides (also beside its bounds, which unbounded operators
// leave too) stay as they are, those it shows partly are mixed.
TEST(CanvasComposite, ClippedOperatorRowsMatchTheOnePixelCompositor) {
  const std::vector<uint32_t> under = every_byte_under();
  const Color colour{0.9f, 0.3f, 0.6f, 0.7f};
  for (uint8_t op = 0; op <= 25; ++op)
    for (bool curved : {false, true}) {
      SCOPED_TRACE(testing::Message() << canvas::CompositeOp{op}.name() << (curved ? " in an ellipse" : " in a rect"));
      canvas::Canvas cv(256, 4);
      cv.written_pixels().assign(under.begin(), under.end());
      if (curved)
        cv.path().ellipse(128.3, 2, 90.4, 2.6, 0, 0, 6.3, false, cv.state().matrix);
      else
        cv.path().rect(20.5, 0.25, 201.3, 3.5, cv.state().matrix);
      cv.clip(canvas::FillRule::NonZero);
      ASSERT_TRUE(cv.set_composite(canvas::CompositeOp{op}.name()));
      canvas::Paint paint;
      paint.color = colour;
      cv.set_fill_paint(paint);
      cv.fill_rect(3.25, 0, 241.5, 4);
      const canvas::ClipMask& clip = *cv.state().clip;
      for (size_t i = 0; i < under.size(); ++i) {
        const int32_t x = int32_t(i % 256), y = int32_t(i / 256);
        const float k = float(std::max(0.0, std::min(x + 1.0, 244.75) - std::max(double(x), 3.25)));
        const float shown = clip.value(x, y);
        const bool kept = shown <= 0 || (canvas::CompositeOp{op}.bounded() && k <= 0);
        ASSERT_EQ(cv.pixels()[i],
                  kept ? under[i] : canvas::composite_pixel(canvas::CompositeOp{op}, colour, k, under[i], &shown))
            << "pixel " << x << "," << y;
      }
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
            cv.written_pixels().assign(under.begin(), under.end());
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
  auto picture = std::make_shared<image::Image>();
  picture->width = w, picture->height = h;
  for (uint32_t i = 0; i < w * h; ++i) {
    // Rows: all opaque; opaque but for one pixel in every nine; all translucent.
    const uint32_t a = i / w == 0 ? 255 : i / w == 1 ? (i % 9 ? 255 : 90) : 30 + i % 200;
    picture->pixels.push_back(a << 24 | (i * 53 % 256) * a / 255 << 16 | (i * 29 % 256) * a / 255 << 8 |
                              (i * 5 % 256) * a / 255);
  }
  canvas::Canvas cv(w, h);
  cv.written_pixels().assign(under.begin(), under.end());
  canvas::Paint paint;
  paint.pattern = base::Rc<canvas::Pattern>::make(*canvas::Pattern::make(picture, "no-repeat"));
  cv.set_fill_paint(paint);
  cv.fill_rect(0, 0, w, h);
  for (size_t i = 0; i < under.size(); ++i) {
    const canvas::Premul p = canvas::unpack_pixel(picture->pixels[i]);
    ASSERT_EQ(cv.pixels()[i], canvas::composite_premul(over, p, 1, under[i], nullptr)) << "pixel " << i;
  }
}

namespace {

// Seeded scenes for the compositor's shortcuts: what lies on the canvas,
// the shapes, colours, global alphas and clips, all from one generator.
struct Scene {
  std::mt19937 rng;
  // Whether a channel is often the one before it, 0 or full: equal
  // channels, which the non-separable blend modes order, and the ends at
  // which some separable ones turn.
  bool edges = false;
  explicit Scene(uint32_t seed, bool edges = false) : rng(seed), edges(edges) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  uint32_t below(uint32_t n) { return uint32_t(rng() % n); }

  // Clear, opaque or translucent, premultiplied.
  uint32_t pixel() {
    const uint32_t kinds[] = {0, 255, below(256)};
    const uint32_t a = kinds[below(3)];
    uint32_t last = 0;
    auto c = [&] {
      const uint32_t kinds[] = {last, 0, a};
      return last = edges && below(2) ? kinds[below(3)] : below(256) * a / 255;
    };
    return a << 24 | c() << 16 | c() << 8 | c();
  }
  // The canvas beneath: clear; one colour; runs of a few colours with odd
  // pixels among them (where a step may reuse the result of the pixels
  // before it, and must not when one differs); every pixel its own.
  std::vector<uint32_t> under(size_t n) {
    std::vector<uint32_t> px(n, 0);
    const uint32_t kind = below(4);
    if (kind == 0) return px;
    const uint32_t one = pixel(), other = pixel();
    for (size_t i = 0; i < n; ++i) {
      if (kind == 1) px[i] = one;
      if (kind == 2) px[i] = below(23) == 0 ? pixel() : (i / 11) % 2 ? one : other;
      if (kind == 3) px[i] = pixel();
    }
    return px;
  }
  // Straight colour: clear, opaque, faint or halfway.
  canvas::Color colour() {
    const float alphas[] = {0, 1, 1, float(uniform(0, 1)), 1.0f / 255};
    float last = 0;
    auto c = [&] {
      const float kinds[] = {last, 0, 1};
      return last = edges && below(2) ? kinds[below(3)] : float(uniform(0, 1));
    };
    const float r = c(), g = c(), b = c();
    return {r, g, b, alphas[below(5)]};
  }
  double alpha() {
    const double alphas[] = {1, 1, 0, uniform(0, 1)};
    return alphas[below(4)];
  }
  // A shape that may reach past the canvas: points around a centre that
  // cross over each other (so the rules differ), or an upright rectangle
  // with whole or fractional edges (runs of whole coverage).
  std::vector<canvas::Polyline> shape(double w, double h) {
    canvas::Polyline p;
    p.closed = p.has_segments = true;
    const double cx = uniform(-0.2, 1.2) * w, cy = uniform(-0.2, 1.2) * h, r = uniform(0.5, 1.5) * std::max(w, h) / 2;
    if (below(2)) {
      auto edge = [&](double v) { return below(2) ? std::round(v) : v; };
      const double x0 = edge(cx - r), x1 = edge(cx + uniform(0.3, 1) * r), y0 = edge(cy - r), y1 = edge(cy + r);
      p.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    } else {
      const uint32_t n = 3 + below(9);
      for (uint32_t i = 0; i < n; ++i) p.points.push_back({cx + uniform(-r, r), cy + uniform(-r, r)});
    }
    return {p};
  }
};

// The operators a seeded test draws with: `count` of them from `first`
// (none: source-over alone), over scenes of Scene::edges with `edges`.
struct Ops {
  uint8_t first = 0, count = 0;
  bool edges = false;
  uint8_t pick(Scene& s) const { return count ? uint8_t(first + s.below(count)) : 0; }
};

// The polyline as the canvas's current path.
void set_path(canvas::Canvas& cv, const canvas::Polyline& p) {
  cv.begin_path();
  cv.path().move_to(p.points[0].x, p.points[0].y, {});
  for (size_t i = 1; i < p.points.size(); ++i) cv.path().line_to(p.points[i].x, p.points[i].y, {});
  cv.path().close();
}

// Fills of seeded shapes, colours and global alphas, with and without a
// clip, over seeded canvas contents, on canvases wider than the widest
// steps and narrower: each pixel is the one-pixel compositor's at the
// shape's coverage (and the clip's), as the scan gives them. Source-over
// fills take seeded fill rules; the others seeded operators of `ops`,
// under the nonzero rule.
void expect_seeded_fills(uint32_t seeds, Ops ops = {}) {
  const canvas::FillRule rules[] = {canvas::FillRule::NonZero, canvas::FillRule::EvenOdd};
  for (auto [w, h] : {std::pair<int32_t, int32_t>{37, 23}, {6, 9}})
    for (uint32_t seed = 0; seed < seeds; ++seed) {
      Scene s(seed, ops.edges);
      const std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
      canvas::Canvas cv{uint32_t(w), uint32_t(h)};
      cv.written_pixels().assign(under.begin(), under.end());
      const bool operators = ops.count > 0;
      const canvas::CompositeOp op{ops.pick(s)};
      auto rule_of = [&] { return operators ? canvas::FillRule::NonZero : rules[s.below(2)]; };
      canvas::IRect box{0, 0, w, h};
      canvas::Mask clip;
      const bool clipped = s.below(4) == 0;
      if (clipped) {
        set_path(cv, s.shape(w, h)[0]);
        const canvas::FillRule rule = rule_of();
        cv.clip(rule);
        clip = canvas::raster::rasterize(canvas::flatten(cv.path().commands, 0.2), rule, box);
        box = clip.empty() ? canvas::IRect{0, 0, 0, 0} : canvas::IRect{clip.x0, clip.y0, clip.x1, clip.y1};
      }
      if (operators) ASSERT_TRUE(cv.set_composite(op.name()));
      const std::vector<canvas::Polyline> lines = s.shape(w, h);
      const canvas::FillRule rule = rule_of();
      canvas::Paint paint;
      paint.color = s.colour();
      const double alpha = s.alpha();
      cv.set_global_alpha(alpha);
      cv.fill_polylines(lines, rule, paint);
      const canvas::Mask mask = canvas::raster::rasterize(lines, rule, box);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          const float k = float(alpha) * mask.at(x, y), c = clip.at(x, y);
          const uint32_t want = canvas::composite_premul(op, canvas::premultiply(paint.color), k, under[i],
                                                         clipped ? &c : nullptr);
          ASSERT_EQ(cv.pixels()[i], want) << "seed " << seed << " " << op.name() << " pixel " << x << "," << y
                                          << " of " << w << "x" << h << " under " << std::hex << under[i];
        }
    }
}

TEST(CanvasComposite, SeededFillsMatchTheOnePixelCompositor) { expect_seeded_fills(400); }

TEST(CanvasComposite, SeededOperatorFillsMatchTheOnePixelCompositor) { expect_seeded_fills(500, {1, 10}); }

TEST(CanvasComposite, SeededBlendFillsMatchTheOnePixelCompositor) { expect_seeded_fills(600, {11, 15, true}); }

// Seeded fills, strokes and rectangles with and without shadows over
// seeded canvas contents leave the pixels they leave under a clip that
// shows the whole canvas, which sends every pixel through the one-pixel
// compositor.
TEST(CanvasComposite, SeededDrawingsMatchThemUnderAClipShowingEverything) {
  constexpr int32_t w = 41, h = 29;
  const canvas::Mask whole = canvas::raster::rasterize(
      {canvas::Polyline{{{0, 0}, {w, 0}, {w, h}, {0, h}}, true, true}}, canvas::FillRule::NonZero, {0, 0, w, h});
  ASSERT_EQ(whole.x1 - whole.x0, w);
  ASSERT_EQ(whole.y1 - whole.y0, h);
  ASSERT_TRUE(std::all_of(whole.values.begin(), whole.values.end(), [](float v) { return v == 1.0f; }));
  for (uint32_t seed = 0; seed < 300; ++seed) {
    Scene s(seed);
    const std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
    canvas::Canvas plain(w, h), clipped(w, h);
    clipped.path().rect(0, 0, w, h, {});
    clipped.clip(canvas::FillRule::NonZero);
    const std::vector<canvas::Polyline> lines = s.shape(w, h);
    const canvas::Color colour = s.colour(), shadow = s.colour();
    const double alpha = s.alpha(), blur = s.below(3) ? s.uniform(0, 9) : 0;
    const double dx = std::round(s.uniform(-4, 4)), dy = s.uniform(-4, 4), width = s.uniform(0.5, 12);
    const uint32_t what = s.below(3);
    const char* join = s.below(2) ? "round" : "miter";
    const double x0 = s.uniform(-5, w), y0 = s.uniform(-5, h), rw = s.uniform(0.5, w), rh = s.uniform(0.5, h);
    for (canvas::Canvas* cv : {&plain, &clipped}) {
      cv->written_pixels().assign(under.begin(), under.end());
      canvas::Paint paint;
      paint.color = colour;
      cv->set_fill_paint(paint);
      cv->set_stroke_paint(paint);
      cv->set_global_alpha(alpha);
      if (seed % 2) {
        const std::string text = "rgba(" + std::to_string(int(shadow.r * 255)) + "," + std::to_string(int(shadow.g * 255)) +
                                 "," + std::to_string(int(shadow.b * 255)) + "," + std::to_string(shadow.a) + ")";
        ASSERT_TRUE(cv->set_shadow_color(text)) << text;
        cv->set_shadow_blur(blur), cv->set_shadow_offset_x(dx), cv->set_shadow_offset_y(dy);
      }
      if (what == 0) {
        cv->fill_polylines(lines, canvas::FillRule::NonZero, paint);
      } else if (what == 1) {
        set_path(*cv, lines[0]);
        cv->set_line_width(width);
        cv->set_line_join(join);
        cv->stroke();
      } else {
        cv->fill_rect(x0, y0, rw, rh);
      }
    }
    for (size_t i = 0; i < under.size(); ++i)
      ASSERT_EQ(plain.pixels()[i], clipped.pixels()[i])
          << "seed " << seed << " drawing " << what << " pixel " << i % w << "," << i / w << " under " << std::hex
          << under[i];
  }
}

// A seeded gradient: linear, radial or conic, with stops of any alpha in
// any order; radial ones whose circles leave parts of the plane unpainted,
// whose quadratic is a straight line, or that coincide, and conic ones
// about a pixel centre or with a far start angle.
canvas::Paint seeded_gradient(Scene& s, double w, double h) {
  auto g = base::Rc<canvas::Gradient>::make();
  g->kind = canvas::Gradient::Kind(s.below(3));
  double* v = g->geometry;
  auto x = [&] { return s.uniform(-10, w + 10); };
  auto y = [&] { return s.uniform(-10, h + 10); };
  const uint32_t variant = s.below(4);
  if (g->kind == canvas::Gradient::Linear) {
    v[0] = x(), v[1] = y(), v[2] = x(), v[3] = y();
    if (variant == 0) v[2] = v[0], v[3] = v[1];  // draws nothing
    if (variant == 1) v[2] = v[0];               // down the columns: one colour a row unturned
    if (variant == 2) v[3] = v[1];               // along the rows
  } else if (g->kind == canvas::Gradient::Radial) {
    v[0] = x(), v[1] = y(), v[2] = s.uniform(0, 20), v[3] = x(), v[4] = y(), v[5] = s.uniform(0, 40);
    if (variant == 0) v[3] = v[0] + 3, v[4] = v[1] + 4, v[5] = v[2] + 5;  // a = 0: a straight line
    if (variant == 1) v[3] = v[0], v[4] = v[1], v[5] = v[2];              // draws nothing
  } else {
    v[0] = variant == 0 ? s.uniform(-3e4, 3e4) : s.uniform(-7, 7), v[1] = x(), v[2] = y();
    if (variant == 1) v[1] = std::floor(v[1]) + 0.5, v[2] = std::floor(v[2]) + 0.5;
  }
  const uint32_t stops = 1 + s.below(5);
  for (uint32_t i = 0; i < stops; ++i) g->stops.push_back({s.below(4) ? s.uniform(0, 1) : double(s.below(2)), s.colour()});
  canvas::Paint paint;
  paint.gradient = std::move(g);
  return paint;
}

// Seeded gradient fills and rectangles under seeded transforms and global
// alphas over seeded canvas contents, on canvases wider than the widest
// steps and narrower, leave the pixels they leave under a clip that shows
// the whole canvas, which sends every pixel through the one-pixel
// compositor: the table colours composited straight from their entries
// are those of the row of colours.
TEST(CanvasComposite, SeededGradientFillsMatchThemUnderAClipShowingEverything) {
  for (auto [w, h] : {std::pair<int32_t, int32_t>{41, 29}, {6, 9}})
    for (uint32_t seed = 0; seed < 600; ++seed) {
      Scene s(seed);
      const std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
      canvas::Canvas plain{uint32_t(w), uint32_t(h)}, clipped{uint32_t(w), uint32_t(h)};
      clipped.path().rect(0, 0, w, h, {});
      clipped.clip(canvas::FillRule::NonZero);
      const canvas::Paint paint = seeded_gradient(s, w, h);
      const double alpha = s.alpha(), angle = s.below(2) ? s.uniform(0, 6.3) : 0, scale = s.uniform(0.5, 2);
      const double ex = s.uniform(-5, 5), ey = s.uniform(-5, 5);
      const bool rect = s.below(2);
      const std::vector<canvas::Polyline> lines = s.shape(w, h);
      const double x0 = s.uniform(-5, w), y0 = s.uniform(-5, h), rw = s.uniform(0.5, w + 5), rh = s.uniform(0.5, h);
      for (canvas::Canvas* cv : {&plain, &clipped}) {
        cv->written_pixels().assign(under.begin(), under.end());
        cv->set_fill_paint(paint);
        cv->set_global_alpha(alpha);
        cv->set_transform(scale * std::cos(angle), scale * std::sin(angle), -scale * std::sin(angle),
                          scale * std::cos(angle), ex, ey);
        if (rect)
          cv->fill_rect(x0, y0, rw, rh);
        else
          cv->fill_polylines(lines, canvas::FillRule::NonZero, paint);
      }
      for (size_t i = 0; i < under.size(); ++i)
        ASSERT_EQ(plain.pixels()[i], clipped.pixels()[i])
            << "seed " << seed << " kind " << int(paint.gradient->kind) << (rect ? " rect" : " fill") << " pixel "
            << i % size_t(w) << "," << i / size_t(w) << " of " << w << "x" << h << " under " << std::hex << under[i];
    }
}

}  // namespace

namespace {

// A seeded picture of w × h: clear, opaque and translucent texels in runs
// and alone, premultiplied.
image::Image seeded_picture(Scene& s, uint32_t w, uint32_t h) {
  image::Image img;
  img.width = w, img.height = h;
  for (uint32_t i = 0; i < w * h; ++i)
    img.pixels.push_back(i > 0 && s.below(3) ? img.pixels.back() : s.below(4) ? s.pixel() : 0u);
  return img;
}

// drawImage's colour of the device pixel (x, y) worked out texel by texel
// from the picture's part sx, sy, sw, sh drawn at dx, dy, dw, dh (upright,
// parts inside the picture): the same matrix, clamped bounds and bilinear
// mixes as the sampler's one-pixel steps.
canvas::Premul texel_colour(const image::Image& img, bool smoothing, const double (&v)[8], int32_t x, int32_t y) {
  const double sx = v[0], sy = v[1], sw = v[2], sh = v[3], dx = v[4], dy = v[5], dw = v[6], dh = v[7];
  const double kx = dw / sw, ky = dh / sh;
  const canvas::Matrix to_device{kx, 0, 0, ky, dx - sx * kx, dy - sy * ky};
  canvas::PaintSource s = canvas::image_source(img, *to_device.inverse(), smoothing);
  s.mode_x = s.mode_y = canvas::PaintSource::Clamp;
  s.lo_x = int32_t(std::floor(sx)), s.hi_x = int32_t(std::min(double(img.width) - 1, std::ceil(sx + sw) - 1));
  s.lo_y = int32_t(std::floor(sy)), s.hi_y = int32_t(std::min(double(img.height) - 1, std::ceil(sy + sh) - 1));
  const canvas::Point q = s.inverse.map(x + 0.5, y + 0.5);
  if (!smoothing) return s.texel(int64_t(std::floor(q.x)), int64_t(std::floor(q.y)));
  const double u = q.x - 0.5, w = q.y - 0.5, fu = std::floor(u), fw = std::floor(w);
  auto mix = [](canvas::Premul p, canvas::Premul q, float f) {
    return canvas::Premul{p.a + (q.a - p.a) * f, p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f};
  };
  const int64_t i = int64_t(fu), j = int64_t(fw);
  const float fx = float(u - fu), fy = float(w - fw);
  return mix(mix(s.texel(i, j), s.texel(i + 1, j), fx), mix(s.texel(i, j + 1), s.texel(i + 1, j + 1), fx), fy);
}

// The pixel an upright picture's part (v, placed in device space) drawn
// over the device rectangle r leaves at (x, y) over `under`: the one-pixel
// compositor's with the colour worked out texel by texel and the
// rectangle's coverage, or `under` where the clip or the coverage keep it.
uint32_t picture_pixel(const canvas::Canvas& cv, const canvas::DeviceRect& r, canvas::CompositeOp op, double alpha,
                       bool clipped, const image::Image& img, bool smoothing, const double (&v)[8], int32_t x,
                       int32_t y, uint32_t under) {
  const double cx = std::max(0.0, std::min(x + 1.0, r.x1) - std::max(double(x), r.x0));
  const double cy = std::max(0.0, std::min(y + 1.0, r.y1) - std::max(double(y), r.y0));
  const float k = float(alpha) * float(cx * cy);
  const float shown = clipped ? cv.state().clip->value(x, y) : 1.0f;
  if ((clipped && shown <= 0) || (op.bounded() && k <= 0)) return under;
  return canvas::composite_premul(op, texel_colour(img, smoothing, v, x, y), k, under, clipped ? &shown : nullptr);
}

// The pixel a solid colour's rectangle from (x0, y0) to (x1, y1) leaves at
// (x, y) over `under`: the one-pixel compositor's at the pixel's covered
// area, or `under` where the clip or the coverage keep it.
uint32_t solid_pixel(const canvas::Canvas& cv, canvas::CompositeOp op, const canvas::Color& colour, double alpha,
                     bool clipped, double x0, double y0, double x1, double y1, int32_t x, int32_t y, uint32_t under) {
  const double cx = std::max(0.0, std::min(x + 1.0, x1) - std::max(double(x), x0));
  const double cy = std::max(0.0, std::min(y + 1.0, y1) - std::max(double(y), y0));
  const float k = float(alpha) * float(cx * cy);
  const float shown = clipped ? cv.state().clip->value(x, y) : 1.0f;
  if ((clipped && shown <= 0) || (op.bounded() && k <= 0)) return under;
  return canvas::composite_pixel(op, colour, k, under, clipped ? &shown : nullptr);
}

}  // namespace

// Upright pictures, parts of seeded pictures of several sizes at seeded
// fractional and whole places, unscaled, scaled up and down, with and
// without smoothing, under seeded global alphas, the operators of `ops` and
// with and without a clip, over seeded canvas contents, on canvases wider
// than the widest steps and narrower: each pixel is the one-pixel
// compositor's with the colour worked out texel by texel and the
// rectangle's coverage. The seeds from 700 draw pictures up to 300 texels
// across scaled down to a fiftieth or up a little, whose columns read few
// of each texel row's texels (some of them the last of the picture); those
// from 1000 draw pictures opaque but for some rows, most of them
// source-over, at whole places and scaled by whole factors, whose opaque
// texel rows at full weight are written as they are.
void expect_seeded_pictures(uint32_t seeds, Ops ops) {
  for (auto [w, h] : {std::pair<int32_t, int32_t>{53, 31}, {7, 12}})
    for (uint32_t seed = 0; seed < seeds; ++seed) {
      Scene s(seed, ops.edges);
      const bool large = seed >= 700 && seed < 1000, opaque = seed >= 1000;
      image::Image img =
          large ? seeded_picture(s, 20 + s.below(280), 20 + s.below(200)) : seeded_picture(s, 1 + s.below(40), 1 + s.below(30));
      if (opaque)
        for (size_t i = 0; i < img.pixels.size(); ++i)
          if (i / img.width % 4 != 3) img.pixels[i] |= 0xff000000u;
      const uint8_t op = opaque && s.below(3) ? 0 : ops.pick(s);
      const bool smoothing = s.below(3) != 0, clipped = s.below(4) == 0;
      const double alpha = s.alpha();
      // The part: the whole picture, or a cell within it.
      double v[8];
      const double sw = s.below(2) ? double(img.width) : 1 + s.below(img.width);
      const double sh = s.below(2) ? double(img.height) : 1 + s.below(img.height);
      v[0] = std::floor(s.uniform(0, img.width - sw + 1)), v[1] = std::floor(s.uniform(0, img.height - sh + 1));
      v[2] = sw, v[3] = sh;
      const uint32_t scale = s.below(3);  // 1, or another scale on each axis
      v[6] = scale == 0 ? sw : sw * s.uniform(0.2, 4), v[7] = scale == 0 ? sh : sh * s.uniform(0.2, 4);
      if (large) v[6] = sw * s.uniform(0.02, 1.3), v[7] = sh * s.uniform(0.02, 1.3);
      if (opaque && scale != 0) v[6] = sw * (1 + s.below(4)), v[7] = sh * (1 + s.below(4));
      v[4] = s.uniform(-v[6], w), v[5] = s.uniform(-v[7], h);
      if (s.below(4) == 0 || (opaque && s.below(4))) v[4] = std::round(v[4]), v[5] = std::round(v[5]);
      std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
      // Some pixels beneath whose colour bytes pass their alpha byte, which
      // the compositor cuts to the alpha even under a clear colour.
      if (s.below(3) == 0)
        for (uint32_t& p : under) p = s.below(3) ? p : uint32_t(s.rng());
      canvas::Canvas cv{uint32_t(w), uint32_t(h)};
      cv.written_pixels().assign(under.begin(), under.end());
      if (clipped) {
        set_path(cv, s.shape(w, h)[0]);
        cv.clip(canvas::FillRule::NonZero);
      }
      ASSERT_TRUE(cv.set_composite(canvas::CompositeOp{op}.name()));
      cv.set_global_alpha(alpha);
      cv.set_image_smoothing(smoothing ? 1 : 0);
      cv.draw_image(img, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      const std::optional<canvas::DeviceRect> r = cv.device_rect(v[4], v[5], v[6], v[7]);
      ASSERT_TRUE(r);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          const uint32_t want =
              picture_pixel(cv, *r, canvas::CompositeOp{op}, alpha, clipped, img, smoothing, v, x, y, under[i]);
          ASSERT_EQ(cv.pixels()[i], want)
              << "seed " << seed << " " << canvas::CompositeOp{op}.name() << " pixel " << x << "," << y << " picture "
              << img.width << "x" << img.height << " part " << v[0] << "," << v[1] << " " << v[2] << "x" << v[3]
              << " at " << v[4] << "," << v[5] << " " << v[6] << "x" << v[7] << (smoothing ? "" : " unsmoothed")
              << (clipped ? " clipped" : "") << " under " << std::hex << under[i];
        }
    }
}

TEST(CanvasComposite, SeededUprightPicturesMatchTheOnePixelCompositor) { expect_seeded_pictures(1300, {0, 11}); }

TEST(CanvasComposite, SeededBlendedPicturesMatchTheOnePixelCompositor) {
  expect_seeded_pictures(700, {11, 15, true});
}

// Parts of seeded pictures drawn unscaled where each texel lands on a
// whole device pixel (the part's place and the transform's shift may be
// fractional, their sum whole; the part's fractional edges cover pixels
// partly), with and without smoothing, under seeded global alphas,
// source-over and seeded operators, with and without a clip, over seeded
// canvas contents: each pixel is the one-pixel compositor's with the
// colour worked out texel by texel, as through the sampler.
TEST(CanvasComposite, SeededPicturesAtWholePixelsMatchTheOnePixelCompositor) {
  for (auto [w, h] : {std::pair<int32_t, int32_t>{53, 31}, {7, 12}})
    for (uint32_t seed = 0; seed < 700; ++seed) {
      Scene s(seed, seed % 2 == 1);
      const image::Image img = seeded_picture(s, 1 + s.below(40), 1 + s.below(30));
      const bool smoothing = s.below(2) != 0, clipped = s.below(4) == 0;
      const canvas::CompositeOp op{uint8_t(s.below(2) ? 0 : s.below(26))};
      const double alpha = s.alpha();
      // The part, its corner and size whole or not; the shift, its place on
      // the canvas less a fraction the part's corner makes whole.
      double v[8];
      auto at = [&](double hi) { return s.below(2) ? std::floor(s.uniform(0, hi)) : s.uniform(0, hi); };
      v[0] = at(img.width - 0.5), v[1] = at(img.height - 0.5);
      v[2] = s.below(2) ? img.width - v[0] : s.uniform(0.25, img.width - v[0]);
      v[3] = s.below(2) ? img.height - v[1] : s.uniform(0.25, img.height - v[1]);
      v[6] = v[2], v[7] = v[3];
      const double ex = std::round(s.uniform(-v[2] - 4, w + 4)), ey = std::round(s.uniform(-v[3] - 4, h + 4));
      const double tx = s.below(2) ? 0 : s.uniform(-3, 3), ty = s.below(2) ? 0 : s.uniform(-3, 3);
      v[4] = v[0] + tx, v[5] = v[1] + ty;
      std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
      canvas::Canvas cv{uint32_t(w), uint32_t(h)};
      cv.written_pixels().assign(under.begin(), under.end());
      if (clipped) {
        set_path(cv, s.shape(w, h)[0]);
        cv.clip(canvas::FillRule::NonZero);
      }
      ASSERT_TRUE(cv.set_composite(op.name()));
      cv.set_transform(1, 0, 0, 1, ex - tx, ey - ty);
      cv.set_global_alpha(alpha);
      cv.set_image_smoothing(smoothing ? 1 : 0);
      cv.draw_image(img, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      const std::optional<canvas::DeviceRect> r = cv.device_rect(v[4], v[5], v[6], v[7]);
      ASSERT_TRUE(r);
      // texel_colour's place in device space.
      double d[8] = {v[0], v[1], v[2], v[3], v[4] + ex - tx, v[5] + ey - ty, v[6], v[7]};
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          const uint32_t want = picture_pixel(cv, *r, op, alpha, clipped, img, smoothing, d, x, y, under[i]);
          ASSERT_EQ(cv.pixels()[i], want) << "seed " << seed << " " << op.name() << (clipped ? " clipped" : "")
                                          << " pixel " << x << "," << y << " picture " << img.width
                                          << "x" << img.height << " part " << v[0] << "," << v[1] << " " << v[2] << "x"
                                          << v[3] << " at " << d[4] << "," << d[5] << (smoothing ? "" : " unsmoothed")
                                          << " under " << std::hex << under[i];
        }
    }
}

// Whole seeded pictures, some texels' colours past their alpha, drawn at
// whole and fractional places under every operator and the global alphas
// at the compositor's turns (0, the least it weighs with its own steps and
// the one below, tiny, 1 / 255, the float below 1, 1 and seeded ones),
// over seeded canvas contents, some colours beneath past their alpha too,
// on canvases wider than the widest steps and narrower: each pixel is the
// one-pixel compositor's.
TEST(CanvasComposite, SeededPicturesUnderEveryGlobalAlphaMatchTheOnePixelCompositor) {
  const double alphas[] = {0, 0x1p-100, 0x1p-101, 1e-30, 1.0 / 255, 1 - 0x1p-24, 1, 0.5, -1};
  for (auto [w, h] : {std::pair<int32_t, int32_t>{61, 9}, {6, 5}})
    for (uint32_t seed = 0; seed < 26 * 9 * 2; ++seed) {
      Scene s(seed, seed % 2 == 1);
      const canvas::CompositeOp op{uint8_t(seed % 26)};
      const double alpha = alphas[seed / 26 % 9] < 0 ? s.uniform(0, 1) : alphas[seed / 26 % 9];
      image::Image img = seeded_picture(s, 1 + s.below(70), 1 + s.below(12));
      for (uint32_t& t : img.pixels)
        if (s.below(9) == 0) t = uint32_t(s.rng());
      const bool whole = seed / 234 == 0 || s.below(2);
      double v[8] = {0, 0, double(img.width), double(img.height), s.uniform(-8, w), s.uniform(-4, h),
                     double(img.width), double(img.height)};
      if (whole) v[4] = std::round(v[4]), v[5] = std::round(v[5]);
      std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
      if (s.below(3) == 0)
        for (uint32_t& p : under) p = s.below(4) ? p : uint32_t(s.rng());
      canvas::Canvas cv{uint32_t(w), uint32_t(h)};
      cv.written_pixels().assign(under.begin(), under.end());
      ASSERT_TRUE(cv.set_composite(op.name()));
      cv.set_global_alpha(alpha);
      cv.draw_image_at(img, v[4], v[5]);
      const std::optional<canvas::DeviceRect> r = cv.device_rect(v[4], v[5], v[6], v[7]);
      ASSERT_TRUE(r);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          const uint32_t want = picture_pixel(cv, *r, op, alpha, false, img, true, v, x, y, under[i]);
          ASSERT_EQ(cv.pixels()[i], want) << "seed " << seed << " " << op.name() << " alpha " << alpha << " pixel "
                                          << x << "," << y << " picture " << img.width << "x" << img.height << " at "
                                          << v[4] << "," << v[5] << " under " << std::hex << under[i];
        }
    }
}

// Each source the operator rows draw from under every operator, with and
// without a clip, at the global alphas where the compositor's steps turn
// (0, 2^-100, 1 / 255, the float below 1, 1), over seeded canvas contents
// in rows of seeded widths from seeded columns (few of them on a multiple
// of eight): a solid colour's rectangle, a seeded picture's texels at a
// whole place and the sampler's planes of it at a fractional one give the
// one-pixel compositor's pixels; a gradient's row of colours gives those it
// gives under a clip showing everything (the two rows' steps are made
// apart).
TEST(CanvasComposite, EverySourceOfTheOperatorRowsMatchesTheOnePixelCompositor) {
  const double alphas[] = {0, 0x1p-100, 1.0 / 255, 1 - 0x1p-24, 1};
  enum Source { kSolid, kTexels, kPlanes, kGradient };
  uint32_t seed = 0;
  for (Source source : {kSolid, kTexels, kPlanes, kGradient})
    for (uint8_t op = 0; op < 26; ++op)
      for (double alpha : alphas)
        for (bool clipped : {false, true}) {
          if (source == kGradient && clipped) continue;  // compared with a clip of its own
          ++seed;
          Scene s(seed, seed % 2 == 1);
          const int32_t w = 3 + int32_t(s.below(45)), h = 1 + int32_t(s.below(5));
          const std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
          canvas::Canvas cv{uint32_t(w), uint32_t(h)}, shown_all{uint32_t(w), uint32_t(h)};
          cv.written_pixels().assign(under.begin(), under.end());
          shown_all.written_pixels().assign(under.begin(), under.end());
          shown_all.path().rect(0, 0, w, h, {});
          shown_all.clip(canvas::FillRule::NonZero);
          if (clipped) {
            set_path(cv, s.shape(w, h)[0]);
            cv.clip(canvas::FillRule::NonZero);
          }
          const canvas::CompositeOp composite{op};
          SCOPED_TRACE(testing::Message() << "seed " << seed << " source " << int(source) << " " << composite.name()
                                          << " alpha " << alpha << (clipped ? " clipped" : "") << " " << w << "x" << h);
          for (canvas::Canvas* c : {&cv, &shown_all}) {
            ASSERT_TRUE(c->set_composite(composite.name()));
            c->set_global_alpha(alpha);
          }
          const double x0 = double(s.below(uint32_t(w))) - 2, y0 = double(s.below(uint32_t(h))) - 1;
          image::Image img = seeded_picture(s, 1 + s.below(uint32_t(w) + 4), 1 + s.below(uint32_t(h) + 2));
          for (uint32_t& t : img.pixels)
            if (s.below(9) == 0) t = uint32_t(s.rng());  // some colours past their alpha
          if (source == kGradient) {
            const canvas::Paint paint = seeded_gradient(s, w, h);
            const double rw = s.uniform(0.5, w + 4);
            for (canvas::Canvas* c : {&cv, &shown_all}) {
              c->set_fill_paint(paint);
              c->fill_rect(x0 + 0.5, y0, rw, h + 1);
            }
            for (size_t i = 0; i < under.size(); ++i)
              ASSERT_EQ(cv.pixels()[i], shown_all.pixels()[i]) << "pixel " << i % size_t(w) << "," << i / size_t(w);
            continue;
          }
          if (source == kSolid) {
            canvas::Paint paint;
            paint.color = s.colour();
            const double x1 = x0 + s.uniform(0.5, w + 4), y1 = y0 + h + 1;
            cv.set_fill_paint(paint);
            cv.fill_rect(x0, y0, x1 - x0, y1 - y0);
            for (int32_t y = 0; y < h; ++y)
              for (int32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                ASSERT_EQ(cv.pixels()[i],
                          solid_pixel(cv, composite, paint.color, alpha, clipped, x0, y0, x1, y1, x, y, under[i]))
                    << "pixel " << x << "," << y << " under " << std::hex << under[i];
              }
            continue;
          }
          // The picture at a whole place, or at a fractional one (whose
          // colours the sampler mixes from neighbouring texels).
          const double fraction = source == kTexels ? 0 : 0.125 + 0.75 * s.uniform(0, 1);
          double v[8] = {0, 0, double(img.width), double(img.height), x0 + fraction, y0, double(img.width),
                         double(img.height)};
          cv.draw_image_at(img, v[4], v[5]);
          const std::optional<canvas::DeviceRect> r = cv.device_rect(v[4], v[5], v[6], v[7]);
          ASSERT_TRUE(r);
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              const size_t i = size_t(y) * size_t(w) + size_t(x);
              ASSERT_EQ(cv.pixels()[i], picture_pixel(cv, *r, composite, alpha, clipped, img, true, v, x, y, under[i]))
                  << "pixel " << x << "," << y << " picture " << img.width << "x" << img.height << " at " << v[4]
                  << "," << v[5] << " under " << std::hex << under[i];
            }
        }
}

// The blend modes over canvas contents in runs of eight pixels and more,
// opaque ones, nearly opaque ones (alpha bytes 250 to 254) and seeded ones,
// which the rows' steps take apart: a solid colour's rectangle, a seeded
// picture (opaque or not) at a whole place (its texels) and at a
// fractional one (the sampler's planes), at a global alpha of 1 and seeded
// ones, with and without a clip: each pixel is the one-pixel compositor's.
TEST(CanvasComposite, BlendRowsOverOpaqueRunsMatchTheOnePixelCompositor) {
  enum Source { kSolid, kTexels, kPlanes };
  for (uint32_t seed = 0; seed < 15 * 3 * 8; ++seed) {
    Scene s(seed, seed % 2 == 1);
    const canvas::CompositeOp op{uint8_t(11 + seed % 15)};
    const Source source = Source(seed / 15 % 3);
    const int32_t w = 9 + int32_t(s.below(60)), h = 1 + int32_t(s.below(6));
    std::vector<uint32_t> under = s.under(size_t(w) * size_t(h));
    for (size_t i = 0; i < under.size();) {
      const size_t run = std::min(under.size() - i, size_t(8 + s.below(12)));
      const uint32_t kind = s.below(3);
      for (size_t j = i; j < i + run && kind < 2; ++j) {
        const uint32_t a = kind == 0 ? 255 : 250 + s.below(5);
        under[j] = a << 24 | s.below(a + 1) << 16 | s.below(a + 1) << 8 | s.below(a + 1);
      }
      i += run;
    }
    const double alpha = s.below(2) ? 1.0 : s.uniform(0.2, 1);
    const bool clipped = s.below(3) == 0;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " " << op.name() << " source " << int(source) << " alpha "
                                    << alpha << (clipped ? " clipped" : "") << " " << w << "x" << h);
    canvas::Canvas cv{uint32_t(w), uint32_t(h)};
    cv.written_pixels().assign(under.begin(), under.end());
    if (clipped) {
      set_path(cv, s.shape(w, h)[0]);
      cv.clip(canvas::FillRule::NonZero);
    }
    ASSERT_TRUE(cv.set_composite(op.name()));
    cv.set_global_alpha(alpha);
    const double x0 = double(s.below(4)) - 2, y0 = double(s.below(2)) - 1;
    if (source == kSolid) {
      canvas::Paint paint;
      paint.color = s.colour();
      const double x1 = s.below(2) ? w + 1.0 : x0 + s.uniform(0.5, w + 2), y1 = y0 + h + 1;
      cv.set_fill_paint(paint);
      cv.fill_rect(x0, y0, x1 - x0, y1 - y0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          ASSERT_EQ(cv.pixels()[i], solid_pixel(cv, op, paint.color, alpha, clipped, x0, y0, x1, y1, x, y, under[i]))
              << "pixel " << x << "," << y << " under " << std::hex << under[i];
        }
      continue;
    }
    image::Image img = seeded_picture(s, uint32_t(w) + 4, uint32_t(h) + 2);
    if (s.below(2))
      for (uint32_t& t : img.pixels) t |= 0xff000000u;
    const double fraction = source == kTexels ? 0 : 0.125 + 0.75 * s.uniform(0, 1);
    const double v[8] = {0, 0, double(img.width), double(img.height), x0 + fraction, y0, double(img.width),
                         double(img.height)};
    cv.draw_image_at(img, v[4], v[5]);
    const std::optional<canvas::DeviceRect> r = cv.device_rect(v[4], v[5], v[6], v[7]);
    ASSERT_TRUE(r);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        ASSERT_EQ(cv.pixels()[i], picture_pixel(cv, *r, op, alpha, clipped, img, true, v, x, y, under[i]))
            << "pixel " << x << "," << y << " under " << std::hex << under[i];
      }
  }
}

// Rows of seeded texels source-over opaque pixels and others in runs of
// eight and more, at seeded coverages among which some are 0, 1 and not a
// number, under global alphas of 1 and below: each pixel is the one-pixel
// compositor's, a weight that is not a number included.
TEST(CanvasComposite, TexelRowsOverOpaqueRunsMatchTheOnePixelCompositor) {
  std::mt19937 rng(4711);
  auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
  const canvas::CompositeOp over{0};
  for (int round = 0; round < 200; ++round) {
    const size_t n = 8 + below(60);
    std::vector<uint32_t> texels(n), row(n);
    std::vector<float> coverage(n);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = below(3) ? 255 : below(256);
      texels[i] = a << 24 | below(a + 1) << 16 | below(a + 1) << 8 | below(a + 1);
      const float kinds[] = {1, 0, NAN, float(below(1000)) / 999};
      coverage[i] = below(4) ? 1 : kinds[below(4)];
    }
    for (size_t i = 0; i < n;) {
      const size_t run = std::min(n - i, size_t(8 + below(12)));
      const bool opaque = below(4) != 0;
      for (size_t j = i; j < i + run; ++j) {
        const uint32_t a = opaque ? 255 : below(256);
        row[j] = a << 24 | below(a + 1) << 16 | below(a + 1) << 8 | below(a + 1);
      }
      i += run;
    }
    const float k_alpha = below(2) ? 1.0f : float(below(1000)) / 999;
    std::vector<uint32_t> drawn = row;
    canvas::source_over_texels(texels.data(), k_alpha, coverage.data(), drawn.data(), n);
    for (size_t i = 0; i < n; ++i) {
      const float k = k_alpha * coverage[i];
      ASSERT_EQ(drawn[i], canvas::composite_premul(over, canvas::unpack_pixel(texels[i]), k, row[i], nullptr))
          << "round " << round << " pixel " << i << " of " << n << " coverage " << coverage[i] << " alpha " << k_alpha
          << " texel " << std::hex << texels[i] << " under " << row[i];
    }
  }
}

namespace {

// Canvas contents in runs of eight and more pixels of one kind, which the
// row steps take apart: opaque, nearly opaque (alpha bytes 250 to 254),
// clear, of an alpha byte of 0 with colour bytes that are not (past their
// alpha, as only pixels written straight hold them) and seeded ones.
std::vector<uint32_t> runs_of_kinds(Scene& s, size_t n) {
  std::vector<uint32_t> px(n);
  for (size_t i = 0; i < n;) {
    const size_t run = std::min(n - i, size_t(8 + s.below(17)));
    const uint32_t kind = s.below(5);
    for (size_t j = i; j < i + run; ++j) {
      const uint32_t a = kind == 0 ? 255 : 250 + s.below(5);
      const uint32_t c = s.below(a + 1) << 16 | s.below(a + 1) << 8 | s.below(a + 1);
      px[j] = kind == 2 ? 0 : kind == 3 ? s.below(1 << 24) | 1 : kind == 4 ? s.pixel() : a << 24 | c;
    }
    i += run;
  }
  return px;
}

}  // namespace

// The row steps that leave out work over opaque or clear pixels (the
// blend modes' alpha over opaque ones, source-over's faded pictures over
// clear ones) against the steps that work everything out, which a clip
// showing every pixel takes: seeded pictures drawn at whole places, at
// fractional ones, scaled and turned, and seeded shapes filled, under
// source-over and the blend modes, at global alphas of 1, seeded ones and
// nearly 0, over seeded runs of canvas contents; each pixel is the same
// either way.
TEST(CanvasComposite, RowShortcutsMatchTheStepsUnderAClipShowingEverything) {
  for (uint32_t seed = 0; seed < 600; ++seed) {
    Scene s(seed, seed % 2 == 1);
    const int32_t w = 9 + int32_t(s.below(72)), h = 1 + int32_t(s.below(24));
    const std::vector<uint32_t> under = runs_of_kinds(s, size_t(w) * size_t(h));
    const canvas::CompositeOp op{uint8_t(s.below(3) == 0 ? 0 : 11 + s.below(15))};
    const double alphas[] = {1, s.uniform(0, 1), 0x1p-90};
    const double alpha = alphas[s.below(3)];
    const uint32_t kind = s.below(5);  // whole place, fractional place, scaled, turned, a shape
    canvas::Canvas cv{uint32_t(w), uint32_t(h)}, shown_all{uint32_t(w), uint32_t(h)};
    cv.written_pixels().assign(under.begin(), under.end());
    shown_all.written_pixels().assign(under.begin(), under.end());
    shown_all.path().rect(0, 0, w, h, {});
    shown_all.clip(canvas::FillRule::NonZero);
    const image::Image img = seeded_picture(s, 1 + s.below(uint32_t(w) + 8), 1 + s.below(uint32_t(h) + 4));
    const double x = std::floor(s.uniform(-4, w)), y = std::floor(s.uniform(-3, h)), turn = s.uniform(-3, 3);
    const double fx = s.uniform(0, 1), fy = s.uniform(0, 1), kx = s.uniform(0.3, 3), ky = s.uniform(0.3, 3);
    const std::vector<canvas::Polyline> shape = s.shape(w, h);
    canvas::Paint paint;
    paint.color = s.colour();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " " << op.name() << " alpha " << alpha << " kind " << kind
                                    << " " << w << "x" << h);
    for (canvas::Canvas* c : {&cv, &shown_all}) {
      ASSERT_TRUE(c->set_composite(op.name()));
      c->set_global_alpha(alpha);
      if (kind == 0) c->draw_image_at(img, x, y);
      if (kind == 1) c->draw_image_at(img, x + fx, y + fy);
      if (kind == 2) c->draw_image(img, 0, 0, img.width, img.height, x + fx, y, img.width * kx, img.height * ky);
      if (kind == 3) {
        c->translate(w / 2.0, h / 2.0), c->rotate(turn), c->scale(kx, ky);
        c->draw_image_at(img, -img.width / 2.0, -img.height / 2.0);
      }
      if (kind == 4) {
        set_path(*c, shape[0]);
        c->set_fill_paint(paint);
        c->fill(canvas::FillRule::NonZero);
      }
    }
    for (size_t i = 0; i < under.size(); ++i)
      ASSERT_EQ(cv.pixels()[i], shown_all.pixels()[i])
          << "pixel " << i % size_t(w) << "," << i / size_t(w) << " under " << std::hex << under[i];
  }
}


// Packed texels under a global alpha over rows they wholly cover (and, for
// the steps beside them, rows with a partly covered end column), the
// texels and the pixels beneath in seeded runs of every kind the row steps
// take apart (opaque, nearly opaque, clear, colour bytes over an alpha of
// 0, seeded), at the global alphas where the steps turn and seeded ones:
// each pixel is the one-pixel compositor's.
TEST(CanvasComposite, FadedTexelRowsOverRunsOfEveryKindMatchTheOnePixelCompositor) {
  const canvas::CompositeOp over{0};
  const float alphas[] = {1.0f / 255, 0.001f, 0.1f, 0.5f, 0.999f, 1 - 0x1p-24f, 0x1p-100f, 1.0f};
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    Scene s(seed, seed % 2 == 1);
    const size_t n = 8 + s.below(70);
    const std::vector<uint32_t> texels = runs_of_kinds(s, n), row = runs_of_kinds(s, n);
    const float k_alpha = seed % 9 == 8 ? float(s.uniform(0, 1)) : alphas[seed % 9];
    std::vector<float> coverage(n, 1.0f);
    if (seed % 4 == 3) coverage[s.below(2) ? 0 : n - 1] = float(s.uniform(0, 1));
    std::vector<uint32_t> drawn = row;
    canvas::source_over_texels(texels.data(), k_alpha, coverage.data(), drawn.data(), n);
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(drawn[i], canvas::composite_premul(over, canvas::unpack_pixel(texels[i]), k_alpha * coverage[i],
                                                   row[i], nullptr))
          << "seed " << seed << " pixel " << i << " of " << n << " alpha " << k_alpha << " texel " << std::hex
          << texels[i] << " under " << row[i];
  }
}
