// Pictures in boxes: the object-fit rectangle, image boxes, very large images
// drawn in parts, recorded image commands and embedded canvases and frames.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "content_fixture.h"
#include "paint/images.h"
#include "raster/scale.h"

namespace {

using contenttest::Canvas;

// This goes ahead of each test's own sheet, so box positions count from 0: a margin-left of 50px
// puts the box at column 50, with no body margin added.
constexpr const char* kReset = "html, body { margin: 0; } ";

// Declares `page` in the caller's scope, which is why the body is not wrapped in a block. FAIL and
// GTEST_SKIP both return from the enclosing function, so the macro only fits where a plain
// `return;` does, such as a test body. Without fonts the test is skipped, or fails when CI is set,
// so a CI run can't pass by skipping.
#define LOAD_PAGE_OR_SKIP(page, markup, sheet)                                  \
  auto page = ::layouttest::load(markup, std::string(kReset) + std::string(sheet)); \
  if (!page) {                                                                  \
    if (std::getenv("CI")) FAIL() << "no installed fonts";                      \
    GTEST_SKIP() << "no installed fonts";                                       \
  }

// The box is 100 x 100 at (10, 20). Contain takes the smaller of the two axis ratios: 200 x 100
// gives min(0.5, 1) = 0.5, so 100 x 50, centred at y = 20 + (100 - 50) / 2 = 45. Cover takes the
// larger, 1, so x = 10 + (100 - 200) / 2 = -40. Scale-down is contain that never enlarges: 400 x
// 100 shrinks by 0.25 to 100 x 25.
TEST(ObjectFit, DrawnRectangleByFit) {
  struct Case {
    uint8_t fit;
    float iw, ih;
    layout::Rect expected;
  } cases[] = {
      {paint::kFitFill, 200, 100, {10, 20, 100, 100}},
      {paint::kFitCover, 200, 100, {-40, 20, 200, 100}},  // x - 50, clipped later
      {paint::kFitContain, 200, 100, {10, 45, 100, 50}},
      {paint::kFitNone, 200, 100, {-40, 20, 200, 100}},
      {paint::kFitScaleDown, 20, 10, {50, 65, 20, 10}},  // small: intrinsic, centred
      {paint::kFitScaleDown, 400, 100, {10, 57.5f, 100, 25}},
      {9, 200, 100, {10, 45, 100, 50}},  // unknown codes contain
  };
  for (const auto& c : cases) {
    layout::Rect r = paint::object_fit_rect(c.fit, {10, 20, 100, 100}, c.iw, c.ih);
    EXPECT_FLOAT_EQ(r.x, c.expected.x) << int(c.fit);
    EXPECT_FLOAT_EQ(r.y, c.expected.y) << int(c.fit);
    EXPECT_FLOAT_EQ(r.w, c.expected.w) << int(c.fit);
    EXPECT_FLOAT_EQ(r.h, c.expected.h) << int(c.fit);
  }
  // 0 / 0 is replaced by the other axis' ratio.
  layout::Rect r = paint::object_fit_rect(paint::kFitContain, {0, 0, 0, 50}, 0, 10);
  // The height ratio 50 / 10 = 5 stands in for the width's 0 / 0, giving 10 x 5 = 50. A NaN that
  // got through would fail here, as NaN equals nothing.
  EXPECT_FLOAT_EQ(r.h, 50);
}

// An override with one zero side is dropped whole: "b" gives 300 x 400, not a mix such as 300 x
// 40. A url with no override keeps the size passed in.
TEST(ImageSize, OverridesNeedBothSides) {
  paint::ImageSizes sizes{{"a", {30, 40}}, {"b", {0, 40}}};
  EXPECT_EQ(paint::Painter::image_size(sizes, "a", 300, 400), (std::pair<float, float>{30, 40}));
  EXPECT_EQ(paint::Painter::image_size(sizes, "b", 300, 400), (std::pair<float, float>{300, 400}));
  EXPECT_EQ(paint::Painter::image_size(sizes, "c", 7, 8), (std::pair<float, float>{7, 8}));
}

// 200 x 100: left half red, right half blue.
raster::ImagePtr two_halves() {
  auto img = std::make_shared<image::Image>();
  img->width = 200;
  img->height = 100;
  img->pixels.resize(200 * 100);
  // Pixels lie row by row, so i % 200 is the column. Both colours are opaque.
  for (size_t i = 0; i < img->pixels.size(); ++i)
    img->pixels[i] = (i % 200) < 100 ? 0xFFFF0000 : 0xFF0000FF;
  return img;
}

// Cover scales by max(100 / 200, 100 / 100) = 1, so the picture stays 200 px wide and starts at 50
// + (100 - 200) / 2 = 0. Canvas columns therefore equal picture columns: the clip shows 50 to 149
// and the colour changes at 100.
TEST(ImageContent, CoverIsCentredAndClippedToTheContentBox) {
  LOAD_PAGE_OR_SKIP(page, "<img id=i src=pic.png>",
                    "img { display: block; margin-left: 50px; width: 100px; height: 100px;"
                    " object-fit: cover; }");
  Canvas canvas(300, 120);
  canvas.images["pic.png"] = two_halves();
  auto painter = canvas.painter(*page->text);
  painter.paint_replaced(page->at("i"), false, 1);
  EXPECT_EQ(canvas.at(49, 50), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(50, 50), 0xFF0000u);  // column 50 of the picture
  EXPECT_EQ(canvas.at(99, 50), 0xFF0000u);
  EXPECT_EQ(canvas.at(100, 50), 0x0000FFu);
  EXPECT_EQ(canvas.at(149, 50), 0x0000FFu);
  EXPECT_EQ(canvas.at(150, 50), 0xFFFFFFu);
}

TEST(ImageContent, MissingOrOversizedPicturesPaintNothing) {
  LOAD_PAGE_OR_SKIP(page, "<img id=i src=pic.png><img id=j src=none.png>",
                    "img { display: block; width: 100px; height: 50px; object-fit: none; }");
  Canvas canvas(120, 120);
  canvas.images["pic.png"] = two_halves();
  canvas.image_sizes["pic.png"] = {20000, 50};  // drawn 20000 px wide: refused
  auto painter = canvas.painter(*page->text);
  painter.paint_replaced(page->at("i"), false, 1);
  // No image is registered under this url.
  painter.paint_replaced(page->at("j"), false, 1);
  // The two blocks stack, #i over rows 0 to 49 and #j over 50 to 99, so one column sampled down to
  // row 90 covers both.
  for (int y = 0; y < 100; y += 10) EXPECT_EQ(canvas.at(50, y), 0xFFFFFFu) << y;
}

TEST(DrawImageUrl, VeryLargePicturesResampleOnlyTheVisiblePart) {
  Canvas canvas(100, 100);
  auto source = contenttest::solid_image(40, 40, 0xFF00FF00);
  // 4000 x 4000 whose top half lies above the clip.
  paint::Painter::draw_image_url(canvas.surface, canvas.cache, "big.png", source, 4000, 4000, 0,
                                 -2000, 1);
  const auto& entries = canvas.cache.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The key of a part holds the url, the full drawn size and the part's first visible column and
  // row: the clip starts at 0 and the picture at -2000, hence row 2000.
  auto it = entries.find("big.png#4000x4000@0,2000");
  ASSERT_NE(it, entries.end());
  ASSERT_EQ(it->second.size(), 1u);
  EXPECT_EQ(it->second[0].width, 100u);
  EXPECT_EQ(it->second[0].height, 100u);
  EXPECT_EQ(canvas.at(0, 0), 0x00FF00u);
  EXPECT_EQ(canvas.at(99, 99), 0x00FF00u);
  // Drawn again: the same part is found, not made again.
  uint64_t tick = canvas.cache.tick();
  paint::Painter::draw_image_url(canvas.surface, canvas.cache, "big.png", source, 4000, 4000, 0,
                                 -2000, 1);
  EXPECT_EQ(canvas.cache.tick(), tick + 1);
  EXPECT_EQ(canvas.cache.entries().at("big.png#4000x4000@0,2000").size(), 1u);
  // Wholly outside the clip: nothing.
  paint::Painter::draw_image_url(canvas.surface, canvas.cache, "big.png", source, 4000, 4000,
                                 200, 0, 1);
  EXPECT_EQ(canvas.cache.entries().size(), 1u);
}

// A picture too large to resample whole, drawn at its own size anywhere over
// a clip, gives the pixels of resampling the part under the clip and drawing
// that, and files no copy in the cache.
TEST(DrawImageUrl, LargePicturesAtTheirOwnSizeAreDrawnAsTheyAre) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(5);
  auto source = std::make_shared<image::Image>();
  source->width = 2100;
  source->height = 1500;
  source->pixels.resize(size_t{2100} * 1500);
  for (uint32_t& p : source->pixels) {
    uint32_t a = rng() & 0xFF;
    // Each channel is drawn from 0 to a, so none exceeds alpha, as premultiplied pixels need. With
    // a = 0 every channel is rng() % 1 = 0.
    p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
  }
  for (int round = 0; round < 8; ++round) {
    // The cast comes before the minus because rng() is unsigned and negating it would wrap. x runs
    // from -2149 to 50, so the picture can also miss the clip: at -2149 it ends at column -49.
    int32_t x = -static_cast<int32_t>(rng() % 2200) + 50, y = -static_cast<int32_t>(rng() % 1600) + 50;
    // Starts are at most 39 and ends at least 60, so the clip is never empty and stays inside the
    // 120 x 120 surface.
    raster::ClipRect clip{int32_t(rng() % 40), int32_t(rng() % 40), 60 + int32_t(rng() % 60), 60 + int32_t(rng() % 60)};
    float opacity = round % 2 ? 1.0f : 0.25f + 0.5f * float(rng() % 100) / 100.0f;
    Canvas drawn(120, 120), model(120, 120);
    drawn.surface.clip = clip;
    paint::Painter::draw_image_url(drawn.surface, drawn.cache, "own.png", source, 2100, 1500, x, y, opacity);
    EXPECT_TRUE(drawn.cache.entries().empty());
    // Turns the clip into picture coordinates. With x = -500 and clip columns 20 to 100, the part
    // is 520 to 600 and lands at -500 + 520 = 20. With x = 50, 20 - 50 = -30 is clamped to 0.
    uint32_t left = uint32_t(std::clamp(clip.x0 - x, 0, 2100)), top = uint32_t(std::clamp(clip.y0 - y, 0, 1500));
    uint32_t right = uint32_t(std::clamp(clip.x1 - x, 0, 2100)), bottom = uint32_t(std::clamp(clip.y1 - y, 0, 1500));
    model.surface.clip = clip;
    // When the picture misses the clip the model stays blank, and the drawn surface must match
    // that too.
    if (left < right && top < bottom)
      model.surface.draw_image(raster::scale_image(*source, 2100, 1500, {left, top, right, bottom}),
                               x + int32_t(left), y + int32_t(top), opacity);
    ASSERT_EQ(drawn.surface.pixels, model.surface.pixels) << "at " << x << "," << y << " opacity " << opacity;
  }
}

