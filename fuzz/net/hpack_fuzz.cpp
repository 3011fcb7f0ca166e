// Header blocks from an HTTP/2 server: the HPACK decoder with its dynamic
// table carried from block to block. A list it hands out is never above the
// decoded-size limit, and every list it decodes survives our encoder and
// decoder unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/hpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::hpack::Decoder decoder;
  net::hpack::Encoder encoder;
  net::hpack::Decoder mirror;
  // Blocks are separated by the byte sequence 0xFF 0x00 (rare inside blocks).
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && !(data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00)) continue;
    auto block = std::span<const uint8_t>(data + start, i - start);
    start = i + 2;
    ++i;
    auto decoded = decoder.decode_block(block);
    if (!decoded) return 0;  // the connection would end here
    if (decoder.table.size() > decoder.table.max_size() || decoder.table.max_size() > decoder.limit) std::abort();
    uint64_t list_size = 0;
    for (const auto& [name, value] : decoded->fields) list_size += name.size() + value.size() + 32;
    if (list_size > net::hpack::kMaxHeaderListSize) std::abort();
    if (decoded->too_large && !decoded->fields.empty()) std::abort();
    std::vector<uint8_t> again;
    encoder.encode_fields(decoded->fields, again);
    auto back = mirror.decode_block(again);
    if (!back || back->fields != decoded->fields) std::abort();
  }
  return 0;
}
