// Colour matrices, drop shadows and blended drawing over premultiplied layers.
#include "raster/effects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "image/blend.h"

namespace {

image::Image solid(uint32_t w, uint32_t h, uint32_t pixel) {
  image::Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t{w} * h, pixel);
  return img;
}

int channel(uint32_t p, int shift) { return int(p >> shift & 0xFF); }

TEST(ColourMatrix, IdentityKeepsPremultipliedPixelsAndOpacityScalesAlpha) {
  std::mt19937 rng(7);
  image::Image img = solid(64, 1, 0);
  // The colours are drawn apart from the alpha and may exceed it; premultiply scales them down to
  // it, so every pixel is a valid premultiplied input, low alphas included.
  for (uint32_t& p : img.pixels) {
    uint32_t a = rng() % 256, r = rng() % 256, g = rng() % 256, b = rng() % 256;
    p = image::premultiply(r, g, b, a);
  }
  image::Image same = img;
  // A matrix made with no arguments has to act as the identity, to within one level of rounding in
  // each channel.
  raster::apply_colour_matrix(same, {});
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    for (int shift : {0, 8, 16, 24}) EXPECT_NEAR(channel(same.pixels[i], shift), channel(img.pixels[i], shift), 1) << i;
  }
  raster::ColourMatrix half;
  half.alpha = 0.5f;
  image::Image faded = solid(1, 1, image::premultiply(200, 100, 50, 255));
  raster::apply_colour_matrix(faded, half);
  // Half of 255 is 127.5, which has to round up to 128; red then follows the new alpha, 200 x 128
  // / 255 = 100.4.
  EXPECT_EQ(faded.pixels[0] >> 24, 128u);
  EXPECT_NEAR(channel(faded.pixels[0], 16), 100, 1);  // 200 at alpha 128, premultiplied
}

TEST(DropShadow, BlurKeepsTheShadowsWeightAndIsSymmetric) {
  // A 10 x 10 square at (5, 15) of an 80 x 40 image, its shadow 40 px right.
  for (float sigma : {0.0f, 1.5f, 3.0f, 6.0f}) {
    image::Image img = solid(80, 40, 0);
    for (int y = 15; y < 25; ++y)
      for (int x = 5; x < 15; ++x) img.pixels[size_t(y) * 80 + size_t(x)] = 0xFF000000;
    raster::apply_drop_shadow(img, 40, 0, sigma, 0xFF0000FF);
    // Counting starts at column 25, clear of the square at columns 5 to 14, so only the shadow,
    // centred on columns 45 to 54, is weighed. Its 100 opaque pixels make 25500, and the 3% slack
    // is 765.
    uint64_t weight = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 25; x < 80; ++x) weight += img.pixels[size_t(y) * 80 + size_t(x)] >> 24;
    EXPECT_NEAR(double(weight), 100.0 * 255, 100.0 * 255 * 0.03) << sigma;
    // The shadow's centre row is the same either side of its centre (x = 49.5).
    for (int d = 0; d < 15; ++d) {
      EXPECT_NEAR(int(img.pixels[20 * 80 + 49 - d] >> 24), int(img.pixels[20 * 80 + 50 + d] >> 24), 2)
          << sigma << " " << d;
    }
    EXPECT_EQ(img.pixels[20 * 80 + 10], 0xFF000000u) << "the square stays over its shadow";
  }
}

TEST(DrawBlended, GroupBackdropAlphaWeighsTheBlend) {
  const uint32_t source = image::premultiply(200, 100, 50, 255), under = 0x2850dc;  // (40, 80, 220)
  // The loop passes every value between the two constants, so the blend modes have to be numbered
  // without gaps.
  for (uint8_t mode = image::blend::kMultiply; mode <= image::blend::kLuminosity; ++mode) {
    raster::Surface plain(4, 1), none(4, 1), full(4, 1);
    for (raster::Surface* s : {&plain, &none, &full}) std::fill(s->pixels.begin(), s->pixels.end(), under);
    image::Image img = solid(4, 1, source);
    raster::draw_blended(plain, img, 0, 0, mode, 1.0f);
    // The group's backdrop alpha, a byte for each of the four pixels. All three surfaces start
    // from the same page colour, so these bytes alone can make none and full differ.
    const uint8_t zero[4] = {0, 0, 0, 0}, one[4] = {255, 255, 255, 255};
    raster::draw_blended_in_group(none, img, 0, 0, mode, 1.0f, zero);
    raster::draw_blended_in_group(full, img, 0, 0, mode, 1.0f, one);
    // No backdrop: the source as it is; a whole one: the blend over the page.
    EXPECT_EQ(none.pixels[0], 0xc86432u) << int(mode);
    EXPECT_EQ(full.pixels[0], plain.pixels[0]) << int(mode);
  }
}

}  // namespace
