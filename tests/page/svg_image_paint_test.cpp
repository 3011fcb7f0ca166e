// The pictures of inline SVG image elements: the page asks for the URL
// their href names and paints the picture, once it came, in the image's
// viewport; an SVG picture shows the pictures of its data: URL images only;
// a foreignObject's HTML content paints in its rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "js/png_file.h"
#include "page/jobs.h"
#include "page/load.h"
#include "page/page.h"
#include "raster/image_cache.h"
#include "raster/surface.h"
#include "svg/render.h"
#include "support/fonts.h"
#include "text/context.h"

namespace {

using testsupport::text_context;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// 2 × 1 pixels: red, then blue.
std::shared_ptr<const image::Image> red_blue() {
  image::Image img;
  img.width = 2, img.height = 1;
  img.pixels = image::Pixels(2);
  img.pixels[0] = kRed, img.pixels[1] = kBlue;
  return std::make_shared<const image::Image>(std::move(img));
}

TEST(SvgImagePaint, InlineImageLoadsAndPaintsItsPicture) {
  NEED_FONTS();
  auto shields = shields::load(std::nullopt);
  page::PageServices services;
  services.client = std::make_shared<net::NetClient>();
  services.shields = shields;
  services.viewport = {200, 150};
  page::Page page = page::Page::commit_document(
      page::LoadOutcome::from_html(*net::Url::parse("http://example.test/d/p.html"),
                                   "<body style='margin:0'><svg width='200' height='100' style='display:block'>"
                                   "<image x='10' y='20' width='80' height='80' href='../pic.png'/></svg>",
                                   {}),
      *shields, std::move(services), std::nullopt);
  raster::Surface surface{200, 150};
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  auto at = [&](size_t x, size_t y) { return surface.pixels[y * surface.width + x] | 0xFF000000u; };
  page::Page::paint(in, &page, {0, 0, 200, 150});
  // Without a worker pool the URL waits among the pending ones.
  const std::string url = "http://example.test/pic.png";
  EXPECT_NE(std::find(page.pending_image_urls.begin(), page.pending_image_urls.end(), url),
            page.pending_image_urls.end());
  EXPECT_EQ(at(20, 60), 0xFFFFFFFFu);
  page.store_decoded_image(url, red_blue(), std::nullopt, nullptr, false, false);
  page.needs_repaint = true;
  page::Page::paint(in, &page, {0, 0, 200, 150});
  // 2 × 1 fitted into 80 × 80: 80 × 40, rows 40 to 80.
  EXPECT_EQ(at(20, 60), kRed);
  EXPECT_EQ(at(80, 60), kBlue);
  EXPECT_EQ(at(20, 30), 0xFFFFFFFFu);
  EXPECT_EQ(at(20, 90), 0xFFFFFFFFu);
  EXPECT_EQ(at(95, 60), 0xFFFFFFFFu);
}

page::Page page_of(std::string markup) {
  auto shields = shields::load(std::nullopt);
  page::PageServices services;
  services.client = std::make_shared<net::NetClient>();
  services.shields = shields;
  services.viewport = {200, 150};
  return page::Page::commit_document(
      page::LoadOutcome::from_html(*net::Url::parse("http://example.test/p.html"), markup, {}), *shields,
      std::move(services), std::nullopt);
}

// The HTML laid out as a block of the foreignObject's width, cut to its
// height, under the drawing's transforms and below the shapes after it.
TEST(SvgImagePaint, ForeignObjectContentPaintsInItsRectangle) {
  NEED_FONTS();
  page::Page page = page_of(
      "<body style='margin:0'><svg width='200' height='150' style='display:block'>"
      "<foreignObject x='10' y='10' width='80' height='40'>"
      "<div style='height:20px;background:rgb(0,0,255)'></div><div style='height:60px;background:rgb(0,128,0)'>"
      "</div></foreignObject><rect x='60' y='10' width='30' height='10' fill='red'/>"
      "<g transform='translate(100 60) scale(2)'><foreignObject width='40' height='30'>"
      "<div style='width:20px;height:10px;background:rgb(255,0,255)'></div></foreignObject></g>"
      "<foreignObject x='10' y='100' width='20' height='20' overflow='visible'>"
      "<div style='width:60px;height:10px;margin-left:-5px;background:rgb(0,0,255)'></div></foreignObject></svg>");
  raster::Surface surface{200, 150};
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  page::Page::paint(in, &page, {0, 0, 200, 150});
  auto at = [&](size_t x, size_t y) { return surface.pixels[y * surface.width + x] | 0xFF000000u; };
  EXPECT_EQ(at(20, 20), kBlue);
  EXPECT_EQ(at(20, 40), 0xFF008000u);
  EXPECT_EQ(at(20, 55), 0xFFFFFFFFu);  // past its height: cut
  EXPECT_EQ(at(95, 40), 0xFFFFFFFFu);  // past its width
  EXPECT_EQ(at(70, 15), kRed);         // the rect after it covers it
  EXPECT_EQ(at(70, 35), 0xFF008000u);
  // 20 × 10 CSS px at scale 2 from (100, 60).
  EXPECT_EQ(at(105, 65), 0xFFFF00FFu);
  EXPECT_EQ(at(135, 75), 0xFFFF00FFu);
  EXPECT_EQ(at(145, 65), 0xFFFFFFFFu);
  EXPECT_EQ(at(105, 85), 0xFFFFFFFFu);
  // With its overflow visible the content shows past the rectangle, on
  // either side, as far as it reaches.
  EXPECT_EQ(at(7, 105), kBlue);
  EXPECT_EQ(at(60, 105), kBlue);
  EXPECT_EQ(at(70, 105), 0xFFFFFFFFu);
  EXPECT_EQ(at(20, 115), 0xFFFFFFFFu);
}

// A picture that failed shows the broken-image sign fitted into an image
// element that gives its width and height, nothing in one of auto size;
// the pictures of a foreignObject's HTML are asked for as the page's own.
TEST(SvgImagePaint, FailedPicturesShowTheBrokenSign) {
  NEED_FONTS();
  page::Page page = page_of(
      "<body style='margin:0'><svg width='200' height='150' style='display:block'>"
      "<image width='28' height='32' href='gone.png'/><image x='100' href='gone.png'/>"
      "<foreignObject y='100' width='100' height='40'><img src='inside.png' width='10' height='10'>"
      "<div style='width:10px;height:10px;background:url(back.png)'></div></foreignObject></svg>");
  raster::Surface surface{200, 150};
  raster::ScaledImageCache cache;
  page::PaintInputs in{surface, *text_context(), cache};
  auto at = [&](size_t x, size_t y) { return surface.pixels[y * surface.width + x] | 0xFF000000u; };
  page::Page::paint(in, &page, {0, 0, 200, 150});
  for (const char* url :
       {"http://example.test/gone.png", "http://example.test/inside.png", "http://example.test/back.png"})
    EXPECT_NE(std::find(page.pending_image_urls.begin(), page.pending_image_urls.end(), url),
              page.pending_image_urls.end()) << url;
  EXPECT_EQ(at(10, 25), 0xFFFFFFFFu);  // still loading: nothing
  page.queue_image_events({{"http://example.test/gone.png", false}});
  page::Page::paint(in, &page, {0, 0, 200, 150});
  // The 14 × 16 sign at twice its size: its hill, its frame.
  EXPECT_EQ(at(10, 25), 0xFF5AAA46u);
  EXPECT_EQ(at(0, 16), 0xFF8C8C8Cu);
  for (size_t x = 100; x < 130; ++x) EXPECT_EQ(at(x, 8), 0xFFFFFFFFu) << x;
}

net::Response svg_response(const std::string& body) {
  net::Response r;
  r.status = 200;
  r.headers = {{"Content-Type", "image/svg+xml"}};
  r.body = std::make_shared<const net::Bytes>(body.begin(), body.end());
  return r;
}

TEST(SvgImagePaint, SvgPictureShowsOnlyItsDataUrlImages) {
  const std::string png = js::png_data_url(*red_blue());
  const std::string nested = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' "
                             "height='4'%3E%3Crect width='4' height='4' fill='lime'/%3E%3C/svg%3E";
  const std::string body = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                           "<image width='20' height='10' preserveAspectRatio='none' href='" + png + "'/>"
                           "<image x='20' width='20' height='10' href='https://a.test/pic.png'/>"
                           "<image y='10' width='20' height='20' href=\"" + nested + "\"/></svg>";
  base::Result<net::Response> result = svg_response(body);
  page::DecodedImage d =
      page::decode_image_resource("https://a.test/i.svg", "image", std::chrono::steady_clock::now(), result, nullptr);
  ASSERT_TRUE(d.image);
  ASSERT_EQ(d.image->width, 80u);  // drawn at twice its size
  auto at = [&](uint32_t x, uint32_t y) { return d.image->pixels[size_t{y} * d.image->width + x]; };
  EXPECT_EQ(at(5, 10), kRed);
  EXPECT_EQ(at(35, 10), kBlue);
  EXPECT_EQ(at(60, 10), 0u);  // another URL: not loaded
  EXPECT_EQ(at(20, 40), 0xFF00FF00u);
  // The document kept for painting at other sizes carries the pictures.
  ASSERT_TRUE(d.svg);
  svg::Pixmap again = d.svg->render(40, 30, 0xFF000000, nullptr);
  EXPECT_EQ(again.pixels[size_t{5} * 40 + 2], kRed);
}

// An SVG picture's foreignObject content is styled by its own sheets and
// the attributes around it and painted where the drawing puts it, cut to
// its rectangle; the picture loads nothing it names.
TEST(SvgImagePaint, SvgPictureShowsItsForeignObjectContent) {
  NEED_FONTS();
  const std::string body =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30' style='color:rgb(0,0,255)'>"
      "<style>.b { background: currentColor }</style><g transform='translate(10 5)'>"
      "<foreignObject width='20' height='10'><div xmlns='http://www.w3.org/1999/xhtml' class='b' "
      "style='height:30px'/><div xmlns='http://www.w3.org/1999/xhtml' style='background:url(https://a.test/p.png)'>"
      "</div></foreignObject></g><rect x='30' width='10' height='10' fill='red'/></svg>";
  base::Result<net::Response> result = svg_response(body);
  page::DecodedImage d =
      page::decode_image_resource("https://a.test/i.svg", "image", std::chrono::steady_clock::now(), result, nullptr);
  ASSERT_TRUE(d.svg);
  svg::Pixmap p = d.svg->render(40, 30, 0xFF000000, nullptr);
  auto at = [&](uint32_t x, uint32_t y) { return p.pixels[size_t{y} * 40 + x]; };
  EXPECT_EQ(at(12, 7), kBlue);
  EXPECT_EQ(at(28, 13), kBlue);
  EXPECT_EQ(at(12, 17), 0u);  // past its height: cut
  EXPECT_EQ(at(5, 7), 0u);
  EXPECT_EQ(at(35, 5), kRed);
}

// An SVG picture that is not well-formed XML with SVG's svg at its root
// fails, and shows broken, as in Chromium; one with entities of its own
// reads.
TEST(SvgImagePaint, PicturesThatAreNotWellFormedFail) {
  const std::string rect = "<rect width='4' height='4' fill='green'/>";
  struct Case {
    std::string body;
    bool reads;
  };
  const Case cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>" + rect + "</svg>", true},
      {"<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY c 'green'>]><svg xmlns='http://www.w3.org/2000/svg' "
       "width='4' height='4'><rect width='4' height='4' fill='&c;'/></svg>",
       true},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>" + rect, false},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><g>" + rect + "</svg>", false},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>" + rect + "</svg>junk", false},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect xlink:href='#a'/></svg>", false},
      {"<svg width='4' height='4'>" + rect + "</svg>", false},
  };
  for (const Case& c : cases) {
    base::Result<net::Response> result = svg_response(c.body);
    page::DecodedImage d =
        page::decode_image_resource("https://a.test/i.svg", "image", std::chrono::steady_clock::now(), result, nullptr);
    EXPECT_EQ(d.image != nullptr, c.reads) << c.body;
  }
}

}  // namespace
