// The SVG text provider over the text context, and SVG text drawn with it.
#include <gtest/gtest.h>

#include <thread>

#include "context_fixture.h"
#include "svg/document.h"
#include "svg/render.h"
#include "text/context.h"
#include "text/svg_provider.h"

namespace {

TEST(SvgTextProvider, GlyphsMetricsAndSharedOutlines) {
  CONTEXT_OR_SKIP(cx);
  text::SvgTextProvider provider(*cx);
  svg::ShapedText a = provider.text_path("ab a", {"DejaVu Serif", 20, 400, 0});
  text::SvgShapedText direct = cx->text_path("ab a", {"DejaVu Serif", 20, 400, 0});
  ASSERT_EQ(a.glyphs.size(), direct.glyphs.size());
  for (size_t i = 0; i < a.glyphs.size(); ++i) {
    EXPECT_EQ(a.glyphs[i].advance, direct.glyphs[i].advance);
    ASSERT_EQ(bool(a.glyphs[i].outline), bool(direct.glyphs[i].path));
    if (!direct.glyphs[i].path) continue;
    ASSERT_EQ(a.glyphs[i].outline->segs.size(), direct.glyphs[i].path->segs.size());
    const auto& s = direct.glyphs[i].path->segs[1];
    EXPECT_EQ(a.glyphs[i].outline->segs[1].kind, svg::PathSeg::Kind(s.tag));
    EXPECT_EQ(a.glyphs[i].outline->segs[1].p[0].x, s.pts[0].first);
  }
  EXPECT_EQ(a.glyphs[0].outline, a.glyphs[3].outline);  // one conversion per outline
  EXPECT_FALSE(a.glyphs[2].outline);
  EXPECT_EQ(a.ascent, direct.ascent);
  EXPECT_EQ(a.x_height, direct.x_height);
}

TEST(SvgTextProvider, DocumentsDrawTheirText) {
  CONTEXT_OR_SKIP(cx);
  text::SvgTextProvider provider(*cx);
  auto doc = svg::Document::parse(
      "<svg width='100' height='40'><text x='5' y='30' font-size='30' font-family='DejaVu Sans'>"
      "HI</text></svg>");
  ASSERT_TRUE(doc);
  svg::Pixmap with = doc->render(100, 40, 0xFF000000, &provider);
  svg::Pixmap without = doc->render(100, 40, 0xFF000000, nullptr);
  uint64_t ink = 0, none = 0;
  for (uint32_t p : with.pixels) ink += p >> 24;
  for (uint32_t p : without.pixels) none += p >> 24;
  EXPECT_EQ(none, 0u);
  // Two capitals of 30 px: a few hundred fully covered pixels, all left of 60.
  EXPECT_GT(ink, 255u * 150);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 60; x < 100; ++x) EXPECT_EQ(with.pixels[y * 100 + x], 0u) << x << "," << y;
}

// A provider made without a context takes the thread's own when the first
// text is shaped: a picture without text makes none, and one with text draws
// it as a provider over a context of its own does.
TEST(SvgTextProvider, TakesTheThreadsContextForTheFirstText) {
  CONTEXT_OR_SKIP(cx);
  auto shapes = svg::Document::parse("<svg width='40' height='40'><rect width='20' height='20'/></svg>");
  auto words = svg::Document::parse(
      "<svg width='100' height='40'><text x='5' y='30' font-size='30' font-family='DejaVu Sans'>HI</text></svg>");
  ASSERT_TRUE(shapes && words);
  text::SvgTextProvider own(*cx);
  svg::Pixmap want = words->render(100, 40, 0xFF000000, &own);
  bool made_for_shapes = true, made_for_words = false;
  svg::Pixmap got;
  std::thread([&] {
    text::SvgTextProvider provider;
    shapes->render(40, 40, 0xFF000000, &provider);
    made_for_shapes = text::thread_context_made();
    got = words->render(100, 40, 0xFF000000, &provider);
    made_for_words = text::thread_context_made();
  }).join();
  EXPECT_FALSE(made_for_shapes);
  EXPECT_TRUE(made_for_words);
  EXPECT_EQ(got.pixels, want.pixels);
}

}  // namespace
