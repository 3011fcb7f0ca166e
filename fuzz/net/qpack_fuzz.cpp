// Response field sections from an HTTP/3 server: the QPACK decoder refuses or
// decodes each one within the size limit, and every list it decodes survives
// our encoder and decoder unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/qpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoded = net::h3::decode_field_section(std::span<const uint8_t>(data, size));
  if (!decoded) return 0;
  uint64_t total = 0;
  for (const auto& [name, value] : *decoded) total += name.size() + value.size() + 32;
  if (total > net::h3::kMaxFieldSectionSize) std::abort();
  auto back = net::h3::decode_field_section(net::h3::encode_field_section(*decoded));
  if (!back || *back != *decoded) std::abort();
  return 0;
}
