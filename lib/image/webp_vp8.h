// VP8 key-frame decoder: the lossy bitstream of WebP "VP8 " chunks into an opaque Image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/image.h"

namespace image::webp_vp8 {

// Decodes one VP8 key frame (the payload of a "VP8 " chunk). With `room`, the
// output's bytes are taken from it once the header is read.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

// The reconstructed, loop-filtered samples before conversion to RGB: Y at
// width × height, U and V at ceil(width / 2) × ceil(height / 2).
struct YuvPlanes {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> y, u, v;
};
base::Result<YuvPlanes> decode_yuv(std::span<const uint8_t> bytes);

}  // namespace image::webp_vp8
