/*
 * Turns HTTP/2 header blocks into field lists and back. Decoding reads each instruction's leading
 * bits, then its prefixed integer and strings, the latter through Huffman decoding where flagged
 * and UTF-8 repair; encoding picks an index or a literal for each field. Both directions share the
 * static table and one set of Huffman tables built on first use, but each Decoder and Encoder owns
 * a dynamic table. That table changes with the blocks and has to match the peer's, so blocks must
 * be decoded in the order received and sent in the order encoded.
 */
#include "net/hpack.h"

#include "base/utf.h"

namespace net::hpack {

namespace {

// The code length of every symbol (256 is EOS), as the HPACK Huffman code
// assigns them; the codes follow by canonical assignment.
constexpr uint8_t kCodeLengths[257] = {
    13, 23, 28, 28, 28, 28, 28, 28, 28, 24, 30, 28, 28, 30, 28, 28,
    28, 28, 28, 28, 28, 28, 30, 28, 28, 28, 28, 28, 28, 28, 28, 28,
    6, 10, 10, 12, 13, 6, 8, 11, 10, 10, 8, 11, 8, 6, 6, 6,
    5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 7, 8, 15, 6, 12, 10,
    13, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 8, 13, 19, 13, 14, 6,
    15, 5, 6, 5, 6, 5, 6, 6, 6, 5, 7, 7, 6, 6, 6, 5,
    6, 7, 6, 5, 5, 6, 7, 7, 7, 7, 7, 15, 11, 14, 13, 28,
    20, 22, 20, 20, 22, 22, 22, 23, 22, 23, 23, 23, 23, 23, 24, 23,
    24, 24, 22, 23, 24, 23, 23, 23, 23, 21, 22, 23, 22, 23, 23, 24,
    22, 21, 20, 22, 22, 23, 23, 21, 23, 22, 22, 24, 21, 22, 23, 23,
    21, 21, 22, 21, 23, 22, 23, 23, 20, 22, 22, 22, 23, 22, 22, 23,
    26, 26, 20, 19, 22, 23, 22, 25, 26, 26, 26, 27, 27, 26, 24, 25,
    19, 21, 26, 27, 27, 26, 27, 24, 21, 21, 26, 26, 28, 27, 27, 27,
    20, 24, 20, 21, 22, 21, 21, 23, 22, 22, 25, 25, 24, 24, 26, 23,
    26, 27, 26, 26, 27, 27, 27, 27, 27, 28, 27, 27, 27, 27, 27, 26,
    30,
};

constexpr int kMaxCodeLength = 30;
// One past the byte values, so it has to be caught before a symbol is narrowed to uint8_t, where
// it would become 0.
constexpr uint16_t kEos = 256;

// `code` and `length` are looked up by symbol when encoding. The rest serves decoding: codes of
// one length are consecutive numbers, so the first code, the count and the place in `symbols`
// where that length starts are enough to find a symbol.
struct HuffmanTables {
  uint32_t code[257];
  uint8_t length[257];
  uint32_t first_code[kMaxCodeLength + 1];
  uint32_t count[kMaxCodeLength + 1];
  uint32_t first_index[kMaxCodeLength + 1];
  uint16_t symbols[257];
};

HuffmanTables build_tables() {
  HuffmanTables t{};
  for (int s = 0; s < 257; ++s) {
    t.length[s] = kCodeLengths[s];
    ++t.count[kCodeLengths[s]];
  }
  uint32_t next_code = 0;
  uint32_t index = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    // The first code of a length follows the last of the shorter one, with a 0 bit appended. Ten
    // symbols have 5 bits, codes 0 to 9, so the 6-bit codes start at (0 + 10) << 1 = 20.
    next_code = len == 1 ? 0 : (t.first_code[len - 1] + t.count[len - 1]) << 1;
    t.first_code[len] = next_code;
    t.first_index[len] = index;
    for (int s = 0; s < 257; ++s) {
      if (kCodeLengths[s] != len) continue;
      t.code[s] = next_code++;
      t.symbols[index++] = static_cast<uint16_t>(s);
    }
  }
  return t;
}

const HuffmanTables& tables() {
  static const HuffmanTables built = build_tables();
  return built;
}

std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string to_text(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  return base::sanitize_utf8(bytes);
}

}  // namespace

