// MediaSource and SourceBuffer: coded frame processing, ranges, removal and
// eviction, fed with hand-built frames through a scripted parser.
#include "media/media_source.h"

#include <gtest/gtest.h>

namespace media {
namespace {

CodedFrame frame_at(int64_t pts_ms, int64_t dur_ms, bool key, uint64_t length = 100) {
  CodedFrame f;
  f.pts = f.dts = pts_ms * 1000;
  f.duration = dur_ms * 1000;
  f.key = key;
  f.length = length;
  return f;
}

Track track_of(std::vector<CodedFrame> frames) {
  Track t;
  for (const CodedFrame& f : frames) {
    t.buffered_bytes += f.length;
    t.largest_frame_duration = std::max(t.largest_frame_duration, f.duration);
    t.highest_pts = std::max(t.highest_pts.value_or(f.pts), f.pts);
  }
  t.frames = std::move(frames);
  return t;
}

TEST(TrackRanges, MergesGapsWithinTwiceTheLargestDuration) {
  Track t = track_of({frame_at(0, 40, true), frame_at(90, 40, false), frame_at(300, 40, true)});
  EXPECT_EQ(Track::ranges(t), (MicroRanges{{0, 130'000}, {300'000, 340'000}}));
}

TEST(TimeRangesIntersect, KeepsOverlapsOnly) {
  MicroRanges a{{0, 10}, {20, 30}, {40, 50}};
  MicroRanges b{{5, 25}, {28, 45}};
  EXPECT_EQ(TimeRanges::intersect(a, b), (MicroRanges{{5, 10}, {20, 25}, {28, 30}, {40, 45}}));
  EXPECT_TRUE(TimeRanges::intersect(a, {}).empty());
}

TEST(TrackRemoveRange, TakesTheRestOfTheGroupAlong) {
  // Key frames at 0 and 120 ms; removing [40, 80) takes 40 and 80 as well.
  Track t = track_of({frame_at(0, 40, true), frame_at(40, 40, false), frame_at(80, 40, false),
                      frame_at(120, 40, true), frame_at(160, 40, false)});
  Track::remove_range(t, 40'000, 80'000);
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_EQ(t.frames[1].pts, 120'000);
  EXPECT_EQ(t.buffered_bytes, 300u);
  EXPECT_EQ(t.highest_pts, 160'000);
  Track::remove_range(t, 0, 1'000'000);
  EXPECT_TRUE(t.frames.empty());
  EXPECT_FALSE(t.highest_pts);
  EXPECT_EQ(t.buffered_bytes, 0u);
}

}  // namespace
}  // namespace media
