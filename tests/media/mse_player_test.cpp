// Playing from a MediaSource: fragmented MP4 and WebM made by ffmpeg are
// appended to a SourceBuffer in pieces; the pictures at chosen times equal
// ffmpeg's decode of the same clip, missing data makes the player wait, and
// the end of the stream ends playback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <random>
#include <thread>

#include "clips.h"
#include "media/backend.h"
#include "media/media_source.h"
#include "media/player.h"

namespace media {
namespace {

using namespace std::chrono_literals;
using testing_clips::fragmented_mp4;
using testing_clips::make_clip;
using testing_clips::read_file;
using K = PlayerEvent::Kind;

struct Events {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<K> list;
  PlayerEventSink sink() {
    return [this](PlayerEvent e) {
      if (e.kind == K::NewFrame || e.kind == K::TimeUpdate) return;
      std::lock_guard lock(mutex);
      list.push_back(e.kind);
      cv.notify_all();
    };
  }
  bool wait_for(K kind, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return std::find(list.begin(), list.end(), kind) != list.end(); });
  }
  bool seen(K kind) {
    std::lock_guard lock(mutex);
    return std::find(list.begin(), list.end(), kind) != list.end();
  }
  void clear() {
    std::lock_guard lock(mutex);
    list.clear();
  }
};

// A SourceBuffer with the container's parser, added as the script would
// once the type is known to be supported.
uint32_t add_buffer(MediaSource& ms, Container container) {
  auto lock = ms.lock();
  SourceBuffer sb;
  sb.parser = mse::make_parser(container);
  sb.window_end = std::numeric_limits<double>::infinity();
  sb.id = ms.state().next_buffer_id++;
  ms.state().buffers.push_back(std::move(sb));
  return ms.state().buffers.back().id;
}

void append_in_pieces(MediaSource& ms, uint32_t id, std::span<const uint8_t> bytes, std::mt19937& rng) {
  std::uniform_int_distribution<size_t> piece(1, 30'000);
  for (size_t at = 0; at < bytes.size();) {
    size_t n = std::min(piece(rng), bytes.size() - at);
    auto r = SourceBuffer::append(ms, id, bytes.subspan(at, n));
    ASSERT_TRUE(r) << r.error();
    at += n;
  }
}

// Where the nth media segment of the stream begins (counted from 1).
size_t segment_start(const std::vector<uint8_t>& bytes, Container c, size_t nth) {
  const uint8_t mp4[] = {'m', 'o', 'o', 'f'};
  const uint8_t webm[] = {0x1F, 0x43, 0xB6, 0x75};
  const uint8_t* tag = c == Container::Mp4 ? mp4 : webm;
  size_t found = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::equal(tag, tag + 4, bytes.begin() + static_cast<ptrdiff_t>(i)) && ++found == nth) {
      return c == Container::Mp4 ? i - 4 : i;
    }
  }
  return bytes.size();
}

// The two fragmented clips every playback test feeds: H.264/AAC in MP4 and
// VP9/Opus in WebM.
std::vector<std::pair<std::string, Container>> clips() {
  return {{fragmented_mp4(), Container::Mp4}, {make_clip("webm"), Container::WebM}};
}

class MsePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
    ASSERT_TRUE(backend_status());
  }
};

