#include "raster/surface.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/context.h"

namespace {

using raster::ClipRect;
using raster::Surface;

uint32_t at(const Surface& s, size_t x, size_t y) { return s.pixels[y * s.width + x]; }

// Whether the mapping holding `address` is advised to take huge pages (its
// "hg" flag in /proc/self/smaps); none when no mapping holds it.
std::optional<bool> advised_huge(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
      inside = a >= lo && a < hi;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return std::nullopt;
}

TEST(Surface, NewSurfaceIsBlackWithFullClip) {
  Surface s(4, 3);
  EXPECT_EQ(s.pixels, raster::Pixels(12, 0));
  EXPECT_EQ(s.clip, (ClipRect{0, 0, 4, 3}));
  EXPECT_FALSE(s.recorder);
  Surface empty(0, 5);
  EXPECT_TRUE(empty.pixels.empty());
  empty.fill_rect(0, 0, 10, 10, 0xFFFFFFFF);
  empty.fill_polygon(std::vector<std::pair<float, float>>{{0, 0}, {5, 0}, {0, 5}}, 0xFFFFFFFF);
  EXPECT_TRUE(empty.pixels.empty());
}

// A new surface may take memory an earlier one was painted into: small
// ones come back from the allocator's free lists, big ones from the system.
// Each starts out black, whatever the last one there showed.
TEST(Surface, NewSurfaceOverADroppedPaintedOneIsBlack) {
  for (auto [w, h] : {std::pair<size_t, size_t>{4, 4}, {64, 64}, {300, 200}, {1360, 860}}) {
    for (int round = 0; round < 3; ++round) {
      {
        Surface old(w, h);
        old.fill_rect(0, 0, float(w), float(h), 0xFFABCDEF);
      }
      Surface s(w, h);
      size_t lit = size_t(std::count_if(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p != 0; }));
      EXPECT_EQ(lit, 0u) << w << "x" << h << " round " << round;
    }
  }
}

// How many of the pages holding [p, p + bytes) are present in memory.
size_t present_pages(const void* p, size_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> flags((end - start) / page);
  if (mincore(reinterpret_cast<void*>(start), end - start, flags.data()) != 0) return 0;
  return size_t(std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return f & 1; }));
}

// Storage of 2 MiB and more is mapped on its own, page-aligned, in pages of
// the usual size; smaller storage is the allocator's. On both sides of the
// boundary a surface starts black, takes paint up to its last pixel, and
// copies and moves keep its pixels.
TEST(Surface, StorageOnBothSidesOfTheMappedSize) {
  constexpr size_t kMapped = size_t(2) << 20;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    size_t width, height;
  } cases[] = {
      {512, 1023},  // 4 KiB short of 2 MiB
      {512, 1024},  // exactly 2 MiB
      {1360, 860},  // a window
      {1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Surface s(c.width, c.height);
    size_t bytes = s.pixels.size() * sizeof(uint32_t);
    const char* base = reinterpret_cast<const char*>(s.pixels.data());
    if (bytes >= kMapped) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
      EXPECT_EQ(advised_huge(base), false);
      EXPECT_EQ(advised_huge(base + bytes - 1), false);
      // Nothing touched it yet.
      EXPECT_EQ(present_pages(base, bytes), 0u);
    }
    EXPECT_TRUE(std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0; }));
    s.fill_rect(0, 0, float(c.width), float(c.height), 0xFF123456);
    EXPECT_EQ(s.pixels.back(), 0x123456u);
    raster::Pixels copy = s.pixels;
    EXPECT_TRUE(copy == s.pixels);
    Surface moved = std::move(s);
    EXPECT_EQ(moved.pixels.front(), 0x123456u);
    EXPECT_EQ(moved.pixels.back(), 0x123456u);
  }
}

// populate makes every page of a window-sized surface present before any
// paint, and changes no pixel: a new surface stays black, a painted one
// keeps its paint.
TEST(Surface, PopulateMakesThePagesPresentAndKeepsThePixels) {
  Surface s(1360, 860);
  size_t bytes = s.pixels.size() * sizeof(uint32_t);
  const size_t pages = (bytes + size_t(sysconf(_SC_PAGESIZE)) - 1) / size_t(sysconf(_SC_PAGESIZE));
  ASSERT_EQ(present_pages(s.pixels.data(), bytes), 0u);
  s.populate();
  EXPECT_EQ(present_pages(s.pixels.data(), bytes), pages);
  EXPECT_TRUE(std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0; }));
  s.fill_rect(10, 10, 100, 50, 0xFF123456);
  raster::Pixels painted = s.pixels;
  s.populate();
  EXPECT_TRUE(s.pixels == painted);
  Surface small(3, 2);
  small.fill_rect(0, 0, 1, 1, 0xFF0000FF);
  small.populate();
  EXPECT_EQ(at(small, 0, 0), 0x0000FFu);
  EXPECT_EQ(at(small, 1, 0), 0u);
}

TEST(Surface, GammaTable) {
  Surface s(1, 1);
  const std::pair<int, int> expected[] = {{0, 0},    {1, 3},    {2, 5},    {16, 28},  {64, 84},
                                          {128, 147}, {192, 203}, {254, 254}, {255, 255}};
  for (auto [i, v] : expected) EXPECT_EQ(s.gamma[i], v) << i;
}