// The position is the wire index less one, so entries can't be moved or added: index 8 has to stay
// ":status" "200".
const std::array<StaticEntry, 61> STATIC_TABLE = {{
    {":authority", ""},
    {":method", "GET"},
    {":method", "POST"},
    {":path", "/"},
    {":path", "/index.html"},
    {":scheme", "http"},
    {":scheme", "https"},
    {":status", "200"},
    {":status", "204"},
    {":status", "206"},
    {":status", "304"},
    {":status", "400"},
    {":status", "404"},
    {":status", "500"},
    {"accept-charset", ""},
    {"accept-encoding", "gzip, deflate"},
    {"accept-language", ""},
    {"accept-ranges", ""},
    {"accept", ""},
    {"access-control-allow-origin", ""},
    {"age", ""},
    {"allow", ""},
    {"authorization", ""},
    {"cache-control", ""},
    {"content-disposition", ""},
    {"content-encoding", ""},
    {"content-language", ""},
    {"content-length", ""},
    {"content-location", ""},
    {"content-range", ""},
    {"content-type", ""},
    {"cookie", ""},
    {"date", ""},
    {"etag", ""},
    {"expect", ""},
    {"expires", ""},
    {"from", ""},
    {"host", ""},
    {"if-match", ""},
    {"if-modified-since", ""},
    {"if-none-match", ""},
    {"if-range", ""},
    {"if-unmodified-since", ""},
    {"last-modified", ""},
    {"link", ""},
    {"location", ""},
    {"max-forwards", ""},
    {"proxy-authenticate", ""},
    {"proxy-authorization", ""},
    {"range", ""},
    {"referer", ""},
    {"refresh", ""},
    {"retry-after", ""},
    {"server", ""},
    {"set-cookie", ""},
    {"strict-transport-security", ""},
    {"transfer-encoding", ""},
    {"user-agent", ""},
    {"vary", ""},
    {"via", ""},
    {"www-authenticate", ""},
}};

base::Result<uint64_t> decode_int(std::span<const uint8_t> data, size_t& pos, int prefix_bits) {
  if (pos >= data.size()) return base::fail("truncated integer");
  const uint64_t mask = (uint64_t{1} << prefix_bits) - 1;
  uint64_t value = data[pos++] & mask;
  // A full prefix means more bytes follow. With a 4-bit prefix, 0F 9D 02 is 15 + 29 + (2 << 7) =
  // 300.
  if (value < mask) return value;
  // Takes at most five continuation bytes, 35 bits, so the sum can't wrap in 64 bits. When the
  // fifth still asks for more, the input either ends there (truncated) or goes on (overflow).
  for (int shift = 0; shift <= 28; shift += 7) {
    if (pos >= data.size()) return base::fail("truncated integer");
    const uint8_t byte = data[pos++];
    value += uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  if (pos >= data.size()) return base::fail("truncated integer");
  return base::fail("integer overflow");
}

base::Result<std::vector<uint8_t>> huffman_decode(std::span<const uint8_t> data) {
  const HuffmanTables& t = tables();
  std::vector<uint8_t> out;
  // The shortest code has 5 bits, so this is the most symbols the input can hold.
  out.reserve(data.size() * 8 / 5);
  uint32_t code = 0;
  int len = 0;
  for (uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      code = (code << 1) | ((byte >> bit) & 1u);
      ++len;
      // The byte 1F is 00011 followed by 111. After five bits `code` is 3, while first_code[5] and
      // first_index[5] are 0, so symbols[3] gives 'a'; the three ones left over are padding.
      const uint32_t offset = code - t.first_code[len];
      if (code >= t.first_code[len] && offset < t.count[len]) {
        const uint16_t symbol = t.symbols[t.first_index[len] + offset];
        if (symbol == kEos) return base::fail("EOS in Huffman string");
        out.push_back(static_cast<uint8_t>(symbol));
        code = 0;
        len = 0;
      } else if (len >= kMaxCodeLength) {
        return base::fail("bad Huffman code");
      }
    }
  }
  // What is left must be fewer than 8 bits, all ones; an empty input passes with `len` and `code`
  // both 0.
  if (len >= 8 || code != (uint32_t{1} << len) - 1) return base::fail("bad Huffman padding");
  return out;
}

base::Result<std::string> decode_string(std::span<const uint8_t> data, size_t& pos) {
  if (pos >= data.size()) return base::fail("truncated string");
  // Read before decode_int moves `pos` off this byte.
  const bool huffman = (data[pos] & 0x80) != 0;
  auto length = decode_int(data, pos, 7);
  if (!length) return base::fail(length.error());
  if (*length > data.size() - pos) return base::fail("truncated string");
  auto bytes = data.subspan(pos, *length);
  pos += *length;
  if (!huffman) return to_text(as_text(bytes));
  auto decoded = huffman_decode(bytes);
  if (!decoded) return base::fail(decoded.error());
  return to_text(as_text(*decoded));
}

