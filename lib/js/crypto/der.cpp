/*
 * Encodes and decodes keys in DER from two primitives: a writer of one tag-length-value element
 * and a strict header parser. The writers nest from the inside out, since an element's length
 * stands before its content, so the content must be finished first. The readers match the outer
 * element with `whole`, then take the inner ones off the front of a cursor with `next`; a mismatch
 * ends in none or null. KeyInfo and Element hold views into the caller's bytes, which must stay
 * alive while they are used.
 */
#include "js/crypto/der.h"

#include "js/crypto/ec.h"
#include "js/crypto/rsa.h"

namespace js::crypto::der {
namespace {

// A SEQUENCE is tag number 0x10 with the constructed bit 0x20 set, hence 0x30; the other four are
// primitive.
constexpr uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kOid = 0x06, kSequence = 0x30;

// The whole input as exactly one element of the tag, content at least
// `min_content` bytes.
std::optional<std::string_view> whole(std::string_view bytes, uint8_t tag, size_t min_content) {
  auto e = read_header(bytes);
  // Comparing e->size with the input's size is what refuses trailing bytes: 30 03 02 01 05 has
  // size 5 and passes, and a sixth byte would make it fail.
  if (!e || e->tag != tag || e->size != bytes.size() || e->content.size() < min_content) return std::nullopt;
  return e->content;
}

// The next element, moving the cursor past it.
std::optional<Element> next(std::string_view& cursor) {
  auto e = read_header(cursor);
  // On failure the cursor stays where it was. An empty cursor fails as well, because a header
  // needs two bytes.
  if (e) cursor.remove_prefix(e->size);
  return e;
}

// A non-negative INTEGER's magnitude, one leading zero byte dropped.
std::optional<std::string_view> integer_magnitude(const Element& e) {
  // A first byte of 0x80 or more marks a negative number in two's complement, so it is refused.
  if (e.tag != kInteger || e.content.empty() || static_cast<uint8_t>(e.content[0]) >= 0x80) return std::nullopt;
  std::string_view c = e.content;
  // 00 80 becomes 80, while a lone 00 is kept as the value zero.
  if (c.size() > 1 && c[0] == 0) c.remove_prefix(1);
  return c;
}

// Yields the OID's content and the parameters as a bare tag and content, leaving their meaning to
// the caller. An ASN.1 NULL comes back as tag 5 with empty content, which differs from absent
// parameters.
std::optional<std::pair<std::string_view, std::optional<Params>>> read_algorithm(std::string_view& cursor) {
  auto seq = next(cursor);
  if (!seq || seq->tag != kSequence || seq->content.size() < 2) return std::nullopt;
  std::string_view inner = seq->content;
  auto oid = next(inner);
  if (!oid || oid->tag != kOid) return std::nullopt;
  std::optional<Params> params;
  if (!inner.empty()) {
    auto p = next(inner);
    // One parameters element at most: leftover bytes inside the sequence refuse it.
    if (!p || !inner.empty()) return std::nullopt;
    params = Params{p->tag, p->content};
  }
  return std::make_pair(oid->content, params);
}

std::string min_bytes(const Natural& x) { return bigint::to_be_bytes_min(x); }

}  // namespace

std::string write_tlv(uint8_t tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  size_t len = content.size();
  // Lengths below 128 take one byte. Longer ones take 0x80 plus a byte count, then the length in
  // big-endian order: 300 becomes 82 01 2C.
  if (len < 128) {
    out += static_cast<char>(len);
  } else {
    std::string bytes;
    // Inserting at the front turns the low-byte-first loop into big-endian order; stopping at v =
    // 0 leaves no leading zero byte, which read_header would refuse.
    for (size_t v = len; v != 0; v >>= 8) bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | bytes.size());
    out += bytes;
  }
  out += content;
  return out;
}

std::string write_integer(std::string_view magnitude) {
  // Stripping stops before the last byte, so zero keeps one byte and encodes as 02 01 00. The
  // magnitude 00 80 is cut to 80, then gets its sign byte back below.
  size_t start = 0;
  while (start + 1 < magnitude.size() && magnitude[start] == 0) ++start;
  std::string content(magnitude.substr(start));
  if (content.empty()) content = std::string(1, '\0');
  if (static_cast<uint8_t>(content[0]) & 0x80) content.insert(content.begin(), '\0');
  return write_tlv(kInteger, content);
}

