// Brotli decompression of a whole in-memory stream with an output limit.
#pragma once

#include <cstdint>
#include <memory>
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

// A Brotli stream decoded while its input arrives, a meta-block at a time:
// the output of each whole meta-block is handed out as soon as its input is
// in. Its output stays held as the window (at most `limit` bytes in all).
class Stream {
 public:
  explicit Stream(uint64_t limit);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void push(std::span<const uint8_t> bytes);
  // No more input will come: a stream cut short then fails.
  void finish();
  // Appends at most `max` decoded bytes to `out`. True when the stream has
  // ended and all its output has been handed out; false when it needs more
  // input or has handed out `max` bytes. Errors are those of `decompress`.
  base::Result<bool> read(std::vector<uint8_t>& out, size_t max);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Appends static-dictionary word `word` passed through word transform
// `transform` (0 to 120): its prefix, the transformed word, its suffix.
void append_transformed_word(std::vector<uint8_t>& output, std::span<const uint8_t> word, uint32_t transform);

}  // namespace image::brotli
