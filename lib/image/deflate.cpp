#include "image/deflate.h"
#include "image/deflate_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace image::deflate {
namespace {

using namespace deflate_tables;

constexpr int32_t kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxCandidates = 48;
constexpr size_t kBlockTokens = 65536;
constexpr size_t kStoredMax = 65535;
constexpr int kHashBits = 15;

// A literal (distance 0) or a match of `length` bytes `distance` back.
struct Token {
  uint16_t length;
  uint16_t distance;
};

// The low `count` bits of `code` in the other order.
uint32_t reversed_bits(uint32_t code, int count) {
  uint32_t r = 0;
  for (int i = 0; i < count; ++i) r |= ((code >> i) & 1) << (count - 1 - i);
  return r;
}

// Least-significant-bit-first output, as DEFLATE orders its bits, into
// room made before writing.
class BitWriter {
 public:
  // Room for `n` more bytes; put() and align() write without checking.
  void reserve(size_t n) {
    if (out_.size() < used_ + n + 8) out_.resize(used_ + n + 8);
  }
  // At most 32 bits at a time; four whole bytes leave once 32 are waiting.
  void put(uint32_t value, int count) {
    buffer_ |= uint64_t{value} << bits_;
    bits_ += count;
    if (bits_ < 32) return;
    const uint32_t four = uint32_t(buffer_);
    std::memcpy(out_.data() + used_, &four, 4);  // little-endian: the first byte lowest
    used_ += 4;
    buffer_ >>= 32;
    bits_ -= 32;
  }
  // Huffman codes go most significant bit first.
  void put_code(uint32_t code, int count) { put(reversed_bits(code, count), count); }
  void align() {
    if (bits_ % 8) put(0, 8 - bits_ % 8);
    flush();
  }
  void bytes(std::span<const uint8_t> b) {
    flush();
    std::memcpy(out_.data() + used_, b.data(), b.size());
    used_ += b.size();
  }
  // How many bits were written so far.
  size_t bit_count() const { return used_ * 8 + size_t(bits_); }
  // Sets bit `at` (a bit_count() of earlier) to 1.
  void set_bit(size_t at) {
    if (at / 8 < used_) out_[at / 8] |= uint8_t(1u << (at % 8));
    else buffer_ |= uint64_t{1} << (at - used_ * 8);
  }
  // The bytes written so far, a partly written last byte included.
  size_t size() const { return used_ + size_t(bits_ + 7) / 8; }
  void clear() {
    used_ = 0;
    buffer_ = 0;
    bits_ = 0;
  }
  base::OverwriteVector<uint8_t> take() {
    flush();
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // The waiting whole bytes go out.
  void flush() {
    for (; bits_ >= 8; bits_ -= 8, buffer_ >>= 8) out_[used_++] = uint8_t(buffer_);
  }

  base::OverwriteVector<uint8_t> out_;  // room made is written only as bytes go out
  size_t used_ = 0;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

// The fixed literal/length code of a symbol 0..287 (most significant bit
// first).
uint32_t fixed_code(uint32_t sym, int& count) {
  if (sym < 144) return count = 8, 0x30 + sym;
  if (sym < 256) return count = 9, 0x190 + sym - 144;
  if (sym < 280) return count = 7, sym - 256;
  return count = 8, 0xC0 + sym - 280;
}

// The codes as they are written, first bit lowest: every fixed
// literal/length code, and for every match length and distance its code
// with its extra bits after it, so that a symbol is one write.
struct Codes {
  struct Code {
    uint32_t bits;
    uint8_t count;
  };
  std::array<Code, 256> literal;
  std::array<Code, kMaxMatch + 1> length;  // the code of length index, then its extra bits
  std::array<uint8_t, 256> small_distance;  // the index of distances 1..256
  std::array<uint8_t, 256> large_distance;  // of distances 257..32768, by (distance - 1) >> 7
  std::array<uint32_t, 30> distance;         // the five bits of each distance code

  Codes() {
    for (uint32_t sym = 0; sym < 256; ++sym) {
      int count = 0;
      const uint32_t code = fixed_code(sym, count);
      literal[sym] = {reversed_bits(code, count), uint8_t(count)};
    }
    for (uint32_t len = kMinMatch; len <= kMaxMatch; ++len) {
      size_t li = std::upper_bound(kLengthBase.begin(), kLengthBase.end(), len) - kLengthBase.begin() - 1;
      if (len == 258) li = 28;
      int count = 0;
      const uint32_t fixed = fixed_code(257 + uint32_t(li), count), code = reversed_bits(fixed, count);
      length[len] = {code | (len - kLengthBase[li]) << count, uint8_t(count + kLengthExtra[li])};
    }
    auto index = [](uint32_t d) {
      return uint8_t(std::upper_bound(kDistBase.begin(), kDistBase.end(), d) - kDistBase.begin() - 1);
    };
    for (uint32_t d = 1; d <= 256; ++d) small_distance[d - 1] = index(d);
    for (uint32_t k = 2; k < 256; ++k) large_distance[k] = index((k << 7) + 1);
    for (uint32_t di = 0; di < distance.size(); ++di) distance[di] = reversed_bits(di, 5);
  }
  uint32_t distance_index(uint32_t d) const {
    return d <= 256 ? small_distance[d - 1] : large_distance[(d - 1) >> 7];
  }
};

const Codes& codes() {
  static const Codes table;
  return table;
}

void put_token(BitWriter& w, const Codes& c, uint8_t literal, Token t) {
  if (t.distance == 0) {
    const Codes::Code& lit = c.literal[literal];
    w.put(lit.bits, lit.count);
    return;
  }
  const Codes::Code& len = c.length[t.length];
  w.put(len.bits, len.count);
  const uint32_t di = c.distance_index(t.distance);
  w.put(c.distance[di] | uint32_t(t.distance - kDistBase[di]) << 5, 5 + kDistExtra[di]);
}

uint32_t hash_at(const uint8_t* b) {
  uint32_t v = b[0] | b[1] << 8 | b[2] << 16;
  return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

// How many leading bytes of `a` and `b` agree, at most `limit`; eight bytes
// a step while both have them.
int match_length(const uint8_t* a, const uint8_t* b, int limit) {
  int len = 0;
  while (len + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + std::countr_zero(x ^ y) / 8;
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// Greedy matching over hash chains, newest candidate first.
class Matcher {
 public:
  explicit Matcher(std::span<const uint8_t> in)
      : b_(in.data()), n_(in.size()), head_(size_t{1} << kHashBits, -1), chain_(std::min(n_, kSlots), -1) {}

  // The token at `k`: the longest match of at least three bytes, else a
  // literal. Every position it covers is inserted.
  Token next(size_t k) {
    if (k + kMinMatch > n_) return {1, 0};
    const uint32_t h = hash_at(b_ + k);
    const int32_t newest = head_[h];
    int best = 0, best_dist = 0;
    const int limit = static_cast<int>(std::min<size_t>(n_ - k, kMaxMatch));
    int examined = 0;
    for (int32_t t = newest; t != -1 && static_cast<int32_t>(k) - t <= kWindow && examined < kMaxCandidates;
         t = chain_[size_t(t) % kSlots], ++examined) {
      const int probe = std::min(limit - 1, best);
      if (b_[t + probe] != b_[k + probe]) continue;
      const int len = match_length(b_ + t, b_ + k, limit);
      if (len > best) {
        best = len;
        best_dist = static_cast<int>(k) - t;
        if (len == limit) break;
      }
    }
    // k joins the chain just walked.
    chain_[k % kSlots] = newest;
    head_[h] = static_cast<int32_t>(k);
    if (best < kMinMatch) return {1, 0};
    for (size_t p = k + 1; p < k + best; ++p) insert(p);
    return {static_cast<uint16_t>(best), static_cast<uint16_t>(best_dist)};
  }

 private:
  // The link of position p is kept at p mod the window: a position is
  // followed only while it is within the window of the one looked up, and
  // the position a window later, which takes its slot, is not inserted
  // before that one is looked up.
  static constexpr size_t kSlots = size_t(kWindow);

  void insert(size_t p) {
    if (p + kMinMatch > n_) return;
    const uint32_t h = hash_at(b_ + p);
    chain_[p % kSlots] = head_[h];
    head_[h] = static_cast<int32_t>(p);
  }

  const uint8_t* b_;
  size_t n_;
  std::vector<int32_t> head_;
  std::vector<int32_t> chain_;
};

void write_stored(BitWriter& w, std::span<const uint8_t> in, bool final) {
  size_t off = 0;
  do {
    const size_t len = std::min(in.size() - off, kStoredMax);
    const bool last = off + len == in.size();
    w.put(final && last ? 1 : 0, 1);
    w.put(0, 2);
    w.align();
    const uint8_t header[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                               static_cast<uint8_t>(~len), static_cast<uint8_t>(~len >> 8)};
    w.bytes(header);
    w.bytes(in.subspan(off, len));
    off += len;
  } while (off < in.size());
}

}  // namespace

base::OverwriteVector<uint8_t> compress_chunk(std::span<const uint8_t> input, bool final) {
  if (input.empty()) {
    if (final) return {0x03, 0x00};
    return {0x00, 0x00, 0x00, 0xFF, 0xFF};
  }
  const size_t n = input.size();
  BitWriter w;
  // Nine bits a byte at most, and a block's header and end per token run.
  w.reserve(n + n / 8 + 16 + 2 * (n / kBlockTokens));
  const Codes& table = codes();
  Matcher matcher(input);
  // Blocks of kBlockTokens tokens; the header of the last gets the final
  // bit once it is known to be the last.
  size_t header = w.bit_count(), in_block = 0;
  w.put(0, 1);
  w.put(1, 2);
  for (size_t k = 0; k < n; ++in_block) {
    if (in_block == kBlockTokens) {
      w.put_code(0, 7);
      header = w.bit_count();
      w.put(0, 1);
      w.put(1, 2);
      in_block = 0;
    }
    const Token t = matcher.next(k);
    put_token(w, table, input[k], t);
    k += t.length;
  }
  w.put_code(0, 7);
  if (final) w.set_bit(header);
  if (final) w.align();
  if (w.size() > n + 5 * ((n + kStoredMax - 1) / kStoredMax) + 5) {
    w.clear();
    w.reserve(n + 5 * ((n + kStoredMax - 1) / kStoredMax) + 16);
    write_stored(w, input, final);
  }
  if (!final) {
    w.put(0, 3);
    w.align();
    const uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
    w.bytes(empty);
  }
  return w.take();
}

}  // namespace image::deflate
