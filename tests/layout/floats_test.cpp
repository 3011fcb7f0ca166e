// The float lists' answers against walks over every float in placement
// order, compared to the bit, over seeded sets of floats: sizes across the
// tree's growth, floats placed top to bottom as layout places them and in
// any order, and the values a walk treats specially (0 and -0, NaN,
// infinities, negative heights).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "layout/floats.h"

namespace {

using layout::FloatLists;
using layout::FloatRect;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The walks: each float in the order it was placed, left side first.
struct Walk {
  std::vector<FloatRect> left, right;

  static bool meets(const FloatRect& f, float y0, float y1) { return f.y < y1 && y0 < f.y + f.height; }
  FloatLists::Room room(float y0, float y1, float l, float r, bool& met) const {
    for (const FloatRect& f : left)
      if (meets(f, y0, y1)) l = std::max(l, f.x + f.width), met = true;
    for (const FloatRect& f : right)
      if (meets(f, y0, y1)) r = std::min(r, f.x), met = true;
    return {l, r};
  }
  float lowest_bottom(uint8_t clear, float start) const {
    if (clear == 1 || clear == 3)
      for (const FloatRect& f : left) start = std::max(start, f.y + f.height);
    if (clear == 2 || clear == 3)
      for (const FloatRect& f : right) start = std::max(start, f.y + f.height);
    return start;
  }
  float highest_top(float start) const {
    for (const auto* list : {&left, &right})
      for (const FloatRect& f : *list) start = std::max(start, f.y);
    return start;
  }
  float next_bottom_below(float y) const {
    float next = kInf;
    for (const auto* list : {&left, &right})
      for (const FloatRect& f : *list)
        if (f.y + f.height > y) next = std::min(next, f.y + f.height);
    return next;
  }
};

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// A value that is now and then one a walk treats specially.
float odd_or(std::mt19937& rng, float usual) {
  static const float odd[] = {0.0f, -0.0f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN()};
  return rng() % 40 == 0 ? odd[rng() % 5] : usual;
}

struct Case {
  size_t floats;
  bool top_down;  // each float starts no higher than the last, as layout places them
  bool odd;       // some values are 0, -0, NaN or infinite
  bool stacked;   // narrow floats of few widths and heights, so that many meet and tie
};

FloatRect random_float(std::mt19937& rng, const Case& c, float& top) {
  std::uniform_real_distribution<float> u(0, 1);
  FloatRect f;
  if (c.stacked) {
    f.x = float(rng() % 3) * 0.5f - 0.5f;
    f.width = float(rng() % 3) - 1;
    f.height = float(rng() % 4) * 10 - 5;
  } else {
    f.x = u(rng) * 800 - 100;
    f.width = u(rng) * 300 - 20;
    f.height = u(rng) * 200 - 10;
  }
  top = c.top_down ? top + (rng() % 3 == 0 ? 0 : u(rng) * 40) : u(rng) * 4000 - 200;
  f.y = top;
  if (c.odd) {
    f.x = odd_or(rng, f.x);
    f.width = odd_or(rng, f.width);
    f.y = odd_or(rng, f.y);
    f.height = odd_or(rng, f.height);
  }
  return f;
}

void expect_same(float a, float b, const char* what, uint32_t seed, size_t n) {
  EXPECT_EQ(bits(a), bits(b)) << what << " " << a << " vs " << b << " seed " << seed << " after " << n;
}

// Asks both the same questions about the floats placed so far.
void compare(const FloatLists& lists, const Walk& walk, std::mt19937& rng, const Case& c, float top,
             uint32_t seed) {
  std::uniform_real_distribution<float> u(0, 1);
  size_t n = walk.left.size() + walk.right.size();
  for (int q = 0; q < 6; ++q) {
    // Bands near the last floats most of the time, anywhere else now and
    // then, and bands from one float's bottom to another's top, as lines
    // and floats placed below floats ask.
    float y0 = rng() % 4 == 0 ? u(rng) * 4200 - 300 : top - u(rng) * 150;
    float y1 = y0 + (rng() % 5 == 0 ? 0.01f : u(rng) * 60);
    const std::vector<FloatRect>& side = rng() % 2 ? walk.left : walk.right;
    if (!side.empty() && rng() % 3 == 0) {
      const FloatRect& a = side[rng() % side.size()];
      const FloatRect& b = side[rng() % side.size()];
      y0 = a.y + a.height;
      y1 = rng() % 2 ? b.y : y0 + 0.01f;
    }
    if (c.odd) y0 = odd_or(rng, y0);
    float l = c.odd ? odd_or(rng, u(rng) * 50) : u(rng) * 50, r = l + 700;
    bool met_lists = false, met_walk = false;
    FloatLists::Room a = lists.room(y0, y1, l, r, met_lists);
    FloatLists::Room b = walk.room(y0, y1, l, r, met_walk);
    expect_same(a.left, b.left, "left edge", seed, n);
    expect_same(a.right, b.right, "right edge", seed, n);
    EXPECT_EQ(met_lists, met_walk) << "seed " << seed << " after " << n;
    for (uint8_t clear = 1; clear <= 3; ++clear) {
      float start = q == 0 ? -std::numeric_limits<float>::max() : y0;
      expect_same(lists.lowest_bottom(clear, start), walk.lowest_bottom(clear, start), "lowest bottom", seed, n);
    }
    expect_same(lists.highest_top(y0), walk.highest_top(y0), "highest top", seed, n);
    expect_same(lists.next_bottom_below(y0), walk.next_bottom_below(y0), "next bottom", seed, n);
  }
}

TEST(FloatLists, AnswersAsWalksOverEveryFloat) {
  const Case cases[] = {
      {1, true, false, false},  {9, true, false, false},   {40, true, false, false}, {300, true, false, false},
      {300, false, false, false}, {300, true, true, false}, {300, false, true, false}, {200, true, false, true},
      {200, true, true, true},  {1100, true, false, false},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed * 7919 + uint32_t(c.floats));
      FloatLists lists;
      Walk walk;
      float top = 0;
      compare(lists, walk, rng, c, top, seed);  // none placed yet
      for (size_t i = 0; i < c.floats; ++i) {
        FloatRect f = random_float(rng, c, top);
        bool left = rng() % 2 == 0;
        lists.add(left ? 1 : 2, f);
        (left ? walk.left : walk.right).push_back(f);
        if (i < 20 || rng() % 8 == 0) compare(lists, walk, rng, c, top, seed);
      }
      compare(lists, walk, rng, c, top, seed);
      EXPECT_EQ(lists.left.rects().size(), walk.left.size());
      EXPECT_EQ(lists.right.rects().size(), walk.right.size());
    }
  }
}

