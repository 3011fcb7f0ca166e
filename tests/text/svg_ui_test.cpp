// The SVG text provider and the chrome's label drawing.
#include <cmath>
#include <memory>

#include "font/face.h"
#include "context_fixture.h"
#include "text/context.h"
#include "text/ui_text.h"

namespace {

using text::FaceId;
using text::TextContext;

TEST(SvgText, FamiliesSizeAndAdvances) {
  CONTEXT_OR_SKIP(cx);
  auto shaped = cx->text_path("Ab c", {"'DejaVu   Serif', serif", 20, 400, 0});
  ASSERT_EQ(shaped.glyphs.size(), 4u);
  FaceId f = cx->system_face_for_families({"dejavu serif"}, 1, false, false);
  std::vector<text::PositionedGlyph> out;
  float width = cx->shape(f, 20, "Ab c", 0, 0, out);
  float sum = 0;
  for (const auto& g : shaped.glyphs) sum += g.advance;
  EXPECT_NEAR(sum, width, 1e-3);
  EXPECT_FALSE(shaped.glyphs[2].path);  // the space has no outline
  EXPECT_TRUE(shaped.glyphs[0].path);
  EXPECT_FLOAT_EQ(shaped.ascent, cx->face(f).ascent * 20);
  EXPECT_FLOAT_EQ(shaped.x_height / 20, 1063.0f / 2048);  // the top of DejaVu Serif x

  for (float bad : {-3.0f, NAN}) {
    auto zero = cx->text_path("ab", {"serif", bad, 400, 0});
    for (const auto& g : zero.glyphs) EXPECT_EQ(g.advance, 0);
  }
  auto huge = cx->text_path("a", {"", 20000, 400, 0});
  EXPECT_NEAR(huge.ascent, cx->face(cx->system_face_for_families({"serif"}, 1, false, false)).ascent * 10000, 1e-2);
}

TEST(SvgText, QuotedCommaStaysInTheName) {
  CONTEXT_OR_SKIP(cx);
  // "a, b" is one (unknown) name; the list falls back to the generic class of
  // no name at all, serif.
  auto one = cx->text_path("x", {"\"A, B\"", 16, 400, 0});
  auto serif = cx->text_path("x", {"serif", 16, 400, 0});
  EXPECT_FLOAT_EQ(one.ascent, serif.ascent);
}

TEST(SvgText, GlyphPathsAreEmUnitsYDown) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->system_face_for_families({"dejavu sans"}, 0, false, false);
  uint16_t l = cx->face(f).glyph('l').first;
  auto path = text::outline_to_svg_path(*cx, f, l);
  ASSERT_TRUE(path);
  EXPECT_TRUE(path == text::outline_to_svg_path(*cx, f, l));  // cached and shared
  auto b = path->bounds();
  ASSERT_TRUE(b);
  // DejaVu Sans "l": x 193..377, y 0..1556 in 2048 units.
  EXPECT_NEAR((*b)[0], 193.0f / 2048, 1e-4);
  EXPECT_NEAR((*b)[1], -1556.0f / 2048, 1e-4);
  EXPECT_NEAR((*b)[3], 0, 1e-4);
  EXPECT_EQ(path->segs.front().tag, 0u);
  EXPECT_EQ(path->segs.back().tag, 3u);
}

TEST(SvgText, BoundsIncludeCurveExtremes) {
  text::SvgPath p;
  p.segs.push_back({0, {{{0, 0}}}});
  p.segs.push_back({2, {{{0, -2}, {4, -2}, {4, 0}}}});
  p.segs.push_back({3, {}});
  auto b = p.bounds();
  ASSERT_TRUE(b);
  EXPECT_NEAR((*b)[1], -1.5f, 1e-5);  // the curve's top, not its control points
  EXPECT_FALSE(text::SvgPath{}.bounds());
}

struct RecordingSurface : text::Surface {
  struct Glyph {
    int32_t x, y;
    uint32_t width;
  };
  std::vector<Glyph> glyphs;
  std::vector<std::array<float, 5>> rects;
  void draw_glyph(const text::GlyphBitmap& b, int32_t x, int32_t y, uint32_t) override {
    glyphs.push_back({x, y, b.width});
  }
  void fill_rounded_rect(float x, float y, float w, float h, const float (&r)[4], uint32_t) override {
    rects.push_back({x, y, w, h, r[0]});
  }
};

TEST(UiText, EllipsisNeverOverlapsKeptGlyphs) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->ui_face(0, false);
  RecordingSurface s;
  std::vector<text::PositionedGlyph> out;
  float full = cx->shape(f, 14, "WWWW MMMM", 0, 0, out);
  // Fits exactly: no ellipsis.
  EXPECT_FLOAT_EQ(text::draw_text(s, *cx, f, "WWWW MMMM", 0, 20, 14, 0xFF000000, full), full);
  EXPECT_EQ(s.glyphs.size(), 8u);  // the space draws nothing
  // Cut: the ellipsis starts where the kept glyphs end, and the answer stays
  // within the maximum width.
  float e = cx->measure(f, 14, "\u2026");
  float max = full / 2;
  float drawn = text::draw_text(s, *cx, f, "WWWW MMMM", 0, 20, 14, 0xFF000000, max);
  EXPECT_LE(drawn, max);
  float start = drawn - e;
  bool found = false;
  for (const auto& g : out)
    if (std::fabs(g.x - start) < 1e-4) found = true;
  EXPECT_TRUE(found) << "the ellipsis starts at a glyph boundary";
  // Narrower than the ellipsis: only the ellipsis, at x.
  s.glyphs.clear();
  EXPECT_FLOAT_EQ(text::draw_text(s, *cx, f, "WWWW", 10, 20, 14, 0xFF000000, 1), e);
  ASSERT_EQ(s.glyphs.size(), 1u);
}

TEST(UiText, BaselineAndPhase) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->ui_face(0, false);
  RecordingSurface s;
  text::draw_text(s, *cx, f, "l", 3.75f, 10.5f, 14, 0xFF000000, 100);
  ASSERT_EQ(s.glyphs.size(), 1u);
  auto b = cx->rasterize_glyph(f, cx->face(f).glyph('l').first, 14, 3.75f);
  EXPECT_EQ(s.glyphs[0].x, 3 + b->left);
  EXPECT_EQ(s.glyphs[0].y, 11 - b->top);
}

TEST(UiText, PillLabel) {
  CONTEXT_OR_SKIP(cx);
  FaceId f = cx->ui_face(0, false);
  RecordingSurface s;
  float w = text::draw_pill_label(s, *cx, f, "", 5, 50, 10, 0xFF000000, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(w, 12);
  ASSERT_EQ(s.rects.size(), 1u);
  EXPECT_FLOAT_EQ(s.rects[0][1], 50 - 8.5f);
  EXPECT_FLOAT_EQ(s.rects[0][3], 17);
  EXPECT_FLOAT_EQ(s.rects[0][4], 8.5f);
}

}  // namespace