// The elements must already be encoded; they are joined in the order given.
std::string write_sequence(const std::vector<std::string>& elements) {
  std::string content;
  for (const auto& e : elements) content += e;
  return write_tlv(kSequence, content);
}

std::string write_algorithm_identifier(std::string_view oid, const std::optional<std::string>& params) {
  std::vector<std::string> parts{write_tlv(kOid, oid)};
  // `params` must be a complete element, header included, such as 05 00 for NULL.
  if (params) parts.push_back(*params);
  return write_sequence(parts);
}

std::string write_spki(std::string_view algorithm, std::string_view key) {
  // The zero byte in front of the key is the BIT STRING's count of unused bits; read_spki requires
  // it and strips it.
  return write_sequence({std::string(algorithm), write_tlv(kBitString, std::string(1, '\0') + std::string(key))});
}

std::string write_pkcs8(std::string_view algorithm, std::string_view private_key) {
  return write_sequence({write_integer(std::string(1, '\0')), std::string(algorithm),
                         write_tlv(kOctetString, private_key)});
}

std::string write_ec_private_key(std::string_view scalar, std::string_view point) {
  // 0xA1 is the explicit context tag [1], so it wraps a whole BIT STRING. The curve's OID, tag
  // [0], is not written here; it belongs in the enclosing algorithm identifier.
  std::string public_key = write_tlv(kBitString, std::string(1, '\0') + std::string(point));
  return write_sequence({write_integer("\x01"), write_tlv(kOctetString, scalar), write_tlv(0xA1, public_key)});
}

std::string write_rsa_public_key(const RsaContext& key) {
  return write_sequence({write_integer(min_bytes(key.n)), write_integer(min_bytes(key.e))});
}

std::optional<std::string> write_rsa_private_key(const RsaContext& key) {
  if (!key.priv) return std::nullopt;
  const RsaSecret& k = *key.priv;
  // The order n, e, d, p, q, dp, dq, qi is the one in which read_rsa_private_key fills its parts.
  return write_sequence({write_integer(std::string(1, '\0')), write_integer(min_bytes(key.n)),
                         write_integer(min_bytes(key.e)), write_integer(min_bytes(k.d)), write_integer(min_bytes(k.p)),
                         write_integer(min_bytes(k.q)), write_integer(min_bytes(k.dp)),
                         write_integer(min_bytes(k.dq)), write_integer(min_bytes(k.qi))});
}

std::optional<Element> read_header(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  Element e;
  e.tag = static_cast<uint8_t>(bytes[0]);
  auto first = static_cast<uint8_t>(bytes[1]);
  size_t header = 2, length = first;
  if (first >= 0x80) {
    size_t k = first & 0x7F;
    // k = 0 is the indefinite form. The limit of four bytes keeps the length within 32 bits.
    if (k < 1 || k > 4 || bytes.size() < 2 + k) return std::nullopt;
    if (k >= 2 && bytes[2] == 0) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < k; ++i) length = (length << 8) | static_cast<uint8_t>(bytes[2 + i]);
    // Refuses the long form where the short one fits, such as 81 7F. This also catches 81 00,
    // which the zero check above leaves to it.
    if (length < 128) return std::nullopt;
    header = 2 + k;
  }
  // The header is known to fit by now, so this subtraction cannot wrap.
  if (length > bytes.size() - header) return std::nullopt;
  e.content = bytes.substr(header, length);
  e.size = header + length;
  return e;
}

std::optional<KeyInfo> read_spki(std::string_view bytes) {
  auto content = whole(bytes, kSequence, 2);
  if (!content) return std::nullopt;
  std::string_view cursor = *content;
  auto alg = read_algorithm(cursor);
  if (!alg) return std::nullopt;
  auto bits = next(cursor);
  // The emptiness test must come before the read of content[0].
  if (!bits || bits->tag != kBitString || !cursor.empty() || bits->content.empty() || bits->content[0] != 0) {
    return std::nullopt;
  }
  return KeyInfo{alg->first, alg->second, bits->content.substr(1)};
}

