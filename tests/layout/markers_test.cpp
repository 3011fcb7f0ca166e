// List markers: ordinals from the list and the item, and their styles.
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

TEST(ListMarkers, InsideBulletsAreWrittenAsCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"disc", "\u2022 "}, {"circle", "\u25E6 "}, {"square", "\u25AA "}};
  for (const auto& [type, text] : cases) {
    LOAD_OR_SKIP(page, "<ul><li id=k>x</ul>", std::string("li { list-style: inside ") + type + " }");
    const layout::LayoutBox& k = page->at("k");
    ASSERT_TRUE(k.inline_layout) << type;
    const auto& first = std::get<layout::TextItem>(k.inline_layout->items.front());
    EXPECT_EQ(first.pieces.front().text, text) << type;
  }
}

}  // namespace