TEST(Surface, GlyphWeights) {
  Surface s(1, 1);
  s.prepare_glyph_weights(255);
  EXPECT_EQ((*s.glyph_weights)[255], 256);
  EXPECT_EQ((*s.glyph_weights)[128], 148);
  s.prepare_glyph_weights(128);
  EXPECT_EQ((*s.glyph_weights)[255], 129);
  s.prepare_glyph_weights(1);
  EXPECT_EQ((*s.glyph_weights)[255], 1);
  // The multiply-shift division agrees with the integer division everywhere.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t k = 0; k < 256; ++k)
      ASSERT_EQ(a * s.gamma[k] / 255, ((a * s.gamma[k] * 32897) >> 16) >> 7);
}

TEST(Surface, SolidFillAlpha) {
  Surface s(2, 1);
  s.fill_rect(0, 0, 1, 1, 0xFF123456);
  EXPECT_EQ(at(s, 0, 0), 0x123456u);
  s.fill_rect(1, 0, 1, 1, 0x80C86432);
  EXPECT_EQ(at(s, 1, 0), ((0xC8u * 129) >> 8) << 16 | ((0x64u * 129) >> 8) << 8 | (0x32u * 129) >> 8);
}

TEST(Surface, FillRectRoundsEdgesToNearest) {
  struct Case {
    float x, y;
    raster::Pixels expect;
  } cases[] = {
      {0.4f, 0.4f, {0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0.5f, 0.0f, {0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0}},
      {-0.5f, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // nearest(-0.5) = -1, so [-1, 1)
  };
  cases[2].expect[0] = 0xFFFFFF;
  for (const auto& c : cases) {
    Surface s(3, 3);
    s.fill_rect(c.x, c.y, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(s.pixels, c.expect) << c.x << "," << c.y;
  }
}

TEST(Surface, ClipReachingOutsideIsIntersectedWithTheSurface) {
  Surface s(4, 4);
  s.clip = {-7, -3, 1000, 9};  // e.g. from rounded geometry with odd margins
  s.fill_rect(-10, -10, 100, 100, 0xFF0000FF);
  s.fill_rounded_rect(-10, -10, 100, 100, {3, 3, 3, 3}, 0x800000FF);
  s.fill_gradient(-10, -10, 100, 100, {}, false,
                  std::vector<raster::GradientStop>{{0xFF00FF00, 0}}, {});
  s.draw_box_shadow({-5, -5, 20, 20, {}}, 2, 0xFF000000, true, {-5, -5, 20, 20, {}});
  EXPECT_EQ(at(s, 3, 3) & 0xFF000000u, 0u);
  s.clip = {5, 5, 2, 2};
  s.fill_rect(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_NE(at(s, 0, 0), 0xFFFFFFu);
}

TEST(Surface, TopByteStaysZero) {
  Surface s(16, 16);
  s.fill_rect(0, 0, 16, 16, 0x7FFFFFFF);
  s.fill_rounded_rect(1, 1, 14, 14, {5, 5, 5, 5}, 0xC0FF00FF);
  s.fill_polygon(std::vector<std::pair<float, float>>{{0, 0}, {16, 3}, {4, 16}}, 0x90FFFFFF);
  for (uint32_t p : s.pixels) ASSERT_EQ(p >> 24, 0u);
}

TEST(LayerPair, ToImage) {
  raster::LayerPair untouched(3, 1);
  EXPECT_FALSE(untouched.to_image());

  raster::LayerPair red(3, 1);
  red.black.fill_rect(0, 0, 1, 1, 0xFFFF0000);
  red.white.fill_rect(0, 0, 1, 1, 0xFFFF0000);
  auto img = red.to_image();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels, (std::vector<uint32_t>{0xFFFF0000, 0, 0}));

  raster::LayerPair half(1, 1);
  half.black.fill_rect(0, 0, 1, 1, 0x80FFFFFF);
  half.white.fill_rect(0, 0, 1, 1, 0x80FFFFFF);
  EXPECT_EQ(half.black.pixels[0], 0x808080u);
  EXPECT_EQ(half.white.pixels[0], 0xFFFFFFu);
  EXPECT_EQ(half.to_image()->pixels[0], 0x80808080u);
}

TEST(LayerPair, BudgetRefusesLayersPastTheLimit) {
  raster::LayerBudget budget(100 * 100 * 8 * 2);
  auto outer = raster::LayerPair::make(100, 100, budget);
  ASSERT_TRUE(outer);
  {
    auto inner = raster::LayerPair::make(100, 100, budget);
    ASSERT_TRUE(inner);
    EXPECT_FALSE(raster::LayerPair::make(1, 1, budget));
    auto moved = std::move(*inner);
    inner.reset();
    EXPECT_EQ(budget.used(), 100u * 100 * 8 * 2);
  }
  EXPECT_EQ(budget.used(), 100u * 100 * 8);
  EXPECT_FALSE(raster::LayerPair::make(size_t{1} << 40, size_t{1} << 40, budget));
}

}  // namespace
