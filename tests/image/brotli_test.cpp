#include "image/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <string>

#include <gtest/gtest.h>

#include "codec_fixtures.h"
#include "image/brotli_tables.h"

// libbrotlicommon's own transform routine and context table, used as oracles.
extern "C" {
const void* BrotliGetTransforms();
int BrotliTransformDictionaryWord(uint8_t* dst, const uint8_t* word, int len, const void* transforms, int transform);
extern const uint8_t _kBrotliContextLookupTable[2048];
}


namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kBig = uint64_t{1} << 30;

// The decoder as fonts and benchmarks use it: its output buffer is not
// cleared as it grows.
base::Result<base::OverwriteVector<uint8_t>> decompress(std::span<const uint8_t> data, uint64_t limit) {
  return image::brotli::decompress<base::OverwriteVector<uint8_t>>(data, limit);
}

Bytes encode(const Bytes& in, int quality, int lgwin, BrotliEncoderMode mode = BROTLI_MODE_GENERIC) {
  Bytes out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(quality, lgwin, mode, in.size(), in.data(), &size, out.data()));
  out.resize(size);
  return out;
}

std::string result_of(const Bytes& data, uint64_t limit = kBig) {
  auto r = decompress(data, limit);
  return r ? std::string(r->begin(), r->end()) : r.error();
}

TEST(Brotli, AgreesWithLibbrotliAtEveryQuality) {
  for (const auto& [name, input] : fixtures::sample_inputs()) {
    for (int q = 0; q <= 11; ++q) {
      for (auto mode : {BROTLI_MODE_GENERIC, BROTLI_MODE_TEXT, BROTLI_MODE_FONT}) {
        if (mode != BROTLI_MODE_GENERIC && q != 5 && q != 11) continue;
        Bytes c = encode(input, q, 22, mode);
        auto r = decompress(c, kBig);
        ASSERT_TRUE(r) << name << " q" << q << " mode " << mode << ": " << r.error();
        ASSERT_EQ(*r, input) << name << " q" << q << " mode " << mode;
      }
    }
  }
}

TEST(Brotli, AgreesWithLibbrotliAtEveryWindow) {
  for (const auto& [name, input] : fixtures::sample_inputs(40000)) {
    for (int lgwin = 10; lgwin <= 24; ++lgwin) {
      for (int q : {0, 2, 6, 10}) {
        Bytes c = encode(input, q, lgwin);
        auto r = decompress(c, kBig);
        ASSERT_TRUE(r) << name << " q" << q << " lgwin " << lgwin << ": " << r.error();
        ASSERT_EQ(*r, input) << name << " q" << q << " lgwin " << lgwin;
      }
    }
  }
}

TEST(Brotli, CopiesOverlappingTheBytesTheyWrite) {
  // A repeated pattern of 1 to 40 bytes between random bytes: the encoder
  // copies from that many bytes back, both shorter and longer than the copy.
  fixtures::Rng rng(3);
  for (size_t period = 1; period <= 40; ++period) {
    Bytes in;
    for (int i = 0; i < 20; ++i) in.push_back(static_cast<uint8_t>(rng.next()));
    const size_t start = in.size();
    for (size_t i = 0; i < period; ++i) in.push_back(static_cast<uint8_t>(rng.next()));
    for (size_t length : {period + 2, 3 * period + 5, size_t{200}}) {
      for (size_t i = 0; i < length; ++i) in.push_back(in[start + i % period]);
      in.push_back(static_cast<uint8_t>(rng.next()));
      in.push_back(static_cast<uint8_t>(rng.next()));
    }
    for (int q : {2, 5, 11}) {
      auto r = decompress(encode(in, q, 16), kBig);
      ASSERT_TRUE(r) << "period " << period << " q" << q << ": " << r.error();
      ASSERT_EQ(*r, in) << "period " << period << " q" << q;
    }
  }
}

TEST(Brotli, LongestInsertAndCopyLengths) {
  // 30000 random bytes and a copy of 3000 of them: insert and copy lengths
  // from the last length codes (24 extra bits each) in one command.
  fixtures::Rng rng(5);
  Bytes in;
  for (int i = 0; i < 30000; ++i) in.push_back(static_cast<uint8_t>(rng.next()));
  in.insert(in.end(), in.begin() + 100, in.begin() + 3100);
  for (int q : {2, 5, 11}) {
    auto r = decompress(encode(in, q, 22), kBig);
    ASSERT_TRUE(r) << "q" << q << ": " << r.error();
    ASSERT_EQ(*r, in) << "q" << q;
  }
}

