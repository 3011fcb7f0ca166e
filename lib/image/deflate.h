// Raw DEFLATE compression of one chunk at a time: greedy LZ77 matching and
// the fixed Huffman codes, with stored blocks when those would be larger.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/overwrite_vector.h"

namespace image::deflate {

// Compresses `input` into raw DEFLATE blocks. Successive outputs joined in
// call order form one stream when only the last call has `final` set: a
// chunk without it ends on a byte boundary (an empty stored block) and
// leaves the stream open. Matches never reach into earlier chunks. The room
// made for the worst case past the bytes written is never written, so it
// takes no memory but its addresses.
base::OverwriteVector<uint8_t> compress_chunk(std::span<const uint8_t> input, bool final);

}  // namespace image::deflate
