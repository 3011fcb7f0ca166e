// Content decoding of response bodies: gzip members, zlib or raw DEFLATE, Brotli.
#include <cstddef>
#include <cstdint>

#include "net/body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* kCodings[] = {"gzip", "deflate", "br"};
  net::Headers headers = {{"Content-Encoding", kCodings[data[0] % 3]}};
  auto out = net::decode_content(headers, std::vector<uint8_t>(data + 1, data + size));
  (void)out;
  return 0;
}
