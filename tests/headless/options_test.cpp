/*
 * Checks the headless driver's option parser, its readers of memory figures, its filter for replay
 * arguments and its PPM writer by calling them directly, without starting the program. Parser
 * tests that expect success go through one helper and compare fields of the options it returns;
 * the refusal test calls the parser itself because it needs the error text. The cases pin down two
 * ways of treating a bad value: sizes and scales refuse the whole command line, while other
 * options fall back, skip the value or clear what was set. No test depends on another.
 */
#include <gtest/gtest.h>

#include "headless/headless.h"
#include "net/replay.h"
#include "raster/surface.h"

namespace {

using headless::HeadlessOptions;
using headless::parse_options;

// A refused command line fails the calling test but still yields default options, so the
// comparisons after it run too. The error is read only when the check fails.
HeadlessOptions parse(std::vector<std::string> args) {
  auto o = parse_options(args);
  EXPECT_TRUE(o) << o.error();
  return o.value_or(HeadlessOptions{});
}

TEST(HeadlessOptions, DefaultsWithoutArguments) {
  HeadlessOptions o = parse({"--headless"});
  EXPECT_EQ(o.out, "larkspan.ppm");
  EXPECT_EQ(o.width, 1360u);
  EXPECT_EQ(o.height, 860u);
  EXPECT_EQ(o.scale, 1.0f);
  EXPECT_EQ(o.wait, 15u);
  EXPECT_EQ(o.bench_frames, 0u);
  EXPECT_FALSE(o.main_text);
}

TEST(HeadlessOptions, ValuesAreConsumedWhateverTheyHold) {
  // "--stats" is eaten as the frame count, which is invalid: 60 frames and no statistics.
  HeadlessOptions o = parse({"--bench-frames", "--stats"});
  EXPECT_EQ(o.bench_frames, 60u);
  EXPECT_FALSE(o.stats);
  o = parse({"--out", "--devtools"});
  EXPECT_EQ(o.out, "--devtools");
  EXPECT_FALSE(o.devtools);
  // A valued option at the end has no value.
  o = parse({"--tab"});
  ASSERT_EQ(o.background_tabs.size(), 1u);
  // A missing value still adds a tab, with an empty string, whereas --out below keeps its default.
  EXPECT_EQ(o.background_tabs[0], "");
  o = parse({"--out"});
  EXPECT_EQ(o.out, "larkspan.ppm");
}

TEST(HeadlessOptions, SizesScalesAndNumbers) {
  struct Case {
    std::vector<std::string> args;
    uint32_t width, height;
  } sizes[] = {
      {{"--size", "100x50"}, 100, 50},
      {{"--size", "+7x+8"}, 7, 8},
      {{"--size", "1x1"}, 1, 1},
      // The largest screenshot: 8192 x 8192 pixels in all, 16384 on a side.
      {{"--size", "16384x4096"}, 16384, 4096},
      {{"--size", "4096x4096", "--scale", "2"}, 4096, 4096},
  };
  for (const Case& c : sizes) {
    HeadlessOptions o = parse(c.args);
    // The fields stay in CSS pixels: 4096x4096 at scale 2 makes 8192 x 8192 = 67108864 pixels,
    // exactly the limit, yet the width reads 4096.
    EXPECT_EQ(o.width, c.width) << c.args[1];
    EXPECT_EQ(o.height, c.height) << c.args[1];
  }
  EXPECT_EQ(parse({"--scale", "2"}).scale, 2.0f);
  EXPECT_EQ(parse({"--scale", "0.5"}).scale, 0.5f);
  EXPECT_EQ(parse({"--scroll", "500"}).scroll, 500.0f);
  // A bad scroll resets the earlier 500 to 0, while a bad wait on the next line leaves the earlier
  // 3 standing.
  EXPECT_EQ(parse({"--scroll", "500", "--scroll", "-"}).scroll, 0.0f);
  EXPECT_EQ(parse({"--wait", "3", "--wait", "-1"}).wait, 3u);
  EXPECT_EQ(parse({"--wait", "+4"}).wait, 4u);
  EXPECT_EQ(parse({"--bench-frames", "+"}).bench_frames, 60u);
  EXPECT_EQ(parse({"--bench-frames", "0"}).bench_frames, 0u);
  // Bad pins are dropped one by one; the last is above 18446744073709551615, the largest 64-bit
  // value.
  EXPECT_EQ(parse({"--pin", "2", "--pin", "x", "--pin", "99999999999999999999"}).pins, std::vector<uint64_t>{2});
}

// Sizes and scales that are malformed, empty or too large to hold in memory, and
// unknown options, are refused with a message naming the option.
TEST(HeadlessOptions, RefusedArguments) {
  // Sizes are judged after scaling as well: 9000x10 at scale 2 is few pixels but 18000 wide, and
  // 1x1 at scale 0.5 rounds down to nothing.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--size", "800"}, "--size: \"800\" is not WIDTHxHEIGHT in CSS pixels, each from 1 to 16384"},
      {{"--size", "800x"}, "--size: \"800x\" is not"},
      {{"--size", "abc"}, "--size: \"abc\" is not"},
      {{"--size", "-5x-5"}, "--size: \"-5x-5\" is not"},
      {{"--size", "0x10"}, "--size: \"0x10\" is not"},
      {{"--size", "100000x100000"}, "--size: \"100000x100000\" is not"},
      {{"--size"}, "--size: (missing) is not"},
      {{"--scale", "0"}, "--scale: \"0\" is not a number above 0 and at most 16"},
      {{"--scale", "-1"}, "--scale: \"-1\" is not"},
      {{"--scale", "nan"}, "--scale: \"nan\" is not"},
      {{"--scale", "1e10"}, "--scale: \"1e10\" is not"},
      {{"--scale", "2x"}, "--scale: \"2x\" is not"},
      {{"--scale"}, "--scale: (missing) is not"},
      {{"--size", "16384x4097"},
       "--size 16384x4097 at --scale 1 makes a screenshot of 16384x4097 pixels; it must have at least one and at "
       "most 16384 a side and 67108864 in all"},
      {{"--size", "9000x10", "--scale", "2"}, "--size 9000x10 at --scale 2 makes a screenshot of 18000x20 pixels;"},
      {{"--size", "1x1", "--scale", "0.5"}, "--size 1x1 at --scale 0.5 makes a screenshot of 0x0 pixels;"},
      {{"--help"}, "--help: unknown option"},
      {{"page.html", "--wiat", "5"}, "--wiat: unknown option"},
  };
  for (const Case& c : cases) {
    auto o = parse_options(c.args);
    // Stops here on an accepted command line, which would have no error to read below.
    ASSERT_FALSE(o) << c.message;
    EXPECT_TRUE(o.error().starts_with(c.message)) << o.error();
  }
}

