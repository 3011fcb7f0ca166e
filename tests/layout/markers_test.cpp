// List markers: ordinals from the list and the item, and their styles.
#include <algorithm>
#include <random>
#include <vector>

#include "layout_fixture.h"

namespace {

std::string marker_text(const layouttest::Page& page, std::string_view id) {
  const layout::LayoutBox& b = page.at(id);
  return b.marker ? b.marker->text : "(no marker)";
}

TEST(ListMarkers, Ordinals) {
  struct Case {
    const char* markup;
    const char* text;
  };
  const Case cases[] = {
      {"<ol><li><li><li id=k></ol>", "3."},
      {"<ol start=10><li><li><li id=k></ol>", "12."},
      {"<ol start=' +10 '><li id=k></ol>", "10."},
      {"<ol start=0><li id=k></ol>", "0."},
      {"<ol start=-5><li id=k></ol>", "0."},
      {"<ol start=-><li id=k></ol>", "1."},
      {"<ol start=9223372036854775808><li id=k></ol>", "1."},
      {"<ol start=4294967297><li id=k></ol>", "1."},  // low 32 bits
      {"<ol start=4294967295><li><li id=k></ol>", "0."},  // wraps
      {"<ol reversed><li><li id=k><li></ol>", "2."},
      {"<ol><li><li value=7><li><li id=k></ol>", "4."},
      {"<ol><li><li id=k value=' 7'></ol>", "7."},
      {"<ol><li><li id=k value=-7></ol>", "2."},
      {"<ol><li><li id=k value=4294967296></ol>", "2."},
      {"<ol><li><div></div>text<script></script><li><ul><li></ul><li id=k></ol>", "3."},
      {"<div style='list-style-type: decimal'><li><p></p><li id=k></div>", "2."},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, c.markup);
    EXPECT_EQ(marker_text(*page, "k"), c.text) << c.markup;
  }
}

// Seeded lists: items among other elements and text, items made by style
// and items styled out of the list, nested lists, start and value.
std::string random_lists(std::mt19937& rng, int depth) {
  std::string out;
  int children = int(depth == 0 ? 6 + rng() % 10 : rng() % 8);
  for (int i = 0; i < children; ++i) {
    switch (rng() % 8) {
      case 0: out += "<li value=" + std::to_string(rng() % 9) + ">v"; break;
      case 1: out += "<div>d</div>"; break;
      case 2: out += "text "; break;
      case 3: out += "<span class=item>s</span>"; break;
      case 4: out += "<li class=plain>p</li>"; break;
      case 5:
        if (depth < 3) {
          std::string start = rng() % 3 == 0 ? " start=" + std::to_string(int(rng() % 7) - 2) : "";
          out += "<ol" + start + ">" + random_lists(rng, depth + 1) + "</ol>";
        }
        break;
      default: out += "<li>i" + (depth < 3 && rng() % 4 == 0 ? random_lists(rng, depth + 1) : "") + "</li>";
    }
  }
  return out;
}

