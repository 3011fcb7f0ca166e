#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

// Random layers (transparent, opaque, translucent and odd black/white
// pairs), matrices (rotations, skews, scales, fractional offsets, flips,
// degenerate and non-finite ones), destination rectangles, clips and
// opacities: the fast paths give exactly the pixels of the bounds-checked
// one. `surface_side` and `dest_side` bound the surface and the destination
// rectangle; the matrix scales (layer pixels per destination pixel) lie
// in `min_scale`..`max_scale`.
size_t differing_from_checked(uint32_t seed, int cases, uint32_t surface_side, uint32_t dest_side,
                              float min_scale, float max_scale, size_t& drawn) {
  std::mt19937 rng(seed);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  size_t differing = 0;
  for (int n = 0; n < cases; ++n) {
    size_t lw = 1 + pick(n % 4 == 0 ? 3 : 40), lh = 1 + pick(n % 5 == 0 ? 3 : 40);
    LayerPair l(lw, lh);
    uint32_t solid = rng() & 0xFFFFFF;
    // Half the layers are rectangles of one pair each on a single pair, as
    // painted boxes are, the rest noise.
    bool blocks = pick(2);
    for (size_t i = 0; i < lw * lh; ++i) {
      uint32_t black = rng() & 0xFFFFFF, white = rng() & 0xFFFFFF;
      if (blocks && i > 0) {
        l.black.pixels[i] = l.black.pixels[0];
        l.white.pixels[i] = l.white.pixels[0];
        continue;
      }
      switch (pick(5)) {
        case 0: black = 0, white = 0xFFFFFF; break;  // transparent
        case 1: white = black = solid; break;        // one opaque colour
        case 2: white = black; break;                // opaque
        case 3: white = black | (rng() & 0xFFFFFF); break;  // translucent
        default: break;                              // white below black in places
      }
      l.black.pixels[i] = black;
      l.white.pixels[i] = white;
    }
    for (int k = blocks ? 1 + pick(4) : 0; k > 0; --k) {
      uint32_t black = rng() & 0xFFFFFF, white = pick(2) ? black : black | (rng() & 0xFFFFFF);
      if (pick(3) == 0) black = 0, white = 0xFFFFFF;
      float x = pick(lw), y = pick(lh), w = 1 + pick(lw), h = 1 + pick(lh);
      l.black.fill_rect(x, y, w, h, 0xFF000000 | black);
      l.white.fill_rect(x, y, w, h, 0xFF000000 | white);
    }
    float angle = uni(-3.2f, 3.2f), sx = uni(min_scale, max_scale), sy = pick(3) ? sx : uni(min_scale, max_scale);
    float skew = pick(3) ? 0.0f : uni(-1.5f, 1.5f);
    std::array<float, 6> m{sx * std::cos(angle), sy * std::sin(angle), sx * (skew - std::sin(angle)),
                           sy * std::cos(angle), uni(-30, 30), uni(-30, 30)};
    if (pick(8) == 0) m = {1, 0, 0, 1, static_cast<float>(pick(9)) - 4.0f, uni(-4, 4)};
    if (pick(25) == 0) m[pick(6)] = pick(2) ? NAN : INFINITY;
    if (pick(25) == 0) m[4] = uni(-3e9f, 3e9f);
    Surface s(1 + pick(surface_side), 1 + pick(surface_side));
    for (auto& p : s.pixels) p = pick(4) ? rng() & 0xFFFFFF : 0xFFFFFF * pick(2);
    if (pick(3) == 0) s.clip = {static_cast<int32_t>(pick(20)), static_cast<int32_t>(pick(20)),
                                static_cast<int32_t>(pick(70)), static_cast<int32_t>(pick(70))};
    raster::ClipRect dest{static_cast<int32_t>(pick(30)) - 10, static_cast<int32_t>(pick(30)) - 10,
                          static_cast<int32_t>(pick(dest_side)), static_cast<int32_t>(pick(dest_side))};
    const float opacities[] = {1.0f, 0.5f, 2.0f, uni(0, 1), uni(0, 0.01f)};
    float opacity = opacities[pick(5)];
    Surface checked(s.width, s.height);
    checked.pixels = s.pixels;
    checked.clip = s.clip;
    raster::set_layer_fast_paths_enabled(false);
    checked.draw_layer_transformed(l, m, dest, opacity);
    raster::set_layer_fast_paths_enabled(true);
    s.draw_layer_transformed(l, m, dest, opacity);
    for (size_t i = 0; i < s.pixels.size(); ++i) differing += s.pixels[i] != checked.pixels[i];
    drawn += s.pixels.size();
  }
  return differing;
}

TEST(Layer, InsideSamplesMatchTheCheckedPath) {
  // Small surfaces, then surfaces and destinations several tiles of the
  // destination wide and tall, with layers magnified 1.7 to 25 times (rows
  // that leave the layer part way, bands and columns of tiles).
  struct Case {
    uint32_t seed;
    int cases;
    uint32_t surface_side, dest_side;
    float min_scale, max_scale;
  };
  for (const Case& c : {Case{20270102, 2000, 60, 80, 0.2f, 4.0f}, Case{20270103, 200, 260, 280, 0.04f, 0.6f}}) {
    size_t drawn = 0;
    size_t differing = differing_from_checked(c.seed, c.cases, c.surface_side, c.dest_side, c.min_scale, c.max_scale, drawn);
    EXPECT_EQ(differing, 0u) << "of " << drawn << " pixels, seed " << c.seed;
  }
}

}  // namespace
