// The text context: installed faces, family matching, shaping with kerning
// and fallback, line metrics, the glyph cache and its bounds.
#include <cmath>
#include <cstdio>
#include <memory>

#include "../font/fixtures.h"
#include "font/face.h"
#include "font/installed.h"
#include "support/testdata.h"
#include "context_fixture.h"
#include "text/context.h"

namespace {

using text::FaceId;
using text::TextContext;

TEST(TextContext, DefaultAndUiFaces) {
  CONTEXT_OR_SKIP(cx);
  EXPECT_EQ(cx->default_face(), 0);
  EXPECT_EQ(cx->face(0).face->family, "Liberation Sans");
  FaceId ui = cx->ui_face(0, false);
  EXPECT_EQ(cx->ui_face(2, false), ui);  // the name "inter" decides, not the class
  FaceId bold = cx->ui_face(0, true);
  EXPECT_NE(bold, ui);
  EXPECT_TRUE(cx->face(bold).face->bold);
  EXPECT_FALSE(cx->face(bold).synthetic_bold);
}

TEST(TextContext, FamilyMatching) {
  CONTEXT_OR_SKIP(cx);
  auto family_of = [&](FaceId id) { return cx->face(id).face->family; };
  // Generic keywords alone resolve through the class.
  EXPECT_EQ(family_of(cx->system_face_for_families({"serif"}, 1, false, false)), "Liberation Serif");
  // Monospace is Noto Sans Mono where it is installed, as the desktop's
  // font configuration (and so other browsers) picks it on Debian.
  EXPECT_EQ(family_of(cx->system_face_for_families({"monospace"}, 2, false, false)), "Noto Sans Mono");
  // Windows families map to their metric twins. A list takes its first name
  // that is installed (or a twin, or a keyword), as browsers do; other
  // platforms' names are passed over, and only a list of none of those falls
  // back to its first name's class.
  EXPECT_EQ(family_of(cx->system_face_for_families({"times new roman"}, 0, false, false)), "Liberation Serif");
  struct Case {
    std::vector<std::string> families;
    uint8_t generic;
    const char* family;
  } cases[] = {
      {{"no such font", "courier new"}, 0, "Liberation Mono"},
      {{"segoe ui", "roboto", "dejavu serif", "arial"}, 0, "DejaVu Serif"},
      {{"no such font", "serif", "arial"}, 1, "Liberation Serif"},
      {{"-apple-system", "ui-sans-serif", "helvetica", "dejavu sans"}, 0, "Liberation Sans"},
      {{"system-ui", "arial"}, 0, "Noto Sans"},
      {{"segoe ui", "no such font"}, 1, "Liberation Sans"},
      {{"no such font"}, 2, "Noto Sans Mono"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(family_of(cx->system_face_for_families(c.families, c.generic, false, false)), c.family)
        << c.families.front() << " " << c.families.size();
  EXPECT_EQ(family_of(cx->system_face_for_families({"dejavu serif"}, 0, false, false)), "DejaVu Serif");
  // Narrower widths take a family's condensed faces where it has them.
  auto at_width = [&](const char* family, bool bold, float stretch) {
    return cx->system_face_for_families({family}, 0, bold, false, stretch);
  };
  auto m_of = [&](FaceId id) { return cx->face(id).glyph('M').second; };
  EXPECT_LT(m_of(at_width("dejavu serif", false, 75)), m_of(at_width("dejavu serif", false, 100)));
  EXPECT_LT(m_of(at_width("dejavu sans", true, 87.5f)), m_of(at_width("dejavu sans", true, 100)));
  EXPECT_EQ(at_width("dejavu sans", false, 90), at_width("dejavu sans", false, 100));
  // A family that loads nothing keeps answering the same face from the cache.
  FaceId a = cx->system_face_for_families({"helvetica"}, 1, false, false);
  EXPECT_EQ(family_of(a), "Liberation Sans");
  // Italic asked of a face without one is synthesised; the same file with and
  // without synthesis gives two faces.
  FaceId mono_italic = cx->system_face_for_families({"noto sans mono"}, 2, false, true);
  FaceId mono = cx->system_face_for_families({"noto sans mono"}, 2, false, false);
  EXPECT_NE(mono_italic, mono);
  EXPECT_TRUE(cx->face(mono_italic).synthetic_italic);
  EXPECT_FALSE(cx->face(mono).synthetic_italic);
}

TEST(TextContext, ShapingSpacingAndInvisibles) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  auto& ff = cx->face(f);
  float a = ff.glyph('A').second * 20, b = ff.glyph('b').second * 20;
  std::vector<text::PositionedGlyph> out;
  EXPECT_FLOAT_EQ(cx->shape(f, 20, "bb", 2, 0, out), 2 * b + 4);
  out.clear();
  // Tab and newline: invisible entries without advance; a no-break space
  // is the face's own glyph and gets word spacing like a space.
  float w = cx->shape(f, 20, "b\t\n\u00a0b", 0, 3, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1].glyph, 0xFFFF);
  EXPECT_EQ(out[2].glyph, 0xFFFF);
  ASSERT_NE(ff.glyph(0xA0).first, 0);
  EXPECT_EQ(out[3].glyph, ff.glyph(0xA0).first);
  EXPECT_FLOAT_EQ(w, 2 * b + ff.glyph(0xA0).second * 20 + 3);
  EXPECT_EQ(cx->shape(f, 20, "", 1, 1, out), 0);
  // An em space the face lacks takes glyph 0 of the run's face, not a fallback.
  FaceId lib = cx->system_face_for_families({"arial"}, 0, false, false);
  if (cx->face(lib).glyph(0x2003).first == 0) {
    out.clear();
    cx->shape(lib, 20, "\u2003", 0, 0, out);
    EXPECT_EQ(out[0].face, lib);
    EXPECT_EQ(out[0].glyph, 0);
  }
  // Arial's space kerns with a following A; its no-break space, a glyph
  // of its own, with nothing (Chromium measures "x\u00a0Attempts" unkerned).
  auto& lf = cx->face(lib);
  float lib_space = lf.glyph(' ').second * 20, lib_a = lf.glyph('A').second * 20;
  EXPECT_LT(cx->shape(lib, 20, " A", 0, 0, out), lib_space + lib_a - 0.5f);
  EXPECT_FLOAT_EQ(cx->shape(lib, 20, "\u00a0A", 0, 0, out), lf.glyph(0xA0).second * 20 + lib_a);
  (void)a;
}

// Glyphs advance at the font size taken down to a 64th of a pixel, as
// font engines take sizes in 26.6 fixed point: 14.4 px advances as
// 14.390625 px (Chromium's 20 n of Arial at 14.4 px measure 160.0676).
// These sizes are whole hundredths in float too (see the test below).
TEST(TextContext, GlyphsAdvanceAtTheSizeInWhole64ths) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"arial"}, 0, false, false);
  const float n = cx->face(f).glyph('n').second;
  std::vector<text::PositionedGlyph> out;
  for (float size : {14.4f, 15.44f, 16.0f, 12.8f}) {
    out.clear();
    float w = cx->shape(f, size, "nnnnnnnnnnnnnnnnnnnn", 0, 0, out);
    EXPECT_NEAR(w, 20 * n * std::trunc(size * 64) / 64, 1e-3) << size;
  }
  out.clear();
  EXPECT_NEAR(cx->shape(f, 14.4f, "nnnnnnnnnnnnnnnnnnnn", 0, 0, out), 160.0676f, 1e-3);
}

