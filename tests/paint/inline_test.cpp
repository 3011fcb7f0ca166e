// Inline content: glyphs, culling, decorations, the hovered link's underline,
// pieces of inline elements over several lines and recorded glyph commands.
#include <cmath>
#include <string>
#include <vector>

#include "content_fixture.h"

namespace {

using contenttest::Canvas;
using contenttest::red;

constexpr const char* kReset = "html, body { margin: 0; } ";

std::unique_ptr<layouttest::Page> load(std::string_view markup, std::string_view sheet) {
  return layouttest::load(markup, std::string(kReset) + std::string(sheet));
}

#define LOAD_PAGE_OR_SKIP(page, markup, sheet)               \
  auto page = load(markup, sheet);                           \
  if (!page) {                                               \
    if (std::getenv("CI")) FAIL() << "no installed fonts";   \
    GTEST_SKIP() << "no installed fonts";                    \
  }

// The inline box holding #id's text (the element's own or an anonymous one).
const layout::LayoutBox& lines_box(const layouttest::Page& page, std::string_view id) {
  const layout::LayoutBox& b = page.at(id);
  if (b.inline_layout) return b;
  for (const auto& c : b.children)
    if (c.inline_layout) return c;
  throw std::runtime_error("no inline content");
}

// Where each text piece of the box's lines lies.
struct PlacedText {
  float x = 0, baseline_y = 0, width = 0;
};
std::vector<PlacedText> texts(const layout::LayoutBox& box) {
  std::vector<PlacedText> out;
  layout::PlacedLines il = box.placed_lines();
  for (const auto& line : il.lines)
    for (const auto& f : line.fragments)
      if (auto* t = std::get_if<layout::TextFragment>(&f)) out.push_back({il.x(*t), il.baseline_y(*t), t->width});
  return out;
}

// Where each piece of an inline element on the box's lines lies.
std::vector<layout::Rect> pieces_of(const layout::LayoutBox& box) {
  std::vector<layout::Rect> out;
  layout::PlacedLines il = box.placed_lines();
  for (const auto& line : il.lines)
    for (const auto& f : line.fragments)
      if (auto* p = std::get_if<layout::InlineBoxFragment>(&f)) out.push_back(il.rect(*p));
  return out;
}

int ink_in(const Canvas& c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += c.at(x, y) != 0xFFFFFFu;
  return n;
}

// Whether row y is wholly `colour` over [x0, x1).
bool row_is(const Canvas& c, int y, int x0, int x1, uint32_t colour) {
  for (int x = x0; x < x1; ++x)
    if (c.at(x, y) != colour) return false;
  return true;
}

TEST(InlinePaint, TextInkFollowsVisibilityAndColour) {
  struct Case {
    const char* style;
    bool ink;
  } cases[] = {{"", true}, {"visibility: hidden", false}, {"color: transparent", false}};
  for (const auto& c : cases) {
    LOAD_PAGE_OR_SKIP(page, "<p id=p>Hamburg</p>", std::string("#p { margin: 0; ") + c.style + "}");
    Canvas canvas(200, 40);
    auto painter = canvas.painter(*page->text);
    painter.paint_lines(lines_box(*page, "p"), false, 1);
    EXPECT_EQ(ink_in(canvas, 0, 0, 200, 40) > 20, c.ink) << c.style;
  }
}

TEST(InlinePaint, DecorationLinesAtTheirOffsets) {
  struct Case {
    const char* line;
    int offset;  // of the line's top from the baseline, device px
  } cases[] = {{"underline", 2}, {"line-through", -5}, {"overline", -14}};
  for (const auto& c : cases) {
    LOAD_PAGE_OR_SKIP(page, "<p id=p>xxxx</p>",
                      std::string("#p { margin: 0; font-size: 16px; color: white;"
                                  " text-decoration: ") + c.line + " rgb(255, 0, 0); }");
    Canvas canvas(200, 40);
    auto painter = canvas.painter(*page->text);
    const auto& box = lines_box(*page, "p");
    painter.paint_lines(box, false, 1);
    const PlacedText first = texts(box).at(0);
    const PlacedText* t = &first;
    int baseline = int(std::lround(t->baseline_y));
    int x1 = int(t->x + t->width) - 1;
    EXPECT_TRUE(row_is(canvas, baseline + c.offset, int(t->x) + 1, x1, 0xFF0000u)) << c.line;
    // One pixel thick.
    EXPECT_FALSE(row_is(canvas, baseline + c.offset - 1, int(t->x) + 1, x1, 0xFF0000u)) << c.line;
    EXPECT_FALSE(row_is(canvas, baseline + c.offset + 1, int(t->x) + 1, x1, 0xFF0000u)) << c.line;
  }
}

TEST(InlinePaint, UnderlineAtScaleTwo) {
  // Font size 30 at scale 2: 60 px, 4 px thick, its top 7 px below the baseline.
  LOAD_PAGE_OR_SKIP(page, "<p id=p>xx</p>",
                    "#p { margin: 0; font-size: 30px; color: white; text-decoration: underline"
                    " rgb(255, 0, 0); }");
  Canvas canvas(200, 120);
  auto painter = canvas.painter(*page->text, 2);
  const auto& box = lines_box(*page, "p");
  painter.paint_lines(box, false, 1);
  const PlacedText first = texts(box).at(0);
  const PlacedText* t = &first;
  int baseline = int(std::lround(t->baseline_y * 2));
  int x0 = int(t->x * 2) + 1, x1 = int((t->x + t->width) * 2) - 1;
  for (int dy = 7; dy < 11; ++dy) EXPECT_TRUE(row_is(canvas, baseline + dy, x0, x1, 0xFF0000u)) << dy;
  EXPECT_FALSE(row_is(canvas, baseline + 6, x0, x1, 0xFF0000u));
  EXPECT_FALSE(row_is(canvas, baseline + 11, x0, x1, 0xFF0000u));
}

TEST(InlinePaint, HoveredLinkIsUnderlinedInTheTextColour) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p><a id=a href=x>xxxx</a></p>",
                    "#p { margin: 0; font-size: 16px; } a { color: rgb(0, 0, 255);"
                    " text-decoration: none; }");
  const auto& box = lines_box(*page, "p");
  const PlacedText first = texts(box).at(0);
  const PlacedText* t = &first;
  int row = int(std::lround(t->baseline_y)) + 2;
  int x0 = int(t->x) + 1, x1 = int(t->x + t->width) - 1;
  for (bool hover : {false, true}) {
    Canvas canvas(200, 40);
    auto painter = canvas.painter(*page->text);
    if (hover) painter.hovered_link = page->id("a");
    painter.paint_lines(box, false, 1);
    EXPECT_EQ(row_is(canvas, row, x0, x1, 0x0000FFu), hover);
  }
}