// The ordinals counted on from the item before agree with counting each
// item from its list's start, in document order, out of order and asked
// twice; and the built boxes carry the same.
TEST(ListMarkers, CountingOnAgreesWithCountingFromTheStart) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::string markup = "<ol start=" + std::to_string(rng() % 5) + ">" + random_lists(rng, 0) + "</ol>" +
                         "<div style='display: list-item; list-style-type: lower-roman'>" + random_lists(rng, 1) +
                         "</div>";
    LOAD_OR_SKIP(page, markup,
                 ".item { display: list-item } .plain { display: block } li { list-style-type: decimal }");
    std::vector<dom::NodeId> items;
    for (dom::NodeId id = 0; id < page->doc.nodes.size(); ++id) {
      const css::SharedStyle& style = id < page->styles.styles.size() ? page->styles.styles[id] : nullptr;
      if (page->doc.element(id) && style && style->display == 8) items.push_back(id);
    }
    ASSERT_GT(items.size(), 1u) << markup;
    auto from_start = [&](dom::NodeId id) {
      return layout::list_marker(page->doc, page->styles, id, page->styles.styles[id]).text;
    };
    for (int order = 0; order < 3; ++order) {
      std::vector<dom::NodeId> asked = items;
      if (order == 1) std::shuffle(asked.begin(), asked.end(), rng);
      if (order == 2) {
        for (size_t i = 0; i < items.size(); i += 3) asked.insert(asked.begin() + i, items[i]);
      }
      layout::ListCounts counts;
      for (dom::NodeId id : asked) {
        std::string counted = layout::list_marker(page->doc, page->styles, id, page->styles.styles[id], &counts).text;
        EXPECT_EQ(counted, from_start(id)) << "seed " << seed << " order " << order << " " << markup;
      }
    }
    for (dom::NodeId id : items) {
      const layout::LayoutBox* box = layouttest::Page::find(page->root, id);
      if (!box || !box->marker) continue;
      EXPECT_EQ(box->marker->text, from_start(id)) << "seed " << seed << " " << markup;
    }
  }
}

TEST(ListMarkers, Styles) {
  struct Case {
    const char* type;
    const char* value;
    const char* text;
    layout::MarkerBullet bullet;
  };
  using B = layout::MarkerBullet;
  const Case cases[] = {
      {"lower-alpha", "27", "aa.", B::Text},   {"upper-alpha", "52", "AZ.", B::Text},
      {"lower-alpha", "703", "aaa.", B::Text}, {"upper-roman", "1994", "MCMXCIV.", B::Text},
      {"lower-roman", "4000", "mmmm.", B::Text}, {"lower-roman", "0", ".", B::Text},
      {"lower-alpha", "0", ".", B::Text},      {"lower-roman", "4294967295", "4294967295.", B::Text},
      {"decimal", "5", "5.", B::Text},         {"lower-greek", "5", "5.", B::Text},
      {"disc", "5", "", B::Disc},              {"circle", "5", "", B::Circle},
      {"square", "5", "", B::Square},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<ol><li id=k value=") + c.value + "></ol>",
                 std::string("li { list-style-type: ") + c.type + " }");
    const layout::LayoutBox& k = page->at("k");
    ASSERT_TRUE(k.marker) << c.type;
    EXPECT_EQ(k.marker->text, c.text) << c.type << " " << c.value;
    EXPECT_EQ(k.marker->bullet, c.bullet) << c.type;
  }
}

TEST(ListMarkers, AlphaAndRoman) {
  EXPECT_EQ(layout::alpha_marker(0, false), "");
  EXPECT_EQ(layout::alpha_marker(1, false), "a");
  EXPECT_EQ(layout::alpha_marker(26, false), "z");
  EXPECT_EQ(layout::alpha_marker(702, true), "ZZ");
  EXPECT_EQ(layout::alpha_marker(4294967295u, false), "mwlqkwu");
  EXPECT_EQ(layout::roman_marker(0, false), "");
  EXPECT_EQ(layout::roman_marker(3999, true), "MMMCMXCIX");
  EXPECT_EQ(layout::roman_marker(49, false), "xlix");
}

TEST(ListMarkers, InsideMarkerStartsTheContent) {
  LOAD_OR_SKIP(page, "<ol start=3><li id=k>x</ol>", "li { list-style: inside upper-roman }");
  const layout::LayoutBox& k = page->at("k");
  EXPECT_FALSE(k.marker);
  ASSERT_TRUE(k.inline_layout);
  const auto& first = std::get<layout::TextItem>(k.inline_layout->items.front());
  EXPECT_EQ(first.pieces.front().text, "III. ");
}