TEST_F(MsePlayerTest, PicturesAtChosenTimesMatchFfmpeg) {
  std::mt19937 rng(7);
  for (auto [path, container] : clips()) {
    auto ms = MediaSource::create();
    uint32_t id = add_buffer(*ms, container);
    Events ev;
    auto p = Player::open(MseSource{ms}, ev.sink());
    ASSERT_TRUE(p) << p.error().message;
    auto bytes = read_file(path);
    append_in_pieces(*ms, id, bytes, rng);
    ASSERT_TRUE(ev.wait_for(K::CanPlayThrough)) << path;
    EXPECT_TRUE(ev.seen(K::LoadedMetadata));
    PlayerState s = p->shared().state_copy();
    EXPECT_EQ(s.video_size, (std::pair<uint32_t, uint32_t>{160, 120}));
    ASSERT_FALSE(s.buffered.empty());
    EXPECT_NEAR(s.buffered.back().second, 2.0, 0.1);
    auto frame = p->shared().latest_frame();
    ASSERT_TRUE(frame);
    EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels,
                                             testing_clips::reference_frame(path, 0)), 3) << path;
    ev.clear();
    // Frame n shows from 0.04 n s, after the first picture's time: ffmpeg's
    // fragments carry no edit list, so their pictures start at 0.08 s.
    double first = container == Container::Mp4 ? 0.08 : 0;
    int n = container == Container::Mp4 ? 30 : 32;
    p->seek(1.3);
    ASSERT_TRUE(ev.wait_for(K::Seeked)) << path;
    frame = p->shared().latest_frame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->time, first + 0.04 * n, 0.01) << path;
    EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels,
                                             testing_clips::reference_frame(path, n)), 3) << path;
    EXPECT_GT(testing_clips::mean_difference(frame->picture->pixels,
                                             testing_clips::reference_frame(path, n - 4)), 3) << path;
    // Played to the end once the stream is ended.
    ms->set_ended(true);
    ASSERT_TRUE(p->set_rate(4));
    p->play();
    ASSERT_TRUE(ev.wait_for(K::Ended)) << path;
    EXPECT_FALSE(ev.seen(K::Error));
  }
}

TEST_F(MsePlayerTest, MissingDataMakesThePlayerWaitUntilItComes) {
  std::mt19937 rng(9);
  for (auto [path, container] : clips()) {
    auto ms = MediaSource::create();
    uint32_t id = add_buffer(*ms, container);
    Events ev;
    auto p = Player::open(MseSource{ms}, ev.sink());
    ASSERT_TRUE(p);
    p->play();  // before any data: taken after the metadata
    auto bytes = read_file(path);
    size_t cut = segment_start(bytes, container, 2);
    ASSERT_LT(cut, bytes.size());
    append_in_pieces(*ms, id, std::span(bytes).first(cut), rng);
    ASSERT_TRUE(ev.wait_for(K::Playing)) << path;
    ASSERT_TRUE(ev.wait_for(K::Waiting)) << path;
    EXPECT_FALSE(ev.seen(K::Ended));
    PlayerState s = p->shared().state_copy();
    EXPECT_EQ(s.ready_state, 2);
    EXPECT_LT(s.position, 1.2);
    ev.clear();
    append_in_pieces(*ms, id, std::span(bytes).subspan(cut), rng);
    ms->set_ended(true);
    ASSERT_TRUE(ev.wait_for(K::Playing)) << path;
    ASSERT_TRUE(ev.wait_for(K::Ended)) << path;
    EXPECT_NEAR(p->shared().state_copy().position, 2.0, 0.1) << path;
  }
}

TEST_F(MsePlayerTest, ANewInitializationSegmentReopensTheDecoder) {
  // A second clip of another picture size continues the first at 2 s.
  auto larger = testing_clips::clip_dir() / "larger.mp4";
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac "
                    "-movflags frag_keyframe+empty_moov+default_base_moof '" + larger.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::mt19937 rng(3);
  auto ms = MediaSource::create();
  uint32_t id = add_buffer(*ms, Container::Mp4);
  append_in_pieces(*ms, id, read_file(fragmented_mp4()), rng);
  SourceBuffer::set_timestamp_offset(*ms, id, 2.0);
  append_in_pieces(*ms, id, read_file(larger.string()), rng);
  ms->set_ended(true);
  Events ev;
  auto p = Player::open(MseSource{ms}, ev.sink());
  ASSERT_TRUE(p);
  ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
  EXPECT_EQ(p->shared().latest_frame()->width, 160u);
  ev.clear();
  p->seek(2.5);  // frame 10 of the second clip: 2 s + 0.08 s + 10 × 0.04 s
  ASSERT_TRUE(ev.wait_for(K::Seeked));
  auto frame = p->shared().latest_frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320u);
  EXPECT_NEAR(frame->time, 2.48, 0.01);
  EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels,
                                           testing_clips::reference_frame(larger.string(), 10)), 3);
  EXPECT_TRUE(ev.seen(K::Resize));
  // Playing across the change from the first clip runs to the end.
  ASSERT_TRUE(p->set_rate(4));
  p->seek(1.5);
  p->play();
  ASSERT_TRUE(ev.wait_for(K::Ended));
  EXPECT_FALSE(ev.seen(K::Error));
}

