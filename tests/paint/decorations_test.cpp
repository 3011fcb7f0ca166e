// Borders, list markers, box shadows and outlines painted through layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "paint/painter.h"
#include "paint_fixture.h"

namespace {

using painttest::red;

constexpr uint32_t kWhite = 0xFFFFFF;

TEST(AdjustRadius, GrowsAndShrinks) {
  struct Case {
    float r, d, want;
  } cases[] = {{0, 10, 0}, {4, 8, 11}, {10, -15, 0}, {10, 5, 15}, {10, -4, 6}, {-3, 5, 0}};
  for (const Case& c : cases) {
    raster::Radii out = paint::adjust_radius({c.r, c.r, c.r, c.r}, c.d);
    EXPECT_FLOAT_EQ(out[0], c.want) << c.r << " by " << c.d;
    EXPECT_FLOAT_EQ(out[3], c.want);
  }
}

TEST(BorderWidth, NeverThinnerThanOneDevicePixel) {
  EXPECT_EQ(paint::device_border_width(0.3f, 1), 1);
  EXPECT_EQ(paint::device_border_width(1.5f, 1), 2);
  EXPECT_EQ(paint::device_border_width(1.25f, 2), 3);
  EXPECT_EQ(paint::device_border_width(0, 2), 0);
  EXPECT_EQ(paint::device_border_width(-1, 2), 0);
}

TEST(ColourWithOpacity, TruncatesTheAlpha) {
  EXPECT_EQ(paint::colour_with_opacity({10, 20, 30, 255}, 0.5f), 0x7F0A141Eu);
  EXPECT_EQ(paint::colour_with_opacity({10, 20, 30, 255}, -1), 0x000A141Eu);
  EXPECT_EQ(paint::colour_with_opacity({1, 2, 3, 200}, 1), 0xC8010203u);
}

const char* kBody = "body{margin:0} ";

TEST(Borders, DashedTopSegmentsAlongTheSide) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:10px;border-top:2px dashed rgb(0,0,255)}");
  for (int x : {0, 3, 5, 12, 17}) EXPECT_EQ(r->at(x, 1), 0x0000FFu) << x;
  for (int x : {6, 9, 11, 18, 19}) EXPECT_EQ(r->at(x, 1), kWhite) << x;
  EXPECT_EQ(r->at(3, 2), kWhite);
}

TEST(Borders, DoubleLinesByWidth) {
  struct Case {
    int width;
    std::vector<bool> rows;  // painted rows from the top
  } cases[] = {{2, {true, true, false}},
               {3, {true, false, true, false}},
               {9, {true, true, true, false, false, false, true, true, true, false}}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kBody) + "#a{width:20px;height:10px;border-top:" +
                        std::to_string(c.width) + "px double rgb(0,0,255)}";
    PAINT_OR_SKIP(r, "<div id=a></div>", sheet);
    for (size_t y = 0; y < c.rows.size(); ++y) {
      EXPECT_EQ(r->at(10, int(y)), c.rows[y] ? 0x0000FFu : kWhite) << c.width << "px row " << y;
    }
  }
}

TEST(Borders, GrooveDarkensTopAndLeft) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:20px;border:4px groove rgb(150,90,30)}");
  EXPECT_EQ(r->at(12, 1), 0x643C14u);   // top
  EXPECT_EQ(r->at(1, 12), 0x643C14u);   // left
  EXPECT_EQ(r->at(26, 12), 0x965A1Eu);  // right
  EXPECT_EQ(r->at(12, 26), 0x965A1Eu);  // bottom
}

TEST(Borders, SquareTranslucentCornersOverlapRoundedRingDoesNot) {
  PAINT_OR_SKIP(sq, "<div id=a></div>",
                std::string(kBody) + "#a{width:40px;height:40px;border:10px solid rgba(0,0,0,0.5)}");
  EXPECT_LT(red(sq->at(2, 2)), red(sq->at(30, 2)));
  PAINT_OR_SKIP(rr, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:40px;height:40px;border:10px solid rgba(0,0,0,0.5);border-radius:12px}");
  EXPECT_EQ(rr->at(30, 2), sq->at(30, 2));
  EXPECT_EQ(rr->at(30, 57), rr->at(30, 2));
  EXPECT_EQ(rr->at(0, 0), kWhite);  // outside the rounded corner
  EXPECT_EQ(rr->at(30, 30), kWhite);
}

