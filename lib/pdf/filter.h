// Stream filters: Flate and LZW with predictors, ASCII85, ASCIIHex and
// RunLength, chained as a stream's Filter entry says. Image codecs (DCT, JPX,
// CCITT fax, JBIG2) end the chain and are named for the image reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/object.h"

namespace pdf {

// No stream decodes to more than this many bytes (a decompression bomb
// stops here instead of filling memory).
inline constexpr uint64_t max_stream_output = uint64_t{1} << 27;

namespace filter {

base::Result<std::vector<uint8_t>> flate(std::span<const uint8_t> in, uint64_t limit);
base::Result<std::vector<uint8_t>> lzw(std::span<const uint8_t> in, bool early_change, uint64_t limit);
base::Result<std::vector<uint8_t>> ascii85(std::span<const uint8_t> in, uint64_t limit);
base::Result<std::vector<uint8_t>> ascii_hex(std::span<const uint8_t> in, uint64_t limit);
base::Result<std::vector<uint8_t>> run_length(std::span<const uint8_t> in, uint64_t limit);

// Undoes a TIFF (2) or PNG (10 to 15) predictor of Colors × BitsPerComponent
// samples per pixel and Columns pixels per row; other values pass through.
base::Result<std::vector<uint8_t>> unpredict(std::vector<uint8_t> in, int predictor, int colors, int bits,
                                             int columns);

}  // namespace filter

struct DecodedStream {
  std::vector<uint8_t> data;
  std::string image_filter;  // "DCTDecode", "JPXDecode", … when one ends the chain
  Object image_params;       // its DecodeParms
};

// Runs the stream's filters in order. An unknown filter is an error. When
// `work` is given, the bytes every filter produced are added to it (the
// limit for one that stopped there), also when decoding fails.
base::Result<DecodedStream> decode_stream(const Document& doc, const Stream& stream,
                                          uint64_t limit = max_stream_output, uint64_t* work = nullptr);

// The same for a stream whose filters are all generic (content streams,
// fonts, CMaps); an image filter there is an error.
base::Result<std::vector<uint8_t>> decode_data(const Document& doc, const Stream& stream,
                                               uint64_t limit = max_stream_output, uint64_t* work = nullptr);

}  // namespace pdf