// A play asked for after the metadata but before any media data starts the
// clock once the data comes, as a page that calls play() early expects.
TEST_F(MsePlayerTest, APlayBeforeTheFirstDataStartsWhenItComes) {
  std::mt19937 rng(3);
  for (auto [path, container] : clips()) {
    auto ms = MediaSource::create();
    uint32_t id = add_buffer(*ms, container);
    Events ev;
    auto p = Player::open(MseSource{ms}, ev.sink());
    ASSERT_TRUE(p);
    auto bytes = read_file(path);
    size_t init = segment_start(bytes, container, 1);
    append_in_pieces(*ms, id, std::span(bytes).first(init), rng);
    ASSERT_TRUE(ev.wait_for(K::LoadedMetadata)) << path;
    p->play();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ev.seen(K::Playing)) << path;
    append_in_pieces(*ms, id, std::span(bytes).subspan(init), rng);
    ms->set_ended(true);
    ASSERT_TRUE(ev.wait_for(K::Playing)) << path;
    ASSERT_TRUE(ev.wait_for(K::Ended)) << path;
  }
}

TEST_F(MsePlayerTest, ASeekBeyondTheBufferedDataCompletesWhenTheDataComes) {
  std::mt19937 rng(5);
  auto ms = MediaSource::create();
  uint32_t id = add_buffer(*ms, Container::Mp4);
  auto bytes = read_file(fragmented_mp4());
  size_t cut = segment_start(bytes, Container::Mp4, 2);
  append_in_pieces(*ms, id, std::span(bytes).first(cut), rng);
  Events ev;
  auto p = Player::open(MseSource{ms}, ev.sink());
  ASSERT_TRUE(p);
  ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
  ev.clear();
  p->seek(1.5);  // the first segment holds the first second only
  EXPECT_FALSE(ev.wait_for(K::Seeked, 300ms));
  EXPECT_TRUE(p->shared().state_copy().seeking);
  append_in_pieces(*ms, id, std::span(bytes).subspan(cut), rng);
  ASSERT_TRUE(ev.wait_for(K::Seeked));
  auto frame = p->shared().latest_frame();
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->time, 1.48, 0.01);  // frame 35: 0.08 s + 35 × 0.04 s
  EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels,
                                           testing_clips::reference_frame(fragmented_mp4(), 35)), 3);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(p->shared().state_copy().seeking);
}

TEST_F(MsePlayerTest, ClosingBeforeAnyDataReturns) {
  auto ms = MediaSource::create();
  add_buffer(*ms, Container::WebM);
  Events ev;
  {
    auto p = Player::open(MseSource{ms}, ev.sink());
    ASSERT_TRUE(p);
    p->seek(3);
  }
  EXPECT_FALSE(ev.seen(K::LoadedMetadata));
  EXPECT_FALSE(Player::open(MseSource{nullptr}, ev.sink()));
}

// An audio-only MediaSource without a sound output (the fake sink) plays on
// the clock to its end.
TEST(MseSoundDeathTest, AudioWithoutADevicePlaysToTheEnd) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = testing_clips::make_clip_from(
      "sound-fragments.mp4", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a aac "
                             "-movflags frag_keyframe+empty_moov+default_base_moof");
  EXPECT_EXIT(
      {
        setenv("LARKSPAN_AUDIO_SINK", "fake", 1);
        std::mt19937 rng(5);
        auto ms = MediaSource::create();
        uint32_t id = add_buffer(*ms, Container::Mp4);
        Events ev;
        auto p = Player::open(MseSource{ms}, ev.sink());
        if (!p) _exit(2);
        append_in_pieces(*ms, id, read_file(path), rng);
        ms->set_ended(true);
        if (!ev.wait_for(K::CanPlay)) _exit(3);
        if (!p->set_rate(4)) _exit(4);
        p->play();
        if (!ev.wait_for(K::Ended, 3s)) _exit(5);
        _exit(p->shared().state_copy().position > 1.9 ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace media
