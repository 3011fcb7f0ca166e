#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/surface.h"

namespace {

using raster::RoundedRect;
using raster::Surface;

// Exact strength of a box blurred by a Gaussian (sigma widened by the
// pixel's own box filter) at the pixel centred at (px, py).
double exact(double px, double py, const RoundedRect& r, double sigma) {
  double s = std::sqrt(sigma * sigma + 1.0 / 12.0), k = 1 / (s * std::sqrt(2.0));
  auto prof = [&](double lo, double hi, double d) {
    return 0.5 * (std::erf((hi - d) * k) - std::erf((lo - d) * k));
  };
  return prof(r.x, r.x + r.w, px) * prof(r.y, r.y + r.h, py);
}

TEST(Shadow, MatchesTheGaussianProfile) {
  for (float sigma : {1.0f, 2.5f, 6.0f}) {
    Surface s(80, 60);
    RoundedRect shadow{20, 15, 40, 30, {}};
    RoundedRect box{0, 0, 0, 0, {}};  // masks nothing
    s.draw_box_shadow(shadow, sigma, 0xFFFFFFFF, false, box);
    for (size_t y = 0; y < 60; ++y)
      for (size_t x = 0; x < 80; ++x) {
        double g = exact(x + 0.5, y + 0.5, shadow, sigma);
        // Weight w = g * 255 + 0.5 truncated; white over black gives (255 * e(w)) >> 8.
        int w = int(g * 255 + 0.5);
        int want = w < 1 ? 0 : (255 * (w + (w >> 7))) >> 8;
        ASSERT_NEAR(int(s.pixels[y * 80 + x] & 0xFF), want, 1) << x << "," << y << " sigma " << sigma;
      }
  }
}

TEST(Shadow, OuterIsMaskedByTheBox) {
  Surface s(140, 140);
  RoundedRect r{20, 20, 100, 100, {}};
  s.draw_box_shadow(r, 5, 0xFFFFFFFF, false, r);
  EXPECT_EQ(s.pixels[70 * 140 + 70], 0u);
  EXPECT_NE(s.pixels[70 * 140 + 18], 0u);
  // Bounds: 3 sigma + 1 = 16 beyond the shadow, nothing outside them.
  EXPECT_EQ(s.pixels[70 * 140 + 3], 0u);
}

TEST(Shadow, HardEdgedOffsetShadow) {
  Surface s(100, 40);
  RoundedRect box{10, 10, 40, 20, {}};
  RoundedRect shadow{30, 10, 40, 20, {}};
  s.draw_box_shadow(shadow, 0.001f, 0xFFFFFFFF, false, box);
  EXPECT_EQ(s.pixels[20 * 100 + 40], 0u);         // under the box
  EXPECT_EQ(s.pixels[20 * 100 + 60], 0xFFFFFFu);  // shadow beside it
  EXPECT_EQ(s.pixels[20 * 100 + 75], 0u);
}

TEST(Shadow, InsetPaintsARim) {
  Surface s(60, 60);
  RoundedRect r{10, 10, 40, 40, {}};
  s.draw_box_shadow(r, 3, 0xFFFFFFFF, true, r);
  EXPECT_EQ(s.pixels[30 * 60 + 30], 0u);
  EXPECT_GT(s.pixels[30 * 60 + 10] & 0xFF, 100u);
  EXPECT_EQ(s.pixels[30 * 60 + 5], 0u);
}

TEST(Shadow, RoundedCornersFollowTheExactIntegral) {
  // With radii, corner pixels come from the sampled integration; compare a
  // rounded shadow with a numerical 2D convolution of its shape.
  RoundedRect sh{20, 20, 40, 40, {12, 12, 12, 12}};
  float sigma = 3;
  Surface s(80, 80);
  s.draw_box_shadow(sh, sigma, 0xFFFFFFFF, false, {0, 0, 0, 0, {}});
  double sd = std::sqrt(sigma * sigma + 1.0 / 12.0);
  auto inside = [&](double x, double y) {
    return raster::rounded_rect_coverage(float(x), float(y), sh.x, sh.y, sh.w, sh.h, sh.radii) > 0.5f;
  };
  for (auto [px, py] : std::vector<std::pair<int, int>>{{22, 22}, {25, 21}, {18, 18}, {28, 24}}) {
    double sum = 0, norm = 0;
    for (double dy = -12; dy <= 12; dy += 0.25)
      for (double dx = -12; dx <= 12; dx += 0.25) {
        double wgt = std::exp(-(dx * dx + dy * dy) / (2 * sd * sd));
        norm += wgt;
        if (inside(px + 0.5 + dx, py + 0.5 + dy)) sum += wgt;
      }
    int want = int(sum / norm * 255 + 0.5);
    EXPECT_NEAR(int(s.pixels[py * 80 + px] & 0xFF), want, 6) << px << "," << py;
  }
}

// A shadow painted whole shares corner profiles between the rows whose blur
// spans the whole shadow and between columns mirrored about its centre;
// painted one pixel at a time (a clip of one pixel) it shares nothing.
// Seeded shapes, blurs up to several times their size, equal and unequal
// radii, whole and fractional places, outer and inset, over a non-blank
// surface: both ways give the same bytes.
TEST(Shadow, WholePaintMatchesPixelByPixelPaint) {
  std::mt19937 rng(20270102);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  constexpr int32_t W = 150, H = 130;
  for (int round = 0; round < 40; ++round) {
    float w = uni(4, 90), h = uni(4, 90);
    RoundedRect box{uni(-20, 100), uni(-20, 90), w, h,
                    {uni(0, w / 2), uni(0, w / 2), uni(0, h / 2), uni(0, h / 2)}};
    if (round % 4 == 0) box.radii = {0, 0, 0, 0};
    if (round % 4 == 1) box.radii.fill(uni(1, std::fmin(w, h) / 2));
    float spread = uni(-6, 12), ox = uni(-15, 15), oy = uni(-15, 15);
    if (round % 5 < 3) {  // whole pixels, as most pages lay out, so columns mirror
      for (float* v : {&box.x, &box.y, &box.w, &box.h, &spread, &ox, &oy}) *v = std::round(*v);
      for (float& r : box.radii) r = std::round(r);
    }
    RoundedRect shadow{box.x + ox - spread, box.y + oy - spread, box.w + 2 * spread, box.h + 2 * spread,
                       box.radii};
    for (float& r : shadow.radii) r = std::fmax(r + spread, 0.0f);
    float sigma = round % 3 == 0 ? uni(0.3f, 4) : uni(10, 120);
    bool inset = round % 2 == 1;
    uint32_t colour = (uint32_t(rng()) | 0x20000000) & 0xFFFFFFFF;
    Surface whole(W, H), single(W, H);
    for (size_t i = 0; i < whole.pixels.size(); ++i) whole.pixels[i] = single.pixels[i] = rng() | 0xFF000000;
    whole.draw_box_shadow(shadow, sigma, colour, inset, box);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        single.clip = {x, y, x + 1, y + 1};
        single.draw_box_shadow(shadow, sigma, colour, inset, box);
      }
    for (size_t i = 0; i < whole.pixels.size(); ++i)
      ASSERT_EQ(whole.pixels[i], single.pixels[i])
          << "round " << round << " pixel " << i % W << "," << i / W << " sigma " << sigma;
  }
}

