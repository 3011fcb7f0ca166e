// Bidirectional text: the visual order of a line's pieces, the fragments
// of inline boxes that reordering parts, mirrored brackets, and where
// right-to-left blocks put their children, markers and indents.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/utf.h"
#include "layout/bidi.h"
#include "layout_fixture.h"

namespace {

using layout::bidi::Box;
using layout::bidi::BoxFragment;
using layout::bidi::Piece;

constexpr const char* kSheet = "html, body { margin: 0; } div, ol { font: 16px 'DejaVu Sans'; width: 800px; white-space: nowrap }";

const layout::LayoutBox& box_of(const layouttest::Page& page, std::string_view id) { return page.at(id); }

// The first fragment of an element's first line, which must be text.
const layout::TextFragment& first_text(const layouttest::Page& page, std::string_view id) {
  const auto& lines = box_of(page, id).inline_layout->lines;
  if (lines.empty() || lines[0].fragments.empty()) throw std::runtime_error("no fragment");
  return std::get<layout::TextFragment>(lines[0].fragments[0]);
}

// The characters of a line as they stand from left to right: its text
// fragments by their x, each read from its right end when it runs right to left.
std::string visual_line(const layout::PlacedLines& il, const layout::LineBox& line) {
  std::vector<const layout::TextFragment*> texts;
  for (const auto& f : line.fragments) {
    if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->text_size) texts.push_back(t);
  }
  std::stable_sort(texts.begin(), texts.end(), [&](auto* a, auto* b) { return il.x(*a) < il.x(*b); });
  std::string out;
  for (const auto* t : texts) {
    std::u32string chars;
    std::string_view s = t->text();
    for (size_t at = 0; at < s.size();) chars.push_back(base::next_utf8(s, at));
    if (t->right_to_left) std::reverse(chars.begin(), chars.end());
    for (char32_t c : chars) base::append_utf8(out, c);
  }
  return out;
}

TEST(Bidi, PiecesStandInTheOrderTheirLevelsGive) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Box> boxes;
    std::vector<float> x;
    std::vector<BoxFragment> fragments;
  };
  const Box edged{-1, 1, 3, 4, 2, true, true};
  const Box split{-1, 0, 2, 2, 0, true, true};
  const Case cases[] = {
      {"a right-to-left run between left-to-right ones", {{10, 0}, {20, 1}, {30, 1}, {40, 0}}, {}, {0, 40, 10, 60}, {}},
      {"numbers in right-to-left text keep their order", {{10, 1}, {20, 2}, {30, 2}, {40, 1}}, {}, {90, 40, 60, 0}, {}},
      {"a box with its edges, moved to the run's end",
       {{10, 0}, {20, 1, 0}, {30, 1}},
       {edged},
       {0, 44, 10},
       {{0, 41, 27, true, true}}},
      {"a box parted by reordering: its left edge on its leftmost stretch, its right on its rightmost",
       {{10, 0, 0}, {10, 1, 0}, {20, 1}},
       {split},
       {2, 32, 12},
       {{0, 0, 12, true, false}, {0, 32, 12, false, true}}},
  };
  for (const Case& c : cases) {
    std::vector<float> x;
    std::vector<BoxFragment> fragments;
    layout::bidi::place_pieces(c.pieces, c.boxes, 0, x, fragments);
    EXPECT_EQ(x, c.x) << c.name;
    ASSERT_EQ(fragments.size(), c.fragments.size()) << c.name;
    for (size_t i = 0; i < fragments.size(); ++i) {
      EXPECT_EQ(fragments[i].box, c.fragments[i].box) << c.name;
      EXPECT_FLOAT_EQ(fragments[i].x, c.fragments[i].x) << c.name << " fragment " << i;
      EXPECT_FLOAT_EQ(fragments[i].width, c.fragments[i].width) << c.name << " fragment " << i;
      EXPECT_EQ(fragments[i].left, c.fragments[i].left) << c.name << " fragment " << i;
      EXPECT_EQ(fragments[i].right, c.fragments[i].right) << c.name << " fragment " << i;
    }
  }
}

// Lines in visual order, Hebrew written here as its letters read in
// memory (logical) and expected as they stand on the line.
// The levels of a line and the mirror of a character are ICU's, for
// seeded lines of left-to-right text (Latin, Greek, CJK, numbers, signs,
// spaces) with now and then a right-to-left letter, an Arabic number or a
// control, at both paragraph levels.
TEST(Bidi, LevelsAndMirrorsAreThoseOfTheBidiAlgorithm) {
  for (UChar32 c = 0; c < 0x10000; ++c) {
    ASSERT_EQ(layout::bidi::mirrored(char32_t(c)), char32_t(u_charMirror(c))) << std::hex << c;
  }
  const std::u16string plain[] = {u"a", u"Z", u"\u00e9", u"\u03b1", u"\u4e2d", u"7", u"1.5", u"+", u"%", u" ", u"(",
                                  u")", u"-", u",", u"\u0301", u"\uFFFC", u"\u00a0"};
  const std::u16string rare[] = {u"\u05d0", u"\u0627", u"\u0661", u"\u200f", u"\u202b", u"\u2067", u"\u202c",
                                 u"\u2069", u"\u2066", u"\U00010900"};
  std::mt19937 rng(4711);
  UBiDi* bidi = ubidi_open();
  layout::bidi::LineLevels levels;
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    for (int i = 0, n = 1 + int(rng() % 30); i < n; ++i) {
      text += rng() % 40 ? plain[rng() % std::size(plain)] : rare[rng() % std::size(rare)];
    }
    const uint8_t paragraph = round % 3 == 2;
    ASSERT_TRUE(levels.resolve(text, paragraph));
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), paragraph, nullptr,
                  &status);
    const UBiDiLevel* want = ubidi_getLevels(bidi, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(levels.at(i), want[i]) << "round " << round << " at " << i;
  }
  ubidi_close(bidi);
}

