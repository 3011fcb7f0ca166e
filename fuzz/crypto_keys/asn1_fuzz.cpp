// Walks arbitrary bytes as nested DER elements with the strict element
// reader, descending into every constructed element, and runs the key
// structure readers on the whole input: every element the reader gives must
// lie inside the bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/crypto/der.h"
#include "js/crypto/ec.h"

namespace {

void walk(std::string_view bytes, int depth) {
  while (!bytes.empty() && depth < 64) {
    auto e = js::crypto::der::read_header(bytes);
    if (!e) return;
    if (e->size > bytes.size() || e->size < e->content.size() + 2) std::abort();
    if (e->content.data() < bytes.data() || e->content.data() + e->content.size() > bytes.data() + e->size) {
      std::abort();
    }
    if ((e->tag & 0x20) != 0) walk(e->content, depth + 1);
    bytes.remove_prefix(e->size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace js::crypto;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  walk(bytes, 0);
  der::read_spki(bytes);
  der::read_pkcs8(bytes);
  der::read_octet_string(bytes);
  der::read_rsa_public_key(bytes);
  der::read_rsa_private_key(bytes);
  der::read_ec_private_key(ec_curve(Curve::P256), bytes);
  return 0;
}
