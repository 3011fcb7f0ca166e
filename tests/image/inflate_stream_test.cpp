// Raw DEFLATE decoded from input arriving in pieces, output taken in pieces;
// zlib's compressor makes the streams and is the oracle for the output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "image/inflate.h"
#include "image/inflate_stream.h"

namespace {

using image::inflate::InflateStream;

// `flush` Z_SYNC_FLUSH leaves the stream without its last block.
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data, int level, int strategy = Z_DEFAULT_STRATEGY,
                                 int flush = Z_FINISH) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text-like bytes with repeats near and far, and a stretch of noise.
std::vector<uint8_t> sample(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  const char* words[] = {"stream ", "piece ", "window ", "history ", "deflate ", "\n"};
  while (out.size() < n) {
    if (rng() % 50 == 0) {
      for (int i = 0; i < 300; ++i) out.push_back(static_cast<uint8_t>(rng()));
    } else {
      const char* w = words[rng() % 6];
      out.insert(out.end(), w, w + strlen(w));
    }
  }
  out.resize(n);
  return out;
}

struct Decoded {
  std::vector<uint8_t> out;
  size_t most_at_once = 0;
  std::string error;
};

// Feeds `in` in pieces of `piece` bytes, reading at most `max` bytes a time.
Decoded decode(const std::vector<uint8_t>& in, size_t piece, size_t max, uint64_t limit = 1 << 30) {
  InflateStream s(limit);
  Decoded d;
  size_t at = 0;
  for (;;) {
    std::vector<uint8_t> got;
    auto r = s.read(got, max);
    if (!r) {
      d.error = r.error();
      return d;
    }
    d.most_at_once = std::max(d.most_at_once, got.size());
    d.out.insert(d.out.end(), got.begin(), got.end());
    if (*r) return d;
    if (!got.empty()) continue;
    if (at == in.size()) {
      s.finish();
      continue;
    }
    size_t n = std::min(piece, in.size() - at);
    s.push(std::span(in).subspan(at, n));
    at += n;
  }
}

TEST(InflateStream, DecodesEveryBlockKindFromAnyPieceSize) {
  struct Case {
    const char* name;
    int level, strategy;
  } cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY},
               {"fixed", 6, Z_FIXED},
               {"dynamic", 9, Z_DEFAULT_STRATEGY},
               {"runs", 6, Z_RLE}};
  const std::vector<uint8_t> data = sample(300000, 7);
  for (const Case& c : cases) {
    const std::vector<uint8_t> packed = raw_deflate(data, c.level, c.strategy);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, packed.size()}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Decoded d = decode(packed, piece, 65536);
      EXPECT_EQ(d.error, "");
      EXPECT_TRUE(d.out == data);
      EXPECT_LE(d.most_at_once, 65536u);
    }
  }
}

TEST(InflateStream, HandsOutABombInBoundedPieces) {
  const std::vector<uint8_t> zeros(20 << 20, 0);
  const std::vector<uint8_t> packed = raw_deflate(zeros, 9);
  ASSERT_LT(packed.size(), 30000u);
  InflateStream s(1 << 30);
  s.push(packed);
  s.finish();
  uint64_t total = 0;
  for (;;) {
    std::vector<uint8_t> got;
    auto r = s.read(got, 65536);
    ASSERT_TRUE(r) << r.error();
    ASSERT_LE(got.size(), 65536u);
    total += got.size();
    if (*r) break;
  }
  EXPECT_EQ(total, zeros.size());
  // Past its limit the stream fails instead.
  EXPECT_EQ(decode(packed, 1000, 65536, 1 << 20).error, "inflate: output too large");
}

TEST(InflateStream, FailuresAndWhatFollowsTheStream) {
  const std::vector<uint8_t> data = sample(5000, 3);
  std::vector<uint8_t> packed = raw_deflate(data, 6);
  std::vector<uint8_t> cut(packed.begin(), packed.end() - 3);
  EXPECT_EQ(decode(cut, 100, 1000).error, "inflate: truncated stream");
  EXPECT_EQ(decode({0x07}, 1, 100).error, "inflate: invalid block type");
  EXPECT_EQ(decode({0x01, 0x05, 0x00, 0x00, 0x00}, 1, 100).error, "inflate: stored block length mismatch");
  // Streams cut short fail as the whole-input decode fails, which reads the
  // missing bits as zeros: a block header of zeros starts a stored block.
  const std::vector<uint8_t> flushed = raw_deflate(data, 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH);
  const std::vector<uint8_t> cuts[] = {
      {},                                        // no block header at all
      {0x00},                                    // a stored block without its length
      {0x01, 0x05, 0x00, 0xFA},                  // half its length
      {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'},  // part of its bytes
      {0x02},                                    // a fixed block with no codes
      {0x04},                                    // a dynamic block with a cut header
      cut,                                       // inside a block
      flushed,                                   // after a block that was not the last
  };
  for (const auto& in : cuts) {
    auto whole = image::inflate::inflate(in, 1 << 30, 0);
    ASSERT_FALSE(whole) << in.size();
    for (size_t piece : {size_t{1}, size_t{1000}}) EXPECT_EQ(decode(in, piece, 1000).error, whole.error()) << in.size();
  }
  // Bytes after the stream are left for the framing around it.
  InflateStream s(1 << 20);
  std::vector<uint8_t> tail = packed;
  tail.insert(tail.end(), {0xAA, 0xBB, 0xCC});
  s.push(tail);
  std::vector<uint8_t> out;
  while (true) {
    auto r = s.read(out, 4096);
    ASSERT_TRUE(r) << r.error();
    if (*r) break;
  }
  EXPECT_TRUE(out == data);
  EXPECT_EQ(s.produced(), data.size());
  EXPECT_EQ(std::vector<uint8_t>(s.rest().begin(), s.rest().end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
}

}  // namespace
