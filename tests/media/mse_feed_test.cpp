// The feed's choice of frames from a track: random access after a start or
// seek, continuation in decode order, frames removed behind the cursor, gaps
// and the end of the stream.
#include "media/mse_feed.h"

#include <gtest/gtest.h>

namespace media {
namespace {

uint64_t g_serial = 1;

CodedFrame frame_at(int64_t ms, bool key, int64_t dur_ms = 40) {
  CodedFrame f;
  f.pts = f.dts = ms * 1000;
  f.duration = dur_ms * 1000;
  f.key = key;
  f.serial = g_serial++;
  f.data = std::make_shared<const std::vector<uint8_t>>(1, static_cast<uint8_t>(ms / 40));
  f.length = 1;
  return f;
}

// Frames every 40 ms from `from` to `to` (exclusive), a key frame every `gop`.
Track run_of(int64_t from, int64_t to, int gop = 25, Track t = {}) {
  int i = 0;
  for (int64_t ms = from; ms < to; ms += 40, ++i) t.frames.push_back(frame_at(ms, i % gop == 0));
  std::sort(t.frames.begin(), t.frames.end(), [](const CodedFrame& a, const CodedFrame& b) { return a.dts < b.dts; });
  t.largest_frame_duration = 40'000;
  return t;
}

std::optional<int64_t> next_pts(Track& t, bool ended = false) {
  FeedResult r = choose_frame(t, ended);
  if (auto* f = std::get_if<FeedFrame>(&r)) return f->pts;
  return std::nullopt;
}

TEST(MseFeedChoice, RandomAccessFindsTheKeyFrameForTheTarget) {
  struct Case {
    int64_t first_ms;      // the data starts here
    std::optional<int64_t> seek_ms;
    std::optional<int64_t> expected_ms;
  } cases[] = {
      {20, std::nullopt, 20},       // a range beginning within half a second
      {700, std::nullopt, std::nullopt},  // too far after the start
      {0, 5200, 5000},              // key frames every second: the one before
      {4000, 3800, 4000},           // a range beginning just after the target
      {4000, 3400, std::nullopt},
  };
  for (const Case& c : cases) {
    Track t = run_of(c.first_ms, c.first_ms + 8000);
    if (c.seek_ms) t.feed.feed_seek = *c.seek_ms * 1000;
    auto got = next_pts(t);
    EXPECT_EQ(got, c.expected_ms ? std::optional<int64_t>(*c.expected_ms * 1000) : std::nullopt)
        << c.first_ms << " " << c.seek_ms.value_or(-1);
    if (got) {
      EXPECT_FALSE(t.feed.feed_seek);
      EXPECT_EQ(t.feed.feed_last->dts, *got);
    }
  }
}

TEST(MseFeedChoice, ContinuesInDecodeOrderAndEnds) {
  Track t = run_of(0, 200);
  std::vector<int64_t> got;
  while (auto pts = next_pts(t)) got.push_back(*pts / 1000);
  EXPECT_EQ(got, (std::vector<int64_t>{0, 40, 80, 120, 160}));
  EXPECT_TRUE(std::holds_alternative<FeedWait>(choose_frame(t, false)));
  EXPECT_TRUE(std::holds_alternative<FeedEnd>(choose_frame(t, true)));
  EXPECT_TRUE(t.feed.feed_ended);
  // An empty track of an ended MediaSource ends at once.
  Track empty;
  EXPECT_TRUE(std::holds_alternative<FeedEnd>(choose_frame(empty, true)));
}

TEST(MseFeedChoice, AFrameRemovedBehindTheCursorGoesOnAtAKeyFrame) {
  Track t = run_of(0, 2000, 10);  // key frames every 400 ms
  ASSERT_EQ(next_pts(t), 0);
  ASSERT_EQ(next_pts(t), 40'000);
  // The frame delivered last is replaced by one with another serial.
  t.frames[1] = frame_at(40, false);
  EXPECT_EQ(next_pts(t), 400'000);
}

TEST(MseFeedChoice, AGapHoldsTheFeedUntilItFillsOrTheStreamEnds) {
  Track t = run_of(0, 200);
  t = run_of(800, 1000, 25, std::move(t));  // a 600 ms hole in dts
  while (next_pts(t)) {
  }
  EXPECT_EQ(t.feed.feed_last->dts, 160'000);
  EXPECT_TRUE(std::holds_alternative<FeedWait>(choose_frame(t, false)));
  EXPECT_EQ(next_pts(t, true), 800'000);
}

TEST(MseFeedChoice, ASeekStartsOverFromTheTarget) {
  auto ms = MediaSource::create();
  {
    auto lock = ms->lock();
    SourceBuffer sb;
    sb.id = 1;
    sb.tracks.push_back(run_of(0, 4000));
    ms->state().buffers.push_back(std::move(sb));
  }
  MseFeed feed(ms, {{1, 0}});
  auto pts = [&] {
    FeedResult r = feed.next_frame(0);
    auto* f = std::get_if<FeedFrame>(&r);
    return f ? std::optional<int64_t>(f->pts) : std::nullopt;
  };
  EXPECT_EQ(pts(), 0);
  EXPECT_EQ(pts(), 40'000);
  feed.seek(2'500'000);
  EXPECT_EQ(pts(), 2'000'000);
  EXPECT_EQ(pts(), 2'040'000);
  feed.seek(-5);
  EXPECT_EQ(pts(), 0);
  EXPECT_TRUE(std::holds_alternative<FeedWait>(feed.next_frame(1)));  // no such stream
  // The feed is woken by the MediaSource.
  uint64_t seen = feed.signal().generation();
  ms->wake();
  EXPECT_NE(feed.signal().generation(), seen);
}

}  // namespace
}  // namespace media
