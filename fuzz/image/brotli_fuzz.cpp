// Brotli streams, with a limit taken from the first byte.
#include <cstddef>
#include <cstdint>

#include "image/brotli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint64_t limit = data[0] < 128 ? data[0] * 211u : uint64_t{1} << 24;
  auto r = image::brotli::decompress(std::span<const uint8_t>(data + 1, size - 1), limit);
  if (r && r->size() > limit) __builtin_trap();
  return 0;
}