TEST(Bidi, LinesStandInVisualOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"<div id=d dir=rtl>abc def</div>", "abc def"},
      {"<div id=d>abc \u05d0\u05d1\u05d2 \u05d3\u05d4\u05d5 123</div>", "abc 123 \u05d5\u05d4\u05d3 \u05d2\u05d1\u05d0"},
      {"<div id=d dir=rtl>\u05d0\u05d1\u05d2 abc def.</div>", ".abc def \u05d2\u05d1\u05d0"},
      {"<div id=d><bdo dir=rtl>abc</bdo></div>", "cba"},
      {"<div id=d>ab<span style='unicode-bidi: bidi-override; direction: rtl'>cde</span>fg</div>", "abedcfg"},
      {"<div id=d>abc <span dir=rtl>def ghi!</span> jkl</div>", "abc !def ghi jkl"},
      {"<div id=d>abc <span style='unicode-bidi: embed; direction: rtl'>def ghi!</span> jkl</div>", "abc !def ghi jkl"},
      {"<div id=d style='unicode-bidi: plaintext'>\u05d0\u05d1\u05d2 abc</div>", "abc \u05d2\u05d1\u05d0"},
      {"<div id=d style='direction: rtl; unicode-bidi: bidi-override'>abc <b>de</b></div>", "ed cba"},
      {"<div id=d>abc <b>def</b> ghi</div>", "abc def ghi"},
  };
  for (const auto& [markup, visual] : cases) {
    LOAD_OR_SKIP(page, markup, kSheet);
    layout::PlacedLines il = box_of(*page, "d").placed_lines();
    ASSERT_EQ(il.lines.size(), 1u) << markup;
    EXPECT_EQ(visual_line(il, il.lines[0]), visual) << markup;
  }
}

// A line without right-to-left text, block or box keeps its fragments as
// they were laid out: one for each text, none cut.
TEST(Bidi, LeftToRightLinesAreNotCut) {
  LOAD_OR_SKIP(page, "<div id=d>abc <b>def</b> (ghi) 123</div>", kSheet);
  layout::PlacedLines il = box_of(*page, "d").placed_lines();
  size_t texts = 0;
  float last = -1;
  for (const auto& f : il.lines.at(0).fragments) {
    const auto* t = std::get_if<layout::TextFragment>(&f);
    if (!t) continue;
    ++texts;
    EXPECT_FALSE(t->right_to_left);
    EXPECT_GT(il.x(*t), last);
    last = il.x(*t);
  }
  EXPECT_EQ(texts, 3u);
}

// Marks the font attaches to Arabic and Hebrew letters stand where it puts
// them on their letters when the run is drawn right to left.
TEST(Bidi, MarksStayOnTheirLettersInRightToLeftRuns) {
  for (const char* face : {"Noto Sans Arabic", "Noto Sans Hebrew"}) {
    const char* text = face[10] == 'A' ? "\u0628\u0650\u0633\u0652\u0645" : "\u05e9\u05b8\u05dc\u05d5\u05b9\u05dd";
    std::string sheet = std::string("html, body { margin: 0; } div { font: 40px '") + face + "'; white-space: nowrap }";
    LOAD_OR_SKIP(page, std::string("<div id=d dir=rtl>") + text + "</div>", sheet);
    const auto& t = first_text(*page, "d");
    ASSERT_TRUE(t.right_to_left);
    std::vector<text::PositionedGlyph> shaped;
    const auto& item = std::get<layout::TextItem>(page->at("d").inline_layout->items.at(0));
    page->text->shape(item.face, 40, text, 0, 0, shaped);
    ASSERT_EQ(shaped.size(), t.glyph_count);
    size_t marks = 0;
    for (size_t k = 1; k < shaped.size(); ++k) {
      if (!shaped[k].attached()) continue;
      size_t b = k;
      while (shaped[--b].attached()) {
      }
      ++marks;
      const auto& g = t.glyphs();
      ASSERT_TRUE(g[k].attached()) << face << " " << k;
      EXPECT_NEAR(g[k].x + g[k].offset_x() - g[b].x, shaped[k].x + shaped[k].offset_x() - shaped[b].x, 0.1)
          << face << " " << k;
      EXPECT_EQ(g[k].dy, shaped[k].dy);
    }
    EXPECT_GE(marks, 2u) << face;
  }
}

