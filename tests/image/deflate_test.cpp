#include "image/deflate.h"

#include <zlib.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "image/inflate.h"

namespace {

using image::deflate::compress_chunk;
using Bytes = base::OverwriteVector<uint8_t>;

// Inflates raw DEFLATE with zlib, the reference decoder; fails the test on
// any zlib error or when the stream does not end exactly at the input's end.
Bytes zlib_inflate_raw(const Bytes& in) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(1 << 16);
  Bytes all;
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    r = inflate(&z, Z_NO_FLUSH);
    all.insert(all.end(), out.begin(), out.begin() + (out.size() - z.avail_out));
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  EXPECT_EQ(r, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return all;
}

Bytes text_bytes(size_t n, uint32_t seed) {
  static const char* kWords[] = {"the ", "deflate ", "stream ", "of ", "chunks ", "and ", "words ", "\n"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = kWords[rng() % 8];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
  }
  out.resize(n);
  return out;
}

Bytes noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

TEST(Deflate, EmptyChunks) {
  EXPECT_EQ(compress_chunk({}, true), (Bytes{0x03, 0x00}));
  EXPECT_EQ(compress_chunk({}, false), (Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST(Deflate, ReferenceDecoderReadsEveryShape) {
  const std::pair<const char*, Bytes> cases[] = {
      {"one byte", Bytes{'a'}},
      {"text", text_bytes(5000, 1)},
      {"noise", noise(3000, 2)},
      {"equal bytes", Bytes(70000, 'x')},
      {"long text", text_bytes(400000, 3)},
      {"noise over a stored block", noise(140000, 4)},
  };
  for (const auto& [name, input] : cases) {
    EXPECT_EQ(zlib_inflate_raw(compress_chunk(input, true)), input) << name;
    // Our own decoder agrees.
    auto ours = image::inflate::inflate(compress_chunk(input, true), uint64_t{1} << 30, 0);
    ASSERT_TRUE(ours) << name;
    EXPECT_EQ(*ours, input) << name;
  }
}

TEST(Deflate, ChunksJoinIntoOneStream) {
  const Bytes parts[] = {text_bytes(1000, 5), noise(700, 6), Bytes(300, 'z')};
  Bytes stream, expected;
  for (const auto& p : parts) {
    Bytes out = compress_chunk(p, false);
    // A non-final chunk ends with the empty stored block, on a byte boundary.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    stream.insert(stream.end(), out.begin(), out.end());
    expected.insert(expected.end(), p.begin(), p.end());
  }
  Bytes last = compress_chunk({}, true);
  stream.insert(stream.end(), last.begin(), last.end());
  EXPECT_EQ(zlib_inflate_raw(stream), expected);
}

TEST(Deflate, IncompressibleInputFallsBackToStoredBlocks) {
  const Bytes input = noise(1000, 7);
  Bytes out = compress_chunk(input, true);
  ASSERT_EQ(out.size(), 1005u);
  EXPECT_EQ(out[0], 0x01);  // BFINAL, stored
  EXPECT_EQ(out[1] | out[2] << 8, 1000);
  EXPECT_EQ(out[3] | out[4] << 8, 0xFFFF ^ 1000);
  Bytes open = compress_chunk(input, false);
  EXPECT_EQ(open.size(), 1010u);
  EXPECT_EQ(open[0], 0x00);
}

// Fixed codes that come out a few bits over the stored size still fall back:
// the partly written last byte counts, so no chunk is larger than its stored
// form (5 bytes a block and 5 more, and the empty stored block when not final).
TEST(Deflate, NoChunkIsLargerThanItsStoredForm) {
  for (size_t wide = 60; wide <= 95; ++wide) {
    // 300 bytes without repeats: `wide` of them take 9-bit codes, the rest 8.
    Bytes input = noise(300, static_cast<uint32_t>(wide));
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i < wide ? 144 + input[i] % 112 : input[i] % 144);
    for (bool final : {true, false}) {
      SCOPED_TRACE(std::to_string(wide) + (final ? " final" : " open"));
      const Bytes out = compress_chunk(input, final);
      EXPECT_LE(out.size(), input.size() + (final ? 10u : 15u));
      Bytes closed = out;
      if (!final) closed.insert(closed.end(), {0x03, 0x00});
      EXPECT_EQ(zlib_inflate_raw(closed), input);
    }
  }
}

TEST(Deflate, EqualBytesBecomeDistanceOneMatchesInOneFixedBlock) {
  Bytes out = compress_chunk(Bytes(70000, 'q'), true);
  EXPECT_EQ(out[0] & 0x07, 0x03);  // BFINAL with fixed codes
  // One literal and 272 matches of 13 bits each (length 258, distance 1).
  EXPECT_LT(out.size(), 450u);
  EXPECT_EQ(zlib_inflate_raw(out), Bytes(70000, 'q'));
}

TEST(Deflate, ManyTokensSplitIntoBlocksWithOnlyTheLastFinal) {
  // Bytes below 144 (8-bit literal codes) with few repeats: more than
  // 65,536 tokens, yet no larger than stored blocks.
  Bytes mixed = noise(100000, 8);
  for (auto& b : mixed) b %= 144;
  Bytes out = compress_chunk(mixed, true);
  EXPECT_EQ(out[0] & 0x07, 0x02);  // first block: not final, fixed codes
  EXPECT_EQ(zlib_inflate_raw(out), mixed);
}

TEST(Adler32, ContinuesAndStartsFromOne) {
  const Bytes data = text_bytes(20000, 9);
  EXPECT_EQ(image::inflate::adler32(data.data(), 0, 1), 1u);
  const uint32_t whole = image::inflate::adler32(data.data(), data.size(), 1);
  EXPECT_EQ(whole, adler32(1, data.data(), static_cast<uInt>(data.size())));
  const uint32_t first = image::inflate::adler32(data.data(), 7000, 1);
  EXPECT_EQ(image::inflate::adler32(data.data() + 7000, data.size() - 7000, first), whole);
}

// Every length up to 40 from every start within eight bytes (the eight-byte
// steps and the byte tail), and a long run continued from a split.
TEST(Crc32, MatchesZlibAndContinues) {
  const std::string check = "123456789";
  EXPECT_EQ(image::inflate::crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  const Bytes data = noise(70000, 5);
  EXPECT_EQ(image::inflate::crc32(data.data(), 0), 0u);
  for (size_t start = 0; start < 8; ++start)
    for (size_t len = 0; len <= 40; ++len)
      ASSERT_EQ(image::inflate::crc32(data.data() + start, len),
                crc32(0, data.data() + start, static_cast<uInt>(len))) << start << " " << len;
  const uint32_t whole = image::inflate::crc32(data.data(), data.size());
  EXPECT_EQ(whole, crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(image::inflate::crc32(data.data() + 12345, data.size() - 12345, image::inflate::crc32(data.data(), 12345)),
            whole);
}

}  // namespace
