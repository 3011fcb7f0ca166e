#include "image/inflate.h"
#include "image/deflate_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace image::inflate {
namespace {

using namespace deflate_tables;

constexpr uint32_t kPrimaryBits = 12;

// Each byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> r{};
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t b = 0; b < 8; ++b) r[i] |= static_cast<uint8_t>(((i >> b) & 1) << (7 - b));
  return r;
}();
constexpr uint64_t kMaxReserve = uint64_t{1} << 28;

uint64_t saturating_add(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// A canonical prefix code: codes up to 12 bits resolve with one lookup of the
// primary table (symbol * 16 + length, 0 for none); longer codes walk the
// canonical order using the counts and the sorted symbol list.
class HuffmanTable {
 public:
  HuffmanTable() : block_(std::make_unique<uint16_t[]>(4096 + 288 + 16)) {}

  // Builds from code lengths 0..15; fails only on an over-subscribed code.
  const char* build(const uint8_t* lengths, uint32_t n) {
    uint16_t* counts = block_.get() + 4096 + 288;
    uint16_t* symbols = block_.get() + 4096;
    uint16_t* primary = block_.get();
    std::fill(counts, counts + 16, 0);
    for (uint32_t s = 0; s < n; ++s) ++counts[lengths[s]];
    counts[0] = 0;
    int32_t left = 1;
    for (uint32_t len = 1; len < 16; ++len) {
      left = left * 2 - counts[len];
      if (left < 0) return "inflate: over-subscribed Huffman code";
    }
    uint16_t offsets[16];
    offsets[1] = 0;
    for (uint32_t len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + counts[len];
    for (uint32_t s = 0; s < n; ++s)
      if (lengths[s]) symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    // An entry depends only on the low `bits` bits of its index, `bits` the
    // longest code length up to the table's: the first 2^bits entries are
    // filled, then copied up to the whole table.
    uint32_t longest = 15;
    while (longest > 0 && counts[longest] == 0) --longest;
    const uint32_t bits = std::min(longest, kPrimaryBits), filled = 1u << bits;
    std::fill(primary, primary + filled, 0);
    uint32_t code = 0, index = 0;
    for (uint32_t len = 1; len <= bits; ++len) {
      for (uint32_t k = 0; k < counts[len]; ++k, ++code, ++index) {
        const uint32_t reversed = (uint32_t{kReversed[code & 0xFF]} << 8 | kReversed[code >> 8]) >> (16 - len);
        const uint16_t entry = static_cast<uint16_t>(symbols[index] * 16 + len);
        for (uint32_t i = reversed; i < filled; i += 1u << len) primary[i] = entry;
      }
      code <<= 1;
    }
    for (uint32_t n = filled; n < 4096; n *= 2) std::copy(primary, primary + n, primary + n);
    return nullptr;
  }

  // Decodes one symbol; the reader must hold at least 15 bits. Returns -1
  // when the bits match no code.
  int32_t decode(BitReader& br) const {
    uint32_t entry = block_[br.buffer & 0xFFF];
    if (!entry) {
      entry = decode_slow(br.buffer);
      if (!entry) return -1;
    }
    br.consume(entry & 15);
    return static_cast<int32_t>(entry >> 4);
  }

 private:
  // The entry (symbol * 16 + length) of a code longer than the primary
  // table's, found in the next bits; 0 for none. It takes the bits by value
  // so that a caller's reader never has its address taken.
  uint32_t decode_slow(uint64_t bits) const {
    const uint16_t* counts = block_.get() + 4096 + 288;
    const uint16_t* symbols = block_.get() + 4096;
    int32_t code = 0, first = 0, index = 0;
    for (uint32_t len = 1; len < 16; ++len) {
      code |= static_cast<int32_t>((bits >> (len - 1)) & 1);
      int32_t count = counts[len];
      if (code - first < count) return uint32_t{symbols[index + code - first]} * 16 + len;
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return 0;
  }

  std::unique_ptr<uint16_t[]> block_;
};

struct FixedTables {
  HuffmanTable literal, distance;
  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literal.build(lengths, 288);
    std::fill(lengths, lengths + 30, 5);
    distance.build(lengths, 30);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables tables;  // thread-safe one-time initialisation
  return tables;
}

constexpr size_t kHistory = 32768;  // the farthest a match reaches back

// The output while decoding: bytes [start, pos) are this call's output,
// [pos, size) is room already allocated. Over a vector, the room grows and
// the destructor cuts the vector back to the real output end; over a caller's
// fixed buffer (`v` null) the room never grows. Capacity a vector gains beyond
// what it had on entry is taken from `shared` first, when there is one.
// Over a window with a sink, slide() hands the new output to the sink and
// moves what is still needed (the history and the bytes the sink left) to the
// front; `limit_end` moves with the bytes, and `size` never passes it, so the
// output limit behaves as over a fixed buffer of `limit` bytes.
struct Output {
  Output(std::vector<uint8_t>& vector, uint64_t limit, OutputRoom* room)
      : v(&vector), base(vector.data()), size(vector.size()), start(vector.size()), pos(start), shared(room) {
    limit_end = saturating_add(start, limit);
  }
  explicit Output(std::span<uint8_t> fixed)
      : v(nullptr), base(fixed.data()), size(fixed.size()), start(0), pos(0), limit_end(fixed.size()) {}
  Output(std::span<uint8_t> window, uint64_t limit, OutputSink& to)
      : v(nullptr), base(window.data()), size(std::min<uint64_t>(window.size(), limit)), start(0), pos(0),
        limit_end(limit), sink(&to), capacity(window.size()) {}
  ~Output() {
    if (v) v->resize(pos);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The first room of a vector: what is reserved, at least 4096 bytes. A
  // vector that already holds output gets 4096 bytes past it, so that
  // appending many short streams (gzip members) zero-fills no more room than
  // they write, rather than all the spare capacity each time.
  const char* open() {
    if (start > 0) return resize(start + 4096, std::max(start + 4096, std::min<uint64_t>(limit_end, 2 * start)));
    const uint64_t n = std::max<uint64_t>(4096, std::min<uint64_t>(v->capacity(), limit_end));
    return resize(n, n);
  }
  // Makes room up to position n, never past `bound`: the room doubles this
  // call's output, and a new allocation doubles the whole array. A window
  // slides instead.
  const char* grow(uint64_t n, uint64_t bound) {
    if (n > bound) return "inflate: output too large";
    if (sink) {
      n -= slide();
      return n <= size ? nullptr : "inflate: output too large";
    }
    if (!v) return "inflate: output too large";
    const uint64_t room = std::max(n, std::min(bound, start + 2 * (v->size() - start)));
    return resize(room, std::max(n, std::min(bound, std::max<uint64_t>(n, 2 * v->size()))));
  }
  // Hands the output not yet given to the sink, updating the checksum.
  void hand_over() {
    adler = adler32(base + summed, pos - summed, adler);
    summed = pos;
    given += sink->take(std::span<const uint8_t>(base + given, pos - given));
  }
  // Over a window, hands the new output over and drops the bytes neither the
  // history nor the sink needs; returns by how much positions moved.
  size_t slide() {
    if (!sink) return 0;
    hand_over();
    const size_t drop = std::min(given, pos - std::min(pos - start, kHistory));
    std::memmove(base, base + drop, pos - drop);
    pos -= drop;
    given -= drop;
    summed -= drop;
    start -= std::min(start, drop);
    limit_end -= drop;
    size = std::min<uint64_t>(capacity, limit_end);
    return drop;
  }
  bool growable() const { return v != nullptr; }
  uint8_t* data() { return base; }
  size_t room() const { return size - pos; }

  std::vector<uint8_t>* v;
  uint8_t* base;
  size_t size;
  size_t start;
  size_t pos;
  uint64_t limit_end;
  OutputRoom* shared = nullptr;
  OutputSink* sink = nullptr;
  size_t capacity = 0;  // of the window
  size_t given = 0;     // output before this was taken by the sink
  size_t summed = 0;    // output before this is in `adler`
  uint32_t adler = 1;

 private:
  // Makes the vector `n` bytes long; when that needs a new allocation, it
  // holds `capacity` bytes (at least n).
  const char* resize(uint64_t n, uint64_t capacity) {
    if (n > v->capacity()) {
      capacity = std::max(n, capacity);
      if (shared && !shared->take(capacity - v->capacity())) return "inflate: output too large";
      v->reserve(capacity);  // exactly this much, not the vector's own doubling
    }
    v->resize(n);
    base = v->data();
    size = v->size();
    return nullptr;
  }
};

// Copies `len` bytes from `dist` back. `slack` is true when 8 bytes past the
// end may be scribbled on, which lets short patterns copy in whole words.
inline void copy_match(uint8_t* out, size_t dist, size_t len, bool slack) {
  const uint8_t* src = out - dist;
  if (dist == 1) {
    std::memset(out, src[0], len);
  } else if (dist >= 8 && slack) {
    for (size_t i = 0; i < len; i += 8) std::memcpy(out + i, src + i, 8);
  } else if (dist >= len) {
    std::memcpy(out, src, len);
  } else {
    for (size_t done = 0; done < len;) {
      size_t piece = std::min(dist, len - done);
      std::memcpy(out + done, src + done, piece);
      done += piece;
    }
  }
}

const char* decode_huffman_block(BitReader& reader, Output& o, const HuffmanTable& lit, const HuffmanTable& dist) {
  // A copy of the reader that lives in registers: stores of output bytes may
  // alias any memory, so a reader behind a reference would be reloaded after
  // each of them. It is written back on every way out.
  BitReader br = reader;
  struct WriteBack {
    BitReader& to;
    const BitReader& from;
    ~WriteBack() { to = from; }
  } write_back{reader, br};
  for (;;) {
    br.refill();
    if (br.overrun > 8) return "inflate: truncated stream";
    int32_t sym = lit.decode(br);
    if (sym < 0) return "inflate: invalid Huffman code";
    if (sym < 256) {
      if (o.room() < 3) {
        if (o.pos >= o.limit_end) return "inflate: output too large";
        if (o.growable()) {
          if (const char* e = o.grow(o.pos + 3, saturating_add(o.limit_end, 3))) return e;
        } else if (o.slide(), o.room() < 3) {  // the last bytes of a fixed buffer, one at a time
          o.data()[o.pos++] = static_cast<uint8_t>(sym);
          continue;
        }
      }
      uint8_t* out = o.data() + o.pos;
      out[0] = static_cast<uint8_t>(sym);
      size_t n = 1;
      sym = lit.decode(br);
      if (sym >= 0 && sym < 256) {
        out[n++] = static_cast<uint8_t>(sym);
        sym = lit.decode(br);
        if (sym >= 0 && sym < 256) {
          out[n++] = static_cast<uint8_t>(sym);
          o.pos += n;
          continue;
        }
      }
      o.pos += n;
      if (sym < 0) return "inflate: invalid Huffman code";
      if (br.count < 48) br.refill();
    }
    if (sym == 256) {
      if (o.pos > o.limit_end) return "inflate: output too large";
      return nullptr;
    }
    if (sym > 285) return "inflate: bad length symbol";
    uint32_t li = static_cast<uint32_t>(sym - 257);
    size_t len = kLengthBase[li] + br.bits(kLengthExtra[li]);
    int32_t dsym = dist.decode(br);
    if (dsym < 0) return "inflate: invalid Huffman code";
    if (dsym > 29) return "inflate: bad distance symbol";
    size_t d = kDistBase[dsym] + br.bits(kDistExtra[dsym]);
    if (d > o.pos - o.start) return "inflate: distance too far back";
    if (o.room() < len)
      if (const char* e = o.grow(o.pos + len, o.limit_end)) return e;
    copy_match(o.data() + o.pos, d, len, o.room() >= len + 8);
    o.pos += len;
  }
}

const char* read_dynamic_tables(BitReader& br, HuffmanTable& lit, HuffmanTable& dist) {
  br.refill();
  uint32_t hlit = br.bits(5), hdist = br.bits(5), hclen = br.bits(4);
  if (hlit > 29 || hdist > 29) return "inflate: bad dynamic header";
  uint8_t cl_lengths[19] = {};
  // Up to 19 three-bit lengths: 57 bits, one more than a refill promises.
  for (uint32_t i = 0; i < hclen + 4; ++i) cl_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(br.read(3));
  HuffmanTable cl;
  if (const char* e = cl.build(cl_lengths, 19)) return e;
  uint32_t total = hlit + 257 + hdist + 1;
  uint8_t lengths[320];
  for (uint32_t n = 0; n < total;) {
    br.refill();
    if (br.past_end()) return "inflate: truncated stream";
    int32_t sym = cl.decode(br);
    if (sym < 0) return "inflate: invalid Huffman code";
    if (sym < 16) {
      lengths[n++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat;
    if (sym == 16) {
      if (n == 0) return "inflate: repeat with no previous length";
      value = lengths[n - 1];
      repeat = 3 + br.bits(2);
    } else if (sym == 17) {
      repeat = 3 + br.bits(3);
    } else if (sym == 18) {
      repeat = 11 + br.bits(7);
    } else {
      return "inflate: bad code length symbol";
    }
    if (n + repeat > total) return "inflate: code lengths overflow";
    std::fill(lengths + n, lengths + n + repeat, value);
    n += repeat;
  }
  if (lengths[256] == 0) return "inflate: missing end-of-block code";
  if (const char* e = lit.build(lengths, hlit + 257)) return e;
  return dist.build(lengths + hlit + 257, hdist + 1);
}

const char* stored_block(BitReader& br, std::span<const uint8_t> data, Output& o) {
  br.hand_back();
  if (data.size() - std::min(br.pos, data.size()) < 4) return "inflate: truncated stored block";
  const uint8_t* p = data.data() + br.pos;
  uint32_t len = p[0] | p[1] << 8, nlen = p[2] | p[3] << 8;
  if ((len ^ nlen) != 0xFFFF) return "inflate: stored block length mismatch";
  if (data.size() - br.pos - 4 < len) return "inflate: truncated stored block";
  if (o.pos + len > o.limit_end) return "inflate: output too large";
  if (o.room() < len && o.growable())
    if (const char* e = o.grow(o.pos + len, o.limit_end)) return e;
  // A window may take the bytes in several pieces.
  for (size_t done = 0; done < len;) {
    if (o.room() == 0 && (o.slide(), o.room() == 0)) return "inflate: output too large";
    const size_t piece = std::min<size_t>(o.room(), len - done);
    std::memcpy(o.data() + o.pos, p + 4 + done, piece);
    o.pos += piece;
    done += piece;
  }
  br.pos += 4 + len;
  return nullptr;
}

}  // namespace

constexpr uint32_t kAdlerBase = 65521;
// The longest run whose Adler sums cannot overflow 32 bits between reductions.
constexpr size_t kAdlerRun = 5552;

// Adler-32 of `size` bytes continuing `adler`. The vector loop takes 32 bytes
// a step: their sum into A, and into B the bytes weighted 32..1 plus 32 times
// the sum of every earlier step of the run.
uint32_t adler32(const uint8_t* p, size_t size, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i w0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
  const __m128i w1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i w2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i w3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  auto lanes = [](__m128i v) {
    alignas(16) uint32_t x[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), v);
    return uint64_t{x[0]} + x[1] + x[2] + x[3];
  };
  while (size >= 32) {
    const size_t steps = std::min(size, kAdlerRun) / 32;
    __m128i sum = zero, weighted = zero, earlier = zero;
    for (size_t i = 0; i < steps; ++i, p += 32) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      earlier = _mm_add_epi32(earlier, sum);
      sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_sad_epu8(v, zero), _mm_sad_epu8(u, zero)));
      const __m128i a0 = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w0);
      const __m128i a1 = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w1);
      const __m128i a2 = _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), w2);
      const __m128i a3 = _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), w3);
      weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_add_epi32(a0, a1), _mm_add_epi32(a2, a3)));
    }
    size -= steps * 32;
    b = static_cast<uint32_t>((b + uint64_t{a} * steps * 32 + lanes(weighted) + 32 * lanes(earlier)) % kAdlerBase);
    a = static_cast<uint32_t>((a + lanes(sum)) % kAdlerBase);
  }
