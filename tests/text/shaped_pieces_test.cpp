// The shaped-piece cache of the text context: pieces answered from it are the
// pieces shaping gives, whatever face, size, spacing and text they share with
// pieces kept before; it stays within its bounds and forgets released faces.
#include <string>
#include <vector>

#include "../font/fixtures.h"
#include "support/testdata.h"
#include "context_fixture.h"
#include "text/context.h"

namespace {

using text::FaceId;
using text::TextContext;
using text::TextPiece;

std::vector<uint8_t> fixture(const std::string& name) {
  return fonttest::read_bytes(testsupport::source_path("tests/font/data/" + name));
}

TextPiece shaped(TextContext& cx, FaceId face, float size, float letter_spacing, float word_spacing,
                 std::string_view text) {
  TextPiece p;
  cx.shape_piece(face, size, letter_spacing, word_spacing, text, p);
  return p;
}

void expect_same(const TextPiece& got, const TextPiece& want, const std::string& what) {
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.trailing_space_width, want.trailing_space_width) << what;
  ASSERT_EQ(got.glyphs().size(), want.glyphs().size()) << what;
  for (size_t i = 0; i < got.glyphs().size(); ++i) {
    EXPECT_EQ(got.glyphs()[i].x, want.glyphs()[i].x) << what << " glyph " << i;
    EXPECT_EQ(got.glyphs()[i].face, want.glyphs()[i].face) << what << " glyph " << i;
    EXPECT_EQ(got.glyphs()[i].glyph, want.glyphs()[i].glyph) << what << " glyph " << i;
  }
}

// The faces of the table, asked for in the same order of each context so
// that both number them alike.
std::vector<FaceId> table_faces(TextContext& cx) {
  return {cx.default_face(), cx.system_face_for_families({}, 1, false, false),
          cx.system_face_for_families({}, 2, false, false), cx.system_face_for_families({}, 0, true, true)};
}

// The same words in other faces, sizes and spacings, and texts of other
// scripts and directions (Hebrew, Arabic, CJK, emoji from fallback faces),
// invisible characters and spaces. Each case runs twice in the cached
// context, so its second run is answered from the cache, after every case
// before it has been kept there.
TEST(ShapedPieces, AnswersAsShapingDoes) {
  CONTEXT_OR_SKIP(cached);
  CONTEXT_OR_SKIP(plain);
  plain->limits.shaped_pieces = 0;
  std::vector<FaceId> faces = table_faces(*cached);
  ASSERT_EQ(table_faces(*plain), faces);
  const std::vector<std::string> texts = {
      "the ", "the", "self ", "AV ", "Tofu  ", "int,", "x\u00a0y", "a\tb", "soft\u00adhyphen",
      "\u05e9\u05dc\u05d5\u05dd ", "\u0645\u0631\u062d\u0628\u0627", "\u6f22\u5b57", "\U0001F600 ", " ", ""};
  struct Spacing {
    float size, letter_spacing, word_spacing;
  };
  const std::vector<Spacing> spacings = {{16, 0, 0}, {13, 0, 0}, {16, 1.5f, 0}, {16, 0, 4}, {16, -0.5f, 2}};
  for (int round = 0; round < 2; ++round) {
    for (FaceId face : faces) {
      for (const Spacing& s : spacings) {
        for (const std::string& t : texts) {
          std::string what = "face " + std::to_string(face) + " size " + std::to_string(s.size) + " spacing " +
                             std::to_string(s.letter_spacing) + "/" + std::to_string(s.word_spacing) + " '" + t +
                             "' round " + std::to_string(round);
          expect_same(shaped(*cached, face, s.size, s.letter_spacing, s.word_spacing, t),
                      shaped(*plain, face, s.size, s.letter_spacing, s.word_spacing, t), what);
        }
      }
    }
  }
  EXPECT_GT(cached->shaped_piece_entries(), 0u);
  EXPECT_EQ(plain->shaped_piece_entries(), 0u);
}

TEST(ShapedPieces, StaysWithinItsBounds) {
  CONTEXT_OR_SKIP(cx);
  CONTEXT_OR_SKIP(plain);
  plain->limits.shaped_pieces = 0;
  cx->limits.shaped_pieces = 16;
  cx->limits.shaped_piece_bytes = 8;
  for (int i = 0; i < 100; ++i) {
    std::string word = "w" + std::to_string(i) + " ";
    expect_same(shaped(*cx, 0, 16, 0, 0, word), shaped(*plain, 0, 16, 0, 0, word), word);
    EXPECT_LE(cx->shaped_piece_entries(), 16u) << word;
  }
  // A piece longer than the limit is shaped each time, never kept.
  cx->limits.shaped_pieces = 1000;
  size_t before = cx->shaped_piece_entries();
  expect_same(shaped(*cx, 0, 16, 0, 0, "a long piece"), shaped(*plain, 0, 16, 0, 0, "a long piece"), "long");
  EXPECT_EQ(cx->shaped_piece_entries(), before);
}