// An inside marker's symbol makes its line no taller than the item's own
// font does, whatever face draws it (Liberation Sans has no disclosure
// triangle): a summary is as tall as a paragraph of its font, as in Chromium.
TEST(ListMarkers, InsideSymbolsKeepTheLineToTheItemsFont) {
  LOAD_OR_SKIP(page, "<details><summary id=c>Table</summary></details><details open><summary id=o>Table</summary>"
                     "</details><p id=p>Table</p>",
               "body { margin: 0; font: 16px 'Liberation Sans' } p { margin: 0 }");
  EXPECT_FLOAT_EQ(page->at("c").rect.h, page->at("p").rect.h);
  EXPECT_FLOAT_EQ(page->at("o").rect.h, page->at("p").rect.h);
}

// An outside marker with no line of its item's to stand on makes the item
// a line tall (at least); items without one, or with a line, keep theirs.
TEST(ListMarkers, ItemWithoutALineIsTheMarkersLineTall) {
  const std::pair<const char*, float> cases[] = {
      {"<li id=k></li>", 20},
      {"<li id=k><span style='position: absolute'>x</span></li>", 20},
      {"<li id=k><div style='height: 5px'></div></li>", 20},
      {"<li id=k><div style='height: 30px'></div></li>", 30},
      {"<li id=k style='line-height: 40px'></li>", 40},
      {"<li id=k style='list-style: none'></li>", 0},
      {"<li id=k style='list-style-position: inside'></li>", 20},
      {"<li id=k style='height: 3px'></li>", 3},
  };
  for (const auto& [item, height] : cases) {
    LOAD_OR_SKIP(page, std::string("<ul>") + item + "</ul>", "body { margin: 0; font: 16px/20px sans-serif }");
    EXPECT_FLOAT_EQ(page->at("k").rect.h, height) << item;
  }
}

const layout::TextItem& first_text(const layout::LayoutBox& b) {
  for (const layout::InlineItem& item : b.inline_layout->items) {
    if (const auto* t = std::get_if<layout::TextItem>(&item)) return *t;
  }
  static const layout::TextItem kNone;
  return kNone;
}

TEST(ListMarkers, InsideBulletsAreWrittenAsCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"disc", "\u2022 "}, {"circle", "\u25E6 "}, {"square", "\u25AA "}};
  for (const auto& [type, text] : cases) {
    LOAD_OR_SKIP(page, "<ul><li id=k>x</ul>", std::string("li { list-style: inside ") + type + " }");
    const layout::LayoutBox& k = page->at("k");
    ASSERT_TRUE(k.inline_layout) << type;
    EXPECT_EQ(first_text(k).pieces.front().text, text) << type;
  }
}

// Inside bullets and disclosure triangles take the width they are drawn in
// (a bullet sized by the font's ascent and an em less a pixel after it, a
// triangle 0.66 em and 0.4 em after it) whatever face has the character;
// the item's text starts after them where it does in Chromium.
TEST(ListMarkers, InsideSymbolsTakeTheirDrawnWidth) {
  struct Case {
    const char* style;
    float text_x;
  };
  const Case cases[] = {
      {"font: 16px serif; list-style-type: disc", 22},
      {"font: 8px serif; list-style-type: disc", 11},
      {"font: 40px Arial; list-style-type: circle", 53},
      {"font: 13.5px serif; list-style-type: square", 18.5f},
      {"font: 33px 'DejaVu Sans'; list-style-type: square", 44},
      {"font: 20px monospace; list-style-type: disc", 28},
      {"font: 10px serif; list-style-type: disclosure-closed", 10.59375f},
      {"font: 37px Arial; list-style-type: disclosure-open", 39.203125f},
      // The item's own edges and spacing leave the marker as it is.
      {"font: 16px serif; list-style-type: disc; letter-spacing: 1px; word-spacing: 3px; padding: 3px 9px; "
       "border: 2px solid; background: yellow",
       33},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<div id=k style=\"display: list-item; list-style-position: inside; ") + c.style +
                           "\">x</div>",
                 "body { margin: 0 }");
    const layout::LayoutBox& k = page->at("k");
    ASSERT_TRUE(k.inline_layout && !k.inline_layout->lines.empty()) << c.style;
    std::optional<float> x;
    for (const layout::LineFragment& f : k.inline_layout->lines[0].fragments) {
      if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->text() == "x") x = t->x;
    }
    ASSERT_TRUE(x) << c.style;
    EXPECT_NEAR(*x, c.text_x, 0.02) << c.style;
  }
}