TEST(HeadlessOptions, PointsAndNumberLists) {
  HeadlessOptions o = parse({"--click", "10,20", "--click", "bad", "--click", "1.5,2.5", "--hover", "3,4"});
  // The malformed click is left out, so the third --click lands at index 1.
  ASSERT_EQ(o.clicks.size(), 2u);
  EXPECT_EQ(o.clicks[1].x, 1.5f);
  EXPECT_EQ(o.clicks[1].y, 2.5f);
  EXPECT_EQ(o.hover->x, 3.0f);
  EXPECT_FALSE(parse({"--menu", "3"}).menu);
  // Unlike a bad click, a bad later hover also clears the good one before it.
  EXPECT_FALSE(parse({"--hover", "1,2", "--hover", "x,2"}).hover);
  // Parts that are not numbers are skipped; only exactly four numbers enable the drag.
  auto drag = parse({"--select-drag", "1,a,2,3,4"}).select_drag;
  ASSERT_TRUE(drag);
  // Without the "a" the numbers are 1, 2, 3, 4, so the second point's y is 4.
  EXPECT_EQ(drag->second.y, 4.0f);
  EXPECT_FALSE(parse({"--select-drag", "1,2,3"}).select_drag);
  auto tab = parse({"--drag-tab", "-2,5,6"}).drag_tab;
  ASSERT_TRUE(tab);
  // A negative tab index is accepted and comes out as 0.
  EXPECT_EQ(tab->index, 0u);
  EXPECT_EQ(tab->at.x, 5.0f);
  EXPECT_FALSE(parse({"--drag-tab", "1,2"}).drag_tab);
}

