#include "layout/glyph_cuts.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Glyphs = std::vector<text::PositionedGlyph>;

// The glyphs of a piece with these advances, each x the float sum of the
// ones before, from `start`, as shaping adds them up.
Glyphs from_advances(const std::vector<float>& advances, float start = 0) {
  Glyphs out;
  float pen = start;
  for (size_t i = 0; i < advances.size(); ++i) {
    out.push_back({pen, 0, uint16_t(i)});
    pen += advances[i];
  }
  return out;
}

// Advances of the kinds text has: any fraction of a pixel, multiples of a
// power-of-two fraction (where cuts land on half spacings often), whole
// pixels, marks of no width among letters, large and tiny ones, and some
// below 0 (letter-spacing more negative than a letter is wide).
std::vector<float> advances(std::mt19937& rng, int kind, size_t n) {
  std::uniform_real_distribution<float> any(0.5f, 40.0f);
  std::vector<float> out(n);
  for (float& a : out) {
    switch (kind) {
      case 0: a = any(rng); break;
      case 1: a = float(1 + rng() % 1200) / 64.0f; break;
      case 2: a = float(1 + rng() % 30); break;
      case 3: a = rng() % 3 == 0 ? 0.0f : any(rng); break;
      case 4: a = any(rng) * 4096.0f; break;
      case 5: a = any(rng) / 1024.0f; break;
      case 6: a = rng() % 4 == 0 ? -0.7f * any(rng) : any(rng); break;
      default: a = float(1 + rng() % 9) / 8.0f + any(rng) * float(rng() % 2); break;
    }
  }
  return out;
}

// Cuts `glyphs` as line breaking does, at the first glyph past `room`,
// alongside the model that subtracts from every glyph left, and checks that
// every x matches it bit for bit after each cut.
void expect_cuts_match(const Glyphs& glyphs, std::mt19937& rng, float room_scale, const std::string& label) {
  layout::GlyphCuts cuts(glyphs);
  Glyphs model = glyphs;
  std::uniform_real_distribution<float> room(0.0f, room_scale);
  size_t step = 0;
  while (model.size() > 1) {
    ASSERT_EQ(cuts.size(), model.size()) << label;
    float r = room(rng);
    size_t head = 1;
    while (head < model.size() && model[head].x <= r) ++head;
    if (head >= model.size()) head = model.size() - 1;
    float c = model[head].x;
    model.erase(model.begin(), model.begin() + long(head));
    for (auto& g : model) g.x -= c;
    cuts.cut(head);
    ++step;
    ASSERT_EQ(cuts.size(), model.size()) << label;
    Glyphs got = cuts.copy(0, cuts.size());
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(cuts.x(i)), std::bit_cast<uint32_t>(model[i].x))
          << label << " cut " << step << " glyph " << i << ": " << cuts.x(i) << " vs " << model[i].x;
      ASSERT_EQ(std::bit_cast<uint32_t>(got[i].x), std::bit_cast<uint32_t>(model[i].x)) << label;
      ASSERT_EQ(got[i].glyph, model[i].glyph) << label;
    }
  }
}

// Seeded pieces of each kind of advance, at line widths from below one
// advance to many, starting at 0 or elsewhere, their x going up or now and
// then down: every x after every cut is the one subtracting from each glyph
// in turn gives.
TEST(GlyphCuts, EveryXIsTheOneSubtractingEachCutGives) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    int kind = int(seed % 8);
    size_t n = 50 + rng() % 3000;
    std::vector<float> a = advances(rng, kind, n);
    float start = seed % 5 == 0 ? float(rng() % 1000) / 3.0f : 0.0f;
    Glyphs glyphs = from_advances(a, start);
    float mean = glyphs.back().x / float(n);
    for (float lines : {0.5f, 3.0f, 40.0f}) {
      std::string label = "seed " + std::to_string(seed) + " kind " + std::to_string(kind) + " lines " +
                          std::to_string(lines);
      expect_cuts_match(glyphs, rng, std::max(mean, 1e-3f) * lines, label);
      if (HasFatalFailure()) return;
    }
  }
}

// Pieces far from 0, where floats lie one or more pixels apart and every
// cut rounds, pieces whose x go down often and far (negative spacing), and
// pieces whose x are not finite, which are cut glyph by glyph.
TEST(GlyphCuts, FarOrFallingOrNonFiniteXMatchSubtracting) {
  struct Case {
    const char* name;
    std::vector<float> advances;
    float start;
  };
  std::mt19937 rng(99);
  std::vector<Case> cases = {
      {"far", advances(rng, 0, 2000), 3.0e7f},
      {"very far", advances(rng, 4, 500), 1.0e30f},
      {"power of two start", advances(rng, 1, 1500), 16777216.0f},
      {"falling", advances(rng, 0, 1500), 0},
      {"infinite", advances(rng, 2, 300), 0},
  };
  for (size_t i = 0; i < cases[3].advances.size(); i += 7) cases[3].advances[i] = -cases[3].advances[i] * 1.5f;
  cases[4].advances[150] = std::numeric_limits<float>::infinity();
  for (const Case& c : cases) {
    Glyphs glyphs = from_advances(c.advances, c.start);
    expect_cuts_match(glyphs, rng, 200.0f, c.name);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
