// The media reader's chunk cache and container sniffing.
#include "media/reader.h"

#include <gtest/gtest.h>

#include <numeric>

namespace media {
namespace {

// A resource of `size` bytes (byte i holds i % 251) that counts its reads.
struct Resource {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> reads;
  // A negative value turns failing off. The count compared with it is of successful reads, so 0
  // fails the very first read and 2 lets two through.
  int fail_after = -1;  // reads before every further read fails
  explicit Resource(size_t size) : bytes(size) {
    // The period 251 shares no factor with round sizes, so data taken from a wrong offset such as
    // 4096 or 100,000 shows up as a wrong byte value.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  }
  // The returned function holds a pointer to this Resource, which must therefore stay in place for
  // as long as the reader may call it.
  ReadAt read_at() {
    return [this](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
      // The check comes before the push, so refused reads are not counted. The false marks a
      // lasting error, unlike the true in InterruptedReadsAreRepeated.
      if (fail_after >= 0 && static_cast<int>(reads.size()) >= fail_after) return std::unexpected(ReadError{false, "gone"});
      reads.push_back(pos);
      // A read at or past the end gives 0 bytes, not an error, and still counts as a read.
      if (pos >= bytes.size()) return 0;
      size_t n = std::min(buf.size(), bytes.size() - pos);
      std::copy_n(bytes.begin() + pos, n, buf.begin());
      return n;
    };
  }
};

TEST(MediaReader, SmallResourceIsOneChunkReachingTheEnd) {
  Resource r(10);
  MediaReader reader(r.read_at(), 10);
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(reader.read_at(0, buf).value(), 10u);
  EXPECT_EQ(buf[9], 9);
  EXPECT_EQ(reader.read_at(4, buf).value(), 6u);  // served from the cache
  EXPECT_EQ(buf[0], 4);
  // With the length known to be 10, the reader needs no second read to find the end.
  EXPECT_EQ(r.reads.size(), 1u);
  EXPECT_EQ(reader.read_at(10, buf).value(), 0u);
}

TEST(MediaReader, UnknownLengthReadsUntilTheEnd) {
  Resource r(1000);
  MediaReader reader(r.read_at(), std::nullopt);
  std::vector<uint8_t> buf(100);
  EXPECT_EQ(reader.read_at(950, buf).value(), 50u);
  EXPECT_EQ(reader.read_at(960, buf).value(), 40u);  // the chunk reaches the end
  EXPECT_EQ(r.reads.size(), 2u);                     // the data, then the 0 that ended it
}

TEST(MediaReader, FourChunksAtMostTheOldestEvicted) {
  Resource r(4'000'000);
  MediaReader reader(r.read_at(), r.bytes.size());
  std::vector<uint8_t> buf(16);
  // Five distant positions against room for four chunks, so the last read pushes out the chunk
  // made at 0.
  for (uint64_t pos : {0u, 700'000u, 1'400'000u, 2'100'000u, 2'800'000u}) ASSERT_TRUE(reader.read_at(pos, buf));
  EXPECT_EQ(reader.chunk_count(), 4u);
  size_t before = r.reads.size();
  ASSERT_TRUE(reader.read_at(700'010, buf));  // still cached
  EXPECT_EQ(r.reads.size(), before);
  ASSERT_TRUE(reader.read_at(10, buf));  // the first chunk was evicted
  EXPECT_GT(r.reads.size(), before);
  // Byte 10 holds 10, so the chunk fetched again has the right contents.
  EXPECT_EQ(buf[0], 10);
}

TEST(MediaReader, AChunkEndingBeforeTheRequestIsNotUsed) {
  Resource r(1'000'000);
  MediaReader reader(r.read_at(), r.bytes.size());
  std::vector<uint8_t> small(16), large(300'000);
  ASSERT_TRUE(reader.read_at(0, small));
  // The range runs from 100,000 to 400,000, and its ends must hold 100,000 % 251 = 102 and 399,999
  // % 251 = 156.
  ASSERT_EQ(reader.read_at(100'000, large).value(), large.size());
  EXPECT_EQ(large[0], 100'000 % 251);
  EXPECT_EQ(large.back(), (100'000 + large.size() - 1) % 251);
}

TEST(MediaReader, ErrorsFailTheReadOnlyBeforeEnoughBytes) {
  Resource r(100);
  r.fail_after = 0;
  MediaReader reader(r.read_at(), 100);
  std::vector<uint8_t> buf(10);
  auto got = reader.read_at(0, buf);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "gone");
  // A fill that fails with no bytes leaves no empty chunk in the cache.
  EXPECT_EQ(reader.chunk_count(), 0u);
}

TEST(MediaReader, InterruptedReadsAreRepeated) {
  int calls = 0;
  MediaReader reader(
      [&](uint64_t, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
        if (++calls == 1) return std::unexpected(ReadError{true, "again"});
        buf[0] = 7;
        return 1;
      },
      1);
  std::vector<uint8_t> buf(1);
  EXPECT_EQ(reader.read_at(0, buf).value(), 1u);
  EXPECT_EQ(buf[0], 7);
}

TEST(SniffContainer, Table) {
  // A plain literal stops at its first zero byte, so "OggS\0\x02" arrives as four bytes. Heads
  // that need their zeros are passed as a std::string with an explicit length.
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::vector<uint8_t> head;
    Container want;
    std::string_view ext;
  } cases[] = {
      {bytes(std::string("\0\0\0\x20" "ftypisom\0\0", 14)), Container::Mp4, "mp4"},
      {bytes("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"), Container::WebM, "webm"},
      {bytes("\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"), Container::Matroska, "mkv"},
      {bytes("OggS\0\x02"), Container::Ogg, "ogg"},
      {bytes(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), Container::Wav, "wav"},
      {bytes("RIFF"), Container::Unknown, "mp4"},
      {bytes("fLaC"), Container::Flac, "flac"},
      {bytes("ID3"), Container::Mp3, "mp3"},
      {{0xFF, 0xFB}, Container::Mp3, "mp3"},
      {{0xFF, 0xF1}, Container::Aac, "aac"},
      {{0xFF}, Container::Unknown, "mp4"},
      {bytes("<html>"), Container::Unknown, "mp4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_container(c.head), c.want) << c.ext;
    // An unknown container still gets an extension, mp4, which is why the unknown rows carry it.
    EXPECT_EQ(probe_extension(sniff_container(c.head)), c.ext);
  }
}

}  // namespace
}  // namespace media
