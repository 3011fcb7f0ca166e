// QPACK field sections for HTTP/3 as this client uses them: requests encoded
// with the static table and literals only, responses decoded with a dynamic
// table of capacity 0, so any dynamic-table reference is refused.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/headers.h"
#include "net/hpack.h"

namespace net::h3 {

// One field: a name and a value; a field list keeps the fields in order.
using FieldLine = Headers::value_type;

// Index 0 is the first entry.
extern const std::array<hpack::StaticEntry, 99> QPACK_STATIC_TABLE;

// The largest decoded field section (names, values and 32 per field) accepted:
// what this client announces as SETTINGS_MAX_FIELD_SECTION_SIZE.
inline constexpr uint64_t kMaxFieldSectionSize = 262144;

// The bytes of a field section for `fields` (names already lower case).
std::vector<uint8_t> encode_field_section(const Headers& fields);

// The fields of one HEADERS frame payload; every failure is a decompression
// failure whose text the connection's close carries.
base::Result<Headers> decode_field_section(std::span<const uint8_t> payload);

// The string literal at `pos` whose length has an N-bit prefix and whose H
// flag is bit N of the first byte. Moves `pos` past it.
base::Result<std::string> decode_qpack_string(std::span<const uint8_t> data, size_t& pos, int prefix_bits);

// `bytes` as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string field_text(std::string_view bytes);

}  // namespace net::h3
