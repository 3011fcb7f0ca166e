// WebP decoder: the RIFF container (simple lossy, simple lossless, extended
// with alpha, first frame of an animation) and the lossless VP8L bitstream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/image.h"

namespace image::webp {

// Decodes a whole WebP file into a premultiplied image. With `room`, each
// output picture (a frame and the canvas it is placed on) takes its bytes
// from it before it is allocated.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

// Decodes the payload of a "VP8L" chunk (5-byte header and image stream).
base::Result<Image> decode_lossless(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

// Decodes a lossless image stream without its header, of a known size, into
// width × height straight (not premultiplied) 0xAARRGGBB pixels.
base::Result<base::OverwriteVector<uint32_t>> decode_image_stream(std::span<const uint8_t> bytes, uint32_t width,
                                                                  uint32_t height);

}  // namespace image::webp