// A bracket in right-to-left text shows its mirror image: the glyph of the
// other bracket, the text unchanged.
TEST(Bidi, BracketsInRightToLeftTextAreMirrored) {
  LOAD_OR_SKIP(ltr, "<div id=d>()</div>", kSheet);
  LOAD_OR_SKIP(rtl, "<div id=d dir=rtl>(\u05d0)</div>", kSheet);
  const auto& plain = first_text(*ltr, "d");
  const auto& mirrored = first_text(*rtl, "d");
  ASSERT_EQ(plain.glyph_count, 2u);
  ASSERT_EQ(mirrored.glyph_count, 3u);
  EXPECT_TRUE(mirrored.right_to_left);
  EXPECT_EQ(mirrored.text(), "(\u05d0)");
  EXPECT_EQ(mirrored.glyphs()[0].glyph, plain.glyphs()[1].glyph);  // "(" drawn as ")"
  EXPECT_EQ(mirrored.glyphs()[2].glyph, plain.glyphs()[0].glyph);
  // The first character stands rightmost; its caret position is the right end.
  EXPECT_GT(mirrored.glyphs()[0].x, mirrored.glyphs()[2].x);
  EXPECT_FLOAT_EQ(mirrored.caret_x(0), mirrored.width);
  EXPECT_FLOAT_EQ(mirrored.caret_x(3), mirrored.glyphs()[2].x);
}

// A span whose text reordering parts gets a fragment for each stretch, its
// left border on the leftmost and its right border on the rightmost; the
// right-to-left text outside it stands between them.
TEST(Bidi, ABoxPartedByReorderingHasAFragmentForEachStretch) {
  LOAD_OR_SKIP(page,
               "<div id=d>abc <span id=s style='border-left: 3px solid; border-right: 5px solid'>def "
               "\u05d0\u05d1\u05d2</span> \u05d3\u05d4\u05d5</div>",
               kSheet);
  layout::PlacedLines il = box_of(*page, "d").placed_lines();
  const auto& line = il.lines.at(0);
  std::vector<layout::Rect> pieces;
  std::vector<std::pair<bool, bool>> edges;
  for (const auto& f : line.fragments) {
    if (const auto* b = std::get_if<layout::InlineBoxFragment>(&f)) {
      pieces.push_back(il.rect(*b));
      edges.push_back({b->starts_here != 0, b->ends_here != 0});
    }
  }
  ASSERT_EQ(pieces.size(), 2u);
  if (pieces[0].x > pieces[1].x) {
    std::swap(pieces[0], pieces[1]);
    std::swap(edges[0], edges[1]);
  }
  EXPECT_EQ(edges[0], std::make_pair(true, false));
  EXPECT_EQ(edges[1], std::make_pair(false, true));
  const layout::TextFragment* outside = nullptr;
  for (const auto& f : line.fragments) {
    const auto* t = std::get_if<layout::TextFragment>(&f);
    if (t && t->text().find("\u05d3") != std::string_view::npos) outside = t;
  }
  ASSERT_NE(outside, nullptr);
  EXPECT_GE(il.x(*outside), pieces[0].x + pieces[0].w - 0.01f);
  EXPECT_LE(il.x(*outside) + outside->width, pieces[1].x + 0.01f);
}

// Right-to-left blocks: a line's end spaces take no room at the right, a
// child of fixed width keeps its right margin, the first line's indent is
// at the right, an outside marker stands right of the item's content.
TEST(Bidi, RightToLeftBlocksStartAtTheRight) {
  const std::string sheet = std::string(kSheet) + " #d { width: 300px }";
  LOAD_OR_SKIP(page,
               "<div id=d dir=rtl>\u05d0\u05d1\u05d2 \u05d3\u05d4\u05d5 <span id=e></span></div>"
               "<div dir=rtl style='width: 500px'><div id=c style='width: 200px; margin-right: 10px'></div></div>"
               "<div id=i dir=rtl style='width: 300px; text-indent: 40px'>\u05d0\u05d1\u05d2</div>"
               "<ol dir=rtl style='width: 400px; padding: 0 40px 0 0'><li id=l>\u05d0</li></ol>",
               sheet);
  layout::PlacedLines il = box_of(*page, "d").placed_lines();
  float right = 0;
  for (const auto& f : il.lines.at(0).fragments) {
    if (const auto* t = std::get_if<layout::TextFragment>(&f); t && t->width > 0) right = std::max(right, il.x(*t) + t->width);
  }
  EXPECT_NEAR(right, 300, 0.02f);
  EXPECT_FLOAT_EQ(box_of(*page, "c").rect.x, 290);
  layout::PlacedLines indented = box_of(*page, "i").placed_lines();
  const auto& t = first_text(*page, "i");
  EXPECT_NEAR(indented.x(t) + t.width, 260, 0.02f);
  const layout::LayoutBox& li = box_of(*page, "l");
  ASSERT_TRUE(li.marker);
  EXPECT_GE(li.marker->x, li.rect.x + li.rect.w);
  EXPECT_EQ(li.marker->text, ".1");
}

}  // namespace