TEST(Brotli, EveryTransformMatchesTheLibrary) {
  const std::string words[] = {"time", "down", "Ã©tudes", "ébc", "\xe3\x83\x87xyz", "a\xc3", "xyz\xe3\x83", "abcdefghijklmnopqrstuvwx"};
  for (const std::string& w : words) {
    const Bytes word(w.begin(), w.end());
    for (uint32_t t = 0; t < 121; ++t) {
      Bytes ours;
      image::brotli::append_transformed_word(ours, word, t);
      uint8_t theirs[64];
      int n = BrotliTransformDictionaryWord(theirs, word.data(), static_cast<int>(word.size()), BrotliGetTransforms(),
                                            static_cast<int>(t));
      EXPECT_EQ(ours, Bytes(theirs, theirs + n)) << "transform " << t << " of " << w;
    }
  }
}

TEST(Brotli, ContextLookupMatchesTheLibrary) {
  for (int i = 0; i < 2048; ++i)
    EXPECT_EQ(image::brotli::kContextLookup.table[i], _kBrotliContextLookupTable[i]) << "mode " << i / 512 << " entry " << i % 512;
}

TEST(Brotli, DictionaryAndTransformsInUse) {
  // Short English phrases compress to dictionary references at high quality.
  const std::string text = "The Information about the Window, and THE TABLE of CONTENTS. ";
  for (int q = 5; q <= 11; ++q) {
    Bytes in(text.begin(), text.end());
    auto r = decompress(encode(in, q, 22, BROTLI_MODE_TEXT), kBig);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, in);
  }
}

TEST(Brotli, EdgeCases) {
  EXPECT_EQ(result_of({0x06}), "");
  EXPECT_EQ(result_of({}), "brotli: invalid code length code");
  Bytes hello = encode(Bytes{'h', 'e', 'l', 'l', 'o', 'h', 'e', 'l', 'l', 'o'}, 9, 16);
  Bytes trailing = hello;
  trailing.insert(trailing.end(), {0xFF, 0x00, 0x12});
  EXPECT_EQ(result_of(trailing), "hellohello");
  EXPECT_EQ(result_of(hello, 10), "hellohello");
  EXPECT_EQ(result_of(hello, 9), "brotli: output exceeds limit");
  // Cut streams fail rather than yield a short result.
  Bytes text = encode(fixtures::sample_inputs(5000)[0].second, 9, 22);
  for (size_t cut = 0; cut < text.size(); cut += 13)
    EXPECT_FALSE(decompress(Bytes(text.begin(), text.begin() + static_cast<long>(cut)), kBig)) << cut;
}

TEST(Brotli, UnclearedOutputHoldsOnlyDecodedBytesWhateverMemoryHeld) {
  // Whole, cut and damaged streams (many meta-blocks, overlapping copies,
  // dictionary words, uncompressed blocks): with every allocation filled with
  // garbage, the decoder writing into an uncleared buffer gives exactly the
  // bytes or the error of the one whose buffer is cleared.
  fixtures::DirtyAllocations dirty;
  fixtures::Rng rng(7);
  size_t cases = 0;
  auto same = [&](const Bytes& stream, const std::string& what) {
    auto ours = decompress(stream, kBig);
    auto cleared = image::brotli::decompress(stream, kBig);
    ++cases;
    if (!cleared) {
      EXPECT_EQ(ours ? "bytes" : ours.error(), cleared.error()) << what;
      return;
    }
    ASSERT_TRUE(ours) << what << ": " << ours.error();
    EXPECT_EQ(*ours, *cleared) << what;
  };
  for (const auto& [name, input] : fixtures::sample_inputs(20000)) {
    for (int q : {0, 2, 5, 9, 11}) {
      for (int lgwin : {10, 16}) {
        const Bytes whole = encode(input, q, lgwin, BROTLI_MODE_TEXT);
        const std::string what = name + " q" + std::to_string(q) + " lgwin " + std::to_string(lgwin);
        same(whole, what);
        for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1})
          same(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), what + " cut at " + std::to_string(cut));
        for (int k = 0; k < 4; ++k) {
          Bytes damaged = whole;
          const size_t at = rng.next() % damaged.size();
          damaged[at] ^= static_cast<uint8_t>(1u << (rng.next() % 8));
          same(damaged, what + " damaged at " + std::to_string(at));
        }
      }
    }
  }
  EXPECT_GT(cases, 400u);
}