// Of equal values the first placed wins, as in the walks: 0 and -0 tie.
TEST(FloatLists, FirstOfEqualValuesWins) {
  struct Tie {
    float first, second;
  };
  for (Tie t : {Tie{0.0f, -0.0f}, Tie{-0.0f, 0.0f}}) {
    FloatLists lists;
    lists.add(1, FloatRect{t.first, 0, -0.0f, 10});
    lists.add(1, FloatRect{t.second, 0, -0.0f, 10});
    lists.add(2, FloatRect{t.first, 0, 5, 10});
    lists.add(2, FloatRect{t.second, 0, 5, 10});
    bool met = false;
    FloatLists::Room room = lists.room(2, 3, -1, 1, met);
    EXPECT_TRUE(met);
    EXPECT_EQ(bits(room.left), bits(t.first));
    EXPECT_EQ(bits(room.right), bits(t.first));
    // Bottoms of 0 and -0 below y = -1, apart in the tree (bottoms above -1
    // between them) and on the right side too.
    FloatLists bottoms;
    bottoms.add(2, FloatRect{0, t.second, 0, t.second});
    bottoms.add(1, FloatRect{0, t.first, 0, t.first});
    for (int i = 0; i < 12; ++i) bottoms.add(1, FloatRect{0, -20, 0, i % 2 ? 10.0f : 35.0f});
    bottoms.add(1, FloatRect{0, t.second, 0, t.second});
    EXPECT_EQ(bits(bottoms.next_bottom_below(-1)), bits(t.first));
    EXPECT_EQ(bits(bottoms.lowest_bottom(3, -100)), bits(15.0f));
  }
}

}  // namespace