// Pieces shaped together answer as each shaped alone does, in their order:
// words repeated within one call (answered from the entry an earlier one of
// the call made), a table that fills and starts afresh in the middle of a
// call, pieces too long to keep, and no pieces at all.
TEST(ShapedPieces, PiecesShapedTogetherAnswerAsEachAlone) {
  CONTEXT_OR_SKIP(cx);
  CONTEXT_OR_SKIP(plain);
  plain->limits.shaped_pieces = 0;
  cx->limits.shaped_pieces = 6;
  cx->limits.shaped_piece_bytes = 10;
  struct Case {
    float size, letter_spacing, word_spacing;
    std::vector<std::string_view> pieces;
  };
  const std::vector<Case> cases = {
      {16, 0, 0, {"the ", "cat ", "the ", "sat ", "on ", "the ", "mat"}},
      {16, 0, 0, {"a ", "b ", "c ", "d ", "e ", "f ", "g ", "h ", "a ", "b ", "i ", "a "}},
      {13, 1, 2, {"AV ", "a very long piece ", "AV ", "To", "a very long piece "}},
      {16, 0, 0, {"x"}},
      {16, 0, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<TextPiece> together(c.pieces.size());
    cx->shape_pieces(0, c.size, c.letter_spacing, c.word_spacing, c.pieces, together);
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      std::string what = "piece " + std::to_string(i) + " '" + std::string(c.pieces[i]) + "'";
      expect_same(together[i], shaped(*plain, 0, c.size, c.letter_spacing, c.word_spacing, c.pieces[i]), what);
    }
    EXPECT_LE(cx->shaped_piece_entries(), 6u);
  }
  // A word repeated within a call is answered from the entry its first
  // shaping made: both pieces read one kept array.
  std::vector<TextPiece> twice(2);
  const std::vector<std::string_view> words = {"dog ", "dog "};
  cx->shape_pieces(0, 16, 0, 0, words, twice);
  EXPECT_EQ(twice[0].glyphs().data(), twice[1].glyphs().data());
}

// The kept glyph arrays of one filling of the table share their room: a
// piece holds its glyphs through the table's clearing and the context's end,
// and the pieces answered from one filling read the very array it keeps.
TEST(ShapedPieces, PiecesHoldTheirGlyphsPastTheTable) {
  CONTEXT_OR_SKIP(cx);
  CONTEXT_OR_SKIP(plain);
  plain->limits.shaped_pieces = 0;
  cx->limits.shaped_pieces = 5;
  std::vector<std::string> words;
  for (int i = 0; i < 40; ++i) words.push_back("w" + std::to_string(i * 37) + (i % 3 ? " " : ""));
  std::vector<TextPiece> held;
  for (const std::string& w : words) {
    TextPiece first = shaped(*cx, 0, 16, 0, 0, w);
    TextPiece again = shaped(*cx, 0, 16, 0, 0, w);
    EXPECT_EQ(again.glyphs().data(), first.glyphs().data()) << w;
    held.push_back(std::move(first));
  }
  cx.reset();
  // Fill freed memory, so that glyphs read from it would differ.
  std::vector<std::vector<text::PositionedGlyph>> litter(200, std::vector<text::PositionedGlyph>(8, {-1, 7, 7}));
  for (size_t i = 0; i < words.size(); ++i) expect_same(held[i], shaped(*plain, 0, 16, 0, 0, words[i]), words[i]);
}

// A released web font's id goes to the next face added: pieces kept for the
// old face must not answer for the new one.
TEST(ShapedPieces, ForgetReleasedFaces) {
  CONTEXT_OR_SKIP(cx);
  CONTEXT_OR_SKIP(plain);
  plain->limits.shaped_pieces = 0;
  ASSERT_TRUE(cx->add_web_font(1, "first", fixture("dejavu-subset.ttf"), 0, 0, 0));
  auto first = cx->pick_web_font(1, {"first"}, 400, 0);
  ASSERT_TRUE(first);
  TextPiece old = shaped(*cx, *first, 20, 0, 0, "Ab ");
  cx->release_web_fonts(1);
  ASSERT_TRUE(cx->add_web_font(2, "second", fixture("cantarell-subset.otf"), 0, 0, 0));
  auto second = cx->pick_web_font(2, {"second"}, 400, 0);
  ASSERT_EQ(second, first);  // the id is reused
  ASSERT_TRUE(plain->add_web_font(2, "second", fixture("cantarell-subset.otf"), 0, 0, 0));
  auto reference = plain->pick_web_font(2, {"second"}, 400, 0);
  ASSERT_TRUE(reference);
  TextPiece now = shaped(*cx, *second, 20, 0, 0, "Ab ");
  TextPiece want = shaped(*plain, *reference, 20, 0, 0, "Ab ");
  EXPECT_NE(now.width, old.width);
  EXPECT_EQ(now.width, want.width);
  EXPECT_EQ(now.trailing_space_width, want.trailing_space_width);
}

}  // namespace
