// Feeds arbitrary bytes to the asymmetric key importers: the first byte
// chooses the key kind, curve and format, the rest is the key. A key that is
// taken must export in the same format, and that export must import again
// and export to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "js/crypto/asymmetric.h"

namespace {

struct Choice {
  const char* kind;
  const char* curve;
  const char* format;
};

const Choice kChoices[] = {
    {"RSA", "", "spki"},           {"RSA", "", "pkcs8"},         {"EC", "P-256", "spki"},
    {"EC", "P-256", "pkcs8"},      {"EC", "P-384", "raw"},       {"EC", "P-521", "pkcs8"},
    {"OKP", "Ed25519", "spki"},    {"OKP", "Ed25519", "pkcs8"},  {"OKP", "X25519", "spki"},
    {"OKP", "X25519", "pkcs8"},    {"EC", "P-256", "raw"},       {"OKP", "Ed25519", "raw"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace js::crypto;
  if (size == 0) return 0;
  const Choice& c = kChoices[data[0] % (sizeof(kChoices) / sizeof(kChoices[0]))];
  std::string key(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto first = import_key(c.kind, c.curve, c.format, key);
  auto* imported = std::get_if<Imported>(&first);
  if (!imported) return 0;
  auto exported = export_key(imported->key, c.format);
  auto* bytes = std::get_if<std::string>(&exported);
  if (!bytes) std::abort();
  auto again = import_key(c.kind, c.curve, c.format, *bytes);
  auto* second = std::get_if<Imported>(&again);
  if (!second || second->is_private != imported->is_private) std::abort();
  auto re_exported = export_key(second->key, c.format);
  if (!std::holds_alternative<std::string>(re_exported) || std::get<std::string>(re_exported) != *bytes) std::abort();
  return 0;
}
