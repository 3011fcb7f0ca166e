#include "image/inflate.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "codec_fixtures.h"

namespace {

using image::inflate::inflate;
using image::inflate::inflate_into;
using image::inflate::zlib_decompress;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBig = uint64_t{1} << 30;

Bytes zlib_compress(const Bytes& in, int level, int window_bits, int strategy, int mem_level = 8) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, mem_level, strategy), Z_OK);
  Bytes out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Fixed-code helpers for hand-made blocks.
void fixed_literal(fixtures::BitWriter& w, uint32_t sym) {
  if (sym < 144) w.code(0x30 + sym, 8);
  else if (sym < 256) w.code(0x190 + sym - 144, 9);
  else if (sym < 280) w.code(sym - 256, 7);
  else w.code(0xC0 + sym - 280, 8);
}

std::string error_of(const Bytes& data, uint64_t limit = kBig) {
  auto r = inflate(data, limit, 0);
  return r ? "ok" : r.error();
}

TEST(Inflate, AgreesWithZlibAtEveryLevelStrategyAndWindow) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const auto& [name, input] : fixtures::sample_inputs()) {
    for (int level = 0; level <= 9; ++level)
      for (int strategy : strategies) {
        // zlib-wrapped, then raw with the smallest and largest windows.
        Bytes z = zlib_compress(input, level, 15, strategy);
        auto r = zlib_decompress(z, kBig, 0);
        ASSERT_TRUE(r) << name << " level " << level << " strategy " << strategy << ": " << r.error();
        ASSERT_EQ(*r, input) << name << " level " << level << " strategy " << strategy;
        for (int bits : {-9, -15}) {
          Bytes raw = zlib_compress(input, level, bits, strategy, level == 9 ? 9 : 8);
          auto out = inflate(raw, kBig, input.size());
          ASSERT_TRUE(out) << name << " raw " << bits << ": " << out.error();
          ASSERT_EQ(*out, input) << name << " raw " << bits << " level " << level;
        }
      }
  }
}

TEST(Inflate, AgreesWithLibdeflateAtEveryLevel) {
  for (const auto& [name, input] : fixtures::sample_inputs()) {
    for (int level = 0; level <= 12; ++level) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(level);
      Bytes out(libdeflate_deflate_compress_bound(c, input.size()));
      out.resize(libdeflate_deflate_compress(c, input.data(), input.size(), out.data(), out.size()));
      libdeflate_free_compressor(c);
      auto r = inflate(out, kBig, 0);
      ASSERT_TRUE(r) << name << " level " << level << ": " << r.error();
      EXPECT_EQ(*r, input) << name << " level " << level;
      // The consumed count is the stream's exact length, trailing bytes aside.
      Bytes padded = out;
      padded.insert(padded.end(), {1, 2, 3});
      Bytes sink;
      auto used = inflate_into(padded, sink, kBig);
      ASSERT_TRUE(used);
      EXPECT_EQ(*used, out.size()) << name << " level " << level;
    }
  }
}

// Gzip bodies are parsed by the caller, which hands each member's DEFLATE
// data to inflate_into; members follow one another.
size_t skip_gzip_header(const Bytes& g, size_t p) {
  const uint8_t flags = g[p + 3];
  p += 10;
  if (flags & 4) p += 2 + (g[p] | g[p + 1] << 8);
  if (flags & 8) while (g[p++]) {}
  if (flags & 16) while (g[p++]) {}
  if (flags & 2) p += 2;
  return p;
}

TEST(Inflate, MultiMemberGzip) {
  Bytes all, expected;
  const auto inputs = fixtures::sample_inputs(20000);
  for (size_t i = 0; i < inputs.size(); ++i) {
    Bytes member = zlib_compress(inputs[i].second, static_cast<int>(i % 10), 31, Z_DEFAULT_STRATEGY);
    all.insert(all.end(), member.begin(), member.end());
    expected.insert(expected.end(), inputs[i].second.begin(), inputs[i].second.end());
  }
  Bytes out;
  size_t p = 0;
  while (p + 10 <= all.size() && all[p] == 0x1F && all[p + 1] == 0x8B) {
    p = skip_gzip_header(all, p);
    auto used = inflate_into(std::span<const uint8_t>(all).subspan(p), out, kBig);
    ASSERT_TRUE(used) << used.error();
    p += *used + 8;  // CRC-32 and size trailer
  }
  EXPECT_EQ(p, all.size());
  EXPECT_EQ(out, expected);
}

