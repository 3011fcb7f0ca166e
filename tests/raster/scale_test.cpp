/*
 * Checks scale_image against a slow reference built here: halved() is repeated while both sides
 * are at least twice the target, then bilinear() samples what is left over the requested window.
 * Comparisons are exact, so the reference's rounding, truncation and single-precision arithmetic
 * are part of what is pinned down. Other tests work single pixels out by hand or check window,
 * empty-size and premultiplied-alpha rules. Source pictures come from fixed seeds, so a failure
 * repeats.
 */
#include "raster/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using image::Image;

// Alpha is drawn first because it bounds the colours: rng() % (a + 1) lies in 0..a, and at alpha 0
// it can only give 0.
Image random_image(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  Image img{image::Pixels(size_t{w} * h), w, h};
  for (auto& p : img.pixels) {
    uint32_t a = rng() & 0xFF;
    p = a << 24;
    for (int sh = 0; sh < 24; sh += 8) p |= (rng() % (a + 1)) << sh;  // premultiplied
  }
  return img;
}

// Adding 2 before the shift rounds halves up: 1 + 1 + 0 + 0 gives (2 + 2) >> 2 = 1. Four times 255
// still gives 255, so no channel spills into the next.
uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 24; sh += 8)
    out |= (((a >> sh & 0xFF) + (b >> sh & 0xFF) + (c >> sh & 0xFF) + (d >> sh & 0xFF) + 2) >> 2) << sh;
  return out;
}

// One reference halving pass.
Image halved(const Image& s) {
  // An odd last row or column is dropped: width 7 becomes 3 and column 6 is never read. A side of
  // 1 would become 0, so callers stop before that.
  Image o{image::Pixels(size_t{s.width / 2} * (s.height / 2)), s.width / 2, s.height / 2};
  for (uint32_t j = 0; j < o.height; ++j)
    for (uint32_t i = 0; i < o.width; ++i) {
      auto p = [&](uint32_t x, uint32_t y) { return s.pixels[size_t{y} * s.width + x]; };
      o.pixels[size_t{j} * o.width + i] = mean4(p(2 * i, 2 * j), p(2 * i + 1, 2 * j), p(2 * i, 2 * j + 1), p(2 * i + 1, 2 * j + 1));
    }
  return o;
}

// The bilinear step written out pixel by pixel: four weights over the four
// neighbours, summed and shifted right by 16.
Image bilinear(const Image& s, uint32_t W, uint32_t H, raster::ScaleWindow win) {
  Image o{image::Pixels(size_t{win.x1 - win.x0} * (win.y1 - win.y0)), win.x1 - win.x0, win.y1 - win.y0};
  float sx = float(s.width) / float(W), sy = float(s.height) / float(H);
  // Gives the left or upper source index and the weight, in 256ths, of its neighbour. Pixel
  // centres are lined up, hence the two halves: from 2 to 4 pixels, i = 1 samples 1.5 * 0.5 - 0.5
  // = 0.25, so index 0 and weight 64. The first pixel would sample -0.25, which the clamp at 0
  // turns into index 0 alone.
  auto at = [](uint32_t i, float step, uint32_t n) {
    float f = std::fmax((float(i) + 0.5f) * step - 0.5f, 0.0f);
    uint32_t c = std::min(uint32_t(f), n - 1);
    return std::pair{c, std::min(uint32_t((f - float(c)) * 256.0f), 256u)};
  };
  for (uint32_t Y = win.y0; Y < win.y1; ++Y)
    for (uint32_t X = win.x0; X < win.x1; ++X) {
      auto [r, fy] = at(Y, sy, s.height);
      auto [c, fx] = at(X, sx, s.width);
      // At the far edge the neighbour is the pixel itself, so both weights fall on the same value
      // and the edge colour is kept.
      uint32_t r1 = std::min(r + 1, s.height - 1), c1 = std::min(c + 1, s.width - 1);
      auto p = [&](uint32_t x, uint32_t y, int sh) { return uint64_t(s.pixels[size_t{y} * s.width + x] >> sh & 0xFF); };
      uint32_t px = 0;
      // The four weights add up to 65536, so the shift by 16 divides by exactly their sum and a
      // flat colour comes through unchanged.
      for (int sh = 0; sh <= 24; sh += 8)
        px |= uint32_t(((256 - fx) * (256 - fy) * p(c, r, sh) + fx * (256 - fy) * p(c1, r, sh) +
                        (256 - fx) * fy * p(c, r1, sh) + fx * fy * p(c1, r1, sh)) >> 16) << sh;
      o.pixels[size_t{Y - win.y0} * o.width + X - win.x0] = px;
    }
  return o;
}