// The second surface of a layer pair takes the weights the first kept for
// the same shadow; another alpha, blur or place is another shadow. Each
// drawing on the white surface matches the same one painted pixel by pixel
// on a plain white surface, which keeps and takes nothing.
TEST(Shadow, LayerPairSecondDrawingMatchesItsOwnPaint) {
  RoundedRect box{23.5f, 31, 60, 44, {14, 14, 6, 6}};
  RoundedRect shadow{box.x + 7, box.y - 4, box.w + 6, box.h + 6, {17, 17, 9, 9}};
  struct Case {
    uint32_t first, second;
    float first_sigma, second_sigma;
    float second_dx;
    bool inset;
  } cases[] = {
      {0xC0203040, 0xC0203040, 40, 40, 0, false},  // the same shadow twice
      {0xC0203040, 0xC0FF8000, 40, 40, 0, false},  // the same weights, another colour
      {0xC0203040, 0x70203040, 40, 40, 0, false},  // another alpha
      {0xC0203040, 0xC0203040, 40, 12, 0, false},  // another blur
      {0xC0203040, 0xC0203040, 40, 40, 1, false},  // moved a pixel
      {0xC0203040, 0xC0203040, 25, 25, 0, true},   // inset, twice
  };
  for (const Case& c : cases) {
    raster::LayerPair pair(120, 110);
    RoundedRect moved_shadow = shadow, moved_box = box;
    moved_shadow.x += c.second_dx;
    moved_box.x += c.second_dx;
    pair.black.draw_box_shadow(shadow, c.first_sigma, c.first, c.inset, box);
    pair.white.draw_box_shadow(moved_shadow, c.second_sigma, c.second, c.inset, moved_box);
    Surface single(120, 110);
    std::fill(single.pixels.begin(), single.pixels.end(), 0x00FFFFFFu);
    for (int32_t y = 0; y < 110; ++y)
      for (int32_t x = 0; x < 120; ++x) {
        single.clip = {x, y, x + 1, y + 1};
        single.draw_box_shadow(moved_shadow, c.second_sigma, c.second, c.inset, moved_box);
      }
    for (size_t i = 0; i < single.pixels.size(); ++i)
      ASSERT_EQ(pair.white.pixels[i], single.pixels[i])
          << std::hex << c.first << " then " << c.second << std::dec << " sigma " << c.second_sigma
          << " dx " << c.second_dx << " pixel " << i % 120 << "," << i / 120;
  }
}

TEST(Shadow, NoBlurOrNoAlphaDrawsNothing) {
  auto rec = Surface::recording(50, 50);
  rec.draw_box_shadow({5, 5, 10, 10, {}}, 0, 0xFF000000, false, {0, 0, 1, 1, {}});
  rec.draw_box_shadow({5, 5, 10, 10, {}}, -1, 0xFF000000, false, {0, 0, 1, 1, {}});
  rec.draw_box_shadow({5, 5, 10, 10, {}}, 2, 0x00000000, false, {0, 0, 1, 1, {}});
  EXPECT_TRUE(rec.recorder->empty());
}

}  // namespace