TEST(InlinePaint, HoveredUnderlinedLinkDrawsOneUnderlineInTheTextColour) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p><a id=a href=x>xxxx</a></p>",
                    "#p { margin: 0; font-size: 16px; } a { color: rgb(0, 0, 255);"
                    " text-decoration: underline rgb(255, 0, 0); }");
  raster::Surface rec = raster::Surface::recording(200, 40);
  Canvas canvas(1, 1);
  auto painter = canvas.painter(*page->text);
  painter.surface = &rec;
  painter.hovered_link = page->id("a");
  painter.paint_lines(lines_box(*page, "p"), false, 1);
  int rects = 0;
  for (const auto& cmd : *rec.recorder) {
    if (auto* r = std::get_if<raster::FillRect>(&cmd.kind)) {
      ++rects;
      EXPECT_EQ(r->colour, 0xFF0000FFu);
    }
  }
  EXPECT_EQ(rects, 1);
}

TEST(InlinePaint, PiecesOfASplitElementKeepTheirOwnEdges) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p><span id=s>aaaa bbbb</span></p>",
                    "#p { margin: 10px 0 0; width: 60px; font-size: 16px; color: white; }"
                    " #s { border: 3px solid rgb(0, 128, 0); }");
  const auto& box = lines_box(*page, "p");
  std::vector<layout::Rect> pieces = pieces_of(box);
  ASSERT_EQ(pieces.size(), 2u);
  Canvas canvas(200, 80);
  auto painter = canvas.painter(*page->text);
  painter.paint_lines(box, false, 1);
  auto px = [&](float x, float y) { return canvas.at(int(x), int(y)); };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const layout::Rect* p = &pieces[i];
    float mid_y = p->y + p->h / 2, mid_x = p->x + p->w / 2;
    EXPECT_EQ(px(mid_x, p->y + 1), 0x008000u);             // top on both
    EXPECT_EQ(px(mid_x, p->y + p->h - 1), 0x008000u);      // bottom on both
    bool first = i == 0;
    EXPECT_EQ(px(p->x + 1, mid_y) == 0x008000u, first);         // left on the first
    EXPECT_EQ(px(p->x + p->w - 1, mid_y) == 0x008000u, !first);  // right on the last
  }
}

