// The player on clips made at test time: metadata, frames at chosen times,
// playing to the end, seeking, rates, failures, and the sound it plays.
#include "media/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>

#include "clips.h"
#include "base/file.h"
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

// A looping player goes back to the start as a seek of its own, announced
// with the number of the latest seek asked for.
TEST_F(PlayerTest, LoopingNeverEndsAndSeeksAtEachWrap) {
  Events ev;
  auto p = Player::open(FileSource{make_clip("mp4")}, ev.sink());
  ASSERT_TRUE(p);
  ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
  p->seek(0.2, 7);
  ASSERT_TRUE(ev.wait_for(K::Seeked));
  ev.clear();
  p->set_loop(true);
  ASSERT_TRUE(p->set_rate(8));
  p->play();
  EXPECT_FALSE(ev.wait_for(K::Ended, 1200ms));  // 4.7 times through
  EXPECT_FALSE(p->shared().state_copy().paused);
  std::lock_guard lock(ev.mutex);
  auto seeks = std::count_if(ev.list.begin(), ev.list.end(), [](const PlayerEvent& e) { return e.kind == K::Seeked; });
  EXPECT_GE(seeks, 2);
  for (const PlayerEvent& e : ev.list) {
    if (e.kind == K::Seeked) EXPECT_EQ(e.seek, 7u);
  }
}

// Damaged data fails with a decode error, where it is, and never ends; data
// that stops short of the stated duration ends where it stops, the
// duration then being what it is.
TEST_F(PlayerTest, DamagedDataFailsAndCutDataEndsWithIt) {
  std::string clip = make_clip("mp4");
  std::vector<uint8_t> bytes = testing_clips::read_file(clip);
  uint32_t noise = 1;
  for (size_t i = bytes.size() * 4 / 10; i < bytes.size() * 6 / 10; ++i) {
    noise = noise * 1103515245 + 12345;
    bytes[i] = static_cast<uint8_t>(noise >> 16);
  }
  auto damaged = testing_clips::clip_dir() / "damaged.mp4";
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // With the index first, the first half of the file holds the first second.
  std::string whole = testing_clips::make_clip_from("faststart.mp4", "-i '" + clip + "' -c copy -movflags +faststart");
  std::vector<uint8_t> first_half = testing_clips::read_file(whole);
  first_half.resize(first_half.size() / 2);
  auto cut = testing_clips::clip_dir() / "cut.mp4";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(first_half.data()), first_half.size());
  {
    Events ev;
    auto p = Player::open(FileSource{damaged.string()}, ev.sink());
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_TRUE(p->set_rate(4));
    p->play();
    ASSERT_TRUE(ev.wait_for(K::Error, 3s));
    EXPECT_FALSE(ev.wait_for(K::Ended, 300ms));
    PlayerState s = p->shared().state_copy();
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->second, MediaErrorCode::Decode) << s.error->first;
    EXPECT_TRUE(s.paused);
    EXPECT_LT(s.position, 1.9);
  }
  {
    Events ev;
    auto p = Player::open(FileSource{cut.string()}, ev.sink());
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_TRUE(ev.wait_for(K::CanPlayThrough));
    EXPECT_NEAR(p->shared().state_copy().duration, 2.0, 0.05);
    ev.clear();
    p->play();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ev.wait_for(K::Ended, 3s));
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PlayerState s = p->shared().state_copy();
    EXPECT_FALSE(s.error) << s.error->first;
    EXPECT_GT(s.duration, 0.5);
    EXPECT_LT(s.duration, 1.5);
    EXPECT_NEAR(took, s.duration, 0.25);
    EXPECT_EQ(s.position, s.duration);
    std::vector<K> kinds = ev.kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), K::DurationChange), kinds.end());
  }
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

// Without a sound output (the fake sink) sound plays on the clock: an
// audio-only resource ends, at its duration.
TEST(PlayerSoundDeathTest, AudioWithoutADeviceEnds) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::string kind : {"wav", "ogg"}) {
    std::string clip = make_clip(kind);
    EXPECT_EXIT(
        {
          setenv("LARKSPAN_AUDIO_SINK", "fake", 1);
          if (audio_output_present()) _exit(2);
          Events ev;
          auto p = Player::open(FileSource{clip}, ev.sink());
          if (!p) _exit(3);
          if (!p->set_rate(4)) _exit(4);
          p->play();
          if (!ev.wait_for(K::Ended, 3s)) _exit(5);
          std::this_thread::sleep_for(50ms);
          PlayerState s = p->shared().state_copy();
          _exit(s.ended && s.position > 1.9 && s.position == s.duration ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "")
        << kind;
  }
}

// The left channel of what SDL's disk driver wrote (float stereo).
std::vector<float> left_channel(const std::filesystem::path& raw) {
  std::vector<uint8_t> bytes = testing_clips::read_file(raw.string());
  std::vector<float> out(bytes.size() / 8);
  for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], bytes.data() + i * 8, 4);
  return out;
}