#endif
  while (size > 0) {
    const size_t run = std::min(size, kAdlerRun);
    for (size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    p += run;
    size -= run;
    a %= kAdlerBase;
    b %= kAdlerBase;
  }
  return b << 16 | a;
}

namespace {

// Eight tables of the reflected polynomial 0xEDB88320: table 0 the CRC of one
// byte, table k that of a byte followed by k zero bytes, so that eight bytes
// are folded in at once.
struct CrcTables {
  uint32_t t[8][256];
  constexpr CrcTables() : t{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
  }
};

constexpr CrcTables kCrc;

}  // namespace

uint32_t crc32(const uint8_t* p, size_t size, uint32_t crc) {
  const auto& t = kCrc.t;
  crc = ~crc;
  for (; size >= 8; size -= 8, p += 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; size > 0; --size) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

namespace {

// Decodes the raw DEFLATE stream at the start of `data` into `o`; returns
// the number of input bytes the stream used.
base::Result<size_t> inflate_blocks(std::span<const uint8_t> data, Output& o) {
  BitReader br(data);
  std::unique_ptr<HuffmanTable> lit, dist;
  for (;;) {
    br.refill();
    uint32_t final_block = br.bits(1);
    uint32_t type = br.bits(2);
    const char* err = nullptr;
    if (type == 0) {
      err = stored_block(br, data, o);
    } else if (type == 1) {
      const FixedTables& fixed = fixed_tables();
      err = decode_huffman_block(br, o, fixed.literal, fixed.distance);
    } else if (type == 2) {
      if (!lit) {
        lit = std::make_unique<HuffmanTable>();
        dist = std::make_unique<HuffmanTable>();
      }
      err = read_dynamic_tables(br, *lit, *dist);
      if (!err) err = decode_huffman_block(br, o, *lit, *dist);
    } else {
      err = "inflate: invalid block type";
    }
    if (err) return base::fail(err);
    if (br.past_end()) return base::fail("inflate: truncated stream");
    if (final_block) break;
  }
  br.hand_back();
  return std::min(br.pos, data.size());
}

// Capacity reserved up front: the hint, else four times the input, within
// the limit and never more than kMaxReserve.
uint64_t initial_reserve(size_t input_size, uint64_t limit, uint64_t size_hint) {
  uint64_t reserve = size_hint ? std::min(limit, size_hint)
                               : std::min(limit, input_size > UINT64_MAX / 4 ? UINT64_MAX : input_size * 4);
  return std::min(reserve, kMaxReserve);
}

// An empty buffer with the initial capacity, taken from `room` when there is one.
base::Result<std::vector<uint8_t>> initial_buffer(size_t input_size, uint64_t limit, uint64_t size_hint,
                                                  OutputRoom* room) {
  std::vector<uint8_t> out;
  if (uint64_t reserve = initial_reserve(input_size, limit, size_hint)) {
    if (room && !room->take(reserve)) return base::fail("inflate: output too large");
    out.reserve(reserve);
  }
  return out;
}

}  // namespace

base::Result<size_t> inflate_into(std::span<const uint8_t> data, std::vector<uint8_t>& output,
                                  uint64_t limit, OutputRoom* room) {
  Output o(output, limit, room);
  if (const char* e = o.open()) return base::fail(e);
  return inflate_blocks(data, o);
}

base::Result<std::vector<uint8_t>> inflate(std::span<const uint8_t> data, uint64_t limit,
                                           uint64_t size_hint, OutputRoom* room) {
  auto out = initial_buffer(data.size(), limit, size_hint, room);
  if (!out) return out;
  auto r = inflate_into(data, *out, limit, room);
  if (!r) return base::fail(std::move(r.error()));
  return out;
}

namespace {

// Checks the zlib header; returns the stream body that follows it.
base::Result<std::span<const uint8_t>> zlib_body(std::span<const uint8_t> data) {
  if (data.size() < 2 || (data[0] & 0x8F) != 8 || (data[0] * 256 + data[1]) % 31 != 0)
    return base::fail("zlib: bad header");
  if (data[1] & 0x20) return base::fail("zlib preset dictionary not supported");
  return data.subspan(2);
}

// Checks the big-endian Adler-32 that follows the final block (`used` bytes
// into `body`) against the output's.
base::Result<void> check_adler(std::span<const uint8_t> body, size_t used, uint32_t adler) {
  if (body.size() - used < 4) return base::fail("zlib: truncated checksum");
  const uint8_t* t = body.data() + used;
  const uint32_t stored = uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3];
  if (stored != adler) return base::fail("zlib: checksum mismatch");
  return {};
}

}  // namespace