TEST(InlinePaint, RoundedPiecesKeepCornersOnTheirOwnEnds) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p><span id=s>aaaa bbbb</span></p>",
                    "#p { margin: 0; width: 60px; font-size: 16px; color: white; }"
                    " #s { background: rgb(0, 0, 255); border-radius: 8px; }");
  const auto& box = lines_box(*page, "p");
  std::vector<layout::Rect> pieces = pieces_of(box);
  ASSERT_EQ(pieces.size(), 2u);
  Canvas canvas(200, 80);
  auto painter = canvas.painter(*page->text);
  painter.paint_lines(box, false, 1);
  auto corner = [&](const layout::Rect& p, bool left) {
    float x = left ? p.x : p.x + p.w - 1;
    return canvas.at(int(x), int(p.y));
  };
  EXPECT_EQ(corner(pieces[0], true), 0xFFFFFFu);   // rounded start
  EXPECT_EQ(corner(pieces[0], false), 0x0000FFu);  // square break
  EXPECT_EQ(corner(pieces[1], true), 0x0000FFu);
  EXPECT_EQ(corner(pieces[1], false), 0xFFFFFFu);  // rounded end
}

// Glyph commands recorded for the inline content of #p with the clip rows
// [clip_y0, clip_y1).
std::vector<raster::Glyph> recorded_glyphs(const layouttest::Page& page, int clip_y0, int clip_y1,
                                           float opacity = 1) {
  raster::Surface rec = raster::Surface::recording(200, 100);
  rec.clip = {0, clip_y0, 200, clip_y1};
  Canvas canvas(1, 1);
  auto painter = canvas.painter(*page.text);
  painter.surface = &rec;
  painter.paint_lines(lines_box(page, "p"), false, opacity);
  std::vector<raster::Glyph> out;
  for (const auto& cmd : *rec.recorder)
    if (auto* g = std::get_if<raster::Glyph>(&cmd.kind)) out.push_back(*g);
  return out;
}

TEST(InlinePaint, RecordedGlyphsCarryTheirCharacterAndLink) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p>a<a id=a href=x>bc</a></p>", "#p { margin: 0; }");
  auto glyphs = recorded_glyphs(*page, 0, 100);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].character, uint32_t('a'));
  EXPECT_FALSE(glyphs[0].link);
  EXPECT_EQ(glyphs[1].character, uint32_t('b'));
  EXPECT_EQ(glyphs[2].character, uint32_t('c'));
  EXPECT_EQ(glyphs[2].link, page->id("a"));
  EXPECT_EQ(glyphs[0].colour, 0xFF000000u);
  EXPECT_FLOAT_EQ(glyphs[0].size, 16);
}

