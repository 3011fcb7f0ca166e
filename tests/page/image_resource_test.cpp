// Image resources: SVG pictures rendered at their sizes, and bodies that do
// not decode: no picture, the reason logged.
#include <gtest/gtest.h>


#include "page/jobs.h"

namespace {

net::Response response(std::string type, std::string body) {
  net::Response r;
  r.status = 200;
  r.headers = {{"Content-Type", std::move(type)}};
  r.body = std::make_shared<const net::Bytes>(body.begin(), body.end());
  return r;
}

TEST(ImageResource, UndecodableBodiesAreUnsupportedWithTheirReason) {
  struct Case {
    const char* type;
    std::string_view body;
    const char* outcome_start;
  } cases[] = {
      // Sniffs as SVG but is not UTF-8: the raster decoder's message.
      {"image/svg+xml", "<svg width='10' height='10'>\xFF</svg>", "Unsupported(\"image decode failed: "},
      {"image/svg+xml", "<html><svg/></html>", "Unsupported(\"image decode failed: "},
      {"image/avif", std::string_view("\x00\x00\x00\x1C" "ftypavif", 12), "Unsupported(\"AVIF images are not supported yet\")"},
      {"image/png", "garbage", "Unsupported(\"image decode failed: "},
  };
  for (const Case& c : cases) {
    base::Result<net::Response> result = response(c.type, std::string(c.body));
    page::DecodedImage d = page::decode_image_resource("https://a.test/i", "image", std::chrono::steady_clock::now(), result);
    EXPECT_FALSE(d.image) << c.type;
    EXPECT_FALSE(d.natural_size) << c.type;
    EXPECT_TRUE(pool::outcome_text(d.entry.outcome).starts_with(c.outcome_start)) << pool::outcome_text(d.entry.outcome);
  }
}

TEST(ImageResource, SvgPicturesAndNaturalSizes) {
  struct Case {
    std::string_view svg;
    uint32_t w, h;  // picture
    std::pair<uint32_t, uint32_t> natural;
  } cases[] = {
      {"<svg width='100' height='50'/>", 200, 100, {100, 50}},
      {"<svg width='3000' height='1000'/>", 2048, 683, {3000, 1000}},
      {"<svg viewBox='0 0 20 10'/>", 1024, 512, {0, 131072}},
      {"<svg viewBox='0 0 10 20'/>", 512, 1024, {0, 32768}},
      {"<svg/>", 600, 300, {300, 150}},
  };
  for (const Case& c : cases) {
    base::Result<net::Response> result = response("image/svg+xml", std::string(c.svg));
    page::DecodedImage d = page::decode_image_resource("https://a.test/i", "image", std::chrono::steady_clock::now(), result);
    ASSERT_TRUE(d.image) << c.svg;
    EXPECT_EQ(d.image->width, c.w) << c.svg;
    EXPECT_EQ(d.image->height, c.h) << c.svg;
    EXPECT_EQ(d.natural_size, c.natural) << c.svg;
  }
  // The picture is drawn: a filled square covers it.
  base::Result<net::Response> red =
      response("image/svg+xml", "<svg width='4' height='4'><rect width='4' height='4' fill='red'/></svg>");
  page::DecodedImage d = page::decode_image_resource("https://a.test/r", "image", std::chrono::steady_clock::now(), red);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.image->pixels[0], 0xFFFF0000u);
}

}  // namespace
