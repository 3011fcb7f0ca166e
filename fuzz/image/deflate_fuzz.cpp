// The DEFLATE encoder on arbitrary bytes, split into chunks at a point the
// first byte picks: the joined chunks must inflate back to the input, and
// each chunk must stay within the stored-block bound.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/deflate.h"
#include "image/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> input(data + 1, size - 1);
  const size_t cut = input.empty() ? 0 : data[0] % (input.size() + 1);
  std::vector<uint8_t> stream;
  for (auto [part, final] : {std::pair{input.first(cut), false}, std::pair{input.subspan(cut), true}}) {
    auto out = image::deflate::compress_chunk(part, final);
    const size_t blocks = (part.size() + 65534) / 65535;
    if (out.size() > part.size() + 5 * blocks + 10) __builtin_trap();
    stream.insert(stream.end(), out.begin(), out.end());
  }
  auto back = image::inflate::inflate(stream, uint64_t{1} << 30, 0);
  if (!back || back->size() != input.size() ||
      (!input.empty() && std::memcmp(back->data(), input.data(), input.size()) != 0)) {
    __builtin_trap();
  }
  return 0;
}