void encode_int(uint64_t value, int prefix_bits, uint8_t flags, std::vector<uint8_t>& out) {
  const uint64_t mask = (uint64_t{1} << prefix_bits) - 1;
  if (value < mask) {
    out.push_back(static_cast<uint8_t>(flags | value));
    return;
  }
  out.push_back(static_cast<uint8_t>(flags | mask));
  value -= mask;
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

size_t huffman_encoded_len(std::string_view bytes) {
  const HuffmanTables& t = tables();
  uint64_t bits = 0;
  for (unsigned char c : bytes) bits += t.length[c];
  return (bits + 7) / 8;
}

void huffman_encode(std::string_view bytes, std::vector<uint8_t>& out) {
  const HuffmanTables& t = tables();
  uint64_t acc = 0;
  int pending = 0;
  for (unsigned char c : bytes) {
    // Bits already written stay in the upper part of `acc` and drop off by shifting or by the
    // cast. At most 7 bits wait when up to 30 are added, so those still needed fit.
    acc = (acc << t.length[c]) | t.code[c];
    pending += t.length[c];
    while (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<uint8_t>(acc >> pending));
    }
  }
  // Fills the last byte with ones, as huffman_decode expects: 'a' leaves 00011, giving 18 | 07 =
  // 1F in hex.
  if (pending > 0) out.push_back(static_cast<uint8_t>((acc << (8 - pending)) | (0xFFu >> pending)));
}