TEST(Borders, RoundedDashedSidesAreRectangles) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:40px;height:40px;border:4px dashed rgb(0,0,255);border-radius:16px}");
  EXPECT_EQ(r->at(0, 0), 0x0000FFu);  // a dash, not cut by the radius
  EXPECT_EQ(r->at(13, 1), kWhite);    // the gap after the first 12 px dash
}

TEST(Borders, RoundedSidesOfDifferentColoursUseTheRing) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:40px;height:40px;border:6px solid;border-color:rgb(255,0,0) rgb(0,255,0) "
                    "rgb(0,0,255) rgb(0,0,0);border-radius:10px}");
  EXPECT_EQ(r->at(26, 2), 0xFF0000u);
  EXPECT_EQ(r->at(49, 26), 0x00FF00u);
  EXPECT_EQ(r->at(26, 49), 0x0000FFu);
  EXPECT_EQ(r->at(2, 26), 0x000000u);
  EXPECT_EQ(r->at(0, 0), kWhite);
}

TEST(Markers, BulletsAtTheMarkerPosition) {
  std::map<std::string, uint32_t> corner;
  for (std::string type : {"disc", "square", "circle"}) {
    std::string sheet = std::string(kBody) +
                        "ul{margin:0;padding-left:40px;font-size:16px;color:rgb(0,0,255);list-style-type:" + type + "}";
    PAINT_OR_SKIP(r, "<ul><li id=a>item</li></ul>", sheet);
    const layout::ListMarker* m = r->page->at("a").marker.get();
    ASSERT_NE(m, nullptr) << type;
    // Radius 0.18 x 16 = 2.88, centre 2.88 right of and 4.8 above the marker position.
    float cx = m->x + 2.88f, cy = m->y - 4.8f;
    EXPECT_EQ(r->at(int(cx), int(cy)), type == "circle" ? kWhite : 0x0000FFu) << type;
    EXPECT_EQ(r->at(int(cx), int(cy + 5)), kWhite) << type;
    corner[type] = r->at(int(cx - 2.4f), int(cy - 2.4f));
  }
  EXPECT_LT(red(corner["square"]), red(corner["disc"]));
}

TEST(Shadows, OuterShadowNeverShowsInsideTheBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{margin:20px;width:40px;height:40px;box-shadow:10px 10px rgb(0,128,0)}");
  EXPECT_EQ(r->at(65, 65), 0x008000u);
  EXPECT_EQ(r->at(40, 40), kWhite);
  EXPECT_EQ(r->at(25, 25), kWhite);
  EXPECT_EQ(r->at(75, 75), kWhite);
}

TEST(Shadows, InsetShadowWithLargeSpreadFillsThePaddingBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{width:20px;height:20px;border:2px solid rgb(0,0,0);box-shadow:inset 0 0 0 30px rgb(0,128,0)}");
  EXPECT_EQ(r->at(12, 12), 0x008000u);
  EXPECT_EQ(r->at(3, 3), 0x008000u);
  EXPECT_EQ(r->at(1, 1), 0x000000u);
  EXPECT_EQ(r->at(30, 30), kWhite);
}

TEST(Shadows, BlurredShadowFadesOutward) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{margin:40px;width:40px;height:40px;box-shadow:0 0 20px rgb(0,0,0)}");
  int near = red(r->at(38, 60)), far = red(r->at(25, 60));
  EXPECT_LT(near, far);
  EXPECT_LT(near, 255);
  EXPECT_EQ(r->at(60, 60), kWhite);
}

// Draws recorded into a recording surface, for exact colour checks.
struct Recorded {
  std::unique_ptr<layouttest::Page> page;
  raster::Surface surface = raster::Surface::recording(200, 200);
  raster::ScaledImageCache cache;
  std::vector<uint32_t> colours() const {
    std::vector<uint32_t> out;
    for (const auto& c : *surface.recorder) {
      if (auto* f = std::get_if<raster::FillRoundedRect>(&c.kind)) out.push_back(f->colour);
      if (auto* f = std::get_if<raster::FillRect>(&c.kind)) out.push_back(f->colour);
    }
    return out;
  }
};

