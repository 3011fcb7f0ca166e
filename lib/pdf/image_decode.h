// Image XObjects and inline images into premultiplied pixels: samples of 1
// to 16 bits in any colour space, DCT through the JPEG decoder, CCITT fax,
// JBIG2 and JPX through their codecs, stencil masks, soft masks and stencil
// Mask streams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/color.h"
#include "pdf/filter.h"
#include "pdf/object.h"

namespace pdf {

struct PageImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // premultiplied; for stencil masks only the alpha counts
  bool stencil = false;
};

// Images are refused beyond this many pixels.
inline constexpr uint64_t max_image_pixels = uint64_t{1} << 26;

// Decodes an image: its dictionary, its encoded data (already decrypted)
// and the resources that name its colour space. Its filters stop after
// `limit` bytes of output; `work`, when given, grows by the bytes its
// filters produced and its pixels take, also when decoding fails. Why an
// image of a codec filter (CCITT fax, JBIG2, JPX) is missing or damaged
// goes into `problem`, when given.
std::optional<PageImage> decode_image(const Document& doc, const Dict& dict, const std::vector<uint8_t>& raw,
                                      const Dict* color_spaces, bool inline_image,
                                      uint64_t limit = max_stream_output, uint64_t* work = nullptr,
                                      std::string* problem = nullptr);

}  // namespace pdf
