// Canvas pixel access: ImageData bytes to and from canvas pixels, getImageData, putImageData and drawImage.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "canvas/canvas.h"
#include "image/image.h"

namespace canvas {

// Straight RGBA bytes, rows top to bottom, four bytes a pixel.
struct ImageData {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0;
};

// One straight RGBA pixel as a canvas pixel, colours rounded to nearest, and back;
// a canvas pixel read and written back is unchanged.
uint32_t premultiply_bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void unpremultiply_bytes(uint32_t pixel, uint8_t* rgba);

// Every four bytes become a pixel; the picture records `width` × `height`.
image::Image image_data_to_pixels(std::span<const uint8_t> bytes, uint32_t width, uint32_t height);

// createImageData(sw, sh): a zero side is an IndexSizeError, a negative one
// counts by its size, and more pixels than a canvas may hold is a RangeError.
std::expected<ImageData, Error> create_image_data(int64_t sw, int64_t sh);

// The dirty rectangle of putImageData, in the ImageData's pixels.
struct DirtyRect {
  int32_t x, y, w, h;
};

}  // namespace canvas