std::unique_ptr<Recorded> record(std::string_view markup, const std::string& sheet) {
  auto page = layouttest::load(markup, sheet, 200, 200);
  if (!page) return nullptr;
  auto out = std::make_unique<Recorded>();
  out->page = std::move(page);
  paint::Painter p{.surface = &out->surface, .text = out->page->text.get(),
                   .scaled_images = &out->cache, .clip = out->surface.bounds()};
  p.paint(out->page->root);
  return out;
}

#define RECORD_OR_SKIP(result, ...)                        \
  auto result = record(__VA_ARGS__);                       \
  if (!result) {                                           \
    if (std::getenv("CI")) FAIL() << "no installed fonts"; \
    GTEST_SKIP() << "no installed fonts";                  \
  }

TEST(Shadows, AtMost32AndTheFirstOnTop) {
  std::string list;
  for (int i = 0; i < 40; ++i) list += (i ? "," : "") + std::string("1px 1px rgb(") + std::to_string(i) + ",0,0)";
  RECORD_OR_SKIP(r, "<div id=a></div>", std::string(kBody) + "#a{width:10px;height:10px;box-shadow:" + list + "}");
  std::vector<uint32_t> c = r->colours();
  ASSERT_EQ(c.size(), 32u);
  EXPECT_EQ(c.front(), 0xFF1F0000u);  // the 32nd shadow first, at the bottom
  EXPECT_EQ(c.back(), 0xFF000000u);   // the first shadow last, on top
}

TEST(Shadows, AlphaRoundedAfterOpacity) {
  RECORD_OR_SKIP(dropped, "<div id=a></div>",
                 std::string(kBody) + "#a{opacity:0.4;width:10px;height:10px;box-shadow:2px 2px rgba(0,0,0,0.004)}");
  EXPECT_TRUE(dropped->colours().empty());
  RECORD_OR_SKIP(kept, "<div id=a></div>",
                 std::string(kBody) + "#a{opacity:0.5;width:10px;height:10px;box-shadow:2px 2px rgba(0,0,0,0.004)}");
  EXPECT_EQ(kept->colours(), std::vector<uint32_t>{0x01000000u});
}

TEST(Shadows, NegativeSpreadLargerThanTheBoxPaintsNothing) {
  RECORD_OR_SKIP(r, "<div id=a></div>",
                 std::string(kBody) + "#a{width:10px;height:10px;box-shadow:0 0 0 -10px rgb(0,0,0)}");
  EXPECT_TRUE(r->colours().empty());
}

TEST(Shadows, EmptyBoxPaintsItsBorderBoxGrownByTheSpread) {
  RECORD_OR_SKIP(r, "<div id=a></div>",
                 std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 5px rgb(0,0,0)}");
  EXPECT_EQ(r->colours(), std::vector<uint32_t>{0xFF000000u});
  PAINT_OR_SKIP(p, "<div id=a></div>",
                std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 5px rgb(0,0,0)}");
  EXPECT_EQ(p->at(25, 25), 0x000000u);  // the spread reaches from x 20 to 30, y 20 to 40
  EXPECT_EQ(p->at(29, 39), 0x000000u);
  EXPECT_EQ(p->at(31, 30), kWhite);
  EXPECT_EQ(p->at(25, 41), kWhite);
  RECORD_OR_SKIP(bare, "<div id=a></div>",
                 std::string(kBody) + "#a{margin:20px;width:0;height:10px;box-shadow:5px 5px 0 rgb(0,0,0)}");
  EXPECT_TRUE(bare->colours().empty());
}

TEST(Outlines, RingOutsideTheOffsetDrawnSolid) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) +
                    "#a{margin:20px;width:40px;height:40px;outline:5px dashed rgb(0,0,255);outline-offset:3px}");
  EXPECT_EQ(r->at(15, 40), 0x0000FFu);
  EXPECT_EQ(r->at(13, 30), 0x0000FFu);
  EXPECT_EQ(r->at(18, 40), kWhite);
  EXPECT_EQ(r->at(11, 40), kWhite);
  EXPECT_EQ(r->at(40, 40), kWhite);
}

TEST(Outlines, NegativeOffsetPastHalfFillsTheBox) {
  PAINT_OR_SKIP(r, "<div id=a></div>",
                std::string(kBody) + "#a{width:20px;height:20px;outline:4px solid rgb(0,0,255);outline-offset:-12px}");
  EXPECT_EQ(r->at(10, 10), 0x0000FFu);
  EXPECT_EQ(r->at(1, 1), kWhite);
}

}  // namespace
