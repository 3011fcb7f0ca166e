// Child-frame drawing: the canvas colour, the nested pass at the frame's
// place and inside the surface's clip, and the scroll indicator.
#include <gtest/gtest.h>

#include "paint/frames.h"
#include "paint_fixture.h"

namespace {

// A frame document: a 20 px red square at its top left.
std::unique_ptr<layouttest::Page> frame_document(float document_height) {
  std::string markup = "<body style='margin:0'><div style='width:20px;height:20px;background:rgb(255,0,0)'></div>"
                       "<div style='height:" + std::to_string(document_height - 20) + "px'></div>";
  return layouttest::load(markup, {}, 100, 150);
}

struct Frame {
  std::unique_ptr<layouttest::Page> doc;
  painttest::Canvas canvas{300, 250};
  explicit Frame(float document_height) : doc(frame_document(document_height)) {}
  // Paints a 100 x 150 frame with its origin at device (40, 30).
  void paint(float scroll_y = 0, std::optional<uint32_t> canvas_colour = 0xff00a000, float scale = 1,
             const paint::PaintFrame& nested = paint::no_frames()) {
    paint::ChildFrameView view{.root = doc->root,
                               .canvas = canvas_colour,
                               .width = 100,
                               .height = 150,
                               .document_height = doc->root.rect.h,
                               .scroll = {0, scroll_y},
                               .nested = nested};
    paint::paint_child_frame_view(view, canvas.surface, *doc->text, canvas.cache, 40, 30, scale);
  }
  uint32_t at(int x, int y) const { return canvas.at(x, y) & 0xffffff; }
};

#define FRAME_OR_SKIP(f, height)                             \
  Frame f(height);                                           \
  if (!f.doc) {                                              \
    if (std::getenv("CI")) FAIL() << "no installed fonts";   \
    GTEST_SKIP() << "no installed fonts";                    \
  }

TEST(ChildFramePaint, CanvasAndDocumentAtTheFramePlace) {
  FRAME_OR_SKIP(f, 150);
  f.paint();
  EXPECT_EQ(f.at(45, 35), 0xff0000u);   // the red square, at the frame's origin
  EXPECT_EQ(f.at(70, 35), 0x00a000u);   // the canvas colour beside it
  EXPECT_EQ(f.at(139, 179), 0x00a000u);
  EXPECT_EQ(f.at(39, 35), 0xffffffu);    // nothing outside the frame
  EXPECT_EQ(f.at(140, 100), 0xffffffu);
}

TEST(ChildFramePaint, ScrolledDocumentAndNoCanvasWhenTransparent) {
  FRAME_OR_SKIP(f, 150);
  f.paint(10, std::nullopt);
  EXPECT_EQ(f.at(45, 35), 0xff0000u);  // rows 10 to 20 of the square
  EXPECT_EQ(f.at(45, 42), 0xffffffu);  // below it nothing was filled
}

TEST(ChildFramePaint, StaysInsideTheSurfaceClip) {
  FRAME_OR_SKIP(f, 150);
  f.canvas.surface.clip = raster::ClipRect{40, 30, 90, 60};
  f.paint();
  EXPECT_EQ(f.at(89, 59), 0x00a000u);
  EXPECT_EQ(f.at(90, 40), 0xffffffu);
  EXPECT_EQ(f.at(50, 60), 0xffffffu);
}

// The indicator: 5 px wide, 2 px from the right edge, 1 px below the top at
// scroll 0; it shows only for documents more than 1 px taller than the frame.
TEST(ChildFramePaint, ScrollIndicatorOnlyForTallerDocuments) {
  {
    FRAME_OR_SKIP(f, 151);
    f.paint();
    EXPECT_EQ(f.at(135, 60), 0x00a000u);
  }
  FRAME_OR_SKIP(f, 152);
  f.paint();
  uint32_t thumb = f.at(135, 60);
  EXPECT_NE(thumb, 0x00a000u);
  EXPECT_GT(painttest::red(thumb), 0x40);  // grey blended over green
  EXPECT_EQ(f.at(132, 60), 0x00a000u);     // left of the 5 px
  EXPECT_EQ(f.at(139, 60), 0x00a000u);     // in the 2 px gap
  EXPECT_EQ(f.at(135, 30), 0x00a000u);     // the 1 px above it
  // Its length: max(150 x 150 / 152, 16) less 2 (146.03), from y 31.
  EXPECT_NE(f.at(135, 31 + 145), 0x00a000u);
  EXPECT_EQ(f.at(135, 31 + 147), 0x00a000u);
}

TEST(ChildFramePaint, IndicatorFollowsTheScroll) {
  FRAME_OR_SKIP(f, 600);
  f.paint(450);  // at the end: the thumb (37.5 long) sits at the bottom
  EXPECT_EQ(f.at(135, 40), 0x00a000u);
  EXPECT_NE(f.at(135, 175), 0x00a000u);
}

TEST(ChildFramePaint, NestedFramesGetTheSameCache) {
  auto page = layouttest::load("<body style='margin:0'><iframe style='border:0;width:50px;height:40px'></iframe>",
                               {}, 100, 150);
  if (!page) GTEST_SKIP() << "no installed fonts";
  painttest::Canvas canvas(300, 250);
  raster::ScaledImageCache* seen = nullptr;
  float seen_x = 0;
  paint::PaintFrame nested = [&](uint32_t, raster::Surface&, raster::ScaledImageCache& cache, float x, float,
                                 float) {
    seen = &cache;
    seen_x = x;
    return true;
  };
  paint::ChildFrameView view{.root = page->root, .canvas = std::nullopt, .width = 100, .height = 150,
                             .document_height = 150, .nested = nested};
  paint::paint_child_frame_view(view, canvas.surface, *page->text, canvas.cache, 40, 30, 1);
  EXPECT_EQ(seen, &canvas.cache);
  EXPECT_FLOAT_EQ(seen_x, 40);
}

}  // namespace