// Glyphs advance at the size font files are set to: the font size taken
// down to the hundredth of a pixel in float, as font caches key sizes, and
// then to the 64th, as font engines take sizes in 26.6 fixed point. The
// sizes are Chromium's, read from the widths of long runs of one glyph.
TEST(TextContext, FontFilesAreSetToKeyedSizesIn64ths) {
  const std::pair<float, int> sizes[] = {{8.4f, 536}, {8.3f, 531}, {16.3f, 1042}, {16.4f, 1049},
                                         {17.3f, 1106}, {19.8f, 1266}, {26.25f, 1680}, {39.1f, 2501}};
  for (auto [size, in64ths] : sizes) EXPECT_FLOAT_EQ(text::engine_size(size), in64ths / 64.0f) << size;
  EXPECT_FLOAT_EQ(text::keyed_size(39.1f), 39.09f);
  EXPECT_FLOAT_EQ(text::keyed_size(28.9f), 28.9f);
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"arial"}, 0, false, false);
  std::vector<text::PositionedGlyph> out;
  const float n = cx->face(f).glyph('n').second;
  EXPECT_NEAR(cx->shape(f, 8.4f, "nnnnnnnnnnnnnnnnnnnn", 0, 0, out), 20 * n * 536 / 64, 1e-3);
}

