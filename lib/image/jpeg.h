// JPEG decoder: Huffman-coded sequential and progressive 8-bit streams into an Image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "image/image.h"

namespace image::jpeg {

// How the samples of a frame are read before they become RGB.
//   adobe_rule:  as a file on its own: a four-component frame holds CMYK
//                inverted when it has an Adobe segment, as is otherwise.
//   as_stored:   every sample as it is, CMYK included (YCCK frames give
//                their CMYK as the Adobe transform makes it).
//   complemented: each sample s of the frame's colours (RGB after YCbCr,
//                CMYK after YCCK) is read as 255 - s.
enum class Samples { adobe_rule, as_stored, complemented };

// Decodes one whole JPEG stream. Pixels are opaque. Grey, YCbCr, RGB, CMYK and
// YCCK frames are converted to RGB.
// With `room`, the output's bytes and those of the frame's planes are taken
// from it before they are allocated.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr,
                           Samples samples = Samples::adobe_rule);

// Dequantises 64 coefficients (natural order) with `table` and writes their
// inverse DCT as 8 rows of 8 samples at destination + row × stride.
void idct_block(const int16_t* coefficients, const uint32_t* table, uint8_t* destination,
                size_t stride);

// The inverse DCT and the colour conversion have a plain copy and an AVX2
// copy giving the same bits; the AVX2 one runs where the processor has it,
// unless this turns it off for the calling thread (tests compare the two).
void allow_avx2(bool allowed);

}  // namespace image::jpeg
