#include "raster/image_cache.h"

#include <gtest/gtest.h>

#include "svg/render.h"

namespace {

using raster::ScaledImageCache;

std::shared_ptr<const image::Image> make(uint32_t w, uint32_t h) {
  return std::make_shared<const image::Image>(
      image::Image{image::Pixels(size_t{w} * h, 0xFF808080), w, h});
}

TEST(ImageCache, OwnSizeIsTheSourceItself) {
  ScaledImageCache c;
  auto img = make(4, 4);
  EXPECT_EQ(c.get_scaled("a", img, 4, 4), img);
  EXPECT_EQ(c.tick(), 0u);
  EXPECT_TRUE(c.entries().empty());
}

TEST(ImageCache, ZeroSizeFiledUnderZero) {
  ScaledImageCache c;
  auto out = c.get_scaled("a", make(4, 4), 0, 3);
  EXPECT_EQ(out->width, 1u);
  EXPECT_EQ(out->height, 3u);
  ASSERT_EQ(c.entries().at("a").size(), 1u);
  EXPECT_EQ(c.entries().at("a")[0].width, 0u);
  EXPECT_EQ(c.total_bytes(), 0u);
}

TEST(ImageCache, HitsRefreshLastUse) {
  ScaledImageCache c;
  auto img = make(8, 8);
  auto a = c.get_scaled("u", img, 2, 2);
  auto b = c.get_scaled("u", img, 3, 3);
  EXPECT_NE(a, b);
  EXPECT_EQ(c.entries().at("u").size(), 2u);
  EXPECT_EQ(c.get_scaled("u", img, 2, 2), a);
  EXPECT_EQ(c.entries().at("u")[0].last_use, 3u);
  EXPECT_EQ(c.total_bytes(), 4u * 4 + 9 * 4);
  // A canvas snapshot at its own size is drawn as it is, filed nowhere.
  EXPECT_EQ(c.get_canvas("canvas:1:2", img, 8, 8), img);
  EXPECT_FALSE(c.entries().contains("canvas:1:2"));
  auto half = c.get_canvas("canvas:1:2", img, 4, 4);
  EXPECT_NE(half, img);
  EXPECT_EQ(c.get_canvas("canvas:1:2", img, 4, 4), half);
}

TEST(ImageCache, HugeInsertionEvictsEverythingOlder) {
  ScaledImageCache c;
  c.insert("a", nullptr, 1024, 1024, make(1, 1));
  c.insert("b", nullptr, 1024, 1024, make(1, 1));
  c.insert("big", nullptr, 4000, 4000, make(1, 1));  // 64 MB > 48 MiB: keep = 0
  EXPECT_EQ(c.entries().size(), 1u);
  EXPECT_TRUE(c.entries().contains("big"));
  EXPECT_EQ(c.total_bytes(), 64000000u);
}

TEST(ImageCache, EvictsOldestFirst) {
  ScaledImageCache c;
  auto src = make(1, 1);
  // Fourteen 4 MiB renderings (56 MiB would pass the budget) used in order.
  const uint32_t side = 1024;  // 1024 x 1024 x 4 = 4 MiB
  for (int i = 0; i < 12; ++i) {
    c.get_canvas("k" + std::to_string(i), src, side, side);
  }
  EXPECT_EQ(c.total_bytes(), 48u << 20);
  c.get_canvas("k0", src, side, side);  // refresh the oldest
  c.get_canvas("k12", src, side, side);
  // 52 MiB after adding: keep = (48 - 4) * 3 / 4 = 33 MiB, need 19 MiB: the
  // five oldest by last use go (k1..k5), k0 survives its refresh.
  EXPECT_TRUE(c.entries().contains("k0"));
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(c.entries().contains("k" + std::to_string(i))) << i;
  EXPECT_TRUE(c.entries().contains("k6"));
  EXPECT_EQ(c.total_bytes(), 32u << 20);
}

// SVG renderings: cached per size and document, currentColor from the
// caller, and a document without a viewBox parsed again at its box's size.
TEST(ImageCache, SvgRenderingsByDocumentAndSize) {
  ScaledImageCache c;
  auto text = std::make_shared<const std::string>(
      "<svg width='10' height='10'><rect width='5' height='10' fill='currentColor'/>"
      "<rect x='50%' width='5' height='10' fill='red'/></svg>");
  auto doc = svg::Document::parse(*text, std::nullopt, text);
  ASSERT_TRUE(doc && doc->source());
  // Laid out at 20 × 10 CSS px: parsed again with that viewport, so the
  // second rect starts at 10, half of the new width.
  auto a = c.get_svg("svg:1:ff0000ff", *doc, text.get(), 20, 10, 20, 10, 0xFF0000FF, nullptr);
  ASSERT_EQ(a->width, 20u);
  EXPECT_EQ(a->pixels[0], 0xFF0000FFu);
  EXPECT_EQ(a->pixels[7], 0u);
  EXPECT_EQ(a->pixels[12], 0xFFFF0000u);
  EXPECT_EQ(c.get_svg("svg:1:ff0000ff", *doc, text.get(), 20, 10, 20, 10, 0xFF0000FF, nullptr), a);
  // A new document under the same key replaces the old renderings.
  auto again = svg::Document::parse(*text, std::nullopt, text);
  auto b = c.get_svg("svg:1:ff0000ff", *again, text.get(), 20, 10, 20, 10, 0xFF0000FF, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(c.entries().at("svg:1:ff0000ff").size(), 1u);
}

}  // namespace
