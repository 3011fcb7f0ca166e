// The player on clips made at test time: metadata, frames at chosen times,
// playing to the end, seeking, rates, failures, and the sound it plays.
#include "media/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>

#include "clips.h"
#include "media/backend.h"

namespace media {
namespace {

using namespace std::chrono_literals;
using testing_clips::make_clip;
using K = PlayerEvent::Kind;

// Collects a player's events, without the new-frame notices.
struct Events {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<PlayerEvent> list;
  PlayerEventSink sink() {
    return [this](PlayerEvent e) {
      if (e.kind == K::NewFrame) return;
      std::lock_guard lock(mutex);
      list.push_back(std::move(e));
      cv.notify_all();
    };
  }
  bool wait_for(K kind, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] {
      return std::any_of(list.begin(), list.end(), [&](const PlayerEvent& e) { return e.kind == kind; });
    });
  }
  std::vector<K> kinds() {
    std::lock_guard lock(mutex);
    std::vector<K> out;
    for (const auto& e : list) out.push_back(e.kind);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex);
    list.clear();
  }
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
    ASSERT_TRUE(backend_status());
  }
};

TEST_F(PlayerTest, OpensWithMetadataAndTheFirstPicture) {
  for (std::string kind : {"mp4", "webm"}) {
    Events ev;
    auto p = Player::open(FileSource{make_clip(kind)}, ev.sink());
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_TRUE(ev.wait_for(K::CanPlayThrough)) << kind;
    EXPECT_EQ(ev.kinds(), (std::vector<K>{K::DurationChange, K::Resize, K::LoadedMetadata, K::LoadedData, K::CanPlay,
                                          K::CanPlayThrough}))
        << kind;
    PlayerState s = p->shared().state_copy();
    EXPECT_NEAR(s.duration, 2.0, 0.1) << kind;
    EXPECT_EQ(s.video_size, (std::pair<uint32_t, uint32_t>{160, 120}));
    EXPECT_EQ(s.ready_state, 4);
    EXPECT_TRUE(s.paused);
    ASSERT_EQ(s.buffered.size(), 1u);
    EXPECT_EQ(s.buffered[0].first, 0);
    auto frame = p->shared().latest_frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->sequence, 1u);
    EXPECT_NEAR(frame->time, 0, 0.01);  // WebM's pictures start after Opus's delay
    EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels,
                                             testing_clips::reference_frame(make_clip(kind), 0)), 3)
        << kind;
    ASSERT_EQ(frame->picture->width, 160u);
    ASSERT_EQ(frame->picture->pixels.size(), 160u * 120);
    EXPECT_TRUE(std::ranges::all_of(frame->picture->pixels, [](uint32_t px) { return px >> 24 == 0xFF; })) << kind;
  }
}

TEST_F(PlayerTest, SeekingShowsThePictureAtThatTime) {
  for (std::string kind : {"mp4", "webm"}) {
    std::string clip = make_clip(kind);
    Events ev;
    auto p = Player::open(FileSource{clip}, ev.sink());
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
    ev.clear();
    p->seek(1.3);  // frame 32 shows from 1.28 s to 1.32 s
    EXPECT_TRUE(p->shared().state_copy().seeking);
    ASSERT_TRUE(ev.wait_for(K::Seeked)) << kind;
    std::this_thread::sleep_for(50ms);
    PlayerState s = p->shared().state_copy();
    EXPECT_FALSE(s.seeking);
    EXPECT_DOUBLE_EQ(s.position, 1.3);
    auto frame = p->shared().latest_frame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->time, 1.28, 0.01) << kind;
    auto ref = testing_clips::reference_frame(clip, 32);
    EXPECT_LT(testing_clips::mean_difference(frame->picture->pixels, ref), 3) << kind;
    EXPECT_GT(testing_clips::mean_difference(frame->picture->pixels,
                                             testing_clips::reference_frame(clip, 28)), 3) << kind;
  }
}

TEST_F(PlayerTest, SeekTimesAreCheckedAndClamped) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("mp4")}, ev.sink());
  ASSERT_TRUE(p);
  ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
  uint64_t sent = p->shared().commands_sent.load();
  p->seek(std::nan(""));
  p->seek(INFINITY);
  EXPECT_EQ(p->shared().commands_sent.load(), sent);
  p->seek(-3);
  EXPECT_EQ(p->shared().state_copy().position, 0);
  p->seek(100);
  double d = p->shared().state_copy().duration;
  EXPECT_EQ(p->shared().state_copy().position, d);
  ev.clear();
  ASSERT_TRUE(ev.wait_for(K::Seeked));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(p->shared().state_copy().position, d);
}

