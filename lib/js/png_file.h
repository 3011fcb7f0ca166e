// PNG files of premultiplied pixels, as canvases and WebGL drawing buffers
// leave the page: 8-bit RGBA, filter 0 on every row, stored deflate blocks.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"

namespace js {

// The PNG file of `image` (its pixels un-premultiplied). Never fails; an
// image of width or height 0 still gives a complete file.
std::string encode_png(const image::Image& image);

// Un-premultiplies one 0xAARRGGBB pixel into straight R, G, B, A bytes.
void straight_rgba(uint32_t pixel, uint8_t out[4]);

// "data:image/png;base64," and the base64 text of the PNG of `image`.
std::string png_data_url(const image::Image& image);

}  // namespace js