TEST(Brotli, HandMadeStreams) {
  // WBITS 16, then a metadata block of 2 bytes, then an uncompressed block of
  // 3 bytes, then the empty last meta-block.
  fixtures::BitWriter w;
  w.put(0, 1);     // WBITS 16
  w.put(0, 1);     // not last
  w.put(3, 2);     // metadata
  w.put(0, 1);     // reserved
  w.put(1, 2);     // one MSKIPLEN byte
  w.put(1, 8);     // MSKIPLEN - 1 = 1
  w.align();
  w.bytes.insert(w.bytes.end(), {0xAA, 0xBB});
  w.put(0, 1);     // not last
  w.put(0, 2);     // 4 nibbles
  w.put(2, 16);    // MLEN - 1 = 2
  w.put(1, 1);     // uncompressed
  w.align();
  w.bytes.insert(w.bytes.end(), {'a', 'b', 'c'});
  w.put(1, 1);
  w.put(1, 1);     // last and empty
  EXPECT_EQ(result_of(w.bytes), "abc");
  // The same with a 1 bit in the padding before the uncompressed bytes.
  fixtures::BitWriter p;
  p.put(0, 1);
  p.put(0, 1);
  p.put(0, 2);
  p.put(2, 16);
  p.put(1, 1);
  p.put(1, 1);  // padding bit set
  p.align();
  p.bytes.insert(p.bytes.end(), {'a', 'b', 'c', 3});
  EXPECT_EQ(result_of(p.bytes), "brotli: non-zero padding");
  // Large-window marker.
  fixtures::BitWriter lw;
  lw.put(1, 1);
  lw.put(0, 3);
  lw.put(1, 3);
  lw.put(0, 16);
  EXPECT_EQ(result_of(lw.bytes), "brotli: invalid window size (large-window streams are not RFC 7932)");
  // A 5-nibble length whose last nibble is 0.
  fixtures::BitWriter ml;
  ml.put(0, 1);
  ml.put(1, 1);
  ml.put(0, 1);
  ml.put(1, 2);
  ml.put(0x00001, 20);
  EXPECT_EQ(result_of(ml.bytes), "brotli: invalid meta-block length");
}

// Room that gives what is asked and counts it.
struct CountingRoom final : image::OutputRoom {
  bool take(uint64_t bytes) override {
    taken += bytes;
    return true;
  }
  uint64_t taken = 0;
};

TEST(Brotli, AnUncompressedBlockIsRefusedBeforeRoomIsMadeForBytesTheInputLacks) {
  // One uncompressed meta-block declaring `declared` bytes, of which the
  // stream holds `held`. A short stream fails as cut without growing its
  // output for the bytes it lacks; a whole one gives them.
  struct Case {
    uint32_t declared, held;
  } cases[] = {{1u << 24, 3}, {1u << 20, 0}, {100000, 99999}, {5, 5}, {70000, 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    fixtures::BitWriter w;
    w.put(0, 1);  // WBITS 16
    w.put(0, 1);  // not last
    uint32_t nibbles = 4;
    while ((c.declared - 1) >> (4 * nibbles)) ++nibbles;
    w.put(nibbles - 4, 2);
    w.put(c.declared - 1, 4 * nibbles);
    w.put(1, 1);  // uncompressed
    w.align();
    std::string text;
    for (uint32_t i = 0; i < c.held; ++i) text += "hello"[i % 5];
    w.bytes.insert(w.bytes.end(), text.begin(), text.end());
    if (c.held == c.declared) {
      w.put(1, 1);
      w.put(1, 1);  // last and empty
    }
    CountingRoom room;
    auto r = image::brotli::decompress(w.bytes, kBig, &room);
    if (c.held == c.declared) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(std::string(r->begin(), r->end()), text);
    } else {
      ASSERT_FALSE(r);
      // However the bit buffer was filled: only bits read past the end
      // would make it a truncated stream.
      EXPECT_EQ(r.error(), "brotli: truncated uncompressed block");
    }
    EXPECT_LE(room.taken, 16 + 2 * uint64_t{c.held} + 4 * w.bytes.size());
  }
}

