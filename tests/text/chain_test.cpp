// Chain faces: a style's text drawn character by character from the web
// faces of its families (by unicode-range, rule order and character map),
// then from its installed face, then from the fallback fonts.
#include <memory>

#include "../font/fixtures.h"
#include "font/face.h"
#include "support/testdata.h"
#include "context_fixture.h"
#include "text/context.h"

namespace {

using text::FaceId;
using text::TextContext;

std::vector<uint8_t> fixture(const std::string& name) {
  return fonttest::read_bytes(testsupport::source_path("tests/font/data/" + name));
}

// The two fixtures hold " AVTWaeov" and "ÀÉ"; the DejaVu one also "îõü",
// digits and "fi%&@". Neither has "Z".
const char* kDejaVu = "dejavu-subset.ttf";
const char* kCantarell = "cantarell-subset.otf";

text::FontStyle style_of(std::vector<std::string> families, uint8_t generic) {
  text::FontStyle s;
  s.families = std::make_shared<const std::vector<std::string>>(std::move(families));
  s.generic = generic;
  s.size = 20;
  return s;
}

std::vector<text::PositionedGlyph> shaped(TextContext& cx, FaceId f, std::string_view text) {
  std::vector<text::PositionedGlyph> out;
  cx.shape(f, 20, text, 0, 0, out);
  return out;
}

FaceId only_web_face(TextContext& cx, const std::string& family) { return *cx.pick_web_font(1, {family}, 400, 0); }

TEST(FaceChains, EachCharacterTakesTheFaceWhoseRangeHoldsIt) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "low", fixture(kDejaVu), 0, 0, 0, {100, 100}, {{0, 0x7F}}, 0));
  ASSERT_TRUE(cx->add_web_font(1, "high", fixture(kCantarell), 0, 0, 0, {100, 100}, {{0x80, 0xFF}}, 0));
  FaceId low = only_web_face(*cx, "low"), high = only_web_face(*cx, "high");
  // The same two faces as one family, the Latin-1 rule written last.
  ASSERT_TRUE(cx->add_web_font(1, "split", fixture(kDejaVu), 0, 0, 0, {100, 100}, {{0, 0x7F}}, 0));
  ASSERT_TRUE(cx->add_web_font(1, "split", fixture(kCantarell), 0, 0, 0, {100, 100}, {{0x80, 0xFF}}, 1));
  FaceId f = cx->face_for_style(style_of({"split"}, 1), 1);
  const text::FaceChain* chain = cx->face(f).chain.get();
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->members.size(), 3u);
  EXPECT_EQ(cx->face(chain->members[2]).face->family, "Liberation Serif");
  FaceId ascii = chain->members[1], latin1 = chain->members[0];
  EXPECT_EQ(chain->first_available, ascii);  // the first face whose range holds the space

  // "î" is in the first face's character map but not in its range, and the
  // Latin-1 face lacks it: the installed face draws it, as it does "Z",
  // which no web face has.
  auto glyphs = shaped(*cx, f, "AÀ îZ");
  ASSERT_EQ(glyphs.size(), 5u);
  FaceId expected[] = {ascii, latin1, ascii, chain->members[2], chain->members[2]};
  std::string_view chars[] = {"A", "À", " ", "î", "Z"};
  float pen = 0;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(glyphs[i].face, expected[i]) << i;
    auto one = shaped(*cx, expected[i], chars[i]);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(glyphs[i].glyph, one[0].glyph) << i;
    EXPECT_FLOAT_EQ(glyphs[i].x, pen) << i;
    pen += cx->measure(expected[i], 20, chars[i]);
  }
  EXPECT_FLOAT_EQ(cx->measure(f, 20, "AÀ îZ"), pen);
  // The faces on their own keep to their ranges too.
  EXPECT_NE(shaped(*cx, low, "î")[0].face, low);
  EXPECT_EQ(shaped(*cx, high, "À")[0].face, high);

  // Line metrics and units are the first available face's.
  EXPECT_EQ(cx->ascent_descent(f, 20), cx->ascent_descent(low, 20));
  EXPECT_EQ(cx->font_unit_fractions(f).ch, cx->font_unit_fractions(low).ch);
  // Pieces measure as shaping does, trailing spaces in the face that has them.
  text::TextPiece piece;
  cx->shape_piece(f, 20, 0, 0, "ÀA  ", piece);
  EXPECT_FLOAT_EQ(piece.width, cx->measure(f, 20, "ÀA  "));
  EXPECT_FLOAT_EQ(piece.trailing_space_width, 2 * cx->measure(low, 20, " "));
  // The same families again answer the same chain face.
  EXPECT_EQ(cx->face_for_style(style_of({"split"}, 1), 1), f);
}

