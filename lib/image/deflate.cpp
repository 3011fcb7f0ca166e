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

// Least-significant-bit-first output, as DEFLATE orders its bits.
class BitWriter {
 public:
  void put(uint32_t value, int count) {
    buffer_ |= uint64_t{value} << bits_;
    bits_ += count;
    while (bits_ >= 8) {
      out_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  // Huffman codes go most significant bit first.
  void put_code(uint32_t code, int count) {
    uint32_t reversed = 0;
    for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1) << (count - 1 - i);
    put(reversed, count);
  }
  void align() {
    if (bits_ > 0) put(0, 8 - bits_);
  }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // The bytes written so far, a partly written last byte included.
  size_t size() const { return out_.size() + (bits_ > 0 ? 1 : 0); }
  void clear() {
    out_.clear();
    buffer_ = 0;
    bits_ = 0;
  }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  uint64_t buffer_ = 0;
  int bits_ = 0;
};

// The fixed literal/length code of a symbol 0..287.
void put_fixed_symbol(BitWriter& w, uint32_t sym) {
  if (sym < 144) w.put_code(0x30 + sym, 8);
  else if (sym < 256) w.put_code(0x190 + sym - 144, 9);
  else if (sym < 280) w.put_code(sym - 256, 7);
  else w.put_code(0xC0 + sym - 280, 8);
}

void put_token(BitWriter& w, const uint8_t* input, size_t& pos, Token t) {
  if (t.distance == 0) {
    put_fixed_symbol(w, input[pos++]);
    return;
  }
  size_t li = std::upper_bound(kLengthBase.begin(), kLengthBase.end(), t.length) - kLengthBase.begin() - 1;
  if (t.length == 258) li = 28;
  put_fixed_symbol(w, 257 + static_cast<uint32_t>(li));
  w.put(t.length - kLengthBase[li], kLengthExtra[li]);
  size_t di = std::upper_bound(kDistBase.begin(), kDistBase.end(), t.distance) - kDistBase.begin() - 1;
  w.put_code(static_cast<uint32_t>(di), 5);
  w.put(t.distance - kDistBase[di], kDistExtra[di]);
  pos += t.length;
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
std::vector<Token> tokenize(std::span<const uint8_t> in) {
  const size_t n = in.size();
  const uint8_t* b = in.data();
  std::vector<Token> tokens;
  tokens.reserve(n / 2 + 16);
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  std::vector<int32_t> chain(n, -1);
  auto insert = [&](size_t p) {
    if (p + kMinMatch > n) return;
    uint32_t h = hash_at(b + p);
    chain[p] = head[h];
    head[h] = static_cast<int32_t>(p);
  };
  size_t k = 0;
  while (k < n) {
    int best = 0, best_dist = 0;
    if (k + kMinMatch <= n) {
      const int limit = static_cast<int>(std::min<size_t>(n - k, kMaxMatch));
      int examined = 0;
      for (int32_t t = head[hash_at(b + k)]; t != -1 && static_cast<int32_t>(k) - t <= kWindow &&
                                             examined < kMaxCandidates;
           t = chain[t], ++examined) {
        const int probe = std::min(limit - 1, best);
        if (b[t + probe] != b[k + probe]) continue;
        const int len = match_length(b + t, b + k, limit);
        if (len > best) {
          best = len;
          best_dist = static_cast<int>(k) - t;
          if (len == limit) break;
        }
      }
    }
    if (best >= kMinMatch) {
      tokens.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(best_dist)});
      for (size_t p = k; p < k + best; ++p) insert(p);
      k += best;
    } else {
      tokens.push_back({1, 0});
      insert(k);
      ++k;
    }
  }
  return tokens;
}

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

std::vector<uint8_t> compress_chunk(std::span<const uint8_t> input, bool final) {
  if (input.empty()) {
    if (final) return {0x03, 0x00};
    return {0x00, 0x00, 0x00, 0xFF, 0xFF};
  }
  BitWriter w;
  const std::vector<Token> tokens = tokenize(input);
  size_t pos = 0;
  for (size_t start = 0; start < tokens.size(); start += kBlockTokens) {
    const size_t end = std::min(tokens.size(), start + kBlockTokens);
    w.put(final && end == tokens.size() ? 1 : 0, 1);
    w.put(1, 2);
    for (size_t i = start; i < end; ++i) put_token(w, input.data(), pos, tokens[i]);
    w.put_code(0, 7);
  }
  if (final) w.align();
  const size_t n = input.size();
  if (w.size() > n + 5 * ((n + kStoredMax - 1) / kStoredMax) + 5) {
    w.clear();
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
