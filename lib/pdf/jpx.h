// JPEG 2000 images through OpenJPEG, opened when a PDF first needs one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace pdf {

// A decoded JPEG 2000 image: one plane of 8-bit samples per component at
// the image's full size, the colour space its header names (sYCC already
// turned into RGB), and which components are opacity.
struct JpxImage {
  enum class Space { Unspecified, Gray, RGB, CMYK };
  uint32_t width = 0, height = 0;
  Space space = Space::Unspecified;
  std::vector<std::vector<uint8_t>> planes;
  std::vector<bool> alpha;
};

// Decodes a JP2 file or a bare codestream. Images whose planes would take
// more than `limit` bytes are refused; so is everything when the library
// cannot be opened (LARKSPAN_PDF_LIBRARY_DIR, when set, names its folder).
// With `keep_values` samples of up to 8 bits stay as they are (palette
// indices); otherwise they are scaled to 0..255.
base::Result<JpxImage> decode_jpx(std::span<const uint8_t> data, uint64_t limit, bool keep_values = false);

}  // namespace pdf
