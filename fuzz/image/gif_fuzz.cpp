// Whole GIF files, with room for a canvas of 2^18 pixels: a large legal
// canvas costs time filling pixels, not coverage.
#include <cstddef>
#include <cstdint>

#include "fuzz_limits.h"
#include "image/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnitRoom room;
  auto r = image::gif::decode(std::span<const uint8_t>(data, size), &room);
  if (r && r->pixels.size() != uint64_t{r->width} * r->height) __builtin_trap();
  return 0;
}