base::Result<std::vector<uint8_t>> zlib_decompress(std::span<const uint8_t> data, uint64_t limit,
                                                   uint64_t size_hint, OutputRoom* room) {
  auto body = zlib_body(data);
  if (!body) return base::fail(std::move(body.error()));
  auto out = initial_buffer(body->size(), limit, size_hint, room);
  if (!out) return out;
  auto used = inflate_into(*body, *out, limit, room);
  if (!used) return base::fail(std::move(used.error()));
  if (auto ok = check_adler(*body, *used, adler32(out->data(), out->size(), 1)); !ok)
    return base::fail(std::move(ok.error()));
  return out;
}

base::Result<size_t> zlib_decompress_into(std::span<const uint8_t> data, std::span<uint8_t> output) {
  auto body = zlib_body(data);
  if (!body) return base::fail(std::move(body.error()));
  size_t written = 0;
  {
    Output o(output);
    auto used = inflate_blocks(*body, o);
    if (!used) return base::fail(std::move(used.error()));
    written = o.pos;
    if (auto ok = check_adler(*body, *used, adler32(output.data(), written, 1)); !ok)
      return base::fail(std::move(ok.error()));
  }
  return written;
}

base::Result<uint64_t> zlib_decompress_to(std::span<const uint8_t> data, uint64_t limit, OutputSink& sink,
                                          size_t pending, size_t chunk) {
  auto body = zlib_body(data);
  if (!body) return base::fail(std::move(body.error()));
  // After a slide the window holds at most the history and `pending` bytes;
  // the room past them fits the longest match and three literals.
  const uint64_t wanted = uint64_t{kHistory} + pending + std::max<size_t>(chunk, 261);
  const size_t capacity = static_cast<size_t>(std::min(limit, wanted));
  // 16 bytes past the window let the sink load whole vectors at its end.
  auto window = std::make_unique_for_overwrite<uint8_t[]>(capacity + 16);
  Output o(std::span<uint8_t>(window.get(), capacity), limit, sink);
  auto used = inflate_blocks(*body, o);
  if (!used) return base::fail(std::move(used.error()));
  o.hand_over();
  if (auto ok = check_adler(*body, *used, o.adler); !ok) return base::fail(std::move(ok.error()));
  return limit - o.limit_end + o.pos;  // the bytes slid out and those still in the window
}

}  // namespace image::inflate