TEST(Inflate, GzipProgramOutput) {
  // gzip is installed by the set-up: without it the test fails under CI.
  if (std::system("command -v gzip > /dev/null") != 0) {
    if (std::getenv("CI")) FAIL() << "gzip not available";
    GTEST_SKIP() << "gzip not available";
  }
  const std::string path = testing::TempDir() + "/larkspan_inflate_" + std::to_string(getpid()) + ".gz";
  const std::string cmd = "printf 'first member\\n' | gzip -9 > " + path + " && printf 'second\\n' | gzip -1 -n >> " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  Bytes all;
  for (int c; (c = std::fgetc(f)) != EOF;) all.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  std::remove(path.c_str());
  Bytes out;
  size_t p = 0;
  while (p + 10 <= all.size()) {
    p = skip_gzip_header(all, p);
    auto used = inflate_into(std::span<const uint8_t>(all).subspan(p), out, kBig);
    ASSERT_TRUE(used) << used.error();
    p += *used + 8;
  }
  EXPECT_EQ(std::string(out.begin(), out.end()), "first member\nsecond\n");
}

TEST(Inflate, EmptyInputFailsFromEveryEntry) {
  const Bytes empty;
  EXPECT_EQ(error_of(empty), "inflate: truncated stored block");
  EXPECT_EQ(zlib_decompress(empty, kBig, 0).error(), "zlib: bad header");
  Bytes out;
  EXPECT_EQ(inflate_into(empty, out, kBig).error(), "inflate: truncated stored block");
}

// The checksum at every length around the vector steps and the run between
// reductions, on the bytes that make its sums largest and on random bytes.
TEST(Inflate, ZlibChecksumAgreesAtEveryLengthBoundary) {
  fixtures::Rng rng(11);
  for (size_t size : {1, 31, 32, 33, 5535, 5536, 5552, 5553, 11104, 11105, 300007}) {
    Bytes ones(size, 0xFF), random(size);
    for (auto& b : random) b = static_cast<uint8_t>(rng.next());
    for (const Bytes* input : {&ones, &random}) {
      auto r = zlib_decompress(zlib_compress(*input, 1, 15, Z_DEFAULT_STRATEGY), kBig, 0);
      ASSERT_TRUE(r) << size << ": " << r.error();
      EXPECT_EQ(*r, *input) << size;
    }
  }
}

TEST(Inflate, DamagedZlibStreamsAreErrors) {
  const Bytes text(1000, 'x');
  const Bytes z = zlib_compress(text, 6, 15, Z_DEFAULT_STRATEGY);
  const Bytes stored = zlib_compress(text, 0, 15, Z_DEFAULT_STRATEGY);
  Bytes dict = {0x78, 0x20};
  dict[1] = static_cast<uint8_t>(dict[1] + (31 - (0x78 * 256 + dict[1]) % 31) % 31);
  ASSERT_TRUE(dict[1] & 0x20);
  // 08 1D is a zlib header whose body is a stored block with a length
  // mismatch; read raw from the first byte the same bytes would decode.
  Bytes raw_lookalike = {0x08, 0x1D, 0x00, 0xE2, 0xFF};
  raw_lookalike.insert(raw_lookalike.end(), 29, 'y');
  raw_lookalike.insert(raw_lookalike.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});
  auto changed = [](Bytes b, size_t at, uint8_t mask = 0x01) {
    b[at] ^= mask;
    return b;
  };
  struct Case {
    const char* name;
    Bytes data;
    const char* error;
  } cases[] = {
      {"checksum changed", changed(z, z.size() - 1), "zlib: checksum mismatch"},
      {"stored data changed", changed(stored, 100), "zlib: checksum mismatch"},
      {"checksum missing", Bytes(z.begin(), z.end() - 4), "zlib: truncated checksum"},
      {"checksum cut", Bytes(z.begin(), z.end() - 1), "zlib: truncated checksum"},
      {"raw DEFLATE", zlib_compress(text, 6, -15, Z_DEFAULT_STRATEGY), "zlib: bad header"},
      {"window field 8", changed(changed(z, 0, 0x78 ^ 0x88), 1, z[1] ^ 0x1C), "zlib: bad header"},
      {"preset dictionary", dict, "zlib preset dictionary not supported"},
      {"not retried as raw", raw_lookalike, "inflate: stored block length mismatch"},
      {"bad body", Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}, "inflate: invalid block type"},
  };
  for (const Case& c : cases) {
    auto r = zlib_decompress(c.data, kBig, 0);
    EXPECT_EQ(r ? "ok" : r.error(), c.error) << c.name;
  }
  // Data after the checksum is not read.
  Bytes padded = z;
  padded.push_back(0);
  EXPECT_EQ(*zlib_decompress(padded, kBig, 0), text);
}

