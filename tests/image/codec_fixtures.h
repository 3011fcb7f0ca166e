// Test fixtures shared by the codec tests: deterministic sample data of
// several kinds, an LSB-first bit writer for hand-made streams, and a room
// that counts the bytes a decoder takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/allocations.h"

namespace fixtures {

// Deterministic pseudo-random numbers (xorshift), so fixtures never change.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
};

// Sample inputs: English-like text, random bytes, long runs, a mixture with
// far repeats, and the empty and one-byte cases.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> sample_inputs(size_t size = 100000) {
  static const char* const words[] = {"the ", "image ", "decoder ", "window ", "of ", "and ", "table ",
                                      "stream\n", "<div class=\"", "\">", "function(", ") { return ",
                                      "été ", "データ ", "0123456789", "Larkspan "};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  Rng rng(7);
  std::vector<uint8_t> text, random, runs, mixed;
  while (text.size() < size) {
    const char* w = words[rng.next() % 16];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
  }
  text.resize(size);
  for (size_t i = 0; i < size; ++i) random.push_back(static_cast<uint8_t>(rng.next()));
  while (runs.size() < size) runs.insert(runs.end(), 1 + rng.next() % 600, static_cast<uint8_t>(rng.next() % 4));
  runs.resize(size);
  while (mixed.size() < size) {
    uint32_t kind = rng.next() % 3;
    if (kind == 0 || mixed.size() < 64) {
      for (int i = 0; i < 50; ++i) mixed.push_back(static_cast<uint8_t>(rng.next() % 7 + 'a'));
    } else {
      size_t back = 1 + rng.next() % std::min<size_t>(mixed.size(), 40000);
      size_t len = 3 + rng.next() % 300;
      for (size_t i = 0; i < len; ++i) mixed.push_back(mixed[mixed.size() - back]);
    }
  }
  mixed.resize(size);
  out.push_back({"text", text});
  out.push_back({"random", random});
  out.push_back({"runs", runs});
  out.push_back({"mixed", mixed});
  out.push_back({"empty", {}});
  out.push_back({"one", {42}});
  return out;
}

using DirtyAllocations = testsupport::DirtyAllocations;

// Writes bits least significant first, as DEFLATE and Brotli read them.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t used = 0;  // bits used in the last byte
  void put(uint64_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      if (used == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used);
      used = (used + 1) & 7;
    }
  }
  // A prefix code of `len` bits, most significant bit first.
  void code(uint32_t value, uint32_t len) {
    for (uint32_t i = len; i-- > 0;) put((value >> i) & 1, 1);
  }
  void align() { used = 0; }
};

// Room that gives at most `left` bytes and counts what it gave.
struct CountingRoom final : image::OutputRoom {
  explicit CountingRoom(uint64_t bytes) : left(bytes) {}
  bool take(uint64_t bytes) override {
    if (bytes > left) return false;
    left -= bytes;
    taken += bytes;
    return true;
  }
  uint64_t left, taken = 0;
};

}  // namespace fixtures