TEST_F(PlayerTest, PlayingRunsToTheEndAndPlayRestarts) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("webm")}, ev.sink());
  ASSERT_TRUE(p);
  ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
  ev.clear();
  ASSERT_TRUE(p->set_rate(4));
  auto start = std::chrono::steady_clock::now();
  p->play();
  EXPECT_FALSE(p->shared().state_copy().paused);
  ASSERT_TRUE(ev.wait_for(K::Ended));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, 400ms);  // 2 s at four times the speed
  std::vector<K> kinds = ev.kinds();
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), K::Playing);
  EXPECT_EQ((std::vector<K>(kinds.end() - 2, kinds.end())), (std::vector<K>{K::Pause, K::Ended}));
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), K::TimeUpdate), 1);
  std::this_thread::sleep_for(50ms);
  PlayerState s = p->shared().state_copy();
  EXPECT_TRUE(s.ended && s.paused);
  EXPECT_EQ(s.position, s.duration);
  EXPECT_GT(p->shared().latest_frame()->time, 1.8);

  ev.clear();
  p->play();  // from the start again
  ASSERT_TRUE(ev.wait_for(K::Seeked));
  p->pause();
  ASSERT_TRUE(ev.wait_for(K::Pause));
  std::this_thread::sleep_for(50ms);
  s = p->shared().state_copy();
  EXPECT_FALSE(s.ended);
  EXPECT_LT(s.position, 1.0);
}

TEST_F(PlayerTest, LoopingNeverEnds) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("mp4")}, ev.sink());
  ASSERT_TRUE(p);
  p->set_loop(true);
  ASSERT_TRUE(p->set_rate(8));
  p->play();
  EXPECT_FALSE(ev.wait_for(K::Ended, 700ms));  // 2.8 times through
  EXPECT_FALSE(p->shared().state_copy().paused);
}

TEST_F(PlayerTest, RatesOutsideTheRangeAreRefused) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("mp4")}, ev.sink());
  ASSERT_TRUE(p);
  struct Case {
    double rate;
    const char* error;
  } cases[] = {{16, nullptr}, {0.0625, nullptr}, {16.01, "unsupported playback rate 16.01"},
               {0.06, "unsupported playback rate 0.06"}, {-1, "unsupported playback rate -1"}};
  for (const Case& c : cases) {
    auto r = p->set_rate(c.rate);
    EXPECT_EQ(r.has_value(), c.error == nullptr) << c.rate;
    if (!r && c.error) {
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_EQ(r.error().code, MediaErrorCode::SrcNotSupported);
    }
  }
}

TEST_F(PlayerTest, BadResourcesFailTheOpen) {
  struct Case {
    BytesSource source;
    std::string message_start;
  } cases[] = {
      {{[](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
          const std::string text = "<html>not a video</html>";
          if (pos >= text.size()) return 0;
          size_t n = std::min(buf.size(), text.size() - pos);
          std::memcpy(buf.data(), text.data() + pos, n);
          return n;
        },
        24, false},
       "unsupported media: "},
      {{[](uint64_t, std::span<uint8_t>) -> std::expected<size_t, ReadError> {
          return std::unexpected(ReadError{false, "connection reset"});
        },
        std::nullopt, true},
       "read failed: connection reset"},
  };
  for (Case& c : cases) {
    Events ev;
    auto p = Player::open(std::move(c.source), ev.sink());
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().message.starts_with(c.message_start)) << p.error().message;
    EXPECT_EQ(p.error().code, MediaErrorCode::SrcNotSupported);
  }
  Events ev;
  auto missing = Player::open(FileSource{"/nonexistent/clip.mp4"}, ev.sink());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("cannot open /nonexistent/clip.mp4")) << missing.error().message;
}