TEST(Inflate, OutputLimit) {
  const Bytes data(5000, 'a');
  for (int level : {0, 1, 9}) {
    Bytes z = zlib_compress(data, level, -15, Z_DEFAULT_STRATEGY);
    EXPECT_TRUE(inflate(z, 5000, 0)) << level;
    EXPECT_EQ(error_of(z, 4999), "inflate: output too large") << level;
    EXPECT_EQ(error_of(z, 0), "inflate: output too large") << level;
  }
  // Literal-only data, which fills the room three bytes at a time.
  Bytes lits;
  fixtures::Rng rng(3);
  for (int i = 0; i < 10; ++i) lits.push_back(static_cast<uint8_t>(rng.next()));
  Bytes z = zlib_compress(lits, 9, -15, Z_HUFFMAN_ONLY);
  EXPECT_TRUE(inflate(z, 10, 0));
  for (uint64_t limit = 0; limit < 10; ++limit) EXPECT_EQ(error_of(z, limit), "inflate: output too large");
}

// Decoding into a fixed buffer: the same bytes as zlib_decompress at every
// room from too small to roomy, for literal-only, match-heavy and stored data.
TEST(Inflate, ZlibDecompressIntoFixedBuffer) {
  Bytes lits;
  fixtures::Rng rng(5);
  for (int i = 0; i < 40; ++i) lits.push_back(static_cast<uint8_t>(rng.next()));
  const struct {
    const char* name;
    Bytes z;
    size_t size;
  } cases[] = {
      {"literals", zlib_compress(lits, 9, 15, Z_HUFFMAN_ONLY), lits.size()},
      {"matches", zlib_compress(Bytes(300, 'q'), 9, 15, Z_DEFAULT_STRATEGY), 300},
      {"stored", zlib_compress(lits, 0, 15, Z_DEFAULT_STRATEGY), lits.size()},
  };
  for (const auto& c : cases) {
    const auto want = zlib_decompress(c.z, kBig, 0);
    ASSERT_TRUE(want) << c.name;
    for (size_t room = 0; room <= c.size + 9; ++room) {
      Bytes out(room, 0xEE);
      auto n = image::inflate::zlib_decompress_into(c.z, out);
      if (room < c.size) {
        ASSERT_FALSE(n) << c.name << " room " << room;
        EXPECT_EQ(n.error(), "inflate: output too large") << c.name << " room " << room;
        continue;
      }
      ASSERT_TRUE(n) << c.name << " room " << room << ": " << n.error();
      ASSERT_EQ(*n, c.size) << c.name;
      EXPECT_TRUE(std::equal(want->begin(), want->end(), out.begin())) << c.name << " room " << room;
    }
  }
  Bytes damaged = cases[1].z;
  damaged.back() ^= 1;
  Bytes out(300);
  EXPECT_EQ(image::inflate::zlib_decompress_into(damaged, out).error(), "zlib: checksum mismatch");
  EXPECT_EQ(image::inflate::zlib_decompress_into(Bytes{0x78}, out).error(), "zlib: bad header");
}

