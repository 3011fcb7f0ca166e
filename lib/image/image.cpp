#include "image/image.h"

namespace image {

base::Result<uint64_t> check_dimensions(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return base::fail("zero image dimension");
  if (width > max_image_side || height > max_image_side || width * height > max_image_pixels)
    return base::fail("image too large");
  return width * height;
}

}  // namespace image
