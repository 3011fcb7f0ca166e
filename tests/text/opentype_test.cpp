// Shaping through the faces' OpenType tables: Arabic joining forms, the
// lam-alef ligature, marks on their letters, Latin ligatures as the style's
// features and letter spacing choose them, and text that needs none of it.
// Glyph ids and anchors are those HarfBuzz gives for the same faces.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "context_fixture.h"
#include "font/face.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

TEST(OpenTypeShaping, ArabicJoiningLigaturesAndMarks) {
  CONTEXT_OR_SKIP(cx);
  text::FaceId f = cx->system_face_for_families({"noto sans arabic"}, 0, false, false);
  if (cx->face(f).face->family != "Noto Sans Arabic") {
    if (std::getenv("CI")) FAIL() << "Noto Sans Arabic missing";
    GTEST_SKIP() << "Noto Sans Arabic missing";
  }
  const float upem = cx->face(f).face->units_per_em;
  struct Mark {
    size_t at, base;
    float dx, dy;  // from the base's origin, in font units
  };
  struct Case {
    const char* text;
    std::vector<uint16_t> glyphs;  // one per character, in the text's order
    float width;                   // font units
    std::vector<Mark> marks;
  } cases[] = {
      // beh, yeh, teh: initial, medial, final.
      {"\u0628\u064A\u062A", {102, 1492, 1266}, 1735, {}},
      // lam and alef make one glyph on the lam; the alef draws nothing.
      {"\u0644\u0627", {704, kNone}, 582, {}},
      // seen, lam, alef, meem: the ligature joins the seen before it.
      {"\u0633\u0644\u0627\u0645", {1077, 705, kNone, 769}, 1867, {}},
      // Bismi with its kasras and sukun on their letters.
      {"\u0628\u0650\u0633\u0652\u0645\u0650",
       {102, 608, 1079, 1217, 770, 608},
       1681,
       {{1, 0, -35, -191}, {3, 2, 301, -126}, {5, 4, 139, 0}}},
      // A tatweel joins on both sides.
      {"\u0640\u0628\u0640", {606, 104, 606}, 883, {}},
  };
  for (const Case& c : cases) {
    std::vector<text::PositionedGlyph> out;
    float w = cx->shape(f, upem, c.text, 0, 0, out);
    ASSERT_EQ(out.size(), c.glyphs.size()) << c.text;
    std::vector<uint16_t> glyphs;
    for (const auto& g : out) glyphs.push_back(g.glyph);
    EXPECT_EQ(glyphs, c.glyphs) << c.text;
    EXPECT_NEAR(w, c.width, 0.5) << c.text;
    for (const Mark& m : c.marks) {
      const text::PositionedGlyph& mark = out[m.at];
      ASSERT_TRUE(mark.attached()) << c.text << " " << m.at;
      EXPECT_NEAR(mark.x + mark.offset_x() - out[m.base].x, m.dx, 0.5) << c.text << " " << m.at;
      EXPECT_NEAR(mark.offset_y(), m.dy, 0.5) << c.text << " " << m.at;
    }
  }
}

TEST(OpenTypeShaping, TextWithoutJoiningLettersOrMarksIsUntouched) {
  CONTEXT_OR_SKIP(cx);
  // Noto Sans has ligatures and small capitals in its tables: Latin text
  // without the pairs its ligatures take keeps one cmap glyph per character.
  text::FaceId f = cx->system_face_for_families({"noto sans"}, 0, false, false);
  for (const char* t : {"often fumbled", "\u00C9t\u00E9", "\u0416\u0443\u043A", "\u6C34\u306E"}) {
    std::vector<text::PositionedGlyph> out;
    cx->shape(f, 16, t, 0, 0, out);
    std::string_view s = t;
    size_t i = 0;
    for (size_t p = 0; p < s.size(); ++i) {
      char32_t c = base::next_utf8(s, p);
      ASSERT_LT(i, out.size());
      if (out[i].face == f) EXPECT_EQ(out[i].glyph, cx->face(f).glyph(c).first) << t << " " << i;
      EXPECT_FALSE(out[i].attached());
    }
    EXPECT_EQ(i, out.size());
  }
}

