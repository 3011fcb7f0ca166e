// Brotli decompression of a whole in-memory stream with an output limit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/overwrite_vector.h"
#include "base/result.h"
#include "image/room.h"

namespace image::brotli {

// Decodes a complete Brotli stream into a new buffer of at most `limit`
// bytes. Bytes after the last meta-block are ignored. With `room`, every byte
// of the buffer is taken from it first. `Buffer` is std::vector<uint8_t> or
// base::OverwriteVector<uint8_t>; the second is not cleared as it grows, which
// saves a pass over the output (the bytes are the same).
template <class Buffer = std::vector<uint8_t>>
base::Result<Buffer> decompress(std::span<const uint8_t> data, uint64_t limit, OutputRoom* room = nullptr);

// Appends static-dictionary word `word` passed through word transform
// `transform` (0 to 120): its prefix, the transformed word, its suffix.
void append_transformed_word(std::vector<uint8_t>& output, std::span<const uint8_t> word, uint32_t transform);

}  // namespace image::brotli
