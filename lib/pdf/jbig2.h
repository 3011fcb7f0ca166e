// JBIG2 images through jbig2dec, opened when a PDF first needs one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace pdf {

// A page of a JBIG2 stream: rows of (width + 7) / 8 bytes, 1 bits black.
struct Jbig2Page {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rows;
};

// Decodes the first page of embedded JBIG2 data with the segments of its
// JBIG2Globals stream (empty when there is none). The decoder may allocate
// little more than `limit` bytes, and no page, region or pattern set may
// cover more than `max_area` pixels; beyond that, or when the library
// cannot be opened or the data is broken, the answer says why.
// LARKSPAN_PDF_LIBRARY_DIR, when set, names the folder the library is
// opened from.
base::Result<Jbig2Page> decode_jbig2(std::span<const uint8_t> data, std::span<const uint8_t> globals, uint64_t limit,
                                     uint64_t max_area);

}  // namespace pdf
