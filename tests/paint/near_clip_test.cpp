// Painting only what lies near the clip: boxes with many children and inline
// boxes with many lines, painted through the summaries of their cull facts,
// give the same pixels as painting that visits every child and every line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "paint_fixture.h"

namespace {

using painttest::Canvas;

std::string colour(std::mt19937& rng) {
  char out[8];
  std::snprintf(out, sizeof out, "#%06x", unsigned(rng() & 0xFFFFFF));
  return out;
}

int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string words(std::mt19937& rng, int n) {
  static const char* kWords[] = {"ab", "cde", "f", "ghij", "klmno", "pq", "rst"};
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(i ? " " : "") + kWords[pick(rng, 0, 6)];
  return out;
}

// Lines one under another, some taller than the others (a larger font or a
// taller line height) and some empty.
std::string pre(std::mt19937& rng, int lines, bool wide_ink) {
  std::string out = "<pre style='margin:0;font-size:" + std::to_string(pick(rng, 6, 14)) + "px'>";
  for (int i = 0; i < lines; ++i) {
    int kind = pick(rng, 0, 9);
    if (kind == 0 && wide_ink) {
      out += "<span style='font-size:" + std::to_string(pick(rng, 20, 60)) + "px'>" + words(rng, 2) + "</span>";
    } else if (kind == 0) {
      out += "<span style='line-height:" + std::to_string(pick(rng, 20, 300)) + "px'>" + words(rng, 2) + "</span>";
    } else if (kind != 1) {
      out += words(rng, pick(rng, 1, 5));
    }
    out += "\n";
  }
  return out + "</pre>";
}

// One child of a box with many: mostly plain blocks (some pulled up over
// their predecessors by negative margins), among them every kind that is
// painted other than in place or culled other than by its own rectangle.
std::string child(std::mt19937& rng, int depth, bool wide_ink) {
  std::string bg = "background:" + colour(rng) + ";";
  std::string h = "height:" + std::to_string(pick(rng, 1, 40)) + "px;";
  std::string text = pick(rng, 0, 2) == 0 ? words(rng, pick(rng, 1, 6)) : "";
  switch (pick(rng, 0, 15)) {
    case 0: return "<div style='" + bg + h + "margin-top:-" + std::to_string(pick(rng, 10, 300)) + "px'>" + text + "</div>";
    case 1: return "<div style='" + bg + h + "position:relative;top:-" + std::to_string(pick(rng, 0, 400)) + "px'></div>";
    case 2:
      return "<div style='" + bg + h + "width:30px;position:absolute;left:" + std::to_string(pick(rng, 0, 250)) +
             "px;top:" + std::to_string(pick(rng, 0, 3000)) + "px'></div>";
    case 3: return "<div style='" + bg + h + "position:relative;z-index:" + std::to_string(pick(rng, -2, 2)) + "'></div>";
    case 4: return "<div style='" + bg + h + "float:left;width:40px'>" + text + "</div>";
    case 5: return "<div style='" + bg + h + "transform:translateY(-" + std::to_string(pick(rng, 0, 300)) + "px)'></div>";
    case 6:
      if (!wide_ink) break;
      return "<div style='" + bg + h + "box-shadow:0 " + std::to_string(pick(rng, 10, 90)) + "px 4px #123'></div>";
    case 7: return "<div style='" + bg + h + "position:fixed;top:" + std::to_string(pick(rng, 0, 300)) + "px;width:20px'></div>";
    case 8: return "<div style='" + bg + h + "outline:3px solid " + colour(rng) + ";outline-offset:" + std::to_string(pick(rng, 0, 30)) + "px'></div>";
    case 9: return "<div style='" + bg + h + "clip-path:inset(2px)'></div>";
    case 10:
      if (depth > 0) break;
      {
        std::string out = "<div style='display:flex;flex-wrap:wrap'>";
        for (int i = 0, n = pick(rng, 64, 90); i < n; ++i)
          out += "<div style='width:37px;" + bg + "height:" + std::to_string(pick(rng, 2, 30)) + "px" +
                 (pick(rng, 0, 5) == 0 ? ";z-index:" + std::to_string(pick(rng, -1, 2)) : "") + "'></div>";
        return out + "</div>";
      }
    case 11:
      if (depth > 0) break;
      {
        std::string out = std::string("<div style='") + (pick(rng, 0, 1) ? "overflow:hidden;height:300px" : "") + "'>";
        for (int i = 0, n = pick(rng, 64, 120); i < n; ++i) out += child(rng, depth + 1, wide_ink);
        return out + "</div>";
      }
    case 12:
      if (depth > 0) break;
      return pre(rng, pick(rng, 64, 200), wide_ink);
    default: break;
  }
  return "<div style='" + bg + h + "'>" + text + "</div>";
}

// Wide ink (shadows, large fonts) widens the margin every box is culled
// with; pages without it cull their boxes and lines closest to the clip.
std::string page_markup(std::mt19937& rng, bool wide_ink) {
  std::string out = "<div style='position:relative'>";
  for (int i = 0, n = pick(rng, 64, 260); i < n; ++i) out += child(rng, 0, wide_ink);
  return out + "</div>";
}

// The tops of the boxes and lines of the tree, where slices are worth taking.
void tops(const layout::LayoutBox& box, std::vector<float>& out) {
  out.push_back(box.overflow.y);
  if (box.inline_layout) {
    layout::PlacedLines il = box.placed_lines();
    for (const layout::LineBox& line : il.lines) out.push_back(il.top(line));
  }
  for (const layout::LayoutBox& c : box.children) tops(c, out);
}

paint::CullFacts without_summaries(paint::CullFacts facts) {
  facts.many_children.clear();
  facts.stacked_lines.clear();
  return facts;
}

// Paints the document from `from` down, at `scale`, inside the band of rows
// [y0, y1): reached by the offset, as a printed sheet paints its slice, or
// by the scroll, as a window does (fixed boxes then stay where they are).
Canvas paint_slice(const layouttest::Page& page, const paint::CullFacts& cull, float from, bool scrolled,
                   float scale, int y0, int y1) {
  Canvas canvas(300, 400);
  paint::Painter p = canvas.painter(*page.text, scale);
  p.clip = {0, y0, 300, y1};
  (scrolled ? p.scroll : p.offset) = {0, from};
  p.origin = {3, 5};
  p.cull = &cull;
  p.paint(page.root);
  return canvas;
}

size_t differing(const Canvas& a, const Canvas& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.surface.pixels.size(); ++i) n += a.surface.pixels[i] != b.surface.pixels[i];
  return n;
}