void encode_string_prefixed(std::string_view bytes, int prefix_bits, uint8_t flags, std::vector<uint8_t>& out) {
  const size_t huffman_len = huffman_encoded_len(bytes);
  // Equal lengths go out raw, which includes the empty string. `prefix_bits` can be at most 7,
  // since the H flag needs the bit above it in the same byte.
  if (huffman_len < bytes.size()) {
    encode_int(huffman_len, prefix_bits, static_cast<uint8_t>(flags | (1u << prefix_bits)), out);
    huffman_encode(bytes, out);
    return;
  }
  encode_int(bytes.size(), prefix_bits, flags, out);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void encode_string(std::string_view bytes, bool allow_huffman, std::vector<uint8_t>& out) {
  if (allow_huffman) return encode_string_prefixed(bytes, 7, 0, out);
  encode_int(bytes.size(), 7, 0, out);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void DynamicTable::evict_to(uint64_t room) {
  while (size_ > room && !entries_.empty()) {
    size_ -= entry_size(entries_.back().first, entries_.back().second);
    entries_.pop_back();
  }
}

void DynamicTable::insert(std::string name, std::string value) {
  const uint64_t size = entry_size(name, value);
  // An entry too big for the table isn't an error: it empties the table and isn't stored. This
  // also keeps the subtraction below from wrapping.
  if (size > max_size_) {
    entries_.clear();
    size_ = 0;
    return;
  }
  evict_to(max_size_ - size);
  entries_.emplace_front(std::move(name), std::move(value));
  size_ += size;
}

void DynamicTable::set_max_size(uint64_t max_size) {
  max_size_ = max_size;
  evict_to(max_size);
}

namespace {

// The (name, value) an index names: static below 62, dynamic from 62.
const std::pair<std::string, std::string>* dynamic_entry(const DynamicTable& table, uint64_t index) {
  // Index 62 is position 0, the newest entry, so an entry's index grows by one with each
  // insertion. The pointer must not be used once its entry is evicted.
  return index >= 62 && index - 62 < table.count() ? table.at(static_cast<size_t>(index - 62)) : nullptr;
}

}  // namespace

// Each instruction is told by its top bits: 1 an index, 001 a table size update, 01 a literal that
// is also inserted, and the remaining 0000 and 0001 a literal that isn't. The byte 88 is index 8,
// ":status" "200". On failure the table keeps the changes made so far, so it can no longer be
// relied on to match the peer's.
base::Result<DecodedBlock> Decoder::decode_block(std::span<const uint8_t> block) {
  DecodedBlock result;
  uint64_t list_size = 0;
  bool seen_field = false;
  // Counts a field against the list size; keeps it while the list fits. A
  // list that has passed the size keeps nothing more, so a block of
  // references to one large entry costs no copies.
  auto add = [&](std::string_view name, std::string_view value) {
    seen_field = true;
    list_size += DynamicTable::entry_size(name, value);
    if (result.too_large) return;
    if (list_size > kMaxHeaderListSize) {
      result.too_large = true;
      result.fields.clear();
      result.fields.shrink_to_fit();
      return;
    }
    result.fields.emplace_back(name, value);
  };
  size_t pos = 0;
  while (pos < block.size()) {
    const uint8_t first = block[pos];
    if (first & 0x80) {
      auto index = decode_int(block, pos, 7);
      if (!index) return base::fail(index.error());
      if (*index >= 1 && *index <= 61) {
        add(STATIC_TABLE[*index - 1].name, STATIC_TABLE[*index - 1].value);
      } else if (auto* entry = dynamic_entry(table, *index)) {
        add(entry->first, entry->second);
      } else {
        return base::fail("bad index");
      }
      continue;
    }
    if ((first & 0xE0) == 0x20) {
      if (seen_field) return base::fail("table size update after header field");
      auto size = decode_int(block, pos, 5);
      if (!size) return base::fail(size.error());
      if (*size > limit) return base::fail("table size update above limit");
      table.set_max_size(*size);
      continue;
    }
    const bool indexing = (first & 0xC0) == 0x40;
    auto name_index = decode_int(block, pos, indexing ? 6 : 4);
    if (!name_index) return base::fail(name_index.error());
    std::string name;
    if (*name_index == 0) {
      auto literal = decode_string(block, pos);
      if (!literal) return base::fail(literal.error());
      name = std::move(*literal);
    } else if (*name_index <= 61) {
      name = STATIC_TABLE[*name_index - 1].name;
    } else if (auto* entry = dynamic_entry(table, *name_index)) {
      // Copied, because the insertion below may evict the very entry the name came from.
      name = entry->first;
    } else {
      return base::fail("bad name index");
    }
    auto value = decode_string(block, pos);
    if (!value) return base::fail(value.error());
    // Done even when the list is already too large, as later indexes count on this entry.
    if (indexing) table.insert(name, *value);
    add(name, *value);
  }
  return result;
}

void Encoder::encode_fields(const Headers& fields, std::vector<uint8_t>& out) {
  // When the size went down and up again since the last block, both values are sent, so the peer
  // evicts what this table evicted: 1024 then 4096 gives an update to 1024 followed by one to
  // 4096.
  if (pending_size_update) {
    encode_int(*pending_size_update, 5, 0x20, out);
    if (*pending_size_update != table.max_size()) encode_int(table.max_size(), 5, 0x20, out);
    pending_size_update.reset();
  }
  for (const auto& [name, value] : fields) {
    uint64_t name_index = 0;
    uint64_t full_index = 0;
    for (size_t i = 0; i < STATIC_TABLE.size() && full_index == 0; ++i) {
      if (STATIC_TABLE[i].name != name) continue;
      if (STATIC_TABLE[i].value == value) full_index = i + 1;
      // Keeps the first match, so a static name index is preferred to a dynamic one. ":method"
      // "PUT" finds no full match at first and is sent as a literal with name index 2.
      if (name_index == 0) name_index = i + 1;
    }
    for (size_t i = 0; i < table.count() && full_index == 0; ++i) {
      const auto* entry = table.at(i);
      if (entry->first != name) continue;
      if (entry->second == value) full_index = 62 + i;
      if (name_index == 0) name_index = 62 + i;
    }
    if (full_index != 0) {
      encode_int(full_index, 7, 0x80, out);
      continue;
    }
    // The 0x10 pattern tells the peer and later hops never to index the field, and the credentials
    // stay out of this table too.
    const bool never = name == "authorization" || name == "proxy-authorization";
    const bool indexing = !never && DynamicTable::entry_size(name, value) <= table.max_size() / 2;
    const int prefix = indexing ? 6 : 4;
    const uint8_t pattern = indexing ? 0x40 : never ? 0x10 : 0x00;
    encode_int(name_index, prefix, pattern, out);
    if (name_index == 0) encode_string(name, huffman, out);
    encode_string(value, huffman, out);
    // Comes after the index was written, because the decoder too resolves the name before it
    // inserts.
    if (indexing) table.insert(name, value);
  }
}

void Encoder::set_peer_table_size(uint64_t size) {
  const uint64_t max_size = std::min<uint64_t>(size, 4096);
  if (max_size == table.max_size()) return;
  // Only the lowest size since the last block has to be remembered; the table holds the current
  // one.
  pending_size_update = pending_size_update ? std::min(*pending_size_update, max_size) : max_size;
  table.set_max_size(max_size);
}

}  // namespace net::hpack
