/*
 * Checks fetched bytes against a list of digests. The list is split at whitespace and each item
 * becomes a hash with its raw digest bytes; items that do not parse are dropped. The bytes are
 * then hashed once, with the strongest hash left in the list, and compared with that hash's
 * digests. Both public functions parse the list afresh and keep no state.
 */
#include "net/integrity.h"

#include <nettle/sha2.h>

#include <optional>
#include <string>
#include <vector>

#include "net/headers.h"
#include "net/base64.h"

namespace net {
namespace {

// The numbers rank the hashes by strength: integrity_matches picks the strongest with std::max, so
// a new hash must get a number that fits that order.
enum class Hash : int { Sha256 = 1, Sha384 = 2, Sha512 = 3 };

struct Digest {
  Hash hash;
  // Decoded bytes, not base64 text, so that two spellings of one digest compare equal.
  std::string bytes;
};

bool base64_symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_';
}

// One item "alg-value[?options]", or none when its hash is unknown or its
// value is not base64.
std::optional<Digest> parse_item(std::string_view item) {
  // With no "?" find gives npos and substr keeps the whole item.
  item = item.substr(0, item.find('?'));
  const size_t dash = item.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string alg = ascii_lowered(item.substr(0, dash));
  std::optional<Hash> hash;
  if (alg == "sha256") hash = Hash::Sha256;
  if (alg == "sha384") hash = Hash::Sha384;
  if (alg == "sha512") hash = Hash::Sha512;
  std::string_view value = item.substr(dash + 1);
  size_t symbols = 0;
  while (symbols < value.size() && base64_symbol(value[symbols])) ++symbols;
  const std::string_view padding = value.substr(symbols);
  // Up to two "=" may follow the symbols and nothing else: the value "ab=c" has two symbols and
  // the rest "=c", so the item is dropped.
  if (!hash || symbols == 0 || padding.size() > 2 || padding.find_first_not_of('=') != std::string_view::npos) {
    return std::nullopt;
  }
  auto decoded = base64_decode(value);
  if (!decoded) return std::nullopt;
  return Digest{*hash, std::move(*decoded)};
}

std::vector<Digest> parse_metadata(std::string_view metadata) {
  std::vector<Digest> out;
  while (!metadata.empty()) {
    const size_t start = metadata.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) break;
    metadata.remove_prefix(start);
    // std::min turns npos, meaning no more whitespace, into the length of what is left, so the
    // last item is taken whole.
    const size_t end = std::min(metadata.find_first_of(" \t\n\f\r"), metadata.size());
    if (auto digest = parse_item(metadata.substr(0, end))) out.push_back(std::move(*digest));
    metadata.remove_prefix(end);
  }
  return out;
}

std::string digest_of(Hash hash, std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::string out;
  if (hash == Hash::Sha256) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, bytes.size(), data);
    out.resize(SHA256_DIGEST_SIZE);
    sha256_digest(&ctx, out.size(), reinterpret_cast<uint8_t*>(out.data()));
  } else if (hash == Hash::Sha384) {
    sha384_ctx ctx;
    sha384_init(&ctx);
    sha384_update(&ctx, bytes.size(), data);
    out.resize(SHA384_DIGEST_SIZE);
    sha384_digest(&ctx, out.size(), reinterpret_cast<uint8_t*>(out.data()));
  } else {
    sha512_ctx ctx;
    sha512_init(&ctx);
    sha512_update(&ctx, bytes.size(), data);
    out.resize(SHA512_DIGEST_SIZE);
    sha512_digest(&ctx, out.size(), reinterpret_cast<uint8_t*>(out.data()));
  }
  return out;
}

}  // namespace

bool integrity_matches(std::string_view metadata, std::string_view bytes) {
  const std::vector<Digest> digests = parse_metadata(metadata);
  if (digests.empty()) return true;
  Hash strongest = Hash::Sha256;
  for (const Digest& d : digests) strongest = std::max(strongest, d.hash);
  const std::string actual = digest_of(strongest, bytes);
  for (const Digest& d : digests) {
    // Digests of weaker hashes are passed over even if they would match: with a sha256 and a
    // sha512 item, the sha512 one decides alone.
    if (d.hash == strongest && d.bytes == actual) return true;
  }
  return false;
}

bool has_integrity_digests(std::string_view metadata) { return !parse_metadata(metadata).empty(); }

}  // namespace net