// Faces that state no x height or cap height (DejaVu's) measure them on
// the glyphs x and H as a light auto-hinter draws them: whole pixels where
// it aligns the tops to the pixel grid, the outline's own height below
// 8 px and where the zone of round tops above is too tall to align. The
// heights are Chromium's for 1ex and 1cap.
TEST(TextContext, OutlineHeightsAreTheHintedGlyphs) {
  CONTEXT_OR_SKIP(cx);
  FaceId sans = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  FaceId serif = cx->system_face_for_families({"dejavu serif"}, 1, false, false);
  const text::FontUnitFractions& s = cx->font_unit_fractions(sans);
  if (!s.ex_outline) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::pair<float, float> sans_ex[] = {{6, 3.28125f}, {7.5f, 4.109375f}, {11, 6}, {13, 7}, {22, 12},
                                             {39, 21}, {50, 27}, {64, 35.15625f}, {72, 39.046875f},
                                             {200, 109.359375f}};
  for (auto [size, ex] : sans_ex) EXPECT_FLOAT_EQ(s.at(size)[0], ex) << size;
  EXPECT_FLOAT_EQ(s.at(8)[3], 7);
  EXPECT_FLOAT_EQ(s.at(7.5f)[3], 5.46875f);
  const text::FontUnitFractions& r = cx->font_unit_fractions(serif);
  const std::pair<float, float> serif_ex[] = {{6, 3.109375f}, {8, 4}, {10, 5}, {39, 20}, {39.1f, 20}};
  for (auto [size, ex] : serif_ex) EXPECT_FLOAT_EQ(r.at(size)[0], ex) << size;
}

// Stated heights scale with the keyed size: Liberation Mono's x height of
// 1082 units at 39.1 px is Chromium's 20.6406 px, not 20.6571.
TEST(TextContext, StatedHeightsScaleWithTheKeyedSize) {
  CONTEXT_OR_SKIP(cx);
  FaceId mono = cx->system_face_for_families({"liberation mono"}, 2, false, false);
  const text::FontUnitFractions& m = cx->font_unit_fractions(mono);
  if (m.ex_outline || m.units_per_em != 2048) GTEST_SKIP() << "Liberation Mono is not installed";
  EXPECT_NEAR(m.at(39.1f)[0], m.ex * 39.09f, 1e-4);
  EXPECT_LT(m.at(39.1f)[0], 20.65625f);
  EXPECT_FLOAT_EQ(m.at(8.4f)[1], m.ch * 8.375f);
}

TEST(TextContext, KerningAcrossSoftHyphen) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  auto& ff = cx->face(f);
  ASSERT_TRUE(ff.kerning);
  auto [ga, adv_a] = ff.glyph('A');
  auto [gv, adv_v] = ff.glyph('V');
  float k = float(ff.face->kerning(ga, gv));
  ASSERT_NE(k, 0);
  std::vector<text::PositionedGlyph> out;
  cx->shape(f, 32, "A\u00adV", 0, 0, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].glyph, 0xFFFF);
  EXPECT_FLOAT_EQ(out[1].x, adv_a * 32);
  EXPECT_FLOAT_EQ(out[2].x, adv_a * 32 + 32 / float(ff.face->units_per_em) * k);
}

// Every pair of printable ASCII letters, shaped twice: more pairs than the
// kerning cache has slots, so that the second round reads pairs that share a
// slot with others; each must keep the kerning the font's tables give.
TEST(TextContext, KerningOfManyPairsStaysThatOfTheTables) {
  CONTEXT_OR_SKIP(cx);
  // Shaped without ligatures, which take ff, fi and fl.
  FaceId f = cx->feature_face(cx->system_face_for_families({"dejavu sans"}, 0, false, false), 0xFF, nullptr);
  auto& ff = cx->face(f);
  ASSERT_TRUE(ff.kerning);
  const float size = 20, scale = size / float(ff.face->units_per_em);
  int kerned = 0;
  for (int round = 0; round < 2; ++round) {
    for (char l = '!'; l <= '~'; ++l) {
      for (char r = '!'; r <= '~'; ++r) {
        auto [gl, adv_l] = ff.glyph(uint32_t(l));
        float k = float(ff.face->kerning(gl, ff.glyph(uint32_t(r)).first));
        kerned += round == 0 && k != 0;
        std::vector<text::PositionedGlyph> out;
        cx->shape(f, size, std::string{l, r}, 0, 0, out);
        ASSERT_EQ(out.size(), 2u);
        ASSERT_FLOAT_EQ(out[1].x, adv_l * size + scale * k) << l << r << " round " << round;
      }
    }
  }
  EXPECT_GT(kerned, 100);
}

