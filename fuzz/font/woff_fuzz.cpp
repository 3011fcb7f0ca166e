// WOFF and WOFF2 decoding of arbitrary bytes (the signature is forced so that
// the decoders, not the dispatch, see the input), and parsing of the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/face.h"
#include "font/woff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const char* sig = (data[0] & 1) ? "wOF2" : "wOFF";
  if (bytes.size() >= 4) std::copy(sig, sig + 4, bytes.begin());
  if (auto out = font::decode_woff(bytes)) font::Face::parse(std::move(*out), 0, false);
  font::woff::reconstruct_glyf(std::span<const uint8_t>(data, size));
  return 0;
}