TEST(OpenTypeShaping, LatinLigaturesAsTheStyleChoosesThem) {
  CONTEXT_OR_SKIP(cx);
  text::FaceId f = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  if (cx->face(f).face->family != "DejaVu Sans") GTEST_SKIP() << "DejaVu Sans missing";
  const float upem = cx->face(f).face->units_per_em;
  using Settings = text::FeatureSettings;
  auto settings = [](Settings s) { return std::make_shared<const Settings>(std::move(s)); };
  constexpr uint32_t kLiga = 0x6C696761;  // 'liga'
  const uint8_t kNoCommon = 2, kNoLigatures = 0xFF;
  // HarfBuzz: office = o, ffi (5044), c, e; fluffy = fl (5043), u, ff (5041), y.
  const std::vector<uint16_t> ligated = {82, 5044, kNone, kNone, 70, 72, 3, 5043, kNone, 88, 5041, kNone, 92};
  const std::vector<uint16_t> plain = {82, 73, 73, 76, 70, 72, 3, 73, 79, 88, 73, 73, 92};
  struct Case {
    const char* name;
    uint8_t ligatures;
    std::shared_ptr<const Settings> settings;
    float letter_spacing;
    bool ligates;
  } cases[] = {
      {"normal", 0, nullptr, 0, true},
      {"letter spacing", 0, nullptr, 1, false},
      {"common ligatures do not undo letter spacing", 1, nullptr, 1, false},
      {"liga on in the settings does", 0, settings({{kLiga, 1}}), 1, true},
      {"none", kNoLigatures, nullptr, 0, false},
      {"no common ligatures", kNoCommon, nullptr, 0, false},
      {"liga off in the settings", 0, settings({{kLiga, 0}}), 0, false},
      {"the last setting of a tag holds", 0, settings({{kLiga, 0}, {kLiga, 1}}), 0, true},
  };
  for (const Case& c : cases) {
    text::FaceId face = cx->feature_face(f, c.ligatures, c.settings);
    EXPECT_EQ(cx->feature_face(f, c.ligatures, c.settings), face) << c.name;
    std::vector<text::PositionedGlyph> out;
    float w = cx->shape(face, upem, "office fluffy", c.letter_spacing, 0, out);
    std::vector<uint16_t> glyphs;
    for (const auto& g : out) {
      glyphs.push_back(g.glyph);
      // The characters a ligature took in are marked as such.
      EXPECT_EQ(g.face == text::PositionedGlyph::kTakenIn, g.glyph == kNone) << c.name;
    }
    EXPECT_EQ(glyphs, c.ligates ? ligated : plain) << c.name;
    // HarfBuzz's advances, the second f kerned before y; letter spacing
    // follows each glyph, a ligature once.
    EXPECT_NEAR(w, c.ligates ? 11481 + 9 * c.letter_spacing : 11507 + 13 * c.letter_spacing, 1) << c.name;
  }
  EXPECT_EQ(cx->feature_face(f, 0, nullptr), f);
}