TEST(DrawImageUrl, SmallPicturesAreResampledWhole) {
  Canvas canvas(100, 100);
  auto source = contenttest::solid_image(40, 40, 0xFF00FF00);
  paint::Painter::draw_image_url(canvas.surface, canvas.cache, "s.png", source, 80, 80, 10, 10, 1);
  // A picture resampled whole is filed under the bare url, without the size and offset that the
  // key of a part carries.
  ASSERT_EQ(canvas.cache.entries().count("s.png"), 1u);
  EXPECT_EQ(canvas.cache.entries().at("s.png")[0].width, 80u);
  EXPECT_EQ(canvas.at(10, 10), 0x00FF00u);
  EXPECT_EQ(canvas.at(89, 89), 0x00FF00u);
  EXPECT_EQ(canvas.at(90, 90), 0xFFFFFFu);
}

TEST(DrawImageUrl, RecordingKeepsTheUrlAndTheUnscaledImage) {
  raster::Surface rec = raster::Surface::recording(100, 100);
  raster::ScaledImageCache cache;
  auto source = contenttest::solid_image(40, 40, 0xFF00FF00);
  paint::Painter::draw_image_url(rec, cache, "r.png", source, 80, 60, 3, 4, 0.5f);
  paint::Painter::draw_image_url(rec, cache, "r.png", source, 80, 60, 3, 4, 0);  // invisible
  paint::Painter::draw_image_url(rec, cache, "r.png", source, 0, 60, 3, 4, 1);   // empty
  // Only the first call leaves a command; zero opacity and zero width record nothing.
  ASSERT_EQ(rec.recorder->size(), 1u);
  const auto& cmd = std::get<raster::DrawImage>((*rec.recorder)[0].kind);
  const auto& src = std::get<raster::UrlImage>(cmd.source);
  EXPECT_EQ(src.url, "r.png");
  // The command shares the source image itself, and the 80 x 60 target travels beside it, so
  // nothing is scaled while recording.
  EXPECT_EQ(src.image, source);
  EXPECT_EQ(cmd.w, 80);
  EXPECT_EQ(cmd.h, 60);
  EXPECT_EQ(cmd.x, 3);
  EXPECT_FLOAT_EQ(cmd.opacity, 0.5f);
  EXPECT_TRUE(cache.entries().empty());
}

