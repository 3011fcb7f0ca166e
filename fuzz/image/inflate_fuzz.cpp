// Raw DEFLATE and zlib streams, with a limit taken from the first byte so
// that the output-limit paths are exercised as well; a zlib stream streamed
// through a small window must give what the whole-buffer decoder gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/inflate.h"

namespace {

// Takes whole units of `unit` bytes, as a row-by-row reader does.
struct Units final : image::inflate::OutputSink {
  explicit Units(size_t u) : unit(u) {}
  size_t take(std::span<const uint8_t> bytes) override {
    const size_t n = bytes.size() / unit * unit;
    got.insert(got.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    return n;
  }
  size_t unit;
  std::vector<uint8_t> got;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint64_t limit = data[0] < 128 ? data[0] * 97u : uint64_t{1} << 24;
  std::span<const uint8_t> input(data + 1, size - 1);
  auto z = image::inflate::zlib_decompress(input, limit, 0);
  if (z && z->size() > limit) __builtin_trap();
  Units units(1 + data[0] % 5 * 300);
  auto streamed = image::inflate::zlib_decompress_to(input, limit, units, units.unit - 1, 1 + data[0] % 7 * 50);
  if (z.has_value() != streamed.has_value()) __builtin_trap();
  if (z && (*streamed != z->size() || units.got.size() != z->size() / units.unit * units.unit ||
            !std::equal(units.got.begin(), units.got.end(), z->begin())))
    __builtin_trap();
  std::vector<uint8_t> out = {1, 2, 3};
  auto used = image::inflate::inflate_into(input, out, limit);
  if (used && (*used > input.size() || out.size() > 3 + limit)) __builtin_trap();
  return 0;
}