// Downscales by less than two, upscales, odd and one-pixel sides and windows
// give the pixels of the direct sum.
TEST(Scale, EqualsTheDirectBilinearSum) {
  struct Case {
    uint32_t sw, sh, w, h;
    raster::ScaleWindow win;
  };
  for (const Case& c : std::vector<Case>{{192, 108, 128, 72, {0, 0, 128, 72}},
                                         {192, 108, 131, 97, {5, 3, 120, 90}},
                                         {37, 23, 100, 61, {0, 0, 100, 61}},
                                         {37, 23, 100, 61, {99, 60, 100, 61}},
                                         {1, 1, 9, 4, {0, 0, 9, 4}},
                                         {1, 17, 3, 30, {0, 0, 3, 30}},
                                         {33, 1, 20, 1, {0, 0, 20, 1}},
                                         {64, 64, 64, 64, {0, 0, 64, 64}}}) {
    Image src = random_image(c.sw, c.sh, c.sw * 31 + c.w);
    EXPECT_EQ(raster::scale_image(src, c.w, c.h, c.win).pixels, bilinear(src, c.w, c.h, c.win).pixels)
        << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
  }
  // Two halvings, then the bilinear step.
  Image big = random_image(400, 300, 9);
  // 400 x 300 goes to 200 x 150 and 100 x 75, then stops because 100 is below 2 * 70.
  EXPECT_EQ(raster::scale_image(big, 70, 60, {0, 0, 70, 60}).pixels,
            bilinear(halved(halved(big)), 70, 60, {0, 0, 70, 60}).pixels);
}

// Seeded sizes shrunk by two to forty times, through any window: the pixels
// of the halving passes made whole, then the bilinear step over the window.
TEST(Scale, HalvedWindowsEqualWholeHalvings) {
  std::mt19937 rng(17);
  // Both ends are included. hi must not be below lo: at lo = hi + 1 the modulus would be 0.
  auto pick = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(rng() % (hi - lo + 1)); };
  for (int round = 0; round < 60; ++round) {
    uint32_t sw = pick(2, 400), sh = pick(2, 300);
    uint32_t w = std::max(sw / pick(2, 40), 1u), h = std::max(sh / pick(2, 40), 1u);
    // Halving needs both sides to be large enough, so a width near the source's stops it even when
    // the height could still shrink.
    if (round % 3 == 0) w = pick(1, sw);  // one side may halve no further
    uint32_t x0 = pick(0, w - 1), y0 = pick(0, h - 1);
    // x0 is at most w - 1, so x0 + 1 never passes w and the window holds at least one column; rows
    // work the same way.
    raster::ScaleWindow win{x0, y0, pick(x0 + 1, w), pick(y0 + 1, h)};
    if (round % 4 == 0) win = {0, 0, w, h};
    Image src = random_image(sw, sh, round);
    Image last = src;
    while (last.width >= 2 * w && last.height >= 2 * h && last.width >= 2 && last.height >= 2) last = halved(last);
    ASSERT_EQ(raster::scale_image(src, w, h, win).pixels, bilinear(last, w, h, win).pixels)
        << sw << "x" << sh << " to " << w << "x" << h << " window " << win.x0 << "," << win.y0 << " " << win.x1
        << "," << win.y1;
  }
}

// 7 is at least 2 * 3, so one halving gives 3 x 3. The bilinear step then runs at scale 1, where
// the neighbour weights are 0 and pixels are copied.
TEST(Scale, SevenToThreeHalvesOnceThenCopies) {
  Image src = random_image(7, 7, 1);
  Image out = raster::scale_image(src, 3, 3, {0, 0, 3, 3});
  EXPECT_EQ(out.pixels, halved(src).pixels);
}