TEST(EmbedContent, CanvasSnapshotFillsTheContentBox) {
  LOAD_PAGE_OR_SKIP(page, "<canvas id=c width=40 height=20></canvas>",
                    "canvas { display: block; margin: 10px; padding: 5px; }");
  Canvas canvas(100, 60);
  dom::NodeId node = page->id("c");
  // The 7 comes back as the last part of the cache key checked below.
  canvas.canvases[node] = {7, contenttest::solid_image(40, 20, 0xFF0000FF)};
  auto painter = canvas.painter(*page->text);
  painter.paint_replaced(page->at("c"), false, 1);
  // The content box starts at 10 + 5 = 15 and is 40 x 20, so it covers columns 15 to 54 and rows
  // 15 to 34.
  EXPECT_EQ(canvas.at(14, 20), 0xFFFFFFu);  // padding
  EXPECT_EQ(canvas.at(15, 15), 0x0000FFu);
  EXPECT_EQ(canvas.at(54, 34), 0x0000FFu);
  EXPECT_EQ(canvas.at(55, 34), 0xFFFFFFu);
  // At scale 2 the snapshot is resampled under its canvas key.
  Canvas big(200, 120);
  big.canvases = canvas.canvases;
  auto p2 = big.painter(*page->text, 2);
  p2.paint_replaced(page->at("c"), false, 1);
  std::string key = "canvas:" + std::to_string(node) + ":7";
  ASSERT_EQ(big.cache.entries().count(key), 1u);
  EXPECT_EQ(big.cache.entries().at(key)[0].width, 80u);
  EXPECT_EQ(big.at(30, 30), 0x0000FFu);
}