// A sink that keeps what it takes, taking whole units of `unit` bytes (so it
// leaves up to unit - 1 behind) and checking the promised readable tail.
struct Collector final : image::inflate::OutputSink {
  explicit Collector(size_t u) : unit(u) {}
  size_t take(std::span<const uint8_t> bytes) override {
    volatile uint8_t tail = bytes.data()[bytes.size() + 15];  // in bounds under ASan
    (void)tail;
    const size_t n = bytes.size() / unit * unit;
    got.insert(got.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    ++calls;
    return n;
  }
  size_t unit;
  Bytes got;
  size_t calls = 0;
};

// Streaming through a window gives the bytes zlib_decompress gives, in order,
// at every window size from the smallest, whatever the sink leaves behind;
// the limit and the checksum behave as over a fixed buffer.
TEST(Inflate, ZlibDecompressToStreamsThroughEveryWindowSize) {
  Bytes lits;
  fixtures::Rng rng(9);
  for (int i = 0; i < 3000; ++i) lits.push_back(static_cast<uint8_t>(rng.next()));
  auto samples = fixtures::sample_inputs(70000);
  const struct {
    std::string name;
    Bytes z;
  } cases[] = {
      {"literals", zlib_compress(lits, 9, 15, Z_HUFFMAN_ONLY)},
      {"stored", zlib_compress(samples[1].second, 0, 15, Z_DEFAULT_STRATEGY)},
      {samples[0].first, zlib_compress(samples[0].second, 9, 15, Z_DEFAULT_STRATEGY)},
      {samples[2].first, zlib_compress(samples[2].second, 6, 15, Z_RLE)},
      {samples[3].first, zlib_compress(samples[3].second, 9, 15, Z_DEFAULT_STRATEGY)},
      {samples[5].first, zlib_compress(samples[5].second, 9, 15, Z_DEFAULT_STRATEGY)},
  };
  for (const auto& c : cases) {
    const auto want = zlib_decompress(c.z, kBig, 0);
    ASSERT_TRUE(want) << c.name;
    for (size_t unit : {size_t{1}, size_t{7}, size_t{4097}}) {
      for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{258}, size_t{259}, size_t{300},
                           size_t{1000}, size_t{4099}, size_t{40000}, size_t{1} << 18}) {
        Collector sink(unit);
        auto n = image::inflate::zlib_decompress_to(c.z, kBig, sink, unit - 1, chunk);
        ASSERT_TRUE(n) << c.name << " chunk " << chunk << ": " << n.error();
        EXPECT_EQ(*n, want->size()) << c.name << " chunk " << chunk;
        const size_t whole = want->size() / unit * unit;
        ASSERT_EQ(sink.got.size(), whole) << c.name << " unit " << unit << " chunk " << chunk;
        EXPECT_TRUE(std::equal(sink.got.begin(), sink.got.end(), want->begin())) << c.name << " chunk " << chunk;
        if (chunk < 1000 && want->size() > 50000) {
          EXPECT_GT(sink.calls, 5u) << c.name << " unit " << unit << " chunk " << chunk;  // the window slid
        }
      }
    }
    // Limits around the size, with windows smaller and larger than the output.
    for (size_t chunk : {size_t{300}, size_t{1} << 20})
      for (uint64_t limit : {uint64_t{0}, uint64_t{want->size() - 1}, uint64_t{want->size()}, kBig}) {
        Collector sink(1);
        auto n = image::inflate::zlib_decompress_to(c.z, limit, sink, 0, chunk);
        if (limit < want->size()) {
          ASSERT_FALSE(n) << c.name << " limit " << limit;
          EXPECT_EQ(n.error(), "inflate: output too large") << c.name << " limit " << limit;
        } else {
          ASSERT_TRUE(n) << c.name << " limit " << limit << ": " << n.error();
          EXPECT_EQ(sink.got, *want) << c.name << " limit " << limit;
        }
      }
  }
  Bytes damaged = cases[2].z;
  damaged.back() ^= 1;
  Collector sink(1);
  EXPECT_EQ(image::inflate::zlib_decompress_to(damaged, kBig, sink, 0, 300).error(), "zlib: checksum mismatch");
  EXPECT_EQ(image::inflate::zlib_decompress_to(Bytes{0x78}, kBig, sink, 0).error(), "zlib: bad header");
  Bytes cut(cases[2].z.begin(), cases[2].z.begin() + cases[2].z.size() / 2);
  EXPECT_EQ(image::inflate::zlib_decompress_to(cut, kBig, sink, 0, 300).error(), "inflate: truncated stream");
}