TEST(NearClipPaint, SummedChildrenAndLinesPaintWhatVisitingAllPaints) {
  size_t inked = 0, rounds = 0;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    std::mt19937 rng(seed);
    auto page = layouttest::load(page_markup(rng, seed % 2 == 1), "html, body { margin: 0; }", 300, 400);
    if (!page) {
      if (std::getenv("CI")) FAIL() << "no installed fonts";
      GTEST_SKIP() << "no installed fonts";
    }
    paint::CullFacts cull = paint::cull_facts(page->root);
    ASSERT_FALSE(cull.many_children.empty()) << "seed " << seed;
    paint::CullFacts plain = without_summaries(cull);
    std::vector<float> at;
    tops(page->root, at);
    for (int round = 0; round < 40; ++round) {
      float from = at[size_t(pick(rng, 0, int(at.size()) - 1))] - float(pick(rng, -50, 400));
      bool scrolled = pick(rng, 0, 1) == 1;
      const float scales[] = {1, 0.75f, 1.5f, 2};
      float scale = scales[pick(rng, 0, 3)];
      int y0 = pick(rng, 0, 300), y1 = y0 + pick(rng, 1, 100);
      Canvas fast = paint_slice(*page, cull, from, scrolled, scale, y0, y1);
      Canvas all = paint_slice(*page, plain, from, scrolled, scale, y0, y1);
      ASSERT_EQ(differing(fast, all), 0u) << "seed " << seed << " from " << from << (scrolled ? " scrolled" : "")
                                          << " scale " << scale << " rows " << y0 << " to " << y1;
      inked += differing(all, Canvas(300, 400)) != 0;
      ++rounds;
    }
  }
  // The slices are taken where boxes and lines are: most of them paint something.
  EXPECT_GT(inked, rounds / 2);
}

// What the summaries are made for and what they leave to the walk over every
// child or line.
TEST(NearClipPaint, SummariesCoverManyChildrenAndLinesThatStack) {
  struct Case {
    const char* name;
    std::string markup;
    size_t many_children, stacked_lines;
  };
  auto divs = [](int n, const std::string& style) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<div style='height:3px;" + style + "'></div>";
    return out;
  };
  auto lines = [](int n) {
    std::string out = "<pre>";
    for (int i = 0; i < n; ++i) out += "x\n";
    return out + "</pre>";
  };
  auto breaks = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "x<br>";
    return out;
  };
  const Case cases[] = {
      {"few children", "<div>" + divs(63, "") + "</div>", 0, 0},
      {"many children", "<div>" + divs(64, "") + "</div>", 1, 0},
      {"few lines", lines(62), 0, 0},
      {"many lines", lines(70), 0, 1},
      {"lines broken by br", "<p>" + breaks(70) + "</p>", 0, 1},
      {"lines with an inline block", "<p>" + breaks(70) + "<span style='display:inline-block'>b</span></p>", 0, 0},
  };
  for (const Case& c : cases) {
    auto page = layouttest::load(c.markup, "html, body { margin: 0; }", 300, 400);
    if (!page) {
      if (std::getenv("CI")) FAIL() << "no installed fonts";
      GTEST_SKIP() << "no installed fonts";
    }
    paint::CullFacts cull = paint::cull_facts(page->root);
    EXPECT_EQ(cull.many_children.size(), c.many_children) << c.name;
    EXPECT_EQ(cull.stacked_lines.size(), c.stacked_lines) << c.name;
  }
}

}  // namespace
