#include "js/idb/wire.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "base/utf.h"

namespace js::idb::wire {

void put_varint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

void put_zigzag(Bytes& out, int32_t n) {
  put_varint(out, uint32_t((uint32_t(n) << 1) ^ uint32_t(n >> 31)));
}

void put_f64(Bytes& out, double d) {
  uint64_t bits = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; i++) out.push_back(uint8_t(bits >> (8 * i)));
}

void put_bytes(Bytes& out, std::span<const uint8_t> b) {
  put_varint(out, b.size());
  out.insert(out.end(), b.begin(), b.end());
}

void put_text(Bytes& out, const std::string& s) {
  put_bytes(out, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

std::optional<uint8_t> read_byte(Reader& r) {
  if (r.done()) return std::nullopt;
  return r.data[r.pos++];
}

std::optional<uint64_t> read_varint(Reader& r) {
  uint64_t v = 0;
  size_t at = r.pos;
  for (int i = 0; i < 10; i++) {
    if (at >= r.data.size()) return std::nullopt;
    uint8_t b = r.data[at++];
    v |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      r.pos = at;
      return v;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> read_u32(Reader& r) {
  Reader probe = r;
  auto v = read_varint(probe);
  if (!v || *v >= (uint64_t(1) << 32)) return std::nullopt;
  r = probe;
  return uint32_t(*v);
}

std::optional<int32_t> read_zigzag(Reader& r) {
  auto v = read_u32(r);
  if (!v) return std::nullopt;
  return int32_t((*v >> 1) ^ (0u - (*v & 1)));
}

std::optional<double> read_f64(Reader& r) {
  if (r.left() < 8) return std::nullopt;
  uint64_t bits = 0;
  for (int i = 0; i < 8; i++) bits |= uint64_t(r.data[r.pos + i]) << (8 * i);
  r.pos += 8;
  return std::bit_cast<double>(bits);
}

std::optional<uint64_t> read_count(Reader& r) {
  Reader probe = r;
  auto v = read_varint(probe);
  if (!v || *v > probe.left()) return std::nullopt;
  r = probe;
  return v;
}

std::optional<std::span<const uint8_t>> read_bytes(Reader& r) {
  Reader probe = r;
  auto n = read_varint(probe);
  if (!n || *n > probe.left()) return std::nullopt;
  auto out = probe.data.subspan(probe.pos, size_t(*n));
  probe.pos += size_t(*n);
  r = probe;
  return out;
}

// Script strings reach the clone records in the engine's 8-bit form, where
// a lone surrogate takes the three bytes its code point would have in UTF-8
// (ED A0..BF 80..BF). Those count as text: the check runs on a copy where
// each stands for a character of the same length that UTF-8 allows.
namespace {

bool is_text(std::string_view s) {
  if (base::is_valid_utf8(s)) return true;
  std::string t(s);
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    const auto b0 = uint8_t(t[i]), b1 = uint8_t(t[i + 1]), b2 = uint8_t(t[i + 2]);
    if (b0 == 0xED && (b1 & 0xE0) == 0xA0 && (b2 & 0xC0) == 0x80) t[i + 1] = char(0x80);
  }
  return base::is_valid_utf8(t);
}

}  // namespace

std::optional<std::string> read_text(Reader& r) {
  Reader probe = r;
  auto b = read_bytes(probe);
  if (!b) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(b->data()), b->size());
  if (!is_text(s)) return std::nullopt;
  r = probe;
  return s;
}

std::optional<std::vector<uint32_t>> read_u32_words(std::span<const uint8_t> b) {
  if (b.size() % 4 != 0) return std::nullopt;
  std::vector<uint32_t> words(b.size() / 4);
  for (size_t i = 0; i < words.size(); i++) {
    words[i] = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
               uint32_t(b[4 * i + 3]) << 24;
  }
  return words;
}

}  // namespace js::idb::wire