// An outside bullet is drawn in a square of whole pixels sized by the
// font's ascent, 7 px and two thirds of the ascent before the content, on
// the first line's baseline whatever the line height: where Chromium draws
// its ink (left from the content box, and side).
TEST(ListMarkers, OutsideBulletsStandWhereChromiumDrawsThem) {
  struct Case {
    const char* style;
    float left, side;
  };
  const Case cases[] = {
      {"font: 16px serif", -16, 5},
      {"font: 8px serif", -11, 2},
      {"font: 40px serif; line-height: 50px", -31, 12},
      {"font: 24px Arial; list-style-type: square; line-height: 50px", -21, 7},
      {"font: 13px monospace; list-style-type: circle; line-height: 50px", -16, 5},
  };
  for (const Case& c : cases) {
    LOAD_OR_SKIP(page, std::string("<!doctype html><ul><li id=k style='") + c.style + "'>x</ul>",
                 "body { margin: 0 } ul { margin: 0; padding-left: 60px }");
    const layout::LayoutBox& k = page->at("k");
    ASSERT_TRUE(k.marker && k.inline_layout && !k.inline_layout->lines.empty()) << c.style;
    const layout::ListMarker& m = *k.marker;
    EXPECT_FLOAT_EQ(m.x - 60, c.left) << c.style;
    EXPECT_FLOAT_EQ(m.bullet_size, c.side) << c.style;
    EXPECT_FLOAT_EQ(m.y, k.placed_lines().baseline(k.inline_layout->lines[0])) << c.style;
  }
}

}  // namespace

// In quirks mode the outside marker of a list item whose first in-flow
// child is a ul or ol has a line of its own: the nested list (and its top
// margin) starts below it. Standards mode, other first children and items
// without an outside marker keep the marker on the nested list's first line.
TEST(ListMarkers, QuirksMarkerLineAboveANestedList) {
  struct Case {
    bool quirks;
    const char* item;   // the outer item's style
    const char* first;  // its first child
    float nested_top;   // of #n, from the item's top
  } cases[] = {
      {true, "", "<ul id=n><li>x</ul>", 20},
      {true, "", "<ol id=n><li>x</ol>", 20},
      {true, "", "<ul id=n style='margin-top: 10px'><li>x</ul>", 30},
      {true, "font-size: 30px; line-height: 40px", "<ul id=n><li>x</ul>", 40},
      {true, "list-style: none", "<ul id=n><li>x</ul>", 0},
      {true, "list-style-position: inside", "<ul id=n><li>x</ul>", 20},
      {true, "", "<div id=n><ul><li>x</ul></div>", 0},
      {true, "", "<menu id=n><li>x</menu>", 0},
      {false, "", "<ul id=n><li>x</ul>", 0},
  };
  for (const Case& c : cases) {
    std::string markup = std::string(c.quirks ? "<html>" : "") + "<body><ul><li id=k style='" + c.item + "'>" +
                         c.first + "</li><li>after</ul>";
    LOAD_OR_SKIP(page, markup, "body { margin: 0; font: 16px/20px sans-serif; } ul { margin: 0; }");
    const layout::LayoutBox& k = page->at("k");
    EXPECT_FLOAT_EQ(page->at("n").rect.y - k.rect.y, c.nested_top) << c.first << " " << c.item;
    if (c.quirks && c.nested_top > 0 && std::string_view(c.item).find("inside") == std::string_view::npos) {
      ASSERT_TRUE(k.marker) << c.item;
      EXPECT_LT(k.marker->y, page->at("n").rect.y) << c.item;
      EXPECT_GT(k.marker->y, k.rect.y) << c.item;
    }
  }
}