TEST(OpenTypeShaping, WordsOfALongRunLigateAsByThemselves) {
  CONTEXT_OR_SKIP(cx);
  // Long runs go through the ligatures word by word where the lookups
  // keep the two sides of a space apart: each word takes the glyphs it
  // takes alone, and the glyphs before the first ligature keep their
  // places to the bit.
  for (const char* family : {"dejavu sans", "noto sans"}) {
    text::FaceId f = cx->system_face_for_families({family}, 0, false, false);
    const char* words[] = {"Wave", "to", "office", "AVATAR", "naïve", "\u0416\u0443\u043A", "fluffy", "caf\u00E9",
                           "ffi", "T\u0301o", "efface", "x"};
    std::string run;
    std::vector<std::vector<uint16_t>> alone;
    uint32_t seed = 3;
    for (int n = 0; n < 300; ++n) {
      const char* w = words[(seed = seed * 1103515245 + 12345) / 65536 % std::size(words)];
      std::vector<text::PositionedGlyph> out;
      cx->shape(f, 16, w, 0, 0, out);
      std::vector<uint16_t> glyphs;
      for (const auto& g : out) glyphs.push_back(g.glyph);
      alone.push_back(glyphs);
      run += std::string(w) + " ";
    }
    std::vector<text::PositionedGlyph> shaped, plain;
    cx->shape(f, 16, run, 0, 0, shaped);
    cx->shape(cx->feature_face(f, 0xFF, nullptr), 16, run, 0, 0, plain);
    ASSERT_EQ(shaped.size(), plain.size()) << family;
    size_t at = 0, ligated = 0;
    for (const auto& glyphs : alone) {
      for (uint16_t g : glyphs) {
        ASSERT_LT(at, shaped.size()) << family;
        EXPECT_EQ(shaped[at].glyph, g) << family << " " << at;
        ligated += g == kNone;
        ++at;
      }
      ++at;  // the space
    }
    EXPECT_GT(ligated, 50u) << family;
    size_t first = 0;
    while (first < shaped.size() && shaped[first].glyph == plain[first].glyph) ++first;
    ASSERT_GT(first, 0u) << family;
    for (size_t i = 0; i + 1 < first; ++i) EXPECT_EQ(shaped[i].x, plain[i].x) << family << " " << i;
  }
}

TEST(OpenTypeShaping, LongRunsOfComplexScriptsKeepTheirLastWords) {
  CONTEXT_OR_SKIP(cx);
  text::FaceId f = cx->system_face_for_families({"noto sans tai tham"}, 0, false, false);
  if (cx->face(f).face->family != "Noto Sans Tai Tham") GTEST_SKIP() << "Noto Sans Tai Tham missing";
  // The contextual lookups of this face take much work a glyph; the run
  // is shaped to its end (HarfBuzz: 523, 711, 740 for the last word).
  const char* t =
      " \u1a86 \u1a54\u1a28\u1aab \u1a38\u1a45\u1a42\u1a62 \u1a43\u1a79\u1a21 \u1a5d\u1a92 "
      "\u1aa7\u1a92\u1a4d\u2219\u1a62 \u1a28\u1a73\u1a7c ";
  std::vector<text::PositionedGlyph> out;
  cx->shape(f, 16, t, 0, 0, out);
  ASSERT_EQ(out.size(), 29u);
  EXPECT_EQ(out[25].glyph, 523);
  EXPECT_EQ(out[26].glyph, 711);
  EXPECT_EQ(out[27].glyph, 740);
}

TEST(OpenTypeShaping, ArabicFromAFallbackFaceJoinsToo) {
  CONTEXT_OR_SKIP(cx);
  // Liberation Sans has no Arabic: the letters come from the fallback
  // face and join there as in a face of their own.
  text::FaceId latin = cx->system_face_for_families({"liberation sans"}, 0, false, false);
  const char* t = "\u0644\u0627 \u0628\u064A\u062A";
  std::vector<text::PositionedGlyph> in_latin, in_fallback;
  float a = cx->shape(latin, 20, t, 0, 0, in_latin);
  ASSERT_EQ(in_latin.size(), 6u);
  const text::FaceId fallback = in_latin[0].face;
  ASSERT_NE(fallback, latin);
  float b = cx->shape(fallback, 20, t, 0, 0, in_fallback);
  ASSERT_EQ(in_fallback.size(), 6u);
  for (size_t i = 0; i < in_latin.size(); ++i)
    if (i != 2) EXPECT_EQ(in_latin[i].glyph, in_fallback[i].glyph) << i;
  EXPECT_EQ(in_latin[1].glyph, kNone);
  EXPECT_NE(in_latin[0].glyph, cx->face(fallback).glyph(0x644).first);
  // Only the space differs: the Latin face's against the fallback's.
  float space_latin = cx->face(latin).glyph(' ').second * 20;
  float space_fallback = cx->face(fallback).glyph(' ').second * 20;
  EXPECT_NEAR(a - space_latin, b - space_fallback, 0.01);
}

