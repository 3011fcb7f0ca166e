// MediaSource and SourceBuffer: coded frame processing, ranges, removal and
// eviction, fed with hand-built frames through a scripted parser.
#include "media/media_source.h"

#include <gtest/gtest.h>

#include <deque>

#include "media/backend.h"

namespace media {
namespace {

// Each append hands over the next prepared list of events, whatever its bytes.
class ScriptedParser : public mse::Parser {
 public:
  // The test keeps its own shared_ptr to the script, so it can queue more events after the factory
  // lambda has handed the parser over.
  explicit ScriptedParser(std::shared_ptr<std::deque<std::vector<mse::DemuxEvent>>> script)
      : script_(std::move(script)) {}
  std::optional<std::string> parse(std::span<const uint8_t>, std::vector<mse::DemuxEvent>& out) override {
    // With nothing queued the append still succeeds: nullopt means no error, and `out` gains no
    // events.
    if (script_->empty()) return std::nullopt;
    for (auto& e : script_->front()) out.push_back(std::move(e));
    script_->pop_front();
    return std::nullopt;
  }
  // Does nothing, so lists already queued survive a reset of the parser.
  void reset() override {}
  bool in_media_segment() const override { return false; }

 private:
  std::shared_ptr<std::deque<std::vector<mse::DemuxEvent>>> script_;
};

// Track 1 is also the default track of video_frame, so frames made without a track number belong
// to this configuration.
TrackConfig video_config() {
  TrackConfig c;
  c.codec = Codec::H264;
  c.is_video = true;
  c.track_id = 1;
  c.width = 160;
  c.height = 120;
  return c;
}

mse::InitSegmentEvent video_init(std::optional<double> duration) { return mse::InitSegmentEvent{duration, {video_config()}}; }

// Takes milliseconds and stores microseconds. dts equals pts, so decode order and presentation
// order agree unless a test changes one of them.
mse::FrameEvent video_frame(int64_t pts_ms, int64_t dur_ms, bool key, uint64_t track = 1) {
  mse::FrameEvent f;
  f.data.assign(10, 0);
  f.track_id = track;
  f.pts = f.dts = pts_ms * 1000;
  f.duration = dur_ms * 1000;
  f.key = key;
  return f;
}

// The stored counterpart of video_frame: it carries a length but no data, enough for tests that
// work on a Track directly.
CodedFrame frame_at(int64_t pts_ms, int64_t dur_ms, bool key, uint64_t length = 100) {
  CodedFrame f;
  f.pts = f.dts = pts_ms * 1000;
  f.duration = dur_ms * 1000;
  f.key = key;
  f.length = length;
  return f;
}

// Builds a Track without going through an append, so it must fill in the totals derived from the
// frames itself: bytes, largest duration and highest pts. Otherwise the functions under test would
// start from a track that contradicts its own frames.
Track track_of(std::vector<CodedFrame> frames) {
  Track t;
  for (const CodedFrame& f : frames) {
    t.buffered_bytes += f.length;
    t.largest_frame_duration = std::max(t.largest_frame_duration, f.duration);
    // highest_pts starts out empty; value_or lets the first frame set it, even if its time is
    // negative.
    t.highest_pts = std::max(t.highest_pts.value_or(f.pts), f.pts);
  }
  t.frames = std::move(frames);
  return t;
}

TEST(TrackRanges, MergesGapsWithinTwiceTheLargestDuration) {
  // The largest duration is 40 ms, so gaps up to 80 ms are bridged. The first frame ends at 40 and
  // the next starts at 90, a gap of 50 that closes; from 130 to 300 is 170, which stays open.
  Track t = track_of({frame_at(0, 40, true), frame_at(90, 40, false), frame_at(300, 40, true)});
  EXPECT_EQ(Track::ranges(t), (MicroRanges{{0, 130'000}, {300'000, 340'000}}));
}

TEST(TimeRangesIntersect, KeepsOverlapsOnly) {
  MicroRanges a{{0, 10}, {20, 30}, {40, 50}};
  MicroRanges b{{5, 25}, {28, 45}};
  // One range can meet several: {20, 30} overlaps {5, 25} in {20, 25} and {28, 45} in {28, 30},
  // giving two results.
  EXPECT_EQ(TimeRanges::intersect(a, b), (MicroRanges{{5, 10}, {20, 25}, {28, 30}, {40, 45}}));
  EXPECT_TRUE(TimeRanges::intersect(a, {}).empty());
}

TEST(TrackRemoveRange, TakesTheRestOfTheGroupAlong) {
  // Key frames at 0 and 120 ms; removing [40, 80) takes 40 and 80 as well.
  Track t = track_of({frame_at(0, 40, true), frame_at(40, 40, false), frame_at(80, 40, false),
                      frame_at(120, 40, true), frame_at(160, 40, false)});
  // The frame at 80 ms starts at the excluded end, yet it goes too: it is no key frame and cannot
  // be decoded without the one at 40. Removal stops at the next key frame, at 120.
  Track::remove_range(t, 40'000, 80'000);
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_EQ(t.frames[1].pts, 120'000);
  // Three frames of 100 bytes each are left.
  EXPECT_EQ(t.buffered_bytes, 300u);
  EXPECT_EQ(t.highest_pts, 160'000);
  Track::remove_range(t, 0, 1'000'000);
  EXPECT_TRUE(t.frames.empty());
  // An emptied track has no highest pts at all, rather than 0 or the last value it had.
  EXPECT_FALSE(t.highest_pts);
  EXPECT_EQ(t.buffered_bytes, 0u);
}

// Frames stored past the duration lengthen it to their end, and the append
// reports the new duration; frames inside it, or dropped, leave it alone.
TEST(SourceBufferAppend, FramesPastTheDurationLengthenIt) {
  if (!backend_status()) GTEST_SKIP() << "no media backend";
  auto script = std::make_shared<std::deque<std::vector<mse::DemuxEvent>>>();
  auto ms = MediaSource::create([script](Container) { return std::make_unique<ScriptedParser>(script); });
  int64_t id = ms->add_source_buffer("video/mp4; codecs=\"avc1.42E01E\"");
  // Checked before the cast below, which would turn a negative id into a large valid-looking
  // number.
  ASSERT_GT(id, 0);
  auto sb = static_cast<uint32_t>(id);
  auto duration = [&] {
    auto lock = ms->lock();
    return ms->state().duration;
  };
  // `reported` is what the append itself returns, empty when it leaves the duration as it was;
  // `duration` is the state afterwards.
  struct Step {
    std::vector<mse::DemuxEvent> events;
    double timestamp_offset;
    std::optional<double> reported, duration;
  };
  std::vector<Step> steps;
  steps.push_back({{video_init(2.0), video_frame(0, 1000, true), video_frame(1000, 1000, false)}, 0, 2.0, 2.0});
  // The frames end at 2 s and are shifted by 1.5 s, so the end is 3.5 s, past the 2.0 from the
  // initialization segment.
  steps.push_back({{video_frame(0, 1000, true), video_frame(1000, 1000, false)}, 1.5, 3.5, 3.5});
  steps.push_back({{video_frame(0, 500, true)}, 0.5, std::nullopt, 3.5});
  steps.push_back({{video_frame(0, 500, false)}, 4.0, std::nullopt, 3.5});  // no key frame: dropped
  // A later initialization segment with a shorter duration does not cut the 3.5 s back.
  steps.push_back({{video_init(1.0)}, 0, std::nullopt, 3.5});
  for (size_t i = 0; i < steps.size(); ++i) {
    // The events must be queued before the append, because the parser takes them from the script
    // while the append runs; the bytes passed are empty.
    script->push_back(std::move(steps[i].events));
    SourceBuffer::set_timestamp_offset(*ms, sb, steps[i].timestamp_offset);
    auto outcome = SourceBuffer::append(*ms, sb, std::span<const uint8_t>());
    ASSERT_TRUE(outcome) << i;
    EXPECT_EQ(outcome->duration, steps[i].reported) << i;
    EXPECT_EQ(duration(), steps[i].duration) << i;
  }
}

// Once the stream has ended, a SourceBuffer's tracks all reach its highest end
// time: the audio track that ends first no longer cuts the video short.
TEST(SourceBufferBuffered, EndedStreamsReachTheHighestEndInEveryTrack) {
  if (!backend_status()) GTEST_SKIP() << "no media backend";
  auto script = std::make_shared<std::deque<std::vector<mse::DemuxEvent>>>();
  auto ms = MediaSource::create([script](Container) { return std::make_unique<ScriptedParser>(script); });
  int64_t id = ms->add_source_buffer("video/mp4; codecs=\"avc1.42E01E,mp4a.40.2\"");
  ASSERT_GT(id, 0);
  auto sb = static_cast<uint32_t>(id);
  TrackConfig audio;
  audio.codec = Codec::Aac;
  audio.track_id = 2;
  audio.sample_rate = 48000;
  audio.channels = 1;
  std::vector<mse::DemuxEvent> events{mse::InitSegmentEvent{2.0, {video_config(), audio}}};
  // 50 frames from 67 ms, the last at 2027, so video ends at 2067 ms. Only the first is a key
  // frame.
  for (int64_t ms_at = 67; ms_at < 2067; ms_at += 40) events.push_back(video_frame(ms_at, 40, ms_at == 67));
  // 47 audio frames from 0, the last at 1978 ms, so audio ends at 2021 ms, 46 ms before the video.
  for (int64_t ms_at = 0; ms_at < 2000; ms_at += 43) events.push_back(video_frame(ms_at, 43, true, 2));
  script->push_back(std::move(events));
  ASSERT_TRUE(SourceBuffer::append(*ms, sb, std::span<const uint8_t>()));
  // While open, the result is the overlap of both tracks: the later start (video, 67 ms) and the
  // earlier end (audio, 2021 ms).
  MicroRanges open{{67'000, 2'021'000}};
  MicroRanges ended{{67'000, 2'067'000}};
  EXPECT_EQ(SourceBuffer::buffered(*ms, sb), open);
  ms->set_ended(true);
  EXPECT_EQ(SourceBuffer::buffered(*ms, sb), ended);
  EXPECT_EQ(ms->buffered().ranges, (std::vector<std::pair<double, double>>{{0.067, 2.067}}));
  // Reopening brings the old end back, so ending the stream must not alter the stored frames.
  ms->set_ended(false);
  EXPECT_EQ(SourceBuffer::buffered(*ms, sb), open);
}

// Frames shorter than a microsecond (a stream with a huge timescale) share
// their microsecond times: each still lasts one, so no frame of the group
// removes the key frame the others depend on.
TEST(SourceBufferAppend, FramesShorterThanAMicrosecondAreAllKept) {
  if (!backend_status()) GTEST_SKIP() << "no media backend";
  auto script = std::make_shared<std::deque<std::vector<mse::DemuxEvent>>>();
  auto ms = MediaSource::create([script](Container) { return std::make_unique<ScriptedParser>(script); });
  int64_t id = ms->add_source_buffer("video/mp4; codecs=\"avc1.42E01E\"");
  ASSERT_GT(id, 0);
  auto sb = static_cast<uint32_t>(id);
  std::vector<mse::DemuxEvent> events{video_init(std::nullopt)};
  for (int64_t pts : {0, 1, 1, 0, 1, 1, 1, 1}) {
    // events.size() is 1 only before the first frame, when the list holds just the initialization
    // event; so that frame alone is a key frame. Its pts is then set directly in microseconds,
    // while dts and duration stay 0.
    mse::FrameEvent f = video_frame(0, 0, events.size() == 1);
    f.pts = pts;
    events.push_back(std::move(f));
  }
  script->push_back(std::move(events));
  ASSERT_TRUE(SourceBuffer::append(*ms, sb, std::span<const uint8_t>()));
  {
    auto lock = ms->lock();
    // A reference into the shared state, valid to use only while the lock of this block is held.
    const Track& track = ms->state().find(sb)->tracks.at(0);
    ASSERT_EQ(track.frames.size(), 8u);
    EXPECT_TRUE(track.frames.front().key);
  }
  // The latest frames start at 1 and count as one microsecond long, so the range ends at 2.
  EXPECT_EQ(SourceBuffer::buffered(*ms, sb), (MicroRanges{{0, 2}}));
}

}  // namespace
}  // namespace media
