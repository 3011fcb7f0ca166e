// Brotli streams, with a limit taken from the first byte. Both output buffer
// types must give the same bytes or the same error: the one not cleared as it
// grows must never show a byte the decoder did not write.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/brotli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint64_t limit = data[0] < 128 ? data[0] * 211u : uint64_t{1} << 24;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  auto r = image::brotli::decompress<base::OverwriteVector<uint8_t>>(stream, limit);
  if (r && r->size() > limit) __builtin_trap();
  auto cleared = image::brotli::decompress(stream, limit);
  if (r.has_value() != cleared.has_value()) __builtin_trap();
  if (r ? !std::ranges::equal(*r, *cleared) : r.error() != cleared.error()) __builtin_trap();
  return 0;
}
