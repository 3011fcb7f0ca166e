// Border images: the nine parts of a picture or gradient drawn in place of
// the border, their repeat rules, widths and outsets, and the border
// drawn in its style while the picture is missing.
#include <string>

#include "content_fixture.h"

namespace {

using contenttest::Canvas;

constexpr const char* kReset = "html, body { margin: 0; } ";

// A 30 x 30 picture of nine 10 px cells, the top middle one split into a
// light left half and a dark right half so that its tiles show.
constexpr uint32_t kTopLeft = 0xFF0000, kTopA = 0x00FF00, kTopB = 0x008000, kTopRight = 0x0000FF;
constexpr uint32_t kLeft = 0xFFFF00, kMiddle = 0x00FFFF, kRight = 0xFF00FF;
constexpr uint32_t kBottomLeft = 0x800000, kBottom = 0x000080, kBottomRight = 0x808000;
constexpr uint32_t kWhite = 0xFFFFFF, kBorder = 0x010203;

raster::ImagePtr cells() {
  const uint32_t grid[3][3] = {{kTopLeft, 0, kTopRight}, {kLeft, kMiddle, kRight}, {kBottomLeft, kBottom, kBottomRight}};
  auto img = std::make_shared<image::Image>();
  img->width = img->height = 30;
  img->pixels.resize(900);
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 30; ++x) {
      uint32_t c = grid[y / 10][x / 10];
      if (y < 10 && x >= 10 && x < 20) c = x < 15 ? kTopA : kTopB;
      img->pixels[y * 30 + x] = 0xFF000000 | c;
    }
  }
  return img;
}

#define LOAD_OR_SKIP(page, markup, sheet)                 \
  auto page = ::layouttest::load(markup, sheet);           \
  if (!page) {                                             \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }

struct Drawn {
  std::unique_ptr<layouttest::Page> page;
  Canvas canvas{120, 90};
  uint32_t at(int x, int y) const { return canvas.at(x, y) & 0xFFFFFF; }
};

// #b, a 55 x 30 content box in a 10 px border of rgb(1, 2, 3), with the
// cells picture sliced at 10 px and `style`, its border painted; without
// the picture when `loaded` is false.
#define DRAW_OR_SKIP(d, style, loaded)                                                                         \
  Drawn d;                                                                                                     \
  d.page = ::layouttest::load("<div id=b></div>",                                                             \
                              std::string(kReset) +                                                           \
                                  "#b { width: 55px; height: 30px; border: 10px solid rgb(1, 2, 3);"          \
                                  " border-image-source: url(t.png); border-image-slice: 10; " + (style) + " }"); \
  if (!d.page) {                                                                                               \
    if (std::getenv("CI")) FAIL() << "no installed fonts";                                                     \
    GTEST_SKIP() << "no installed fonts";                                                                      \
  }                                                                                                            \
  if (loaded) d.canvas.images["t.png"] = cells();                                                              \
  d.canvas.painter(*d.page->text).paint_borders(d.page->at("b"), false, 1);

// Corners go to the corners, edges stretch along the sides, and the middle
// is drawn only with fill; a picture still loading leaves the border drawn
// in its style.
TEST(BorderImage, NinePartsInPlaceOfTheBorder) {
  struct Case {
    const char* style;
    bool loaded;
    uint32_t middle;
  };
  const Case cases[] = {{"", true, kWhite}, {"border-image-slice: 10 fill", true, kMiddle}, {"", false, kWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + (c.loaded ? "" : " (loading)"));
    DRAW_OR_SKIP(d, std::string(c.style), c.loaded);
    auto expect = [&](uint32_t colour) { return c.loaded ? colour : kBorder; };
    EXPECT_EQ(d.at(5, 5), expect(kTopLeft));
    EXPECT_EQ(d.at(70, 5), expect(kTopRight));
    EXPECT_EQ(d.at(5, 45), expect(kBottomLeft));
    EXPECT_EQ(d.at(70, 45), expect(kBottomRight));
    EXPECT_EQ(d.at(5, 25), expect(kLeft));
    EXPECT_EQ(d.at(70, 25), expect(kRight));
    EXPECT_EQ(d.at(37, 45), expect(kBottom));
    EXPECT_EQ(d.at(37, 25), c.middle);
    // The top edge stretched over 55 px: its halves meet at 37.5.
    EXPECT_EQ(d.at(20, 5), expect(kTopA));
    EXPECT_EQ(d.at(55, 5), expect(kTopB));
  }
}

