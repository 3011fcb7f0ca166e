// Whole ICO and CUR files, with room for a picture of 2^18 pixels: an entry
// declaring a large legal picture costs time filling pixels, not coverage.
#include <cstddef>
#include <cstdint>

#include "fuzz_limits.h"
#include "image/ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnitRoom room;
  auto r = image::ico::decode(std::span<const uint8_t>(data, size), &room);
  if (r && r->pixels.size() != uint64_t{r->width} * r->height) __builtin_trap();
  return 0;
}
