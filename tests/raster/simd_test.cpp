#include "raster/simd/span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>

#include "raster/pixel.h"
#include "raster/surface.h"
#include "text/context.h"

namespace {

// Runs `draw` on a copy of `base` once with the vector paths and once with
// the scalar ones; the two results must be identical.
template <typename Draw>
void expect_same(const raster::Surface& base, Draw draw) {
  raster::Surface vec(base.width, base.height), scalar(base.width, base.height);
  vec.pixels = scalar.pixels = base.pixels;
  raster::simd::set_vector_paths_enabled(true);
  draw(vec);
  raster::simd::set_vector_paths_enabled(false);
  draw(scalar);
  raster::simd::set_vector_paths_enabled(true);
  ASSERT_EQ(vec.pixels, scalar.pixels);
}

raster::Surface random_surface(std::mt19937& rng, size_t w, size_t h) {
  raster::Surface s(w, h);
  for (auto& p : s.pixels) p = rng() & 0x00FFFFFF;
  return s;
}

TEST(Simd, SpanFillsMatchTheScalarBlend) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(11);
  for (int n = 0; n < 300; ++n) {
    auto s = random_surface(rng, 40, 3);
    uint32_t colour = rng();
    float x = float(rng() % 400) / 10 - 5, w = float(rng() % 500) / 10;
    expect_same(s, [&](raster::Surface& t) { t.fill_rect(x, 0, w, 3, colour); });
    expect_same(s, [&](raster::Surface& t) { t.fill_rounded_rect(x, 0, w, 3, {1, 2, 0, 1}, colour); });
  }
}

// The opaque fill writes every pixel of its span and nothing either side,
// whatever the span's alignment and length (the head, the aligned body, the
// overlapping tail).
TEST(Simd, SolidFillWritesExactlyItsSpan) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  alignas(32) uint32_t buffer[256];
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t count = 8; count < 200; ++count) {
      std::fill(std::begin(buffer), std::end(buffer), 0xABCDEFu);
      raster::simd::fill_solid_x8(buffer + 16 + offset, count, 0x123456);
      for (size_t i = 0; i < 256; ++i) {
        bool inside = i >= 16 + offset && i < 16 + offset + count;
        ASSERT_EQ(buffer[i], inside ? 0x123456u : 0xABCDEFu) << offset << " " << count << " " << i;
      }
    }
  }
}

// Packed RGB bytes: every pixel it says it did is right, it leaves at least
// three pixels and does all but fewer than eleven, and it never writes past
// the room for `count` pixels.
TEST(Simd, RgbPackingStaysInsideItsRoom) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(14);
  for (size_t count = 0; count < 70; ++count) {
    std::vector<uint32_t> px(count);
    for (auto& p : px) p = rng() & 0xFFFFFF;
    std::vector<uint8_t> out(3 * count + 16, 0xEE);
    size_t n = raster::simd::pack_rgb_x8(px.data(), count, out.data());
    EXPECT_EQ(n % 8, 0u);
    EXPECT_LE(n + 3, std::max<size_t>(count, 3));
    EXPECT_LT(count - n, 11u);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(out[3 * i], px[i] >> 16) << count << " " << i;
      ASSERT_EQ(out[3 * i + 1], (px[i] >> 8) & 0xFF) << count << " " << i;
      ASSERT_EQ(out[3 * i + 2], px[i] & 0xFF) << count << " " << i;
    }
    for (size_t i = 3 * count; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << count << " " << i;
  }
}

// Glyph masks with runs of empty bytes, at opaque and translucent colours,
// placed across the clip's edges: the vector blend gives the scalar pixels.
TEST(Simd, GlyphsMatchTheScalarBlend) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(15);
  for (int n = 0; n < 300; ++n) {
    auto s = random_surface(rng, 45, 12);
    text::GlyphBitmap bm;
    bm.width = 1 + rng() % 40;
    bm.height = 1 + rng() % 10;
    bm.coverage.resize(size_t{bm.width} * bm.height);
    for (auto& c : bm.coverage) c = (rng() % 3 == 0) ? 0 : (rng() % 4 == 0 ? 255 : rng() & 0xFF);
    if (n % 5 == 0) std::fill(bm.coverage.begin(), bm.coverage.begin() + bm.coverage.size() / 2, 0);
    uint32_t colour = (n % 3 == 0) ? (0xFF000000 | (rng() & 0xFFFFFF)) : rng();
    int32_t x = int32_t(rng() % 50) - 10, y = int32_t(rng() % 14) - 3;
    expect_same(s, [&](raster::Surface& t) { t.draw_glyph(bm, x, y, colour); });
  }
}

