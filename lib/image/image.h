// Decoded still images: the premultiplied pixel model every image decoder
// produces, its size guard, and the entry that picks a decoder by sniffing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/overwrite_vector.h"
#include "base/result.h"
#include "image/room.h"

namespace image {

// A picture's pixel buffer. `resize(n)` and `Pixels(n)` leave the values
// unwritten (no zero-filling of a buffer that is written whole); code that
// does not write every pixel fills with 0 (transparent black) first.
using Pixels = base::OverwriteVector<uint32_t>;

// Pixels are 0xAARRGGBB, premultiplied by alpha, rows top to bottom with no
// padding: exactly width * height values. A fully transparent pixel is 0.
struct Image {
  Pixels pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint64_t max_image_side = 1048576;
inline constexpr uint64_t max_image_pixels = 67108864;

// Refuses a zero side ("zero image dimension", tested first) and images
// larger than the limits ("image too large"); otherwise width * height.
base::Result<uint64_t> check_dimensions(uint64_t width, uint64_t height);

// check_dimensions, then the output's bytes (4 a pixel) taken from `room` when
// there is one: "image too large" when the room has not that much left.
base::Result<uint64_t> claim_dimensions(uint64_t width, uint64_t height, OutputRoom* room);

// c * a / 255 rounded to nearest, for a colour channel c and alpha a.
constexpr uint32_t premultiply_channel(uint32_t c, uint32_t a) {
  uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Packs straight (non-premultiplied) r, g, b, a into a premultiplied pixel:
// alpha 0 gives 0, alpha 255 keeps the colour.
constexpr uint32_t premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (a == 0) return 0;
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  return a << 24 | premultiply_channel(r, a) << 16 | premultiply_channel(g, a) << 8 |
         premultiply_channel(b, a);
}

// Premultiplies a straight 0xAARRGGBB pixel.
constexpr uint32_t premultiply_argb(uint32_t argb) {
  return premultiply(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
}

// Recognises PNG, JPEG, GIF, BMP, ICO/CUR and WebP by their leading bytes and
// decodes the first (or only) still image. Only the bytes decide the format.
// With `room`, every output picture the decoder makes takes its bytes from it
// before it is allocated (a canvas and the frame placed on it both count, and
// so do the planes a JPEG decoder fills).
base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room = nullptr);

}  // namespace image
