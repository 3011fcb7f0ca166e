// Image resources that arrive but do not decode: no picture, the reason logged.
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
      // No SVG renderer yet: an SVG document falls through to the raster decoder's message.
      {"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>",
       "Unsupported(\"image decode failed: "},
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

}  // namespace
