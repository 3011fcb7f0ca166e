// Whole ICO and CUR files.
#include <cstddef>
#include <cstdint>

#include "image/ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = image::ico::decode(std::span<const uint8_t>(data, size));
  if (r && r->pixels.size() != uint64_t{r->width} * r->height) __builtin_trap();
  return 0;
}