// The [start, end) frames where the sound is heard, holes shorter than 1 ms
// (a sine near its zero crossings) closed.
std::vector<std::pair<size_t, size_t>> loud_runs(const std::vector<float>& left) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) < 0.01f) continue;
    if (!runs.empty() && i - runs.back().second < 48) {
      runs.back().second = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }
  return runs;
}

// Tones per second in the quarter second from `from` on.
double pitch(const std::vector<float>& left, size_t from) {
  int crossings = 0;
  for (size_t i = from + 1; i < from + 12'000 && i < left.size(); ++i) {
    if ((left[i] < 0) != (left[i - 1] < 0)) ++crossings;
  }
  return crossings / 2.0 / 0.25;
}

// What the device plays, on SDL's disk driver in a fresh process (the audio
// driver is chosen once per process). The clock is the device's: sound
// after a start offset and after a gap comes at its time, a mute is heard at
// once, a device slower or faster than the wall clock plays the whole tone
// without holes, and a faster rate keeps the pitch unless told otherwise.
TEST(PlayerSoundDeathTest, TheDeviceClocksTheSound) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Video from 0 s, the tone from 0.5 s to 2 s.
  std::string late = testing_clips::make_clip_from(
      "late-sound.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -itsoffset 0.5 -f lavfi -i "
                        "sine=frequency=440:sample_rate=48000:duration=1.5 -c:v libx264 -pix_fmt yuv420p -c:a aac");
  // The tone from 0 s to 0.3 s and from 1 s to 2 s, nothing between.
  std::string gap = testing_clips::make_clip_from(
      "gap.mkv", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                 "-af \"aselect='not(between(t,0.3,1.0))'\" -c:a pcm_s16le");
  std::string tone = make_clip("wav");
  struct Case {
    std::string name, clip;
    double rate = 1;
    bool keep_pitch = true;
    const char* delay = nullptr;  // ms per 1024 frames: the device's speed
    double mute_at = -1;          // the position muted at
  } cases[] = {
      {"late", late, 1, true, nullptr, 1.2},
      {"gap", gap},
      {"slow device", tone, 1, true, "30"},
      {"fast device", tone, 1, true, "15"},
      {"pitch kept", tone, 2, true},
      {"pitch raised", tone, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto raw = testing_clips::clip_dir() / ("device-" + c.name + ".raw");
    auto muted_at = testing_clips::clip_dir() / "muted-at.txt";
    EXPECT_EXIT(
        {
          setenv("SDL_AUDIODRIVER", "disk", 1);
          setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
          if (c.delay) setenv("SDL_DISKAUDIODELAY", c.delay, 1);
          Events ev;
          auto p = Player::open(FileSource{c.clip}, ev.sink());
          if (!p || !audio_output_present()) _exit(2);
          if (!p->set_rate(c.rate, c.keep_pitch)) _exit(3);
          p->play();
          if (c.mute_at >= 0) {
            while (p->shared().state_copy().position < c.mute_at) std::this_thread::sleep_for(1ms);
            double at = p->shared().state_copy().position;
            p->set_muted(true);
            std::ofstream(muted_at) << at;
          }
          if (!ev.wait_for(K::Ended)) _exit(4);
          std::this_thread::sleep_for(300ms);
          { Player closed = std::move(*p); }  // the device's file is complete
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<float> left = left_channel(raw);
    auto runs = loud_runs(left);
    ASSERT_FALSE(runs.empty());
    double first = static_cast<double>(runs.front().first) / 48'000;
    double heard = static_cast<double>(runs.back().second - runs.front().first) / 48'000;
    if (c.name == "late") {
      // Heard from 0.5 s to the mute.
      double at = std::stod(base::read_file(muted_at.string()).value_or("0"));
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_GT(heard, at - 0.5 - 0.01);
      EXPECT_LT(heard, at - 0.5 + 0.06);
    } else if (c.name == "gap") {
      ASSERT_EQ(runs.size(), 2u);
      EXPECT_NEAR(static_cast<double>(runs[1].first) / 48'000 - first, 1.0, 0.03);
    } else if (c.rate == 1) {
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_NEAR(heard, 2.0, 0.03);
    } else {
      EXPECT_NEAR(heard, 1.0, 0.08);  // the tempo filter fades its first and last window
      EXPECT_NEAR(pitch(left, runs.front().first + 12'000), c.keep_pitch ? 440 : 880, 15);
    }
  }
}

}  // namespace
}  // namespace media
