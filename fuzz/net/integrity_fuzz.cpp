// Integrity metadata from pages (script and link integrity attributes, fetch's
// integrity member) against fetched bytes.
// Input: the metadata, a line break, then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nettle/sha2.h>

#include "net/base64.h"
#include "net/integrity.h"

namespace {

std::string sha512_item(std::string_view bytes, bool url_alphabet) {
  sha512_ctx ctx;
  sha512_init(&ctx);
  sha512_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA512_DIGEST_SIZE];
  sha512_digest(&ctx, sizeof digest, digest);
  std::string b64 = net::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  if (url_alphabet) {
    for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
  }
  return "sha512-" + b64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view metadata = input.substr(0, split);
  const std::string_view bytes = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const bool digests = net::has_integrity_digests(metadata);
  const bool matches = net::integrity_matches(metadata, bytes);
  if (!digests && !matches) std::abort();  // naming no known digest vouches for nothing

  // The right digest of the strongest hash is enough, whatever else is listed.
  const std::string right = sha512_item(bytes, size % 2 == 1);
  if (!net::integrity_matches(std::string(metadata) + " " + right + "?opt", bytes)) std::abort();
  if (!net::has_integrity_digests(right)) std::abort();
  // A wrong one of it cannot make refused bytes pass.
  const std::string wrong = sha512_item(std::string(bytes) + "x", false);
  if (net::integrity_matches(wrong, bytes)) std::abort();
  if (!matches && net::integrity_matches(std::string(metadata) + "\t" + wrong, bytes)) std::abort();
  return 0;
}
