// The pictures of inline SVG image elements: the page asks for the URL
// their href names and paints the picture, once it came, in the image's
// viewport; an SVG picture shows the pictures of its data: URL images only.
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

}  // namespace
