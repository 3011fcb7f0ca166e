// Image resources: SVG pictures rendered at their sizes, bodies that do not
// decode (no picture, the reason logged), and the memory budget of a page's
// decoded pictures.
#include <gtest/gtest.h>

#include "layout/layout.h"
#include "page/jobs.h"

namespace {

// A 4 × 4 SVG picture filled red.
constexpr const char* kRedSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' fill='red'/></svg>";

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
    page::DecodedImage d = page::decode_image_resource("https://a.test/i", "image", std::chrono::steady_clock::now(), result, nullptr);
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
      {"<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'/>", 200, 100, {100, 50}},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='1000'/>", 2048, 683, {3000, 1000}},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'/>", 1024, 512, {0, 131072}},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 20'/>", 512, 1024, {0, 32768}},
      // A side that is missing or a percentage has no natural length.
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", 600, 300, {layout::kNoNaturalSide, layout::kNoNaturalSide}},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='8' height='50%'/>", 16, 300, {8, layout::kNoNaturalSide}},
  };
  for (const Case& c : cases) {
    base::Result<net::Response> result = response("image/svg+xml", std::string(c.svg));
    page::DecodedImage d = page::decode_image_resource("https://a.test/i", "image", std::chrono::steady_clock::now(), result, nullptr);
    ASSERT_TRUE(d.image) << c.svg;
    EXPECT_EQ(d.image->width, c.w) << c.svg;
    EXPECT_EQ(d.image->height, c.h) << c.svg;
    EXPECT_EQ(d.natural_size, c.natural) << c.svg;
  }
  // The picture is drawn: a filled square covers it.
  base::Result<net::Response> red =
      response("image/svg+xml", kRedSquare);
  page::DecodedImage d = page::decode_image_resource("https://a.test/r", "image", std::chrono::steady_clock::now(), red, nullptr);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.image->pixels[0], 0xFFFF0000u);
}