// One compressed last meta-block with a single block type per category, one
// tree each, and simple prefix codes: `literals`, `commands` (insert-and-copy
// symbols) and `distances` hold each code's symbols (one symbol: no bits).
struct MetaBlock {
  uint32_t mlen;
  std::vector<uint32_t> literals, commands, distances;
};

fixtures::BitWriter start(const MetaBlock& m) {
  fixtures::BitWriter w;
  w.put(0, 1);  // WBITS 16
  w.put(1, 1);  // ISLAST
  w.put(0, 1);  // not empty
  w.put(0, 2);  // four nibbles
  w.put(m.mlen - 1, 16);
  w.put(0, 3);  // one block type for literals, commands and distances
  w.put(0, 2);  // NPOSTFIX
  w.put(0, 4);  // NDIRECT
  w.put(0, 2);  // context mode LSB6
  w.put(0, 2);  // one literal tree, one distance tree
  auto simple = [&w](const std::vector<uint32_t>& symbols, uint32_t bits) {
    w.put(1, 2);
    w.put(static_cast<uint32_t>(symbols.size() - 1), 2);
    for (uint32_t sym : symbols) w.put(sym, bits);
  };
  simple(m.literals, 8);
  simple(m.commands, 10);
  simple(m.distances, 6);
  return w;
}

TEST(Brotli, HandMadeCommands) {
  // 'a', then a copy of 10 at distance 1 (distance symbol 16, extra bit 0).
  fixtures::BitWriter w = start({11, {'a'}, {200}, {16}});
  w.put(0, 1);  // copy extra bit: length 10
  w.put(0, 1);  // distance extra bit: distance 1
  EXPECT_EQ(result_of(w.bytes), "aaaaaaaaaaa");

  // Three literals fill the meta-block: no distance is read. If it were,
  // symbol 20 (distance 13 or more, beyond the output) with copy length 2
  // would be a bad dictionary reference.
  fixtures::BitWriter f = start({3, {'x', 'y'}, {152}, {20}});
  f.put(0, 1), f.put(1, 1), f.put(0, 1);  // x y x
  EXPECT_EQ(result_of(f.bytes), "xyx");

  // A dictionary reference on empty output: copy length 4, word id 1024 =
  // word 0 ("time") with transform 1 (a space after it).
  fixtures::BitWriter d = start({5, {'a'}, {130}, {32}});
  d.put(4, 9);  // distance 1021 + 4 = 1025, word id 1024
  EXPECT_EQ(result_of(d.bytes), "time ");
  // Transform 121 does not exist.
  fixtures::BitWriter t = start({5, {'a'}, {130}, {45}});
  t.put(121 * 1024 + 1 - 98301, 15);
  EXPECT_EQ(result_of(t.bytes), "brotli: invalid dictionary transform");

  // Distance 1 is pushed to the recent distances; short code 4 (the last
  // distance minus one) is then 0.
  fixtures::BitWriter i = start({5, {'a'}, {128, 136}, {4, 16}});
  i.put(1, 1);  // command 136: insert 1, copy 2
  i.put(1, 1);  // distance symbol 16
  i.put(0, 1);  // extra bit: distance 1
  i.put(0, 1);  // command 128: insert 0, copy 2
  i.put(0, 1);  // distance symbol 4
  EXPECT_EQ(result_of(i.bytes), "brotli: invalid distance");
}

// ---- the stream decoded as its input arrives ----

