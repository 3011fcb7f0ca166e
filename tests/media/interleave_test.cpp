// Files whose tracks are not interleaved (one kind's packets seconds before
// the other's in the file): stepping as playback does, wanting only the
// kind that runs short, keeps what is decoded ahead of the clock small, and
// every picture and all the sound still come, the same as decoding the
// packets in file order.
#include <gtest/gtest.h>

#include <cstring>

#include "clips.h"
#include "media/engine.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace media {
namespace {

using testing_clips::file_reader;

std::unique_ptr<Decoder> open_clip(const std::string& clip) {
  auto decoder = Decoder::open(file_reader(clip), std::filesystem::file_size(clip),
                               std::make_shared<std::atomic<bool>>(false));
  EXPECT_TRUE(decoder) << clip << ": " << decoder.error();
  return decoder ? std::move(*decoder) : nullptr;
}

// What a decode gave: the picture times in order, the samples of sound, and
// the most pictures and seconds of sound it held at once.
struct Outcome {
  std::vector<double> pictures;
  size_t samples = 0;
  size_t most_pictures = 0;
  double most_sound = 0;
};

void take_all(Decoder& d, Outcome& out) {
  out.most_pictures = std::max(out.most_pictures, d.pictures().size());
  double sound = 0;
  for (const AudioChunk& c : d.sound()) sound += double(c.samples.size() / 2) / Decoder::kOutputRate;
  out.most_sound = std::max(out.most_sound, sound);
  while (!d.pictures().empty()) {
    out.pictures.push_back(d.picture_time(d.pictures().front()));
    d.drop_front_picture();
  }
  for (const AudioChunk& c : d.sound()) out.samples += c.samples.size();
  d.sound().clear();
}

// Every packet decoded as it is read.
Outcome in_file_order(Decoder& d) {
  Outcome out;
  while (d.step()) take_all(d, out);
  take_all(d, out);
  return out;
}

// As playback steps: a clock in 40 ms ticks; pictures wanted until one
// reaches the clock, sound until half a second past it; what is due is
// taken, what lies ahead waits.
Outcome as_played(Decoder& d) {
  Outcome out;
  for (int tick = 0; tick < 10'000 && !d.at_end(); ++tick) {
    const double now = tick * 0.04;
    for (int i = 0; i < 64; ++i) {
      bool picture = d.pictures().size() < 2 || d.picture_time(d.pictures().back()) < now;
      bool sound = d.sound_decoded_until() < now + 0.5;
      if (!picture && !sound) break;
      if (!d.step(picture, sound)) break;
    }
    out.most_pictures = std::max(out.most_pictures, d.pictures().size());
    double ahead = 0;
    for (const AudioChunk& c : d.sound()) ahead += double(c.samples.size() / 2) / Decoder::kOutputRate;
    out.most_sound = std::max(out.most_sound, ahead);
    while (!d.pictures().empty() && d.picture_time(d.pictures().front()) <= now) {
      out.pictures.push_back(d.picture_time(d.pictures().front()));
      d.drop_front_picture();
    }
    while (!d.sound().empty() && d.sound().front().time < now + 0.5) {
      out.samples += d.sound().front().samples.size();
      d.sound().pop_front();
    }
  }
  take_all(d, out);
  return out;
}

// The clip of the base with its sound or its pictures `late` seconds later.
std::string late_clip(const std::string& base, double late, bool sound_late) {
  std::string seconds = std::to_string(late);
  std::string args = sound_late ? "-i '" + base + "' -itsoffset " + seconds + " -i '" + base + "'"
                                : "-itsoffset " + seconds + " -i '" + base + "' -i '" + base + "'";
  return testing_clips::make_clip_from(std::string("interleave-") + (sound_late ? "s" : "p") + seconds + ".webm",
                                       args + " -map 0:v -map 1:a -c copy");
}

// 6 s of pictures at 25 a second and 6 s of tone.
std::string base_clip() {
  return testing_clips::make_clip_from(
      "interleave-base.webm",
      "-f lavfi -i testsrc=size=64x48:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 "
      "-c:v libvpx -deadline realtime -c:a libopus");
}

TEST(MediaInterleave, ATrackLateInTheFileIsNotDecodedAheadOfTheClock) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  // One track moved `late` seconds later in time, and so in the file.
  const std::string base = base_clip();
  struct Case {
    const char* name;
    double late;
    bool sound_late;
  } cases[] = {{"interleaved", 0, false}, {"sound 4 s late", 4, true}, {"pictures 4 s late", 4, false},
               {"sound 5.5 s late", 5.5, true}};
  for (const Case& c : cases) {
    std::string clip = late_clip(base, c.late, c.sound_late);
    auto reference = open_clip(clip), played = open_clip(clip);
    ASSERT_TRUE(reference && played) << c.name;
    Outcome whole = in_file_order(*reference), steps = as_played(*played);
    EXPECT_TRUE(played->at_end()) << c.name;
    EXPECT_FALSE(played->error()) << c.name << ": " << *played->error();
    EXPECT_EQ(whole.pictures.size(), 150u) << c.name;
    EXPECT_EQ(steps.pictures, whole.pictures) << c.name;
    EXPECT_EQ(steps.samples, whole.samples) << c.name;
    // A tick's pictures and the two kept, and the half second of sound lead
    // with a packet or two over it.
    EXPECT_LE(steps.most_pictures, 6u) << c.name;
    EXPECT_LE(steps.most_sound, 1.0) << c.name;
  }
}

// Packets held past the limit end the resource with an error instead of
// piling up; within it the clip plays to its end.
TEST(MediaInterleave, TracksTooFarApartInTheFileEndWithAnError) {
  if (!testing_clips::have_ffmpeg()) GTEST_SKIP() << "no ffmpeg to make clips";
  const std::string base = base_clip();
  for (bool sound_late : {true, false}) {
    const std::string clip = late_clip(base, 4, sound_late);
    const uint64_t size = std::filesystem::file_size(clip);
    struct Case {
      uint64_t limit;
      bool fails;
    } cases[] = {{0, true}, {512, true}, {size / 8, true}, {size, false}, {Decoder::kMaxHeldBytes, false}};
    for (const Case& c : cases) {
      const std::string name = std::string(sound_late ? "sound" : "pictures") + " late, limit " +
                               std::to_string(c.limit);
      auto d = open_clip(clip);
      ASSERT_TRUE(d) << name;
      d->set_held_limit(c.limit);
      Outcome steps = as_played(*d);
      if (c.fails) {
        ASSERT_TRUE(d->error()) << name;
        EXPECT_EQ(*d->error(), "demuxing failed: one track lies too far ahead of the other in the file") << name;
        EXPECT_TRUE(d->decode_failed()) << name;
        EXPECT_FALSE(d->at_end()) << name;
      } else {
        EXPECT_FALSE(d->error()) << name;
        EXPECT_TRUE(d->at_end()) << name;
        EXPECT_EQ(steps.pictures.size(), 150u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace media