TEST(Scale, ThousandToHundredHalvesThreeTimes) {
  Image src = random_image(1000, 1000, 2);
  Image h3 = halved(halved(halved(src)));
  ASSERT_EQ(h3.width, 125u);
  // Bilinear from 125 x 125 at scale 1.25 equals scaling h3 directly (no
  // further halving: 125 < 200).
  EXPECT_EQ(raster::scale_image(src, 100, 100, {0, 0, 100, 100}).pixels,
            raster::scale_image(h3, 100, 100, {0, 0, 100, 100}).pixels);
  // Column 0 of the output samples source x = max(0.5 * 1.25 - 0.5, 0) = 0.125 (fx = 32).
  Image row = raster::scale_image(src, 100, 100, {0, 0, 1, 1});
  // h3 is 125 pixels wide, so index 125 is the pixel below the first. With fx = fy = 32 the
  // weights are 224 and 32 along each axis.
  uint32_t p00 = h3.pixels[0], p10 = h3.pixels[1], p01 = h3.pixels[125], p11 = h3.pixels[126];
  uint32_t want = 0;
  for (int sh = 0; sh <= 24; sh += 8)
    want |= ((224 * 224 * (p00 >> sh & 0xFF) + 32 * 224 * (p10 >> sh & 0xFF) +
              224 * 32 * (p01 >> sh & 0xFF) + 32 * 32 * (p11 >> sh & 0xFF)) >> 16) << sh;
  EXPECT_EQ(row.pixels[0], want);
}

TEST(Scale, UpscaleWeights) {
  Image src{{0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000}, 2, 2};
  Image out = raster::scale_image(src, 4, 4, {0, 0, 4, 4});
  EXPECT_EQ(out.pixels[0], 0xFF000000u);                    // x = 0: column 0 only
  EXPECT_EQ(out.pixels[1] >> 16 & 0xFF, (64u * 255) >> 8);  // x = 0.25: fx = 64
  EXPECT_EQ(out.pixels[3], 0xFFFF0000u);
}

TEST(Scale, WindowsAndDegenerateTargets) {
  Image src = random_image(37, 23, 3);
  Image full = raster::scale_image(src, 100, 100, {0, 0, 100, 100});
  Image part = raster::scale_image(src, 100, 100, {10, 10, 20, 20});
  ASSERT_EQ(part.width, 10u);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x)
      ASSERT_EQ(part.pixels[y * 10 + x], full.pixels[(y + 10) * 100 + x + 10]);
  // A target width of 0 counts as 1, and the oversized window is cut to the resulting 1 x 5
  // picture.
  Image zero = raster::scale_image(src, 0, 5, {0, 0, 10, 10});
  EXPECT_EQ(zero.width, 1u);
  EXPECT_EQ(zero.height, 5u);
  EXPECT_EQ(zero.pixels, raster::scale_image(src, 1, 5, {0, 0, 1, 5}).pixels);
  // Here x1 is below x0, which must give an empty picture rather than a wrapped unsigned width.
  Image empty = raster::scale_image(src, 10, 10, {5, 0, 3, 10});
  EXPECT_EQ(empty.width, 0u);
  EXPECT_TRUE(empty.pixels.empty());
}

// Colour may not exceed alpha at any size. Both steps use the same weights for the four channels
// and round them alike, so the order of colour and alpha survives. The sizes cover halving with
// bilinear sampling and plain enlargement.
TEST(Scale, StaysPremultiplied) {
  Image src = random_image(64, 48, 4);
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{13, 7}, {100, 90}, {3, 3}}) {
    Image out = raster::scale_image(src, w, h, {0, 0, w, h});
    for (uint32_t p : out.pixels)
      for (int sh = 0; sh < 24; sh += 8) ASSERT_LE(p >> sh & 0xFF, p >> 24);
  }
  Image clear{image::Pixels(64, 0u), 8, 8};
  EXPECT_EQ(raster::scale_image(clear, 3, 3, {0, 0, 3, 3}).pixels, std::vector<uint32_t>(9, 0));
}

}  // namespace