TEST(TextContext, PerCharacterFallback) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"arial"}, 0, false, false);
  std::vector<text::PositionedGlyph> out;
  // U+2654 (chess king) is not in Liberation Sans but is in DejaVu Sans.
  ASSERT_EQ(cx->face(f).glyph(0x2654).first, 0);
  cx->shape(f, 16, "A\u2654A", 0, 0, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NE(out[1].face, f);
  EXPECT_NE(out[1].glyph, 0);
  EXPECT_EQ(cx->face(out[1].face).face->family, "DejaVu Sans");
  // U+FFFD, in both Noto Sans and DejaVu Sans, comes from Noto Sans.
  out.clear();
  cx->shape(f, 16, "\uFFFD", 0, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(cx->face(out[0].face).face->family, "Noto Sans");
  // A character in no face: glyph 0 of the run's face with its advance.
  out.clear();
  float w = cx->shape(f, 16, "\U0010FFFD", 0, 0, out);
  EXPECT_EQ(out[0].face, f);
  EXPECT_EQ(out[0].glyph, 0);
  EXPECT_FLOAT_EQ(w, cx->face(f).glyph(0x10FFFD).second * 16);
}

// Letters a face lacks come from the fallback faces, ASCII ones as others:
// the subset web face has '%' and '9' but neither 'b' nor 'z', nor the
// chess king. Each glyph then advances by its own face's advance, with no
// kerning across faces.
TEST(TextContext, LettersTheFaceLacksFallBack) {
  CONTEXT_OR_SKIP(cx);
  ASSERT_TRUE(cx->add_web_font(1, "subset", fonttest::read_bytes(testsupport::source_path("tests/font/data/dejavu-subset.ttf")),
                               0, 0, 0));
  auto sub = cx->pick_web_font(1, {"subset"}, 400, 0);
  ASSERT_TRUE(sub);
  const float size = 20;
  for (std::u32string text : {U"b%z9", U"%b", U"z\u2654%", U"9\u2654b"}) {
    std::string utf8;
    for (char32_t c : text) utf8 += c < 0x80 ? std::string(1, char(c)) : "\u2654";
    std::vector<text::PositionedGlyph> out;
    float width = cx->shape(*sub, size, utf8, 0, 0, out);
    ASSERT_EQ(out.size(), text.size()) << utf8;
    float pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      bool in_face = cx->face(*sub).glyph(text[i]).first != 0;
      EXPECT_EQ(out[i].face == *sub, in_face) << utf8 << " glyph " << i;
      EXPECT_NE(out[i].glyph, 0) << utf8 << " glyph " << i;
      EXPECT_EQ(out[i].glyph, cx->face(out[i].face).glyph(text[i]).first) << utf8 << " glyph " << i;
      EXPECT_FLOAT_EQ(out[i].x, pen) << utf8 << " glyph " << i;
      pen += cx->face(out[i].face).glyph(text[i]).second * size;
    }
    EXPECT_FLOAT_EQ(width, pen) << utf8;
  }
}

TEST(TextContext, LineHeightAndAscent) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->default_face();
  auto& ff = cx->face(f);
  ff.ascent = 0.905f, ff.descent = 0.212f, ff.line_gap = 0.033f;
  text::FontStyle s;
  s.size = 16;
  EXPECT_EQ(cx->line_height(s, f), 18);  // 14 + 3 + 1
  s.line_height_kind = 2, s.line_height = 1.5f;
  EXPECT_EQ(cx->line_height(s, f), 24);
  s.line_height_kind = 1, s.line_height = 21;
  EXPECT_EQ(cx->line_height(s, f), 21);
  EXPECT_EQ(cx->ascent_descent(f, 16), (std::pair<float, float>{14, 3}));
}

