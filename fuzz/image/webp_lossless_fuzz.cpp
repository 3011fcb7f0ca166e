// Feeds arbitrary bytes to the lossless decoder as a "VP8L" chunk payload.
#include <cstddef>
#include <cstdint>

#include "fuzz_limits.h"
#include "image/webp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (declares_large_image(data, size)) return 0;
  auto image = image::webp::decode_lossless({data, size});
  if (image && image->pixels.size() != size_t(image->width) * image->height) __builtin_trap();
  return 0;
}
