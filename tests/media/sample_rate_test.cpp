// Sound at every sample rate a file may state: rates down to the floor are
// decoded into the output rate, sound sampled more slowly is left out
// rather than resampled a packet at a time into gigabytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "clips.h"
#include "media/engine.h"

namespace media {
namespace {

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A mono 16-bit PCM WAV file of `samples` seeded noise at `rate`.
std::vector<uint8_t> wav(uint32_t rate, uint32_t samples, uint32_t seed) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  put_le(out, 36 + 2 * samples, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(uint8_t(c));
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, 2 * rate, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  for (char c : std::string("data")) out.push_back(uint8_t(c));
  put_le(out, 2 * samples, 4);
  std::mt19937 noise(seed);
  for (uint32_t i = 0; i < samples; ++i) put_le(out, noise() & 0x0FFF, 2);
  return out;
}

using testing_clips::bytes_reader;

TEST(MediaSampleRate, SlowSoundIsLeftOutAndTheRestResampled) {
  std::mt19937 seeds(7);
  struct Case {
    uint32_t rate;
    bool decoded;
  } cases[] = {{1, false}, {2, false}, {1'000, false}, {2'999, false}, {3'000, true},
               {8'000, true}, {22'050, true}, {48'000, true}, {96'000, true}};
  for (const Case& c : cases) {
    // A second of sound, or 20,000 samples where that is less; a few
    // samples where the sound must be left out.
    const uint32_t samples = c.decoded ? std::max<uint32_t>(c.rate, 20'000) : 64;
    std::vector<uint8_t> file = wav(c.rate, samples, seeds());
    const uint64_t size = file.size();
    auto decoder = Decoder::open(bytes_reader(std::move(file)), size, std::make_shared<std::atomic<bool>>(false));
    if (!c.decoded) {
      ASSERT_FALSE(decoder) << c.rate;
      EXPECT_EQ(decoder.error(), "unsupported media: no stream can be decoded") << c.rate;
      continue;
    }
    ASSERT_TRUE(decoder) << c.rate << ": " << decoder.error();
    Decoder& d = **decoder;
    ASSERT_TRUE(d.has_audio()) << c.rate;
    size_t frames = 0;
    while (d.step() || !d.sound().empty()) {
      for (const AudioChunk& chunk : d.sound()) frames += chunk.samples.size() / 2;
      d.sound().clear();
      if (d.at_end()) break;
    }
    EXPECT_FALSE(d.error()) << c.rate;
    const double expected = double(samples) * Decoder::kOutputRate / c.rate;
    EXPECT_NEAR(double(frames), expected, expected * 0.01 + 64) << c.rate;
  }
}

}  // namespace
}  // namespace media