// text-overflow: ellipsis on a box that clips its overflow ends a line that
// runs past the content box (x 10 to 110) in U+2026 in the box's own colour,
// right after the last glyph that fits before it; glyphs past it are not
// drawn. Lines that fit, boxes that do not clip and text-overflow: clip draw
// the text alone.
TEST(InlinePaint, EllipsisEndsAnOverflowingLine) {
  struct Case {
    const char* style;
    const char* text;
    bool ellipsis;
  };
  const Case cases[] = {
      {"overflow: hidden; text-overflow: ellipsis", "Hamburg Bremen Hannover", true},
      {"overflow: hidden; text-overflow: ellipsis", "Ham<span style='color: red'>burg Bremen</span> Hannover", true},
      {"overflow: scroll; text-overflow: ellipsis", "Hamburg Bremen Hannover", true},
      {"overflow: hidden; text-overflow: ellipsis", "Hamburg", false},
      {"overflow: visible; text-overflow: ellipsis", "Hamburg Bremen Hannover", false},
      {"overflow: hidden; text-overflow: clip", "Hamburg Bremen Hannover", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " | " + c.text);
    LOAD_PAGE_OR_SKIP(page, std::string("<p id=p>") + c.text + "</p>",
                      std::string("#p { margin: 0; padding: 0 10px; width: 100px; white-space: nowrap;"
                                  " font-size: 16px; color: rgb(0, 0, 255); ") +
                          c.style + " }");
    auto glyphs = recorded_glyphs(*page, 0, 100);
    ASSERT_FALSE(glyphs.empty());
    const raster::Glyph& last = glyphs.back();
    EXPECT_EQ(last.character == 0x2026, c.ellipsis);
    if (!c.ellipsis) continue;
    EXPECT_EQ(last.colour, 0xFF0000FFu);
    ASSERT_GE(glyphs.size(), 2u);
    // The glyphs kept are the text's first ones, in order, left of the ellipsis.
    std::string plain = "HamburgBremenHannover";
    size_t k = 0;
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
      if (glyphs[i].character == ' ') continue;
      ASSERT_LT(k, plain.size());
      EXPECT_EQ(glyphs[i].character, uint32_t(plain[k++]));
      EXPECT_LT(glyphs[i].x, last.x);
    }
    EXPECT_GE(k, 3u);
    EXPECT_LT(k, plain.size() - 4);
    // The ellipsis ends inside the content box, closer than one glyph.
    float ellipsis_w = page->text->measure(last.face, 16, "\u2026");
    EXPECT_LE(last.x + ellipsis_w, 110.01f);
    EXPECT_GT(last.x + ellipsis_w, 110 - 16);
  }
}

// An inline-block whose margin box runs past where the ellipsis cuts the
// line is not drawn, even the part of it that would show in the box; one
// that ends before the cut is.
TEST(InlinePaint, AtomicBoxPastTheEllipsisIsNotDrawn) {
  struct Case {
    int width;
    bool drawn;
  } cases[] = {{20, true}, {80, false}, {300, false}};
  for (const Case& c : cases) {
    LOAD_PAGE_OR_SKIP(page,
                      "<p id=p>aaa<span style='display: inline-block; width: " + std::to_string(c.width) +
                          "px; height: 10px; background: rgb(255, 0, 0)'></span>bbbbbbbbbb</p>",
                      "#p { margin: 0; width: 100px; font-size: 16px; white-space: nowrap; overflow: hidden;"
                      " text-overflow: ellipsis; }");
    Canvas canvas(200, 40);
    auto painter = canvas.painter(*page->text);
    painter.paint(page->root);
    int red_pixels = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) red_pixels += canvas.at(x, y) == 0xFF0000u;
    EXPECT_EQ(red_pixels > 0, c.drawn) << c.width;
  }
}

TEST(InlinePaint, TranslucentTextInATranslucentBox) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p>a</p>", "#p { margin: 0; color: rgba(0, 0, 0, 0.5); }");
  auto glyphs = recorded_glyphs(*page, 0, 100, 0.5f);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].colour >> 24, 64u);  // 128 x 0.5
}

TEST(InlinePaint, LinesFarOutsideTheClipAreSkipped) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p>a</p>", "#p { margin: 0; line-height: 20px; }");
  // The line spans rows 0 to 20: a clip from row 25 is within the 4 px margin,
  // one from row 25 is not.
  EXPECT_EQ(recorded_glyphs(*page, 23, 100).size(), 1u);
  EXPECT_EQ(recorded_glyphs(*page, 25, 100).size(), 0u);
  // An empty clip records nothing even for a line that is painted.
  EXPECT_EQ(recorded_glyphs(*page, 10, 10).size(), 0u);
}

TEST(InlinePaint, LinesHoldingAnInlineBlockAreAlwaysPainted) {
  LOAD_PAGE_OR_SKIP(page, "<p id=p>a<span style='display: inline-block'>b</span></p>",
                    "#p { margin: 0; line-height: 20px; }");
  // The 'a' beside the inline block is still offered to the recorder; the
  // empty-clip rule is what then drops it.
  auto glyphs = recorded_glyphs(*page, 60, 100);
  EXPECT_EQ(glyphs.size(), 1u);
}

}  // namespace
