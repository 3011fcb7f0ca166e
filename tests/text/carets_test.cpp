// Carets in shaped runs: grapheme cluster boundaries, and ligatures and
// letters with marks sharing their advance among their clusters in both
// directions.
#include <gtest/gtest.h>

#include "text/carets.h"

namespace {

using text::PositionedGlyph;

constexpr uint16_t kNone = 0xFFFF;
constexpr text::FaceId kTakenIn = PositionedGlyph::kTakenIn;

TEST(Carets, GraphemeClusterStarts) {
  struct Case {
    std::u32string chars;
    std::vector<bool> starts;  // at each index but 0
  } cases[] = {
      {U"ab", {true}},
      {U"e\u0301\u0323x", {false, false, true}},              // marks extend their letter
      {U"\r\n\n", {false, true}},                              // CR LF is one cluster
      {U"a\u00ADb", {true, true}},                             // a soft hyphen stands alone
      {U"\u1100\u1161\u11A8\u1100", {false, false, true}},     // jamo make a syllable
      {U"\U0001F1EB\U0001F1F7\U0001F1E9", {false, true}},      // flags pair indicators
      {U"\U0001F469\u200D\U0001F467", {false, false}},         // an emoji joined by ZWJ
      {U"\u0915\u093F", {false}},                              // a spacing vowel sign
  };
  for (const Case& c : cases) {
    for (size_t i = 1; i < c.chars.size(); ++i)
      EXPECT_EQ(text::starts_grapheme(c.chars, i), c.starts[i - 1]) << i << " of case " << &c - cases;
    EXPECT_TRUE(text::starts_grapheme(c.chars, 0));
    EXPECT_TRUE(text::starts_grapheme(c.chars, c.chars.size()));
  }
}

TEST(Carets, LigaturesAndMarksShareTheirAdvance) {
  struct Case {
    const char* name;
    std::u32string chars;
    std::vector<PositionedGlyph> glyphs;
    float width;
    bool right_to_left;
    std::vector<float> edges;
  } cases[] = {
      // o, the ffi ligature (30 wide) on its first f, c: each f and the i
      // take a third.
      {"ffi", U"offic", {{0, 1, 5}, {10, 1, 6}, {40, kTakenIn, kNone}, {40, kTakenIn, kNone}, {40, 1, 7}}, 50,
       false, {0, 10, 20, 30, 40, 50}},
      // A ligature ends the run.
      {"fl at the end", U"fl", {{0, 1, 6}, {20, kTakenIn, kNone}}, 20, false, {0, 10, 20}},
      // A letter with two marks is one cluster: carets within it stand at
      // its start.
      {"marks", U"e\u0301\u0323x", {{0, 1, 5}, {10, 1, 50}, {10, 1, 51}, {10, 1, 6}}, 20, false, {0, 0, 0, 10, 20}},
      // A ligature over a letter and its mark and another letter: two
      // clusters.
      {"ligature over a mark", U"f\u0301i", {{0, 1, 6}, {20, kTakenIn, kNone}, {20, kTakenIn, kNone}}, 20, false,
       {0, 0, 10, 20}},
      // Invisible characters keep their place of no width.
      {"soft hyphen", U"a\u00ADb", {{0, 1, 5}, {10, 1, kNone}, {10, 1, 6}}, 20, false, {0, 10, 10, 20}},
      // Right to left: lam-alef, 18 wide, stands left of a beh (10); the
      // line gave every entry of the ligature its left edge.
      {"lam-alef", U"\u0628\u0644\u0627", {{18, 1, 5}, {0, 1, 6}, {0, kTakenIn, kNone}}, 28, true, {28, 18, 9, 0}},
      {"right to left, one glyph each", U"\u0628\u062A", {{10, 1, 5}, {0, 1, 6}}, 20, true, {20, 10, 0}},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    text::caret_edges(c.glyphs, c.chars, c.width, c.right_to_left, out);
    EXPECT_EQ(out, c.edges) << c.name;
  }
}

}  // namespace
