// BMP/DIB decoding: core and info headers, 1 to 32 bits per pixel,
// uncompressed, run-length and bit-field pixels, and the icon form whose AND
// mask makes pixels transparent.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"

namespace image::bmp {

// Decodes a DIB (the bytes after a BMP file header, or an icon picture).
// `pixel_offset`, when `pixel_offset_known`, is where the pixel rows start
// counted from the DIB; in `icon` mode the height includes the AND mask.
// With `room`, the output's bytes are taken from it before it is allocated.
base::Result<Image> decode(std::span<const uint8_t> dib, bool pixel_offset_known, uint64_t pixel_offset,
                           bool icon, OutputRoom* room = nullptr);

// Decodes RLE8 (bit count 8) or RLE4 (bit count 4) data into `output`
// (width * rows pixels); pixels never written are left untouched.
void decode_rle(std::span<const uint8_t> data, uint32_t bit_count, uint32_t width, uint32_t rows,
                std::span<const uint32_t, 256> table, std::span<uint32_t> output, bool top_down);

}  // namespace image::bmp
