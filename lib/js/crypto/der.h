// The DER forms of asymmetric keys: SubjectPublicKeyInfo, PKCS#8
// PrivateKeyInfo, RSAPublicKey, RSAPrivateKey and ECPrivateKey, written and
// read. The readers are strict: only minimal definite lengths, no trailing
// bytes, and any deviation refuses the whole input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace js::crypto {

struct EcCurve;
struct RsaContext;

namespace der {

// Object identifiers, content bytes.
inline constexpr std::string_view kRsaEncryption{"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01", 9};
inline constexpr std::string_view kEcPublicKey{"\x2a\x86\x48\xce\x3d\x02\x01", 7};
inline constexpr std::string_view kEd25519{"\x2b\x65\x70", 3};
inline constexpr std::string_view kX25519{"\x2b\x65\x6e", 3};

std::string write_tlv(uint8_t tag, std::string_view content);
// An unsigned big-endian magnitude as an INTEGER (minimal, 0x00 in front of
// a top bit).
std::string write_integer(std::string_view magnitude);
std::string write_sequence(const std::vector<std::string>& elements);
// The parameters element is left out when `params` is none.
std::string write_algorithm_identifier(std::string_view oid, const std::optional<std::string>& params);
std::string write_spki(std::string_view algorithm, std::string_view key);
std::string write_pkcs8(std::string_view algorithm, std::string_view private_key);
std::string write_ec_private_key(std::string_view scalar, std::string_view point);
std::string write_rsa_public_key(const RsaContext& key);
// None for a key without its private part.
std::optional<std::string> write_rsa_private_key(const RsaContext& key);

// One element at the front of `bytes`.
struct Element {
  uint8_t tag = 0;
  std::string_view content;
  size_t size = 0;  // header and content
};
std::optional<Element> read_header(std::string_view bytes);

struct Params {
  uint8_t tag;
  std::string_view content;
};
struct KeyInfo {
  std::string_view oid;
  std::optional<Params> params;
  std::string_view key;  // public key bytes, or private key octets
};
std::optional<KeyInfo> read_spki(std::string_view bytes);
std::optional<KeyInfo> read_pkcs8(std::string_view bytes);
std::optional<std::string_view> read_octet_string(std::string_view bytes);
std::shared_ptr<const RsaContext> read_rsa_public_key(std::string_view bytes);
std::shared_ptr<const RsaContext> read_rsa_private_key(std::string_view bytes);
// (scalar at the curve's length, uncompressed public point computed from it).
std::optional<std::pair<std::string, std::string>> read_ec_private_key(const EcCurve& curve, std::string_view bytes);

}  // namespace der
}  // namespace js::crypto
