#include <gtest/gtest.h>

#include "raster/surface.h"

namespace {

using raster::LayerPair;
using raster::Surface;

constexpr std::array<float, 6> identity{1, 0, 0, 1, 0, 0};

LayerPair red_square() {
  LayerPair l(4, 4);
  l.black.fill_rect(1, 1, 2, 2, 0xFFFF0000);
  l.white.fill_rect(1, 1, 2, 2, 0xFFFF0000);
  return l;
}

TEST(Layer, IdentityTransformCompositesUnfiltered) {
  LayerPair l = red_square();
  Surface s(4, 4);
  std::fill(s.pixels.begin(), s.pixels.end(), 0x123456u);
  s.draw_layer_transformed(l, identity, {0, 0, 4, 4}, 1);
  EXPECT_EQ(s.pixels[0], 0x123456u);
  EXPECT_EQ(s.pixels[5], 0xFF0000u);
  EXPECT_EQ(s.pixels[10], 0xFF0000u);
}

TEST(Layer, HalfPixelTranslationMixesColumns) {
  LayerPair l = red_square();
  Surface s(6, 4);
  // Destination x maps to layer x - 0.5.
  s.draw_layer_transformed(l, {1, 0, 0, 1, -0.5f, 0}, {0, 0, 6, 4}, 1);
  EXPECT_EQ(s.pixels[6 + 1], 0x800000u);  // half empty sample, half red
  EXPECT_EQ(s.pixels[6 + 2], 0xFF0000u);
  EXPECT_EQ(s.pixels[6 + 3], 0x800000u);
}

TEST(Layer, EdgesAndOpacity) {
  LayerPair l(2, 2);
  l.black.fill_rect(0, 0, 2, 2, 0xFFFFFFFF);
  l.white.fill_rect(0, 0, 2, 2, 0xFFFFFFFF);
  Surface s(4, 1);
  // Sample x = X - 1.5: pixel 1 samples between -1 and 0, pixel 0 below -1.
  s.draw_layer_transformed(l, {1, 0, 0, 1, -1.5f, 0}, {0, 0, 4, 1}, 1);
  EXPECT_EQ(s.pixels[0], 0u);
  EXPECT_EQ(s.pixels[1], 0x808080u);
  Surface o(2, 2);
  o.draw_layer_transformed(l, identity, {0, 0, 2, 2}, 0);
  EXPECT_EQ(o.pixels[0], 0u);
  o.draw_layer_transformed(l, identity, {0, 0, 2, 2}, 2);
  EXPECT_EQ(o.pixels[0], 0xFFFFFFu);
}

TEST(Layer, Masked) {
  LayerPair l = red_square();
  Surface s(4, 4);
  std::vector<uint8_t> mask(16, 255);
  mask[5] = 128;
  s.draw_layer_masked(l, 0, 0, std::span(mask).first(15), 1);
  EXPECT_EQ(s.pixels[5], 0u);  // mask too short: nothing at all
  s.draw_layer_masked(l, 0, 0, mask, 1);
  EXPECT_EQ(s.pixels[5], 0x800000u);
  EXPECT_EQ(s.pixels[6], 0xFF0000u);
  EXPECT_EQ(s.pixels[0], 0u);
  s.draw_layer_masked(l, 1, 1, mask, 0);
  EXPECT_EQ(s.pixels[15], 0u);
}

TEST(Layer, RecordingTranslatesTheMatrix) {
  LayerPair l = red_square();
  auto rec = Surface::recording(20, 20);
  rec.draw_layer_transformed(l, {1, 0, 0, 1, -10, -10}, {10, 10, 14, 14}, 1);
  ASSERT_EQ(rec.recorder->size(), 1u);
  auto& cmd = std::get<raster::DrawImage>((*rec.recorder)[0].kind);
  EXPECT_EQ(cmd.x, 10.0f);
  auto& img = *std::get<raster::SharedImage>(cmd.source).image;
  ASSERT_EQ(img.width, 4u);
  EXPECT_EQ(img.pixels[5], 0xFFFF0000u);
  EXPECT_EQ(img.pixels[0], 0u);
}

}  // namespace
