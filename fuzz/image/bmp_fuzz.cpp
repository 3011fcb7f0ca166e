// DIBs in file mode and icon mode, and whole BMP files through the entry,
// each with room for a picture of 2^18 pixels: a large legal picture (the
// entry also takes other formats, such as GIF canvases) costs time filling
// pixels, not coverage.
#include <cstddef>
#include <cstdint>

#include "fuzz_limits.h"
#include "image/bmp.h"
#include "image/image.h"

namespace {
void check(const base::Result<image::Image>& r) {
  if (r && r->pixels.size() != uint64_t{r->width} * r->height) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> dib(data + 1, size - 1);
  UnitRoom dib_room, file_room;
  check(image::bmp::decode(dib, data[0] & 1, data[0] * 4u, data[0] & 2, &dib_room));
  check(image::decode(std::span<const uint8_t>(data, size), &file_room));
  return 0;
}