std::optional<KeyInfo> read_pkcs8(std::string_view bytes) {
  auto content = whole(bytes, kSequence, 2);
  if (!content) return std::nullopt;
  std::string_view cursor = *content;
  auto version = next(cursor);
  if (!version || version->tag != kInteger || version->content.size() != 1 ||
      static_cast<uint8_t>(version->content[0]) > 1) {
    return std::nullopt;
  }
  auto alg = read_algorithm(cursor);
  if (!alg) return std::nullopt;
  auto octets = next(cursor);
  if (!octets || octets->tag != kOctetString) return std::nullopt;
  // The optional attributes [0] and public key [1] are stepped over by tag, their content left
  // unread.
  while (!cursor.empty()) {
    auto extra = next(cursor);
    if (!extra || (extra->tag != 0x81 && extra->tag != 0xA0 && extra->tag != 0xA1)) return std::nullopt;
  }
  return KeyInfo{alg->first, alg->second, octets->content};
}

std::optional<std::string_view> read_octet_string(std::string_view bytes) { return whole(bytes, kOctetString, 0); }

std::shared_ptr<const RsaContext> read_rsa_public_key(std::string_view bytes) {
  auto content = whole(bytes, kSequence, 2);
  if (!content) return nullptr;
  std::string_view cursor = *content;
  auto n = next(cursor);
  if (!n || cursor.size() < 2) return nullptr;
  auto e = next(cursor);
  if (!e || !cursor.empty()) return nullptr;
  auto n_mag = integer_magnitude(*n), e_mag = integer_magnitude(*e);
  if (!n_mag || !e_mag) return nullptr;
  return RsaContext::from_public_parts(*n_mag, *e_mag);
}

std::shared_ptr<const RsaContext> read_rsa_private_key(std::string_view bytes) {
  auto content = whole(bytes, kSequence, 2);
  if (!content) return nullptr;
  std::string_view cursor = *content;
  auto version = next(cursor);
  if (!version || version->tag != kInteger || cursor.empty()) return nullptr;
  std::string_view v = version->content;
  // The lengths are explicit because a view made from the literal alone would end at its first
  // zero byte and be empty.
  if (!(v == std::string_view("\0", 1) || v == std::string_view("\0\0", 2))) return nullptr;
  std::string_view parts[8];
  for (auto& part : parts) {
    auto e = next(cursor);
    if (!e) return nullptr;
    auto mag = integer_magnitude(*e);
    if (!mag) return nullptr;
    part = *mag;
  }
  if (!cursor.empty()) return nullptr;
  return RsaContext::from_private_parts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7]);
}

std::optional<std::pair<std::string, std::string>> read_ec_private_key(const EcCurve& curve, std::string_view bytes) {
  auto content = whole(bytes, kSequence, 2);
  if (!content) return std::nullopt;
  std::string_view cursor = *content;
  auto version = next(cursor);
  if (!version || version->tag != kInteger || version->content != "\x01" || cursor.empty()) return std::nullopt;
  auto octets = next(cursor);
  if (!octets || octets->tag != kOctetString || octets->content.size() > curve.len) return std::nullopt;
  // A short scalar is padded on the left: 31 bytes on P-256 gain one zero byte. The size check
  // above keeps the subtraction from wrapping.
  std::string scalar = std::string(curve.len - octets->content.size(), '\0') + std::string(octets->content);
  // The range must be checked before the point is computed, since the multiplication reduces the
  // scalar modulo the order and would accept a larger one.
  if (!scalar_in_range(curve, scalar)) return std::nullopt;
  auto point = public_from_private(curve, scalar);
  if (!point) return std::nullopt;
  while (!cursor.empty()) {
    auto e = next(cursor);
    if (!e || e->content.size() < 2) return std::nullopt;
    if (e->tag == 0xA0) {
      auto oid = whole(e->content, kOid, 0);
      if (!oid || *oid != curve.oid) return std::nullopt;
    } else if (e->tag == 0xA1) {
      auto bits = whole(e->content, kBitString, 1);
      if (!bits || (*bits)[0] != 0) return std::nullopt;
      // decode_point turns a compressed point into the uncompressed form, so comparing the strings
      // compares the points.
      auto given = decode_point(curve, bits->substr(1));
      if (!given || *given != *point) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return std::make_pair(std::move(scalar), std::move(*point));
}

}  // namespace js::crypto::der
