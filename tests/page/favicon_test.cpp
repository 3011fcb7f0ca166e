// The favicon job: the icon's side in device pixels and its resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "page/jobs.h"
#include "site_server.h"
#include "support/allocations.h"

namespace {

using namespace std::chrono_literals;

// The side is 16 times the scale, so 1.5 gives 24. Negative scales and NaN give 0, and 3e8 * 16 =
// 4.8e9 is held at the largest 32-bit value instead of wrapping.
TEST(Favicon, SizeIsSixteenDevicePixelsPerScaleRoundedHalfUp) {
  struct Case {
    float scale;
    uint32_t size;
  } cases[] = {
      {1.0f, 16},   {1.5f, 24},  {2.0f, 32},          {1.03125f, 17},  // 16.5 rounds up
      {1.0f / 32, 1},  // 0.5 rounds up
      {0.0f, 0},    {-1.0f, 0},  {3e8f, 4294967295u}, {std::numeric_limits<float>::infinity(), 4294967295u},
      {std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(page::favicon_size(c.scale), c.size) << c.scale;
}

TEST(Favicon, ResampledToTheIconSizeUnlessAlreadyThatSize) {
  pagetest::SiteServer site({{"/32.bmp", {"image/bmp", pagetest::red_bmp(32, 32)}},
                             {"/16.bmp", {"image/bmp", pagetest::red_bmp(16, 16)}},
                             {"/wide.bmp", {"image/bmp", pagetest::red_bmp(40, 10)}}});
  auto channel = std::make_shared<page::ResultChannel>();
  page::TabTarget target{channel, nullptr, 7, 3, std::make_shared<net::NetClient>()};
  auto page_url = *net::Url::parse(site.url("/"));
  // The wide picture is stretched to a square rather than fitted with its proportions. A scale of
  // 0 asks for size 0, yet the job still delivers one pixel.
  struct Case {
    const char* path;
    float scale;
    uint32_t side;
  } cases[] = {{"/32.bmp", 1.0f, 16}, {"/16.bmp", 1.0f, 16}, {"/16.bmp", 1.5f, 24}, {"/wide.bmp", 1.0f, 16},
               {"/32.bmp", 0.0f, 1}};
  for (const Case& c : cases) {
    page::SubresourceRequest request{*net::Url::parse(site.url(c.path)), c.path, page_url, "127.0.0.1"};
    // The job is a callable run on this thread, so its message is already sent when the call
    // returns.
    page::favicon_job(target, request, page::favicon_size(c.scale))();
    auto message = channel->recv_timeout(20s);
    ASSERT_TRUE(message);
    auto& favicon = std::get<page::FaviconMessage>(*message);
    ASSERT_TRUE(favicon.image) << c.path;
    EXPECT_EQ(favicon.image->width, c.side) << c.path << " at " << c.scale;
    EXPECT_EQ(favicon.image->height, c.side) << c.path << " at " << c.scale;
    // A uniformly red picture must stay exactly opaque red through resampling.
    EXPECT_EQ(favicon.image->pixels[0], 0xFFFF0000u) << c.path;
  }
}

// An icon whose header asks for a progressive JPEG of 8192 x 8192 with four
// components (768 MiB of planes) and sends no scan, fetched in a child of its
// own: it gives no icon, and the child's peak memory stays far below that.
void fetch_hostile_icon() {
  // Built from a list since it holds zero bytes, at which a string made from a plain literal would
  // end.
  std::string jpeg = {'\xFF', '\xD8', '\xFF', '\xC2', 0, 20, 8, 0x20, 0, 0x20, 0, 4};
  for (char id = 1; id <= 4; ++id) jpeg += {id, 0x11, 0};
  jpeg += "\xFF\xD9";
  pagetest::SiteServer site({{"/big.jpg", {"image/jpeg", jpeg}}});
  auto channel = std::make_shared<page::ResultChannel>();
  page::TabTarget target{channel, nullptr, 7, 3, std::make_shared<net::NetClient>()};
  page::SubresourceRequest request{*net::Url::parse(site.url("/big.jpg")), "/big.jpg",
                                   *net::Url::parse(site.url("/")), "127.0.0.1"};
  // The peak is reset only after server, channel and client exist, so their memory is not charged
  // to the job.
  testsupport::reset_peak_resident();
  uint64_t before = testsupport::resident();
  page::favicon_job(target, request, 16)();
  auto message = channel->recv_timeout(20s);
  // No message at all counts as failure, not as a missing icon.
  bool no_icon = message && !std::get<page::FaviconMessage>(*message).image;
  // The exit code is 0 only if there is no icon and the growth stays under 64 MiB; any other
  // outcome gives 3.
  std::exit(no_icon && testsupport::peak_resident() - before < uint64_t(64) << 20 ? 0 : 3);
}

TEST(Favicon, AHostileHeaderGivesNoIconWithinTheImageRoom) {
  // The exit test runs the function in a child process, so std::exit does not end the test program
  // and memory used by other tests does not blur the peak.
  EXPECT_EXIT(fetch_hostile_icon(), ::testing::ExitedWithCode(0), "");
}

TEST(Favicon, AnEmptyPictureGivesNoIconAndTheRightSizeIsKeptAsIs) {
  auto empty = std::make_shared<const image::Image>();
  EXPECT_FALSE(page::fit_favicon(empty, 16));
  EXPECT_FALSE(page::fit_favicon(nullptr, 16));
  // 256 pixels are exactly 16 * 16.
  auto square = std::make_shared<const image::Image>(image::Image{image::Pixels(256, 0xFF00FF00u), 16, 16});
  // Compares the shared pointers, so an equal copy would fail.
  EXPECT_EQ(page::fit_favicon(square, 16), square);  // the same pixels, not a copy
}

}  // namespace
