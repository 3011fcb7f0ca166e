// ICO and CUR decoding: picks the largest picture of an icon or cursor file
// and decodes it as embedded PNG or as an icon bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "image/image.h"

namespace image::ico {

// With `room`, the output's bytes are taken from it before it is allocated.
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

}  // namespace image::ico