// A resource that never answers: open gives up in a bounded time, or at
// once when cancelled, and the thread left reading ends once its read returns.
TEST_F(PlayerTest, OpeningGivesUpOnAResourceThatNeverAnswers) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
  };
  struct Case {
    std::chrono::milliseconds limit;
    bool cancel;
    const char* message;
  } cases[] = {{200ms, false, "media open timed out"}, {Player::kOpenTimeout, true, "media open cancelled"}};
  for (const Case& c : cases) {
    auto gate = std::make_shared<Gate>();
    auto reads = std::make_shared<std::atomic<int>>(0);
    BytesSource source{[gate, reads](uint64_t, std::span<uint8_t>) -> std::expected<size_t, ReadError> {
                         ++*reads;
                         std::unique_lock lock(gate->mutex);
                         gate->cv.wait(lock, [&] { return gate->open; });
                         return std::unexpected(ReadError{false, "closed"});
                       },
                       std::nullopt, true};
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread canceller([&] {
      std::this_thread::sleep_for(100ms);
      if (c.cancel) cancel->store(true);
    });
    Events ev;
    auto start = std::chrono::steady_clock::now();
    auto p = Player::open(std::move(source), ev.sink(), c.limit, cancel);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    canceller.join();
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, c.message);
    {
      std::lock_guard lock(gate->mutex);
      gate->open = true;
    }
    gate->cv.notify_all();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reads->load(), 1);  // the abandoned open read no further
  }
}

// Only the supported containers open, and nothing named inside a resource
// (a playlist entry, a concat list's file) is ever read.
TEST_F(PlayerTest, OnlyOurOwnBytesReachTheDemuxer) {
  std::string secret = (testing_clips::clip_dir() / "clip.mp4").string();
  make_clip("mp4");
  std::string cases[] = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + secret + "\n#EXT-X-ENDLIST\n",
      "ffconcat version 1.0\nfile '" + secret + "'\n",
      "[playlist]\nFile1=file://" + secret + "\n",
  };
  for (const std::string& text : cases) {
    Events ev;
    auto p = Player::open(
        BytesSource{[text](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
                      if (pos >= text.size()) return 0;
                      size_t n = std::min(buf.size(), text.size() - pos);
                      std::memcpy(buf.data(), text.data() + pos, n);
                      return n;
                    },
                    text.size(), false},
        ev.sink());
    ASSERT_FALSE(p) << text;
    EXPECT_TRUE(p.error().message.starts_with("unsupported media: ")) << p.error().message;
  }
}

TEST_F(PlayerTest, ClosingAPlayerWhilePlayingReturns) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("mp4")}, ev.sink());
  ASSERT_TRUE(p);
  p->play();
  std::this_thread::sleep_for(100ms);
  auto start = std::chrono::steady_clock::now();
  { Player gone = std::move(*p); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// The sound reaches SDL's disk driver; a fresh process, as the audio driver
// is chosen once.
TEST(PlayerSoundDeathTest, ToneReachesTheDevice) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::string kind : {"wav", "mp4", "webm"}) {
    std::string clip = make_clip(kind);
    auto raw = testing_clips::clip_dir() / ("played-" + kind + ".raw");
    EXPECT_EXIT(
        {
          setenv("SDL_AUDIODRIVER", "disk", 1);
          setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
          if (!audio_output_present()) _exit(2);
          {
            Events ev;
            auto p = Player::open(FileSource{clip}, ev.sink());
            if (!p) _exit(3);
            p->set_volume(0.5);
            p->play();
            if (!ev.wait_for(K::Ended)) _exit(4);
            std::this_thread::sleep_for(300ms);
          }  // the device is closed with the player, its file written
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Float stereo at 48 kHz; the middle second is the tone at half volume.
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    size_t frames = samples.size() / 2;
    ASSERT_GT(frames, 48000u * 3 / 2) << kind;  // nearly the whole 2 s
    size_t first = 0;
    while (first < frames && std::abs(samples[first * 2]) < 1e-4f) ++first;
    ASSERT_LT(first + 72000, frames) << kind;
    double energy = 0;
    int crossings = 0;
    for (size_t i = first + 24000; i < first + 72000; ++i) {
      energy += samples[i * 2] * samples[i * 2];
      if ((samples[i * 2] < 0) != (samples[(i - 1) * 2] < 0)) ++crossings;
    }
    double rms = std::sqrt(energy / 48000);
    EXPECT_NEAR(crossings / 2.0, 440, 10) << kind;      // 440 Hz
    EXPECT_NEAR(rms, 0.125 / std::sqrt(2.0) * 0.5, 0.01) << kind;  // ffmpeg's sine is 1/8 full scale
  }
}

}  // namespace
}  // namespace media