TEST(HeadlessOptions, MainTextIsTheLastUnknownWord) {
  HeadlessOptions o = parse({"a.html", "--headless", "b", "--private-main", "--key", "F5", "--key"});
  // A later bare word replaces an earlier one, so "b" wins over "a.html".
  EXPECT_EQ(o.main_text, "b");
  EXPECT_TRUE(o.private_main);
  // The trailing --key has no value and adds nothing, unlike a trailing --tab.
  EXPECT_EQ(o.keys, std::vector<std::string>{"F5"});
  o = parse({"--visit", "a", "--visit", "b", "c", "--private", "", "--eval", "1+1"});
  EXPECT_EQ(o.visits, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.main_text, "c");
  EXPECT_EQ(o.private_tabs, std::vector<std::string>{""});
  EXPECT_EQ(o.scripts, std::vector<std::string>{"1+1"});
}

TEST(HeadlessMemory, StatusFieldsAndStatm) {
  std::string status = "Name:\tlarkspan\nVmHWM:\t  2048 kB\nVmRSS:\t\n";
  EXPECT_EQ(headless::status_field_kib(status, "VmHWM:"), 2048u);
  EXPECT_EQ(headless::status_field_kib(status, "VmRSS:"), 0u);
  EXPECT_EQ(headless::status_field_kib("VmRSS: +12", "VmRSS:"), 12u);
  EXPECT_EQ(headless::status_field_kib("VmRSS: 1x kB", "VmRSS:"), 0u);
  EXPECT_EQ(headless::status_field_kib("Other: 5\n", "VmRSS:"), 0u);
  // The second field counts resident pages: 250 pages of 4 KiB are 1000 KiB. The leading 1000 is
  // not the source, since alone it gives 0 below.
  EXPECT_EQ(headless::statm_kib("1000 250 30 1 0 50 0\n"), 1000u);
  EXPECT_EQ(headless::statm_kib("1000"), 0u);
  EXPECT_EQ(headless::statm_kib("1000 -3"), 0u);
  EXPECT_EQ(headless::statm_kib("1 99999999999999999999"), 0u);
}

TEST(HeadlessReplay, RecordAtTheEndStays) {
  // With no value after it, --record is not taken out of the arguments.
  auto kept = headless::take_replay_args({"a", "--record"});
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "--record"}));
}

TEST(HeadlessScreenshot, PpmHeaderAndPixelBytes) {
  raster::Surface s(2, 1);
  s.pixels = {0x00112233, 0x00ABCDEF};
  // The 17 bytes are 11 of header and 6 of pixels; the unused top byte of each pixel is not
  // written.
  EXPECT_EQ(headless::ppm(s), std::string("P6\n2 1\n255\n\x11\x22\x33\xAB\xCD\xEF", 17));
}

// Rows of any width come out three bytes a pixel, red first, the last pixels
// as right as the first.
TEST(HeadlessScreenshot, PpmBytesOfWideAndOddRows) {
  for (size_t width : {1, 7, 8, 10, 11, 12, 19, 64, 1361}) {
    raster::Surface s(width, 3);
    // Multiplying by an odd number gives each index here a different 24-bit colour, so a swapped
    // or repeated pixel shows up.
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    std::string want = "P6\n" + std::to_string(width) + " 3\n255\n";
    for (uint32_t p : s.pixels) want += {char(p >> 16), char(p >> 8), char(p)};
    EXPECT_EQ(headless::ppm(s), want) << width;
  }
}

}  // namespace