TEST(FaceChains, LaterRulesComeFirstAndKernWithinTheirFace) {
  CONTEXT_OR_SKIP(cx);
  // Added in the other order than written: the rules' order decides.
  ASSERT_TRUE(cx->add_web_font(1, "caps", fixture(kDejaVu), 0, 0, 0, {100, 100}, {{'A', 'Z'}}, 1));
  ASSERT_TRUE(cx->add_web_font(1, "caps", fixture(kCantarell), 0, 0, 0, {100, 100}, {}, 0));
  FaceId f = cx->face_for_style(style_of({"caps"}, 0), 1);
  ASSERT_TRUE(cx->face(f).chain);
  const auto& members = cx->face(f).chain->members;
  FaceId caps = cx->face(f).chain->own, rest = members[1];
  EXPECT_EQ(members[0], caps);  // not the first available face: its glyphs carry its own id
  ASSERT_TRUE(cx->face(caps).kerning);

  auto glyphs = shaped(*cx, f, "AVaVAZ");
  ASSERT_EQ(glyphs.size(), 6u);
  // "Z" is in the capitals' range, but neither face has it.
  FaceId expected[] = {caps, caps, rest, caps, caps, members.back()};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(glyphs[i].face, expected[i]) << i;
  // A–V kerns in the capitals' face; a–V, across two faces, does not.
  auto av = shaped(*cx, caps, "AV");
  EXPECT_FLOAT_EQ(glyphs[1].x, av[1].x);
  EXPECT_LT(av[1].x, cx->measure(caps, 20, "A"));
  EXPECT_FLOAT_EQ(glyphs[3].x - glyphs[2].x, cx->measure(rest, 20, "a"));
}

TEST(FaceChains, NextFamiliesThenTheInstalledFaceOfTheOtherNames) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "first", fixture(kCantarell), 0, 0, 0));
  ASSERT_TRUE(cx->add_web_font(1, "second", fixture(kDejaVu), 0, 0, 0));
  FaceId cantarell = only_web_face(*cx, "first"), dejavu = only_web_face(*cx, "second");
  struct Case {
    std::vector<std::string> families;
    uint8_t generic;
    std::vector<FaceId> faces;   // of "A", "î" ("Z" draws in the installed face)
    const char* installed;       // the family of the installed face
  } cases[] = {
      {{"first", "second"}, 0, {cantarell, dejavu}, "Liberation Sans"},
      {{"first", "dejavu serif", "second"}, 1, {cantarell, dejavu}, "DejaVu Serif"},
      {{"first", "serif"}, 1, {cantarell, 0}, "Liberation Serif"},
  };
  for (const Case& c : cases) {
    FaceId f = cx->face_for_style(style_of(c.families, c.generic), 1);
    ASSERT_TRUE(cx->face(f).chain);
    FaceId installed = cx->face(f).chain->members.back();
    EXPECT_EQ(cx->face(installed).face->family, c.installed) << c.families[1];
    auto glyphs = shaped(*cx, f, "AîZ");
    EXPECT_EQ(glyphs[0].face, c.faces[0] == cantarell ? cx->face(f).chain->own : c.faces[0]);
    EXPECT_EQ(glyphs[1].face, c.faces[1] ? c.faces[1] : installed) << c.families[1];
    EXPECT_EQ(glyphs[2].face, installed) << c.families[1];
  }
  // Installed families alone are drawn from one face, as before.
  EXPECT_FALSE(cx->face(cx->face_for_style(style_of({"dejavu sans", "serif"}, 1), 1)).chain);
}

}  // namespace
