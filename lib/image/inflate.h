// DEFLATE and zlib decompression of whole in-memory buffers with an output
// limit, and the LSB-first bit reader shared with the Brotli and WebP decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/result.h"
#include "image/room.h"

namespace image {

// Least-significant-bit-first reader over a byte range. Bytes past the end
// read as zero and are counted, so a decoder can tell afterwards whether it
// used bits that were never there. Bits above `count` may hold look-ahead
// copies of the bytes at `pos` (a refill ORs the same bytes in again); code
// that moves `pos` itself must clear `buffer`.
struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;         // next byte to load; may run past `size`
  uint64_t buffer = 0;    // next unread bit is bit 0
  uint32_t count = 0;     // valid bits in `buffer`
  uint64_t overrun = 0;   // zero bytes loaded from beyond the end

  BitReader() = default;
  explicit BitReader(std::span<const uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}

  // Tops the buffer up to at least 56 valid bits.
  void refill() {
    if (pos < size && size - pos >= 8 && count < 64) {
      uint64_t v;
      std::memcpy(&v, data + pos, 8);
      buffer |= v << count;
      pos += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      uint64_t byte = 0;
      if (pos < size) byte = data[pos];
      else ++overrun;
      buffer |= byte << count;
      ++pos;
      count += 8;
    }
  }
  uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1)); }
  void consume(uint32_t n) {
    buffer >>= n;
    count -= n;
  }
  // Reads n bits (n at most 32, and at most `count`).
  uint32_t bits(uint32_t n) {
    uint32_t v = peek(n);
    consume(n);
    return v;
  }
  // Reads n bits, refilling first when the buffer may hold too few.
  uint32_t read(uint32_t n) {
    if (count < n) refill();
    return bits(n);
  }
  // True when bits beyond the end of the input have been consumed.
  bool past_end() const { return count / 8 < overrun; }
  // Position of the first whole byte not yet consumed.
  size_t unread_position() const { return pos - count / 8; }
  // Returns the whole unread bytes to the input and empties the buffer,
  // dropping the bits left in a partly consumed byte.
  void hand_back() {
    pos = unread_position();
    buffer = 0;
    count = 0;
    overrun = 0;
  }
};

namespace inflate {

// Decodes a zlib stream into a new buffer of at most `limit` bytes and checks
// it against its Adler-32; a missing header or checksum, or one that does not
// match, is an error. `size_hint` (0: unknown) sizes the buffer. With `room`,
// every byte of the buffer is taken from it first.
base::Result<std::vector<uint8_t>> zlib_decompress(std::span<const uint8_t> data, uint64_t limit,
                                                   uint64_t size_hint, OutputRoom* room = nullptr);

// Decodes a zlib stream into the caller's buffer, which is neither cleared
// nor grown: output that does not fit is an error ("inflate: output too
// large"). Checks the Adler-32 as zlib_decompress does; returns the number of
// bytes written.
base::Result<size_t> zlib_decompress_into(std::span<const uint8_t> data, std::span<uint8_t> output);

// Takes a zlib stream's output piece by piece while it is decoded.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Receives the output not taken yet and returns how many of its leading
  // bytes it takes; the rest comes again, followed by newer output, on the
  // next call. At most `pending` bytes (see zlib_decompress_to) may be left.
  // The bytes stay valid only during the call; 16 bytes past them may be
  // read (their values are unspecified).
  virtual size_t take(std::span<const uint8_t> bytes) = 0;
};

// Decodes a zlib stream of at most `limit` output bytes through a window of
// about `chunk` bytes beyond the 32 KiB history, handing the output to `sink`
// each time the window fills and at the end, so that no buffer of the whole
// output exists. Errors and the Adler-32 check are those of
// zlib_decompress_into with a buffer of `limit` bytes; the sink may have
// taken output before an error. Returns the number of bytes decoded.
base::Result<uint64_t> zlib_decompress_to(std::span<const uint8_t> data, uint64_t limit, OutputSink& sink,
                                          size_t pending, size_t chunk = size_t{1} << 18);

// Decodes raw DEFLATE into a new buffer of at most `limit` bytes.
base::Result<std::vector<uint8_t>> inflate(std::span<const uint8_t> data, uint64_t limit,
                                           uint64_t size_hint, OutputRoom* room = nullptr);

// Appends the raw DEFLATE stream at the start of `data` to `output`, adding at
// most `limit` bytes; returns the number of input bytes the stream used. On
// failure `output` keeps what was written before the error. With `room`, the
// buffer's growth past its size on entry is taken from it first (capacity
// already reserved counts as taken).
base::Result<size_t> inflate_into(std::span<const uint8_t> data, std::vector<uint8_t>& output,
                                  uint64_t limit, OutputRoom* room = nullptr);

// Adler-32 (the zlib checksum) of `size` bytes, continuing `adler` (1 to start).
uint32_t adler32(const uint8_t* p, size_t size, uint32_t adler);

// CRC-32 (the gzip and PNG checksum) of `size` bytes, continuing `crc` (0 to start).
uint32_t crc32(const uint8_t* p, size_t size, uint32_t crc = 0);

}  // namespace inflate
}  // namespace image
