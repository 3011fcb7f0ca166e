// Raw DEFLATE and zlib streams, with a limit taken from the first byte so
// that the output-limit paths are exercised as well.
#include <cstddef>
#include <cstdint>

#include "image/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint64_t limit = data[0] < 128 ? data[0] * 97u : uint64_t{1} << 24;
  std::span<const uint8_t> input(data + 1, size - 1);
  auto z = image::inflate::zlib_decompress(input, limit, 0);
  if (z && z->size() > limit) __builtin_trap();
  std::vector<uint8_t> out = {1, 2, 3};
  auto used = image::inflate::inflate_into(input, out, limit);
  if (used && (*used > input.size() || out.size() > 3 + limit)) __builtin_trap();
  return 0;
}
