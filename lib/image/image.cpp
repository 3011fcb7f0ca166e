/*
 * Picks a decoder from the leading bytes of the data and holds the size checks for output
 * pictures. Each signature test comes after a length check that covers the bytes it reads, so the
 * order of the tests matters.
 */
#include "image/image.h"

#include <cstring>

#include "image/bmp.h"
#include "image/gif.h"
#include "image/ico.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/webp.h"

namespace image {

base::Result<uint64_t> check_dimensions(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return base::fail("zero image dimension");
  // The sides are bounded before they are multiplied, so the product stays within 2^40. A picture
  // of 65536 by 1024 is exactly at the pixel limit and passes.
  if (width > max_image_side || height > max_image_side || width * height > max_image_pixels)
    return base::fail("image too large");
  return width * height;
}

base::Result<uint64_t> claim_dimensions(uint64_t width, uint64_t height, OutputRoom* room) {
  auto pixels = check_dimensions(width, height);
  // Nothing is taken from the room when the dimensions are refused.
  if (pixels && room && !room->take(*pixels * 4)) return base::fail("image too large");
  return pixels;
}

base::Result<Image> decode(std::span<const uint8_t> bytes, OutputRoom* room) {
  static constexpr uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const size_t n = bytes.size();
  const uint8_t* b = bytes.data();
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return png::decode(bytes, room);
  if (n < 3) {
    if (n == 2 && b[0] == 'B' && b[1] == 'M') return base::fail("bmp: bad signature");
    return base::fail("unknown image format");
  }
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg::decode(bytes, room);
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
    if (n < 13) return base::fail("gif: bad signature");
    return gif::decode(bytes, room);
  }
  if (b[0] == 'B' && b[1] == 'M') {
    if (n <= 13) return base::fail("bmp: bad signature");
    // The stored offset counts from the start of the file, but the decoder gets the data after the
    // 14-byte header: 54 becomes 40, and values below 14 become 0.
    const uint32_t offset = b[10] | uint32_t{b[11]} << 8 | uint32_t{b[12]} << 16 | uint32_t{b[13]} << 24;
    return bmp::decode(bytes.subspan(14), true, offset < 14 ? 0 : offset - 14, false, room);
  }
  if (n <= 5) return base::fail("unknown image format");
  if (b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0) return ico::decode(bytes, room);
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0)
    return webp::decode(bytes, room);
  return base::fail("unknown image format");
}

}  // namespace image
