// HPACK header compression for HTTP/2: prefixed integers, string literals with
// the canonical Huffman code, the static and dynamic tables, and the decoder
// and encoder of one connection.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/headers.h"

namespace net::hpack {

// The integer at `pos` with an N-bit prefix (1 to 8); the bits of the first
// byte above the prefix are the caller's. Moves `pos` past it.
base::Result<uint64_t> decode_int(std::span<const uint8_t> data, size_t& pos, int prefix_bits);
// The string literal at `pos` (H flag in bit 7, 7-bit length); invalid UTF-8
// becomes U+FFFD. Moves `pos` past it.
base::Result<std::string> decode_string(std::span<const uint8_t> data, size_t& pos);
base::Result<std::vector<uint8_t>> huffman_decode(std::span<const uint8_t> data);

// Appends `value` with an N-bit prefix, `flags` OR-ed into the first byte.
void encode_int(uint64_t value, int prefix_bits, uint8_t flags, std::vector<uint8_t>& out);
// Appends an HPACK string literal: Huffman-coded when allowed and shorter.
void encode_string(std::string_view bytes, bool allow_huffman, std::vector<uint8_t>& out);
// Appends a string whose length has an N-bit prefix and whose H flag is the
// bit above it: Huffman-coded when shorter.
void encode_string_prefixed(std::string_view bytes, int prefix_bits, uint8_t flags, std::vector<uint8_t>& out);
void huffman_encode(std::string_view bytes, std::vector<uint8_t>& out);
size_t huffman_encoded_len(std::string_view bytes);

struct StaticEntry {
  std::string_view name;
  std::string_view value;
};
// Index 1 is STATIC_TABLE[0].
extern const std::array<StaticEntry, 61> STATIC_TABLE;

// Entries the peer's blocks (or ours) have inserted, the newest first.
class DynamicTable {
 public:
  explicit DynamicTable(uint64_t max_size) : max_size_(max_size) {}

  static uint64_t entry_size(std::string_view name, std::string_view value) {
    return name.size() + value.size() + 32;
  }
  void insert(std::string name, std::string value);
  // Sets the maximum and evicts the oldest entries until the table fits.
  void set_max_size(uint64_t max_size);
  // The entry `position` places after the newest (0 is the newest).
  const std::pair<std::string, std::string>* at(size_t position) const {
    return position < entries_.size() ? &entries_[position] : nullptr;
  }
  size_t count() const { return entries_.size(); }
  uint64_t size() const { return size_; }
  uint64_t max_size() const { return max_size_; }

 private:
  void evict_to(uint64_t room);

  std::deque<std::pair<std::string, std::string>> entries_;
  uint64_t size_ = 0;
  uint64_t max_size_;
};

// The decoded size (names, values and 32 per field) above which a header list
// is refused: the SETTINGS_MAX_HEADER_LIST_SIZE this client announces.
inline constexpr uint64_t kMaxHeaderListSize = 262144;

struct DecodedBlock {
  Headers fields;
  bool too_large = false;  // the fields passed kMaxHeaderListSize and were dropped
};

// The decoder of one connection's response header blocks.
class Decoder {
 public:
  // A header block whose CONTINUATION frames are still awaited.
  struct PendingBlock {
    std::vector<uint8_t> fragment;
    uint32_t stream_id = 0;
    bool end_stream = false;
  };

  // Decodes a whole block, keeping the table in step even when the fields are
  // too many to keep.
  base::Result<DecodedBlock> decode_block(std::span<const uint8_t> block);

  DynamicTable table{4096};
  // The largest table size a size update may set: what this client allows.
  uint64_t limit = 4096;
  std::optional<PendingBlock> pending;
};

// The encoder of one connection's request header blocks.
class Encoder {
 public:
  // Appends the header block of `fields`.
  void encode_fields(const Headers& fields, std::vector<uint8_t>& out);
  // Applies the peer's SETTINGS_HEADER_TABLE_SIZE (at most 4096 is used).
  void set_peer_table_size(uint64_t size);

  DynamicTable table{4096};
  std::optional<uint64_t> pending_size_update;
  bool huffman = true;
};

}  // namespace net::hpack
