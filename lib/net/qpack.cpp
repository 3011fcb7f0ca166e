/*
 * Converts between header lists and QPACK field sections, with static-table references and
 * literals as the only forms it writes or accepts. Encoding looks each field up once and picks one
 * of three forms from the result: whole-entry index, indexed name with literal value, or both as
 * literals. Decoding checks the section prefix, then reads one field line after another until the
 * payload ends. The decoding helpers share one `pos` cursor that moves forward through the
 * payload, so they have to run in wire order. Nothing is remembered between calls, so each section
 * stands alone.
 */
#include "net/qpack.h"

#include <limits>
#include <optional>

#include "base/utf.h"

namespace net::h3 {

namespace {

// 98 for the 99 entries; static_index refuses anything above it before the table is subscripted.
constexpr size_t kLastStaticIndex = QPACK_STATIC_TABLE.size() - 1;

// When `full` is set, `name` is set too, at the same or a lower index.
struct Found {
  std::optional<size_t> full;  // name and value match
  std::optional<size_t> name;  // lowest entry whose name matches
};

// The scan can't stop at the first matching name, because a later entry may match the value as
// well and entries of one name aren't all adjacent. For `:status` `404`, `name` becomes 24 and the
// scan goes on to `full` = 27; for `:status` `418` it runs to the end with only `name` = 24.
Found find_static(const FieldLine& field) {
  Found found;
  for (size_t i = 0; i < QPACK_STATIC_TABLE.size(); ++i) {
    const auto& entry = QPACK_STATIC_TABLE[i];
    if (entry.name != field.first) continue;
    if (!found.name) found.name = i;
    if (entry.value == field.second) {
      found.full = i;
      break;
    }
  }
  return found;
}

// The test subtracts from the maximum instead of adding first, so it can't wrap itself.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The section prefix: Required Insert Count (which must be 0) and Delta Base.
base::Result<void> skip_prefix(std::span<const uint8_t> payload, size_t& pos) {
  if (payload.size() < 2) return base::fail("bad integer");
  // Any nonzero first byte already means a nonzero count. 0xFF alone announces continuation bytes,
  // so it is decoded just to report a malformed integer apart from a well-formed dynamic
  // reference; both are refused.
  if (payload[0] != 0) {
    if (payload[0] == 0xFF && !hpack::decode_int(payload, pos, 8)) return base::fail("bad integer");
    return base::fail("reference to the dynamic table (capacity is 0)");
  }
  pos = 1;
  // Delta Base must be well formed, but its value is dropped, since only dynamic references would
  // use it. The prefix 00 00 leaves `pos` at 2.
  if (!hpack::decode_int(payload, pos, 7)) return base::fail("bad integer");
  return {};
}

base::Result<size_t> static_index(std::span<const uint8_t> payload, size_t& pos, int prefix_bits) {
  auto index = hpack::decode_int(payload, pos, prefix_bits);
  if (!index) return base::fail("bad integer");
  // Checked before the cast, so callers may subscript the table with the result directly.
  if (*index > kLastStaticIndex) return base::fail("static table index out of range");
  return static_cast<size_t>(*index);
}

// Needs `pos` < payload.size(), which the loop in decode_field_section ensures. The highest set
// bit among the top three selects the form, so the tests must stay in this order. For example,
// 0xD1 has 0x80 and 0x40 set and low six bits 17, giving `:method` `GET`.
base::Result<FieldLine> decode_field_line(std::span<const uint8_t> payload, size_t& pos) {
  const uint8_t first = payload[pos];
  if (first & 0x80) {
    if (!(first & 0x40)) return base::fail("dynamic table reference");
    auto index = static_index(payload, pos, 6);
    if (!index) return base::fail(index.error());
    const auto& entry = QPACK_STATIC_TABLE[*index];
    return FieldLine{std::string(entry.name), std::string(entry.value)};
  }
  if (first & 0x40) {
    // Bit 0x10 says the name index is into the static table: 0x51 is static index 1, `:path`,
    // followed by a literal value.
    if (!(first & 0x10)) return base::fail("dynamic table name reference");
    auto index = static_index(payload, pos, 4);
    if (!index) return base::fail(index.error());
    auto value = decode_qpack_string(payload, pos, 7);
    if (!value) return base::fail(value.error());
    return FieldLine{std::string(QPACK_STATIC_TABLE[*index].name), std::move(*value)};
  }
  // The name's length has only three bits here, with the Huffman flag just above them: 0x23 starts
  // a plain name of three bytes.
  if (first & 0x20) {
    auto name = decode_qpack_string(payload, pos, 3);
    if (!name) return base::fail(name.error());
    auto value = decode_qpack_string(payload, pos, 7);
    if (!value) return base::fail(value.error());
    return FieldLine{std::move(*name), std::move(*value)};
  }
  return base::fail("post-base (dynamic table) reference");
}

}  // namespace

// An entry's position is its index on the wire, so entries must never be sorted, inserted or
// dropped. Names recur in separate runs: `:status` fills 24 to 28 and again 63 to 71.
const std::array<hpack::StaticEntry, 99> QPACK_STATIC_TABLE = {{
    {":authority", ""},
    {":path", "/"},
    {"age", "0"},
    {"content-disposition", ""},
    {"content-length", "0"},
    {"cookie", ""},
    {"date", ""},
    {"etag", ""},
    {"if-modified-since", ""},
    {"if-none-match", ""},
    {"last-modified", ""},
    {"link", ""},
    {"location", ""},
    {"referer", ""},
    {"set-cookie", ""},
    {":method", "CONNECT"},
    {":method", "DELETE"},
    {":method", "GET"},
    {":method", "HEAD"},
    {":method", "OPTIONS"},
    {":method", "POST"},
    {":method", "PUT"},
    {":scheme", "http"},
    {":scheme", "https"},
    {":status", "103"},
    {":status", "200"},
    {":status", "304"},
    {":status", "404"},
    {":status", "503"},
    {"accept", "*/*"},
    {"accept", "application/dns-message"},
    {"accept-encoding", "gzip, deflate, br"},
    {"accept-ranges", "bytes"},
    {"access-control-allow-headers", "cache-control"},
    {"access-control-allow-headers", "content-type"},
    {"access-control-allow-origin", "*"},
    {"cache-control", "max-age=0"},
    {"cache-control", "max-age=2592000"},
    {"cache-control", "max-age=604800"},
    {"cache-control", "no-cache"},
    {"cache-control", "no-store"},
    {"cache-control", "public, max-age=31536000"},
    {"content-encoding", "br"},
    {"content-encoding", "gzip"},
    {"content-type", "application/dns-message"},
    {"content-type", "application/javascript"},
    {"content-type", "application/json"},
    {"content-type", "application/x-www-form-urlencoded"},
    {"content-type", "image/gif"},
    {"content-type", "image/jpeg"},
    {"content-type", "image/png"},
    {"content-type", "text/css"},
    {"content-type", "text/html; charset=utf-8"},
    {"content-type", "text/plain"},
    {"content-type", "text/plain;charset=utf-8"},
    {"range", "bytes=0-"},
    {"strict-transport-security", "max-age=31536000"},
    {"strict-transport-security", "max-age=31536000; includesubdomains"},
    {"strict-transport-security", "max-age=31536000; includesubdomains; preload"},
    {"vary", "accept-encoding"},
    {"vary", "origin"},
    {"x-content-type-options", "nosniff"},
    {"x-xss-protection", "1; mode=block"},
    {":status", "100"},
    {":status", "204"},
    {":status", "206"},
    {":status", "302"},
    {":status", "400"},
    {":status", "403"},
    {":status", "421"},
    {":status", "425"},
    {":status", "500"},
    {"accept-language", ""},
    {"access-control-allow-credentials", "FALSE"},
    {"access-control-allow-credentials", "TRUE"},
    {"access-control-allow-headers", "*"},
    {"access-control-allow-methods", "get"},
    {"access-control-allow-methods", "get, post, options"},
    {"access-control-allow-methods", "options"},
    {"access-control-expose-headers", "content-length"},
    {"access-control-request-headers", "content-type"},
    {"access-control-request-method", "get"},
    {"access-control-request-method", "post"},
    {"alt-svc", "clear"},
    {"authorization", ""},
    {"content-security-policy", "script-src 'none'; object-src 'none'; base-uri 'none'"},
    {"early-data", "1"},
    {"expect-ct", ""},
    {"forwarded", ""},
    {"if-range", ""},
    {"origin", ""},
    {"purpose", "prefetch"},
    {"server", ""},
    {"timing-allow-origin", "*"},
    {"upgrade-insecure-requests", "1"},
    {"user-agent", ""},
    {"x-forwarded-for", ""},
    {"x-frame-options", "deny"},
    {"x-frame-options", "sameorigin"},
}};

std::vector<uint8_t> encode_field_section(const Headers& fields) {
  std::vector<uint8_t> out;
  out.reserve(512);
  // Required Insert Count 0 and Delta Base 0, the prefix of a section without dynamic references.
  out.push_back(0x00);
  out.push_back(0x00);
  for (const FieldLine& field : fields) {
    const Found found = find_static(field);
    if (found.full) {
      // 0xC0 marks an indexed line in the static table; index 17 fits the six bits and gives the
      // single byte 0xD1.
      hpack::encode_int(*found.full, 6, 0xC0, out);
    } else if (found.name) {
      // 0x50 is a literal with a static name reference. Four bits hold indices up to 14; index 24
      // becomes 0x5F 0x09, as 15 + 9.
      hpack::encode_int(*found.name, 4, 0x50, out);
      hpack::encode_string_prefixed(field.second, 7, 0, out);
    } else {
      hpack::encode_string_prefixed(field.first, 3, 0x20, out);
      hpack::encode_string_prefixed(field.second, 7, 0, out);
    }
  }
  return out;
}

base::Result<Headers> decode_field_section(std::span<const uint8_t> payload) {
  size_t pos = 0;
  if (auto prefix = skip_prefix(payload, pos); !prefix) return base::fail(prefix.error());
  Headers fields;
  uint64_t size = 0;
  while (pos < payload.size()) {
    auto field = decode_field_line(payload, pos);
    if (!field) return base::fail(field.error());
    // Counts the text as returned, after Huffman decoding, so short references are charged at
    // their expanded size: `:method` `GET` costs 7 + 3 + 32 = 42. Checking after each field stops
    // an oversized section before the rest is decoded.
    size = saturating_add(size, saturating_add(field->first.size(), field->second.size() + 32));
    if (size > kMaxFieldSectionSize) return base::fail("field section too large");
    fields.push_back(std::move(*field));
  }
  return fields;
}

base::Result<std::string> decode_qpack_string(std::span<const uint8_t> data, size_t& pos, int prefix_bits) {
  if (pos >= data.size()) return base::fail("truncated string");
  // Read before decode_int moves `pos` off this byte. The flag is 0x80 for a 7-bit prefix and 0x08
  // for a 3-bit one.
  const bool huffman = data[pos] & (1u << prefix_bits);
  auto length = hpack::decode_int(data, pos, prefix_bits);
  if (!length) return base::fail("bad string length");
  // Compared with the bytes left, because `pos` + length could wrap for a huge length.
  if (*length > data.size() - pos) return base::fail("truncated string");
  auto bytes = data.subspan(pos, static_cast<size_t>(*length));
  // Advances by the encoded length, whatever size Huffman decoding yields, so the next literal
  // starts at the right byte.
  pos += bytes.size();
  if (!huffman) return field_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  auto decoded = hpack::huffman_decode(bytes);
  if (!decoded) return base::fail("bad Huffman string");
  return field_text({reinterpret_cast<const char*>(decoded->data()), decoded->size()});
}

std::string field_text(std::string_view bytes) {
  // Valid input comes back byte for byte; only invalid input pays for the rewrite.
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  return base::sanitize_utf8(bytes);
}

}  // namespace net::h3