TEST(OpenTypeShaping, SmallCapitalsFromTheFacesOwnGlyphs) {
  CONTEXT_OR_SKIP(cx);
  // Noto Sans has smcp and c2sc (HarfBuzz: a 2182, B 2195, germandbls 2278);
  // DejaVu Sans has neither, so its small capitals stay synthesised.
  text::FaceId noto = cx->system_face_for_families({"noto sans"}, 0, false, false);
  text::FaceId dejavu = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  EXPECT_FALSE(cx->small_caps_face(dejavu, 1));
  struct Case {
    uint8_t kind;
    std::vector<uint16_t> glyphs;  // of "aB1\u00DF"
  } cases[] = {{1, {2182, 37, 20, 2278}}, {2, {2182, 2195, 20, 2278}}};
  for (const Case& c : cases) {
    auto f = cx->small_caps_face(noto, c.kind);
    ASSERT_TRUE(f);
    EXPECT_EQ(cx->small_caps_face(noto, c.kind), f);
    std::vector<text::PositionedGlyph> out;
    float w = cx->shape(*f, 20, "aB1\u00DF", 0, 0, out);
    std::vector<uint16_t> glyphs;
    float advances = 0;
    for (const auto& g : out) {
      glyphs.push_back(g.glyph);
      advances += cx->face(*f).face->glyph_advance(g.glyph, {}) * 20 / cx->face(*f).face->units_per_em;
    }
    EXPECT_EQ(glyphs, c.glyphs) << int(c.kind);
    EXPECT_NEAR(w, advances, 0.5) << int(c.kind);
  }
  // The face itself keeps its lower-case letters.
  std::vector<text::PositionedGlyph> plain;
  cx->shape(noto, 20, "a", 0, 0, plain);
  EXPECT_EQ(plain[0].glyph, 68);
}

TEST(OpenTypeShaping, KoreanTextTakesTheLanguagesGlyphs) {
  CONTEXT_OR_SKIP(cx);
  // Noto Sans CJK's Korean language system gives the space a wider glyph
  // (HarfBuzz: glyph 63108 of 280 units for glyph 1 of 224).
  text::FaceId cjk = cx->system_face_for_families({"noto sans cjk kr"}, 0, false, false);
  if (cx->face(cjk).face->family != "Noto Sans CJK KR") {
    if (std::getenv("CI")) FAIL() << "Noto Sans CJK missing";
    GTEST_SKIP() << "Noto Sans CJK missing";
  }
  EXPECT_FALSE(cx->language_face(cjk, 0x58585820));  // 'XXX ': no such system
  auto korean = cx->language_face(cjk, 0x4B4F5220);  // 'KOR '
  ASSERT_TRUE(korean);
  const float upem = cx->face(cjk).face->units_per_em;
  std::vector<text::PositionedGlyph> plain, local;
  float a = cx->shape(cjk, upem, "\uD55C \uAD6D", 0, 0, plain);
  float b = cx->shape(*korean, upem, "\uD55C \uAD6D", 0, 0, local);
  ASSERT_EQ(local.size(), 3u);
  EXPECT_EQ(plain[1].glyph, 1);
  EXPECT_EQ(local[1].glyph, 63108);
  EXPECT_NEAR(b - a, 280 - 224, 0.5);
  // A piece ending in the space measures the space it was shaped with.
  text::TextPiece piece;
  cx->shape_piece(*korean, 20, 0, 0, "\uD55C ", piece);
  EXPECT_NEAR(piece.trailing_space_width, 20 * 280 / upem, 0.05);
}

}  // namespace