TEST(EmbedContent, ChildFramePainterGetsTheDevicePosition) {
  LOAD_PAGE_OR_SKIP(page, "<iframe id=f></iframe>",
                    "iframe { display: block; margin: 10px; border: 2px solid; width: 50px;"
                    " height: 30px; }");
  Canvas canvas(100, 100);
  int calls = 0;
  canvas.frames = [&](uint32_t node, raster::Surface& s, raster::ScaledImageCache&,
                                float x, float y, float scale) {
    ++calls;
    EXPECT_EQ(node, page->id("f"));
    EXPECT_FLOAT_EQ(x, 24);  // (10 + 2) x 2
    EXPECT_FLOAT_EQ(y, 24);
    EXPECT_FLOAT_EQ(scale, 2);
    // The content box is 50 x 30 at (12, 12), which at scale 2 spans 24 to 124 across and 24 to 84
    // down; the right edge is cut to the surface's 100.
    EXPECT_EQ(s.clip, (raster::ClipRect{24, 24, 100, 84}));
    return true;
  };
  auto painter = canvas.painter(*page->text, 2);
  painter.paint_replaced(page->at("f"), false, 1);
  // The checks inside the callback count only if it ran, so the calls are counted.
  EXPECT_EQ(calls, 1);
  // The narrowed clip must be put back once the frame is painted, or later painting would be cut
  // to it.
  EXPECT_EQ(canvas.surface.clip, canvas.surface.bounds());
}

// A video frame is resampled once per frame and size, however often it is
// painted; one drawn at its own size is the frame itself.
TEST(VideoFrames, ResampledOncePerFrameAndSize) {
  paint::MediaEntry entry;
  auto frame = [](uint32_t colour) {
    return std::make_shared<const image::Image>(image::Image{image::Pixels(16 * 8, colour), 16, 8});
  };
  entry.frame = frame(0xFF102030u);
  entry.frame_serial = 1;
  auto first = paint::Painter::scaled_video_frame(entry, 8, 4);
  ASSERT_EQ(first->width, 8u);
  EXPECT_EQ(first->pixels[0], 0xFF102030u);
  // Compares pointers: the second request returns the same copy, not an equal one.
  EXPECT_EQ(paint::Painter::scaled_video_frame(entry, 8, 4), first);
  auto larger = paint::Painter::scaled_video_frame(entry, 32, 16);
  EXPECT_NE(larger, first);
  EXPECT_EQ(larger->width, 32u);
  EXPECT_EQ(paint::Painter::scaled_video_frame(entry, 16, 8), entry.frame);
  // Four requests at three sizes still count as one drawn frame, since the serial has not changed.
  EXPECT_EQ(entry.frames_drawn, 1u);
  entry.frame = frame(0xFF405060u);
  // The serial moves with the picture. The new frame is counted even though it is drawn at its own
  // size and needs no resampling.
  entry.frame_serial = 2;
  auto next = paint::Painter::scaled_video_frame(entry, 16, 8);
  EXPECT_EQ(next, entry.frame);
  EXPECT_EQ(next->pixels[5], 0xFF405060u);
  EXPECT_EQ(entry.frames_drawn, 2u);
}

}  // namespace