TEST(TextContext, TrailingSpaces) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->default_face();
  text::FontStyle s;
  s.word_spacing = 1;
  std::vector<text::TextPiece> pieces;
  text::measure_text_piece(*cx, f, 10, s, "ab   ", pieces);
  float space = cx->face(f).glyph(' ').second * 10;
  EXPECT_FLOAT_EQ(pieces[0].trailing_space_width, 3 * (space + 1));
  EXPECT_EQ(pieces[0].trailing_spaces_hang, 1);
  s.white_space = 1;
  text::measure_text_piece(*cx, f, 10, s, "a", pieces);
  EXPECT_EQ(pieces[1].trailing_space_width, 0);
  EXPECT_EQ(pieces[1].trailing_spaces_hang, 0);
}

TEST(GlyphCache, QuantisationAndHits) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->default_face();
  uint16_t a = cx->face(f).glyph('A').first;
  auto b1 = cx->rasterize_glyph(f, a, 12.1f, 10.0f);
  auto b2 = cx->rasterize_glyph(f, a, 12.124f, 10.2f);  // same size_q 48, phase 0
  EXPECT_TRUE(b1.ptr_eq(b2));
  auto b3 = cx->rasterize_glyph(f, a, 12.125f, 10.0f);  // size_q 49
  EXPECT_FALSE(b1.ptr_eq(b3));
  auto p1 = cx->rasterize_glyph(f, a, 12, 10.26f), p3 = cx->rasterize_glyph(f, a, 12, 10.99f);
  auto neg = cx->rasterize_glyph(f, a, 12, -0.3f), p2 = cx->rasterize_glyph(f, a, 12, 4.5f);
  EXPECT_TRUE(neg.ptr_eq(p2));  // -0.3 has the fraction 0.7: phase 2
  EXPECT_FALSE(p1.ptr_eq(p3));
  // A space has no outline: the empty bitmap, cached like any other.
  uint16_t space = cx->face(f).glyph(' ').first;
  size_t before = cx->glyph_cache_entries();
  auto s = cx->rasterize_glyph(f, space, 12, 0);
  EXPECT_EQ(s->width, 0u);
  EXPECT_TRUE(s->coverage.empty());
  EXPECT_EQ(cx->glyph_cache_entries(), before + 1);
  EXPECT_TRUE(s.ptr_eq(cx->rasterize_glyph(f, space, 12, 0)));
}

TEST(GlyphCache, BoundedInEntriesAndBytes) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->default_face();
  cx->limits.glyph_cache_entries = 3;
  for (uint16_t g = 1; g <= 4; ++g) cx->rasterize_glyph(f, g, 20, 0);
  EXPECT_EQ(cx->glyph_cache_entries(), 4u);  // the 4th is added without clearing
  cx->rasterize_glyph(f, 5, 20, 0);
  EXPECT_EQ(cx->glyph_cache_entries(), 1u);  // the next miss clears first

  // Large sizes fill the byte budget long before the entry bound.
  cx->limits.glyph_cache_entries = 30000;
  cx->limits.glyph_cache_bytes = 256 << 10;
  uint16_t m = cx->face(f).glyph('M').first;
  for (int size = 200; size < 400; size += 10) {
    cx->rasterize_glyph(f, m, float(size), 0);
    EXPECT_LE(cx->glyph_cache_bytes(), size_t(256) << 10);
  }
  EXPECT_LT(cx->glyph_cache_entries(), 20u);
}

TEST(GlyphCache, SyntheticBoldWidensRightOnly) {
  CONTEXT_OR_SKIP(cx);
  auto file = font::find_family(std::string("dejavu sans"), 0, false, false);
  ASSERT_TRUE(file);
  FaceId plain = *cx->load_system_face(file->path, 0, false, false);
  FaceId bold = *cx->load_system_face(file->path, 0, true, false);
  ASSERT_TRUE(cx->face(bold).synthetic_bold);
  uint16_t l = cx->face(plain).glyph('l').first;
  for (auto [size, extra] : {std::pair{12.0f, 1u}, std::pair{48.0f, 2u}}) {
    auto a = cx->rasterize_glyph(plain, l, size, 0), b = cx->rasterize_glyph(bold, l, size, 0);
    EXPECT_EQ(b->width, a->width + extra);
    EXPECT_EQ(b->left, a->left);
    EXPECT_EQ(b->height, a->height);
  }
  // Advances stay those of the face.
  std::vector<text::PositionedGlyph> o1, o2;
  EXPECT_EQ(cx->shape(plain, 12, "lll", 0, 0, o1), cx->shape(bold, 12, "lll", 0, 0, o2));
}

}  // namespace
