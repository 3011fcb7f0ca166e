#include "svg/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "svg/path_data.h"

namespace svg {
namespace {

// Every glyph is the box (0, -0.7)...(0.5, 0) in ems, numbered by its
// character in face 7 (unnumbered when `numbered` is off); a space has no
// outline. The advance is half the size.
struct BoxProvider : TextProvider {
  bool numbered = true;
  ShapedText text_path(std::string_view text, const FontRequest& req) override {
    auto box = std::make_shared<Path>(parse_path_data("M0 -0.7 H0.5 V0 H0 Z"));
    ShapedText out;
    for (char c : text)
      out.glyphs.push_back({c == ' ' ? nullptr : box, req.size / 2, 7, numbered ? uint32_t(c) : 0xFFFFFFFF});
    out.ascent = req.size * 0.8f, out.descent = req.size * 0.2f, out.x_height = req.size * 0.5f;
    return out;
  }
};

std::optional<std::vector<VectorItem>> content_of(const std::string& body, const char* root_attributes = "",
                                                  TextProvider* text = nullptr) {
  std::string markup = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' ") +
                       root_attributes + ">" + body + "</svg>";
  auto doc = Document::parse(markup);
  EXPECT_TRUE(doc) << markup;
  if (!doc) return std::nullopt;
  BoxProvider boxes;
  return vector_content(*doc, 200, 100, 0xFF102030, text ? text : &boxes);
}

std::vector<VectorGlyph> glyphs_of(const std::vector<VectorItem>& items) {
  std::vector<VectorGlyph> out;
  for (const VectorItem& i : items)
    if (auto* g = std::get_if<VectorGlyph>(&i)) out.push_back(*g);
  return out;
}

TEST(VectorContent, FillsAndTextLandThroughTheViewport) {
  auto items = content_of("<rect x='5' y='5' width='40' height='20' fill='#c33' fill-opacity='0.5'/>"
                          "<text x='10' y='40' font-size='10' fill='currentColor'>  Hi \n vector </text>",
                          "viewBox='0 0 100 50'");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u + 9u);  // the rect, then "Hi vector" (its space included)
  const auto& fill = std::get<VectorFill>((*items)[0]);
  EXPECT_EQ(fill.colour, 0x80CC3333u);
  ASSERT_GE(fill.points.size(), 4u);
  EXPECT_EQ(fill.ends, std::vector<uint32_t>{uint32_t(fill.points.size())});
  EXPECT_FLOAT_EQ(fill.points[0].first, 10);
  EXPECT_FLOAT_EQ(fill.points[0].second, 10);
  EXPECT_FLOAT_EQ(fill.points[2].first, 90);
  EXPECT_FLOAT_EQ(fill.points[2].second, 50);
  std::vector<VectorGlyph> glyphs = glyphs_of(*items);
  std::u32string chars;
  for (const VectorGlyph& g : glyphs) chars += g.ch;
  EXPECT_EQ(chars, U"Hi vector");
  // Font size 10 doubled by the viewBox; each advance is 5 user units.
  const std::array<float, 6> first{20, 0, 0, 20, 20, 80}, third{20, 0, 0, 20, 40, 80};
  EXPECT_EQ(glyphs[0].matrix, first);
  EXPECT_EQ(glyphs[2].matrix, third);
  EXPECT_EQ(glyphs[0].glyph, uint32_t('H'));
  EXPECT_EQ(glyphs[0].face, 7u);
  EXPECT_EQ(glyphs[0].colour, 0xFF102030u);
}

TEST(VectorContent, HiddenAndUnfilledShapesRecordNothing) {
  auto items = content_of("<rect width='10' height='10' fill='none'/><rect width='10' height='10' display='none'/>"
                          "<rect width='10' height='10' visibility='hidden'/><text> </text>"
                          "<rect width='10' height='10' opacity='0'/>");
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

// Subpaths fill as one path under the shape's rule, so a hole stays open.
TEST(VectorContent, SubpathsFillTogetherUnderTheFillRule) {
  for (const char* rule : {"nonzero", "evenodd"}) {
    auto items = content_of(std::string("<path fill-rule='") + rule + "' d='M0 0H30V30H0Z M10 10H20V20H10Z'/>");
    ASSERT_TRUE(items) << rule;
    ASSERT_EQ(items->size(), 1u) << rule;
    const auto& fill = std::get<VectorFill>((*items)[0]);
    EXPECT_EQ(fill.even_odd, std::string(rule) == "evenodd");
    ASSERT_EQ(fill.ends.size(), 2u);
    EXPECT_EQ(fill.points[fill.ends[0]], std::pair(10.0f, 10.0f));
    EXPECT_EQ(fill.ends[1], fill.points.size());
  }
}

// A stroke is its outline filled non-zero, in the space of the shape's
// transform (an uneven scale widens it unevenly), dashes as pieces.
TEST(VectorContent, StrokesAreTheirOutlines) {
  struct {
    const char* body;
    float min_x, min_y, max_x, max_y;
    size_t min_pieces;
  } cases[] = {
      {"<rect x='10' y='10' width='40' height='20' fill='none' stroke='red' stroke-width='4'/>", 8, 8, 52, 32, 1},
      {"<g transform='scale(2 1)'><line x1='10' y1='20' x2='40' y2='20' stroke='red' stroke-width='4'/></g>",
       20, 18, 80, 22, 1},
      {"<line x1='10' y1='20' x2='40' y2='20' stroke='red' stroke-width='4' stroke-linecap='square'/>",
       8, 18, 42, 22, 1},
      {"<line x1='0' y1='20' x2='100' y2='20' stroke='red' stroke-width='2' stroke-dasharray='10 10'/>",
       0, 19, 90, 21, 5},
  };
  for (const auto& c : cases) {
    auto items = content_of(c.body);
    ASSERT_TRUE(items) << c.body;
    ASSERT_EQ(items->size(), 1u) << c.body;
    const auto& fill = std::get<VectorFill>((*items)[0]);
    EXPECT_EQ(fill.colour, 0xFFFF0000u);
    EXPECT_FALSE(fill.even_odd);
    EXPECT_GE(fill.ends.size(), c.min_pieces) << c.body;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto [x, y] : fill.points) x0 = std::fmin(x0, x), y0 = std::fmin(y0, y), x1 = std::fmax(x1, x), y1 = std::fmax(y1, y);
    EXPECT_NEAR(x0, c.min_x, 0.01) << c.body;
    EXPECT_NEAR(y0, c.min_y, 0.01) << c.body;
    EXPECT_NEAR(x1, c.max_x, 0.01) << c.body;
    EXPECT_NEAR(y1, c.max_y, 0.01) << c.body;
  }
}

// Glyphs sit where the text layout puts them: spans, position lists,
// letter-spacing, the rotate attribute and transforms.
TEST(VectorContent, GlyphsFollowTheTextLayout) {
  struct {
    const char* body;
    std::array<float, 6> second;  // the second glyph's matrix
    uint32_t colour;
  } cases[] = {
      {"<text x='10' y='40' font-size='10'>a<tspan fill='red'>b</tspan></text>", {10, 0, 0, 10, 15, 40}, 0xFFFF0000},
      {"<text x='10 30' y='40 50' font-size='10'>ab</text>", {10, 0, 0, 10, 30, 50}, 0xFF000000},
      {"<text x='10' y='40' dx='0 3' dy='0 -2' font-size='10'>ab</text>", {10, 0, 0, 10, 18, 38}, 0xFF000000},
      {"<text x='10' y='40' font-size='10' letter-spacing='2'>ab</text>", {10, 0, 0, 10, 17, 40}, 0xFF000000},
      {"<text x='10' y='40' font-size='10' rotate='0 90'>ab</text>", {0, 10, -10, 0, 15, 40}, 0xFF000000},
      {"<text font-size='10' transform='translate(10 40) rotate(90)'>ab</text>", {0, 10, -10, 0, 10, 45},
       0xFF000000},
      {"<text font-size='10' transform='translate(10 40) scale(1 2)'>ab</text>", {10, 0, 0, 20, 15, 40},
       0xFF000000},
  };
  for (const auto& c : cases) {
    auto items = content_of(c.body);
    ASSERT_TRUE(items) << c.body;
    std::vector<VectorGlyph> glyphs = glyphs_of(*items);
    ASSERT_EQ(glyphs.size(), 2u) << c.body;
    EXPECT_EQ(glyphs[1].ch, U'b');
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(glyphs[1].matrix[k], c.second[k], 1e-4) << c.body << " " << k;
    EXPECT_EQ(glyphs[1].colour, c.colour) << c.body;
  }
}

// A stroked text element keeps its glyphs and adds its stroke's outline.
TEST(VectorContent, StrokedTextKeepsItsGlyphs) {
  auto items = content_of("<text x='10' y='40' font-size='10' stroke='blue'>ab</text>");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ(glyphs_of(*items).size(), 2u);
  EXPECT_EQ(std::get<VectorFill>((*items)[2]).colour, 0xFF0000FFu);
}

// What only the renderer draws as it should leaves the document to its picture.
TEST(VectorContent, RefusesWhatOnlyThePictureShows) {
  const char* cases[] = {
      "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
      "<rect width='10' height='10' fill='url(#g)'/>",
      "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
      "<rect width='10' height='10' fill='none' stroke='url(#g)'/>",
      "<g opacity='0.5'><rect width='10' height='10'/></g>",
      "<clipPath id='c'><rect width='5' height='5'/></clipPath><rect width='10' height='10' clip-path='url(#c)'/>",
      "<filter id='f'><feGaussianBlur stdDeviation='2'/></filter><rect width='10' height='10' filter='url(#f)'/>",
      "<rect width='10' height='10' style='filter: blur(2px)'/>",
      "<rect id='r' width='10' height='10'/><use href='#r' x='20'/>",
      // Past the bound of points: a million and a half dashes.
      "<line x2='1500' stroke='black' stroke-dasharray='0.0005'/>",
  };
  for (const char* body : cases) EXPECT_FALSE(content_of(body)) << body;
  // Text whose provider gives no glyph numbers could not print as text.
  BoxProvider unnumbered;
  unnumbered.numbered = false;
  EXPECT_FALSE(content_of("<text>abc</text>", "", &unnumbered));
  EXPECT_TRUE(content_of("<rect width='10' height='10'/>", "", &unnumbered));
}

}  // namespace
}  // namespace svg