// The end of a glyph row: each of the first `count` pixels with coverage is
// blended as the scalar rule does, and no other pixel changes, not even in
// the byte the blend does not keep, while the coverage bytes past `count`
// (the next row's) are not 0.
TEST(Simd, GlyphRowEndsTouchOnlyTheirCoveredPixels) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::array<uint16_t, 256> weights;
  for (size_t k = 0; k < 256; ++k) weights[k] = uint16_t(raster::detail::expand(uint32_t(k)));
  struct Case {
    size_t count;
    std::array<uint8_t, 8> coverage;
  } cases[] = {
      {1, {255, 9, 9, 9, 9, 9, 9, 9}},       {1, {0, 255, 255, 255, 255, 255, 255, 255}},
      {3, {17, 0, 200, 1, 1, 1, 1, 1}},      {5, {0, 0, 0, 0, 0, 128, 128, 128}},
      {7, {1, 2, 0, 128, 254, 255, 64, 99}}, {8, {255, 0, 128, 3, 0, 77, 255, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::array<uint32_t, 10> pixels;
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xAB000000u | uint32_t(0x102030 * (i + 1));
    std::array<uint32_t, 10> expected = pixels;
    for (size_t i = 0; i < c.count; ++i)
      if (c.coverage[i]) expected[i + 1] = raster::detail::solid_blend(pixels[i + 1], 0x3366CC, weights[c.coverage[i]]);
    raster::simd::blend_coverage_tail_x8(pixels.data() + 1, c.coverage.data(), c.count, weights.data(), 0x3366CC);
    EXPECT_EQ(pixels, expected);
  }
}

TEST(Simd, ImageBlendsMatchTheScalarBlend) {
  if (!raster::simd::has_sse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  std::mt19937 rng(12);
  for (int n = 0; n < 300; ++n) {
    auto s = random_surface(rng, 37, 4);
    uint32_t w = 1 + rng() % 40;
    image::Image img{image::Pixels(w * 4), w, 4};
    for (auto& p : img.pixels) {
      uint32_t a = (rng() % 3 == 0) ? 255 : rng() & 0xFF;
      p = a << 24;
      for (int sh = 0; sh < 24; sh += 8) p |= (rng() % (a + 1)) << sh;
    }
    // Some rows that break premultiplication must also agree.
    if (n % 10 == 0) img.pixels[0] = 0x40FFFFFF;
    float opacity = (n % 4 == 0) ? 1.0f : float(rng() % 1100) / 1000.0f;
    int32_t x = int32_t(rng() % 20) - 5;
    expect_same(s, [&](raster::Surface& t) { t.draw_image(img, x, 0, opacity); });
  }
}

TEST(Simd, KernelsDirectly) {
  if (!raster::simd::has_avx2() || !raster::simd::has_sse41()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(13);
  std::vector<uint32_t> d8(21), d4, src(21);
  for (auto& p : d8) p = rng() & 0xFFFFFF;
  for (auto& p : src) p = 0xFF000000 | (rng() & 0xFFFFFF);
  d4 = d8;
  EXPECT_EQ(raster::simd::blend_image_span_x8(d8.data(), 21, src.data(), 19, 256), 16u);
  EXPECT_EQ(raster::simd::blend_image_span_x4(d4.data(), 21, src.data(), 19, 256), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(d8[i], src[i] & 0xFFFFFF);
    EXPECT_EQ(d4[i], src[i] & 0xFFFFFF);
  }
  EXPECT_EQ(d8[16], d4[16]);
  EXPECT_EQ(raster::simd::fill_span_x8(d8.data(), 15, 0x123456, 256), 8u);
  EXPECT_EQ(d8[7], 0x123456u);
}

// The group mix kernel gives the scalar rule for every alpha edge and
// seeded pixels, over spans of every length up to a few blocks (a masked
// last block included), and writes nothing past the span.
TEST(Simd, MixSpanMatchesTheScalarRule) {
  if (!raster::simd::has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(29);
  for (uint32_t a : {0u, 1u, 127u, 128u, 200u, 254u, 255u}) {
    for (size_t count = 1; count <= 27; ++count) {
      std::vector<uint32_t> dst(count + 8), src(count + 8);
      for (auto& p : dst) p = rng() & 0xFFFFFF;
      for (auto& p : src) p = rng() & 0xFFFFFF;
      src[0] = dst[0];  // a pixel the group left as it was
      std::vector<uint32_t> expected = dst;
      for (size_t i = 0; i < count; ++i) expected[i] = raster::detail::mix(dst[i], src[i], a);
      raster::simd::mix_span_x8(dst.data(), src.data(), count, a);
      ASSERT_EQ(dst, expected) << "alpha " << a << ", " << count << " pixels";
    }
  }
  // The rule itself at its ends and a half: round((S a + D (255 - a)) / 255).
  EXPECT_EQ(raster::detail::mix(0x102030, 0xFFFFFF, 255), 0xFFFFFFu);
  EXPECT_EQ(raster::detail::mix(0x102030, 0xFFFFFF, 0), 0x102030u);
  EXPECT_EQ(raster::detail::mix(0x000000, 0xFF80FF, 128), 0x804080u);
}

}  // namespace