// The served type decides: an SVG whose root element starts after a long
// preamble is a picture when served as SVG, and only sniffed otherwise.
TEST(ImageResource, ServedSvgTypeNeedsNoSniffing) {
  std::string late = "<?xml version='1.0'?><!--" + std::string(9000, '-').replace(0, 1, " ") +
                     " --><svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                     "<rect width='4' height='4' fill='red'/></svg>";
  struct Case {
    const char* type;
    std::string body;
    bool picture;
  } cases[] = {
      {"image/svg+xml", late, true},
      {"Image/SVG+XML; charset=utf-8", late, true},
      {"application/octet-stream", late, false},
      {"application/octet-stream", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>", true},
  };
  for (const Case& c : cases) {
    base::Result<net::Response> result = response(c.type, c.body);
    page::DecodedImage d = page::decode_image_resource("https://a.test/i", "image", std::chrono::steady_clock::now(),
                                                       result, nullptr);
    EXPECT_EQ(bool(d.image), c.picture) << c.type << " " << c.body.size();
    if (c.picture && d.image && c.body == late) EXPECT_EQ(d.image->pixels[0], 0xFFFF0000u);
  }
}

// A 62-byte GIF declaring a 1024 × 1024 screen: 4 MiB once decoded.
std::string huge_gif() {
  std::string gif = "GIF89a";
  gif += std::string("\x00\x04\x00\x04\x00\x00\x00", 7);  // screen 1024 x 1024, no palette
  gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // one 1 x 1 frame
  gif += std::string("\x02\x02\x44\x01\x00\x3B", 6);
  return gif + std::string(62 - gif.size(), '\0');
}

TEST(ImageBudget, PicturesPastAPagesBudgetAreRefusedAsTheBudgetUsedUp) {
  constexpr uint64_t kPicture = 1024 * 1024 * 4;
  auto budget = std::make_shared<page::ImageBudget>(3 * kPicture + 1000);
  const std::string gif = huge_gif();
  ASSERT_EQ(gif.size(), 62u);
  std::vector<std::shared_ptr<const image::Image>> kept;
  std::vector<std::string> refused;
  for (int i = 0; i < 32; ++i) {
    base::Result<net::Response> result = response("image/gif", gif);
    page::DecodedImage d =
        page::decode_image_resource("https://a.test/" + std::to_string(i), "image", std::chrono::steady_clock::now(),
                                    result, budget.get());
    if (d.image) kept.push_back(std::move(d.image));
    else refused.push_back(pool::outcome_text(d.entry.outcome));
  }
  EXPECT_EQ(kept.size(), 3u);
  ASSERT_EQ(refused.size(), 32 - kept.size());
  EXPECT_EQ(refused.front(), "Unsupported(\"image decode failed: the page's image memory is used up\")");
  EXPECT_EQ(budget->held(), 3 * kPicture);
  // A freed picture gives its bytes back: the next one fits again.
  kept.pop_back();
  EXPECT_TRUE(budget->decode(std::span(reinterpret_cast<const uint8_t*>(gif.data()), gif.size())));
  kept.clear();
  EXPECT_EQ(budget->held(), 0u);
}

TEST(ImageBudget, SvgPicturesTakeTheirBytesBeforeRendering) {
  // A 4 × 4 picture renders at twice its size: 8 × 8 pixels, 256 bytes.
  base::Result<net::Response> svg =
      response("image/svg+xml", kRedSquare);
  auto small = std::make_shared<page::ImageBudget>(255);
  page::DecodedImage refused =
      page::decode_image_resource("https://a.test/s", "image", std::chrono::steady_clock::now(), svg, small.get());
  EXPECT_FALSE(refused.image);
  EXPECT_EQ(pool::outcome_text(refused.entry.outcome), "Unsupported(\"image decode failed: the page's image memory is used up\")");
  EXPECT_EQ(small->held(), 0u);
  auto enough = std::make_shared<page::ImageBudget>(256);
  page::DecodedImage drawn =
      page::decode_image_resource("https://a.test/s", "image", std::chrono::steady_clock::now(), svg, enough.get());
  ASSERT_TRUE(drawn.image);
  EXPECT_EQ(drawn.image->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(enough->held(), 256u);
  drawn.image.reset();
  EXPECT_EQ(enough->held(), 0u);
}

TEST(ImageBudget, EveryFormatTakesItsPictureBeforeDecoding) {
  // A budget of 100 bytes holds a 5 × 5 picture (100 bytes) but not a 6 × 5
  // one; a GIF also needs its frame's colour indices (a byte a pixel of
  // the 1 × 1 frame) while decoding.
  struct Case {
    const char* name;
    std::string small, large;
    size_t room;
  };
  auto bmp = [](uint8_t w) {
    std::string b = "BM";
    b += std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 12);
    b += std::string("\x28\x00\x00\x00", 4) + char(w) + std::string("\x00\x00\x00\x05\x00\x00\x00", 7);
    b += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    return b + std::string(size_t(w) * 3 * 5 + 20, '\0');
  };
  auto gif = [](uint8_t w) {
    std::string g = "GIF89a";
    g += std::string(1, char(w)) + std::string("\x00\x05\x00\x00\x00\x00", 6);
    g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
    return g;
  };
  const Case cases[] = {{"bmp", bmp(5), bmp(6), 100}, {"gif", gif(5), gif(6), 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<page::ImageBudget>(c.room);
    auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    auto large = budget->decode(bytes(c.large));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), "the page's image memory is used up");
    EXPECT_EQ(budget->held(), 0u);
    auto small = budget->decode(bytes(c.small));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(budget->held(), 100u);
  }
  // A picture beyond the limits of any one image keeps the decoder's message,
  // whatever room the page has.
  std::string oversized = "GIF89a";
  oversized += std::string("\xFF\xFF\xFF\xFF\x00\x00\x00", 7);
  oversized += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
  auto roomy = std::make_shared<page::ImageBudget>();
  auto refused = roomy->decode(std::span(reinterpret_cast<const uint8_t*>(oversized.data()), oversized.size()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "image too large");
  EXPECT_EQ(roomy->held(), 0u);
}

}  // namespace
