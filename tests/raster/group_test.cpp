// Group layers: a copy of the pixels beneath, mixed back at an opacity.
#include "raster/group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/pixel.h"

namespace {

uint32_t channel(uint32_t px, int shift) { return px >> shift & 0xFF; }

raster::Surface seeded_surface(uint32_t seed, size_t w, size_t h) {
  std::mt19937 rng(seed);
  raster::Surface s(w, h);
  for (auto& p : s.pixels) p = rng() & 0x00FFFFFF;
  return s;
}

// The layer starts as the pixels under its rectangle; what is painted into
// it at full opacity lands, mixed back, as that paint composited at the
// opacity (source-over of an opaque fill at 0.4 is 0.4 S + 0.6 D), and
// what it left alone, and everything outside it or the backdrop's clip,
// keeps its value.
TEST(GroupLayer, IsThePaintCompositedAtTheOpacity) {
  raster::Surface backdrop = seeded_surface(5, 40, 30);
  const raster::Pixels before_pixels = backdrop.pixels;
  raster::LayerBudget budget;
  std::optional<raster::GroupLayer> layer = raster::GroupLayer::take(backdrop, {10, 5, 30, 25}, budget);
  ASSERT_TRUE(layer);
  raster::Surface& s = layer->surface();
  ASSERT_EQ(s.width, 20u);
  ASSERT_EQ(s.height, 20u);
  for (size_t y = 0; y < 20; ++y)
    for (size_t x = 0; x < 20; ++x) ASSERT_EQ(s.pixels[y * 20 + x], before_pixels[(y + 5) * 40 + x + 10]);
  s.fill_rect(0, 0, 10, 20, 0xFF3366CCu);   // the layer's left half, opaque
  s.fill_rect(5, 0, 10, 20, 0xFF000000u);   // overlapping it: covers it inside the group
  backdrop.clip = {0, 0, 40, 20};           // rows 20 and on are outside the clip
  layer->draw_into(backdrop, 0.4f);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const uint32_t was = before_pixels[size_t(y) * 40 + x], now = backdrop.pixels[size_t(y) * 40 + x];
      const bool painted = y >= 5 && y < 20 && x >= 10 && x < 25;
      if (!painted) {
        ASSERT_EQ(now, was);
        continue;
      }
      const uint32_t paint = x < 15 ? 0x3366CC : 0x000000;
      for (int shift : {0, 8, 16}) {
        const double expected = 0.4 * channel(paint, shift) + 0.6 * channel(was, shift);
        ASSERT_LE(std::fabs(channel(now, shift) - expected), 0.6) << shift;
      }
    }
  }
}

// A layer is charged to the budget while it lives and refused past it; the
// surface of one dropped is handed to the next, which holds the new
// backdrop's pixels and nothing of the old paint.
TEST(GroupLayer, BudgetAndReuse) {
  raster::Surface backdrop = seeded_surface(7, 64, 64);
  raster::LayerBudget budget(64 * 64 * 4 + 100);
  {
    std::optional<raster::GroupLayer> whole = raster::GroupLayer::take(backdrop, {0, 0, 64, 64}, budget);
    ASSERT_TRUE(whole);
    EXPECT_EQ(budget.used(), 64u * 64 * 4);
    EXPECT_FALSE(raster::GroupLayer::take(backdrop, {0, 0, 8, 8}, budget));
    whole->surface().fill_rect(0, 0, 64, 64, 0xFFFF0000u);
  }
  EXPECT_EQ(budget.used(), 0u);
  EXPECT_FALSE(raster::GroupLayer::take(backdrop, {70, 0, 80, 10}, budget));  // off the backdrop
  std::optional<raster::GroupLayer> part = raster::GroupLayer::take(backdrop, {-5, 30, 20, 94}, budget);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->rect(), (raster::ClipRect{0, 30, 20, 64}));
  const raster::Surface& s = part->surface();
  ASSERT_EQ(s.width * s.height, 20u * 34);
  EXPECT_EQ(s.clip, s.bounds());
  for (size_t y = 0; y < 34; ++y)
    for (size_t x = 0; x < 20; ++x) ASSERT_EQ(s.pixels[y * 20 + x], backdrop.pixels[(y + 30) * 64 + x]);
}

}  // namespace
