// GIF decoding: the first image of a GIF87a/GIF89a file on its logical
// screen, with graphic-control transparency. Animation is not played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image.h"

namespace image::gif {

// Decodes the first frame of a GIF file onto a canvas the size of the logical
// screen (grown when the frame reaches past it).
// With `room`, the output's bytes are taken from it before it is allocated.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

// Decodes variable-length GIF LZW data into `output` (at most its size) and
// returns the number of indices written. Bad or short data just stops early.
size_t lzw_decode(std::span<const uint8_t> data, uint8_t min_code_size, std::span<uint8_t> output);

}  // namespace image::gif