TEST(Inflate, InflateIntoAppends) {
  Bytes out = {'p', 'r', 'e'};
  Bytes z = zlib_compress(Bytes(300, 'q'), 9, -15, Z_DEFAULT_STRATEGY);
  auto used = inflate_into(z, out, 300);  // the limit counts only new bytes
  ASSERT_TRUE(used) << used.error();
  EXPECT_EQ(out.size(), 303u);
  EXPECT_EQ(out[2], 'e');
  EXPECT_EQ(out[3], 'q');
  // A back-reference may not reach into the bytes that were already there.
  fixtures::BitWriter w;
  w.put(1, 1);
  w.put(1, 2);
  fixed_literal(w, 'a');
  fixed_literal(w, 257);  // length 3
  w.code(1, 5);           // distance 2: one byte before this call's output
  fixed_literal(w, 256);
  Bytes prefilled = {'x'};
  auto r = inflate_into(w.bytes, prefilled, kBig);
  EXPECT_EQ(r.error(), "inflate: distance too far back");
  EXPECT_EQ(prefilled, (Bytes{'x', 'a'}));  // what was written before the failure stays
}

TEST(Inflate, HandMadeFixedBlocks) {
  struct Case {
    const char* name;
    std::vector<uint32_t> symbols;  // literal/length symbols; >= 1000: distance code - 1000
    std::string expected;           // output, or the error message
  };
  const Case cases[] = {
      {"length 258 at distance 1", {'z', 285, 1000, 256}, std::string(259, 'z')},
      {"pattern copy", {'a', 'b', 'c', 258, 1002, 256}, "abcabca"},
      {"length symbol 286", {'a', 286}, "inflate: bad length symbol"},
      {"length symbol 287", {'a', 287}, "inflate: bad length symbol"},
      {"distance code 30", {'a', 'b', 257, 1030}, "inflate: invalid Huffman code"},
      {"distance code 31", {'a', 'b', 257, 1031}, "inflate: invalid Huffman code"},
      {"distance before the start", {'a', 257, 1001}, "inflate: distance too far back"},
  };
  for (const Case& c : cases) {
    fixtures::BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (uint32_t s : c.symbols) {
      if (s >= 1000) w.code(s - 1000, 5);
      else fixed_literal(w, s);
    }
    w.put(0, 16);
    auto r = inflate(w.bytes, kBig, 0);
    std::string got = r ? std::string(r->begin(), r->end()) : r.error();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A dynamic header with all 19 code-length lengths takes 57 bits after its
// counts, more than one refill holds at some bit positions: the block is
// placed at every bit offset behind fixed blocks of 10 and 19 bits.
TEST(Inflate, DynamicHeaderWithNineteenLengthsAtEveryBitOffset) {
  for (int empty_blocks = 0; empty_blocks < 4; ++empty_blocks)
    for (int literal_blocks = 0; literal_blocks < 2; ++literal_blocks) {
      fixtures::BitWriter w;
      std::string expected;
      for (int i = 0; i < empty_blocks + literal_blocks; ++i) {
        w.put(0, 1);
        w.put(1, 2);
        if (i >= empty_blocks) {
          fixed_literal(w, 200);
          expected += static_cast<char>(200);
        }
        fixed_literal(w, 256);
      }
      w.put(1, 1);
      w.put(2, 2);
      w.put(0, 5);   // 257 literal/length lengths
      w.put(0, 5);   // 1 distance length
      w.put(15, 4);  // 19 code-length lengths
      // In transmission order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3,
      // 13, 2, 14, 1, 15: only 18 (code 1) and 1 (code 0) are used.
      for (int i = 0; i < 19; ++i) w.put(i == 2 || i == 17 ? 1 : 0, 3);
      w.code(1, 1);
      w.put(65 - 11, 7);   // 'A' - 1 zeros
      w.code(0, 1);        // 'A': length 1
      w.code(1, 1);
      w.put(138 - 11, 7);  // 138 zeros
      w.code(1, 1);
      w.put(52 - 11, 7);   // 52 more, up to end-of-block
      w.code(0, 1);        // end-of-block: length 1
      w.code(0, 1);        // the one distance code: length 1
      for (int i = 0; i < 5; ++i) w.code(0, 1);
      w.code(1, 1);
      w.put(0, 16);
      expected += "AAAAA";
      auto r = inflate(w.bytes, kBig, 0);
      ASSERT_TRUE(r) << empty_blocks << " empty and " << literal_blocks << " literal blocks: " << r.error();
      EXPECT_EQ(std::string(r->begin(), r->end()), expected) << empty_blocks << " empty, " << literal_blocks;
    }
}

TEST(Inflate, Truncation) {
  const auto inputs = fixtures::sample_inputs(3000);
  Bytes z = zlib_compress(inputs[0].second, 6, -15, Z_DEFAULT_STRATEGY);
  // Cut inside the Huffman block: truncated stream, unless the zero bits
  // happen to decode into something invalid first.
  for (size_t cut = z.size() / 2; cut < z.size(); cut += 7) {
    std::string e = error_of(Bytes(z.begin(), z.begin() + static_cast<long>(cut)));
    EXPECT_TRUE(e == "inflate: truncated stream" || e == "inflate: invalid Huffman code" ||
                e == "inflate: distance too far back")
        << cut << ": " << e;
  }
  // A stream ending after a non-final block reads zero bits as a stored block.
  fixtures::BitWriter w;
  w.put(0, 1);
  w.put(1, 2);
  fixed_literal(w, 'a');
  fixed_literal(w, 256);
  EXPECT_EQ(error_of(w.bytes), "inflate: truncated stored block");
}

TEST(Inflate, DynamicHeaderFaults) {
  // HLIT 30 is refused.
  fixtures::BitWriter w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(30, 5);
  w.put(0, 5);
  w.put(0, 4);
  EXPECT_EQ(error_of(w.bytes), "inflate: bad dynamic header");
  // Code length code lengths 1,1,1 over-subscribe.
  fixtures::BitWriter o;
  o.put(1, 1);
  o.put(2, 2);
  o.put(0, 5);
  o.put(0, 5);
  o.put(0, 4);
  for (int i = 0; i < 4; ++i) o.put(i < 3 ? 1 : 0, 3);
  o.put(0, 32);
  EXPECT_EQ(error_of(o.bytes), "inflate: over-subscribed Huffman code");
  // A repeat (16) as the first code length.
  fixtures::BitWriter r;
  r.put(1, 1);
  r.put(2, 2);
  r.put(0, 5);
  r.put(0, 5);
  r.put(0, 4);
  r.put(1, 3);  // symbol 16: length 1
  r.put(1, 3);  // symbol 17: length 1
  r.put(0, 3);
  r.put(0, 3);
  r.code(0, 1);  // symbol 16 first
  r.put(0, 32);
  EXPECT_EQ(error_of(r.bytes), "inflate: repeat with no previous length");
  // Code-length code: 17 and 18 of length 1. Runs of zeros then give
  // either too many lengths or none for the end-of-block symbol.
  auto zero_runs = [](std::initializer_list<std::pair<uint32_t, uint32_t>> runs) {
    fixtures::BitWriter m;
    m.put(1, 1);
    m.put(2, 2);
    m.put(0, 5);  // 257 literal/length codes
    m.put(0, 5);  // 1 distance code
    m.put(0, 4);  // 4 code length code lengths: 16, 17, 18, 0
    m.put(0, 3), m.put(1, 3), m.put(1, 3), m.put(0, 3);
    for (auto [symbol, extra] : runs) {
      m.code(symbol == 18, 1);
      m.put(extra, symbol == 18 ? 7 : 3);
    }
    m.put(0, 32);
    return m.bytes;
  };
  EXPECT_EQ(error_of(zero_runs({{18, 127}, {18, 107}, {17, 0}})), "inflate: code lengths overflow");
  EXPECT_EQ(error_of(zero_runs({{18, 127}, {18, 99}, {17, 7}})), "inflate: missing end-of-block code");
}

}  // namespace
