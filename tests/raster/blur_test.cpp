// Gaussian blurs of premultiplied images and alpha planes by three box blurs.
#include "raster/blur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

image::Image blank(uint32_t w, uint32_t h) {
  image::Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t{w} * h, 0);
  return img;
}

uint32_t alpha(const image::Image& img, uint32_t x, uint32_t y) { return img.pixels[size_t{y} * img.width + x] >> 24; }

// Sigmas of odd and even box widths, small and large.
constexpr float kSigmas[] = {0.8f, 1.0f, 2.5f, 5.0f, 13.0f, 40.0f};

TEST(Blur, KeepsTheWeightAndSpreadsAlikeEachWay) {
  for (float sigma : kSigmas) {
    const int32_t reach = raster::blur_reach(sigma);
    ASSERT_GT(reach, 0) << sigma;
    EXPECT_LE(reach, 3 * sigma + 1) << sigma;
    // A square as wide as the blur, so that no pixel's share rounds away.
    const uint32_t half = uint32_t(reach) / 2 + 2, side = 2 * (half + uint32_t(reach)) + 7, mid = side / 2;
    image::Image img = blank(side, side);
    for (uint32_t y = mid - half; y <= mid + half; ++y)
      for (uint32_t x = mid - half; x <= mid + half; ++x) img.pixels[size_t{y} * side + x] = 0xFFFFFFFF;
    raster::blur_image(img, sigma);
    uint64_t weight = 0;
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        const uint32_t p = img.pixels[size_t{y} * side + x];
        weight += p >> 24;
        // Every channel is blurred alike.
        ASSERT_EQ(p & 0xFF, p >> 24) << sigma << " at " << x << "," << y;
        // Nothing lands past the reach.
        const uint32_t dx = x > mid ? x - mid : mid - x, dy = y > mid ? y - mid : mid - y;
        if (dx > uint32_t(reach) + half || dy > uint32_t(reach) + half) {
          ASSERT_EQ(p, 0u) << sigma << " at " << x << "," << y;
        }
      }
    }
    const double area = double(2 * half + 1) * (2 * half + 1);
    EXPECT_NEAR(double(weight), area * 255, area * 255 * 0.01) << sigma;
    // An even box width leans a pixel one way in one pass and back in the next.
    for (uint32_t d = 1; d < mid; ++d) {
      EXPECT_NEAR(int(alpha(img, mid - d, mid)), int(alpha(img, mid + d, mid)), 1) << sigma << " " << d;
      EXPECT_NEAR(int(alpha(img, mid, mid - d)), int(alpha(img, mid, mid + d)), 1) << sigma << " " << d;
    }
  }
}

TEST(Blur, SigmaBelowOneBoxChangesNothing) {
  for (float sigma : {0.0f, -3.0f, 0.3f, 0.5f}) {
    image::Image img = blank(9, 9);
    img.pixels[40] = 0xFF102030;
    raster::blur_image(img, sigma);
    EXPECT_EQ(img.pixels[40], 0xFF102030u) << sigma;
    EXPECT_EQ(raster::blur_reach(sigma), 0) << sigma;
  }
}

// Past the largest sigma, as in Chromium, every blur is that one.
TEST(Blur, SigmasPastTheLargestBlurAsIt) {
  auto blurred = [](float sigma) {
    image::Image img = blank(400, 400);
    for (uint32_t y = 100; y < 300; ++y)
      for (uint32_t x = 100; x < 300; ++x) img.pixels[size_t{y} * 400 + x] = 0xFFFFFFFF;
    raster::blur_image(img, sigma);
    return img;
  };
  const image::Image largest = blurred(532);
  EXPECT_NE(blurred(400).pixels, largest.pixels);
  for (float sigma : {600.0f, 2000.0f, 1e7f}) {
    EXPECT_EQ(blurred(sigma).pixels, largest.pixels) << sigma;
    EXPECT_EQ(raster::blur_reach(sigma), raster::blur_reach(532)) << sigma;
  }
}

// An image cut close to what it holds is blurred as the same pixels of a
// roomy one are: the sums that spread past its edges come back in.
TEST(Blur, ImageCutShortOfTheSpreadBlursAsAWholeOne) {
  std::mt19937 rng(11);
  for (float sigma : kSigmas) {
    const uint32_t pad = uint32_t(raster::blur_reach(sigma)) * 2 + 4;
    const uint32_t w = 23, h = 17;
    image::Image cut = blank(w, h), whole = blank(w + 2 * pad, h + 2 * pad);
    for (uint32_t y = 3; y < h - 3; ++y) {
      for (uint32_t x = 3; x < w - 3; ++x) {
        const uint32_t a = rng() % 256, v = a ? rng() % (a + 1) : 0;
        const uint32_t p = a << 24 | v << 16 | v << 8 | v;
        cut.pixels[size_t{y} * w + x] = p;
        whole.pixels[size_t{y + pad} * whole.width + x + pad] = p;
      }
    }
    raster::blur_image(cut, sigma);
    raster::blur_image(whole, sigma);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(cut.pixels[size_t{y} * w + x], whole.pixels[size_t{y + pad} * whole.width + x + pad])
            << sigma << " at " << x << "," << y;
  }
}

TEST(Blur, PlaneBlursAsTheImagesAlpha) {
  std::mt19937 rng(5);
  for (float sigma : kSigmas) {
    const uint32_t w = 70, h = 41;
    image::Image img = blank(w, h);
    std::vector<uint8_t> plane(size_t{w} * h);
    for (size_t i = 0; i < plane.size(); ++i) {
      plane[i] = rng() % 3 == 0 ? uint8_t(rng()) : 0;
      img.pixels[i] = uint32_t{plane[i]} << 24;
    }
    raster::blur_image(img, sigma);
    raster::blur_plane(plane, w, h, sigma);
    for (size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(img.pixels[i] >> 24, plane[i]) << sigma << " at " << i;
  }
}

}  // namespace