// Messages compressed with a flush after each, as a server streams them.
Bytes flushed_messages(const std::vector<std::string>& messages, int quality) {
  BrotliEncoderState* e = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(e, BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
  Bytes out;
  auto run = [&](const std::string& text, BrotliEncoderOperation op) {
    size_t in_left = text.size(), out_left = 0;
    const uint8_t* next_in = reinterpret_cast<const uint8_t*>(text.data());
    do {
      uint8_t buffer[4096];
      uint8_t* next_out = buffer;
      out_left = sizeof buffer;
      BrotliEncoderCompressStream(e, op, &in_left, &next_in, &out_left, &next_out, nullptr);
      out.insert(out.end(), buffer, next_out);
    } while (in_left > 0 || BrotliEncoderHasMoreOutput(e));
  };
  for (const std::string& m : messages) run(m, BROTLI_OPERATION_FLUSH);
  run("", BROTLI_OPERATION_FINISH);
  BrotliEncoderDestroyInstance(e);
  return out;
}

// Pushes `data` `piece` bytes at a time, reading after each push; the output
// so far after each push, and the whole output (or the error) at the end.
struct Streamed {
  std::vector<size_t> after_push;
  std::string result;
};
Streamed stream_in_pieces(const Bytes& data, size_t piece, uint64_t limit = kBig) {
  image::brotli::Stream s(limit);
  Streamed got;
  Bytes out;
  for (size_t at = 0;; at += piece) {
    const bool last = at + piece >= data.size();
    s.push({data.data() + std::min(at, data.size()), std::min(piece, data.size() - std::min(at, data.size()))});
    if (last) s.finish();
    for (;;) {
      const size_t before = out.size();
      auto ended = s.read(out, 1000);
      if (!ended) {
        got.result = ended.error();
        return got;
      }
      if (*ended) {
        got.result.assign(out.begin(), out.end());
        return got;
      }
      if (out.size() - before < 1000) break;
    }
    got.after_push.push_back(out.size());
    if (last) {
      got.result = "ended without its last meta-block";
      return got;
    }
  }
}

TEST(BrotliStream, AgreesWithTheWholeDecodeForAnyPieceSize) {
  for (const auto& [name, input] : fixtures::sample_inputs()) {
    for (int q : {0, 5, 11}) {
      Bytes c = encode(input, q, 22);
      for (size_t piece : {size_t{1}, size_t{13}, size_t{4096}, c.size()}) {
        if (piece == 1 && c.size() > 4'000) continue;
        const std::string got = stream_in_pieces(c, piece).result;
        EXPECT_TRUE(got == std::string(input.begin(), input.end()))
            << name << " q" << q << " piece " << piece << ": " << got.substr(0, 80);
      }
    }
  }
}

// Each flushed message is handed out once its bytes are in, before the end.
TEST(BrotliStream, FlushedMessagesComeOutAsTheirBytesArrive) {
  std::vector<std::string> messages;
  for (int i = 0; i < 20; ++i) messages.push_back("message " + std::to_string(i) + " " + std::string(i * 10, 'x') + ";");
  std::string all;
  for (const std::string& m : messages) all += m;
  for (int q : {1, 11}) {
    Bytes c = flushed_messages(messages, q);
    Streamed got = stream_in_pieces(c, 7);
    EXPECT_EQ(got.result, all) << q;
    ASSERT_FALSE(got.after_push.empty());
    // Well before the last push, most of the text is out.
    EXPECT_GT(got.after_push[got.after_push.size() * 3 / 4], all.size() / 2) << q;
  }
}

TEST(BrotliStream, CutShortCorruptAndOverTheLimitFail) {
  const Bytes input(200'000, 'a');
  Bytes c = encode(input, 5, 22);
  Bytes cut(c.begin(), c.end() - 2);
  EXPECT_EQ(stream_in_pieces(cut, 100).result, result_of(cut));
  // The zero bits an empty input reads as describe a broken meta-block.
  EXPECT_EQ(stream_in_pieces({}, 100).result, result_of({}));
  const Bytes short_stored = {0xDA, 0xFF, 0xF8, 0x04, 0x29, 0x0E, 0x5F, 0x2C};
  for (size_t piece : {size_t{1}, size_t{100}}) EXPECT_EQ(stream_in_pieces(short_stored, piece).result, result_of(short_stored));
  EXPECT_EQ(stream_in_pieces(c, 100, 1000).result, "brotli: output exceeds limit");
  Bytes bad = c;
  bad[0] ^= 0x5A;
  EXPECT_EQ(stream_in_pieces(bad, 100).result, result_of(bad));
}

}  // namespace
