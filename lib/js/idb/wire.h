// The byte primitives of IndexedDB's stored values and database files:
// LEB128 varints, zigzag integers, little-endian doubles, length-prefixed
// bytes and text, and counts bounded by the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace js::idb::wire {

using Bytes = std::vector<uint8_t>;

void put_varint(Bytes& out, uint64_t v);
void put_zigzag(Bytes& out, int32_t n);
void put_f64(Bytes& out, double d);
void put_bytes(Bytes& out, std::span<const uint8_t> b);
void put_text(Bytes& out, const std::string& s);

// A read position over a byte run. Every reader advances it only past what
// it accepts and answers none on a failure.
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;

  size_t left() const { return data.size() - pos; }
  bool done() const { return pos >= data.size(); }
};

std::optional<uint8_t> read_byte(Reader& r);
// At most ten bytes, the tenth giving only bit 63.
std::optional<uint64_t> read_varint(Reader& r);
// A varint below 2^32.
std::optional<uint32_t> read_u32(Reader& r);
std::optional<int32_t> read_zigzag(Reader& r);
std::optional<double> read_f64(Reader& r);
// A varint no larger than the bytes still unread.
std::optional<uint64_t> read_count(Reader& r);
// A length and that many bytes, as a view into the input.
std::optional<std::span<const uint8_t>> read_bytes(Reader& r);
// Bytes that must be valid UTF-8 (lone surrogates allowed in their
// three-byte form, as the engine writes them), copied.
std::optional<std::string> read_text(Reader& r);
// A byte run whose length is a multiple of 4 as little-endian words.
std::optional<std::vector<uint32_t>> read_u32_words(std::span<const uint8_t> b);

}  // namespace js::idb::wire
