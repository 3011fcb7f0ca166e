// PNG decoding: every colour type, bit depth and interlace method of the
// standard, with simple transparency, into a premultiplied image.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"

namespace image::png {

// Decodes the default image of a PNG file. Chunk CRCs are not checked;
// ancillary and unknown chunks are skipped.
// With `room`, the output's bytes are taken from it before it is allocated.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

// Unfiltering and the conversion of 8-bit RGB and RGBA rows have plain loops
// and vector loops giving the same bytes; the vector ones run where the
// processor has them, unless this turns them off for the calling thread
// (tests compare the two).
void allow_vectors(bool allowed);

}  // namespace image::png