// The top edge's 10 px tile over its 55 px: repeated from the middle (a
// tile starts at 32.5, so 10..12.5 holds a tile's dark half), rounded to
// six tiles of 9.17 px, or spaced as five tiles with 0.83 px between.
TEST(BorderImage, RepeatRulesLayTheEdgeTiles) {
  struct Case {
    const char* repeat;
    uint32_t at10, at13, at18, at19;
  };
  const Case cases[] = {
      {"stretch", kTopA, kTopA, kTopA, kTopA},
      {"repeat", kTopB, kTopA, kTopB, kTopB},
      {"round", kTopA, kTopA, kTopB, kTopA},
      {"space", kWhite, kTopA, kTopB, kTopB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat);
    DRAW_OR_SKIP(d, std::string("border-image-repeat: ") + c.repeat, true);
    EXPECT_EQ(d.at(10, 5), c.at10);
    EXPECT_EQ(d.at(13, 5), c.at13);
    EXPECT_EQ(d.at(18, 5), c.at18);
    EXPECT_EQ(d.at(19, 5), c.at19);
  }
}

// border-image-width as a number of border widths, a length, a percentage
// of the area and auto (the slice's size), and widths that together pass
// the area's 50 px height, all shrunk by one factor (40 + 40 to 25 + 25).
// Probed down the left side: where the top left corner ends (the last
// meeting the bottom left one).
TEST(BorderImage, WidthsSizeTheParts) {
  struct Case {
    const char* width;
    int corner_ends;
    uint32_t below = kLeft;
  };
  const Case cases[] = {{"2", 20}, {"15px", 15}, {"40%", 20}, {"auto", 10}, {"40px", 25, kBottomLeft}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    DRAW_OR_SKIP(d, std::string("border-image-width: ") + c.width, true);
    EXPECT_EQ(d.at(2, c.corner_ends - 1), kTopLeft);
    EXPECT_EQ(d.at(2, c.corner_ends), c.below);
  }
}

// An outset draws past the border box without moving it, and a gradient
// is sliced as a picture the size of the area.
TEST(BorderImage, OutsetGradientDrawsPastTheBox) {
  const std::string sheet = std::string(kReset) +
                            "#a, #b { margin: 20px; width: 40px; height: 40px; border: 10px solid black; }"
                            " #b { border-image: linear-gradient(rgb(255, 0, 0), rgb(0, 0, 255)) 20 / 1 / 6px; }";
  LOAD_OR_SKIP(page, "<div id=a></div><div id=b></div>", sheet);
  const layout::Rect a = page->at("a").rect, b = page->at("b").rect;
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(b.y, a.y + a.h + 20);
  Canvas canvas(120, 250);
  canvas.painter(*page->text).paint_borders(page->at("b"), false, 1);
  const int x0 = int(b.x), y0 = int(b.y);
  // 4 px outside the border box, near its top: the gradient's red end.
  uint32_t top = canvas.at(x0 - 4, y0 - 4);
  EXPECT_GT(contenttest::red(top), 200);
  EXPECT_LT(contenttest::blue(top), 50);
  uint32_t bottom = canvas.at(x0 - 4, y0 + 63);
  EXPECT_LT(contenttest::red(bottom), 50);
  EXPECT_GT(contenttest::blue(bottom), 200);
  EXPECT_EQ(canvas.at(x0 - 7, y0 + 30) & 0xFFFFFF, kWhite);  // past the outset
  EXPECT_EQ(canvas.at(x0 + 30, y0 + 30) & 0xFFFFFF, kWhite);  // no fill
}

// On a recording surface (a printed sheet) the border image is one
// picture over its area.
TEST(BorderImage, RecordedAsOnePicture) {
  LOAD_OR_SKIP(page, "<div id=b></div>",
               std::string(kReset) + "#b { width: 55px; height: 30px; border: 10px solid black;"
                                     " border-image: url(t.png) 10 round; }");
  Canvas canvas(120, 90);
  canvas.surface = raster::Surface::recording(240, 180);
  canvas.images["t.png"] = cells();
  canvas.painter(*page->text, 2).paint_borders(page->at("b"), false, 1);
  ASSERT_EQ(canvas.surface.recorder->size(), 1u);
  const auto* image = std::get_if<raster::DrawImage>(&canvas.surface.recorder->front().kind);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->w, 150);
  EXPECT_EQ(image->h, 100);
}

}  // namespace

namespace {

// An inline element on one line draws its border image over its piece of
// the line: down its left border only the gradient's red shows, none of
// the border's black.
TEST(BorderImage, InlineElementOnOneLine) {
  PAINT_OR_SKIP(p, "<span>xx</span>",
                std::string(kReset) + "span { border: 6px solid black; border-image: linear-gradient(red, red) 6; }",
                100, 60);
  int reds = 0, blacks = 0;
  for (int y = 0; y < 60; ++y) {
    uint32_t px = p->at(2, y) & 0xFFFFFF;
    reds += px == 0xFF0000;
    blacks += px == 0x000000;
  }
  EXPECT_GT(reds, 10);
  EXPECT_EQ(blacks, 0);
}

}  // namespace
