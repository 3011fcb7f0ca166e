// The image filters that end a stream's filter chain and are decoded by a
// codec of their own: CCITT fax, JBIG2 and JPEG 2000 data into samples laid
// out as an image's data would hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/filter.h"

namespace pdf {

struct CodecSamples {
  uint32_t width = 0, height = 0;
  int bits = 1;
  int components = 1;
  std::vector<uint8_t> data;   // rows of samples, each row starting on a byte
  std::vector<uint8_t> alpha;  // JPX SMaskInData opacity, a byte a pixel, or empty
};

// True for the filters decode_codec reads.
bool is_codec_filter(std::string_view filter);

// What the image's dictionary says of the codec's output: its size, and
// for JPX the components its colour space has (0 when it names none),
// whether that space is a palette, and whether the image's opacity
// component is its soft mask (SMaskInData).
struct CodecRequest {
  uint32_t width = 0, height = 0;
  int components = 0;
  bool indexed = false;
  bool smask_in_data = false;
};

// Decodes the data `decoded` holds (the output of the filters before its
// image filter). CCITT fax and JBIG2 give the requested size in 1-bit
// samples, 0 black; JPX gives its own size in 8-bit samples of the
// requested components, else as many as its own colour space has (palette
// indices as they are, other samples scaled to 8 bits). Trouble the image
// survives (damaged rows) goes into `damage`.
base::Result<CodecSamples> decode_codec(const Document& doc, const DecodedStream& decoded, const CodecRequest& request,
                                        uint64_t limit, std::string* damage = nullptr);

}  // namespace pdf
