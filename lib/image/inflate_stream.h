// Raw DEFLATE decoding of input that arrives in pieces, handing out its output in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace image::inflate {

// One raw DEFLATE stream. Input is pushed as it arrives; `read` decodes as
// far as the input goes, but never more than the caller asks for at a time,
// so that only the 32 KiB history, the input not yet decoded and the piece
// handed out are held. Error texts are those of `inflate`.
class InflateStream {
 public:
  // `limit`: the most output the stream may produce ("inflate: output too large").
  explicit InflateStream(uint64_t limit);

  // Appends input bytes.
  void push(std::span<const uint8_t> bytes);
  // Says that no more input will come: a stream cut short then fails with
  // "inflate: truncated stored block" inside a stored block (or a block header
  // that reads as one when the missing bits are zero), else with
  // "inflate: truncated stream".
  void finish() { finished_ = true; }

  // Appends at most `max` decoded bytes to `out`. True when the stream has
  // ended and all its output has been handed out; false when it needs more
  // input or has handed out `max` bytes.
  base::Result<bool> read(std::vector<uint8_t>& out, size_t max);

  // Whole input bytes after the end of the stream (once `read` said true).
  std::span<const uint8_t> rest() const { return {in_.data() + pos_, in_.size() - pos_}; }
  // Output bytes produced so far.
  uint64_t produced() const { return produced_; }

 private:
  // A canonical prefix code: the count of codes of each length and the
  // symbols in code order.
  struct Code {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
  };
  enum class State : uint8_t { Header, Stored, Codes, Copy, End };
  enum class Step : uint8_t { Ok, More, Error };
  struct Mark {
    size_t pos;
    uint64_t bits;
    uint32_t count;
  };

  Mark mark() const { return {pos_, bits_, count_}; }
  void back_to(const Mark& m) {
    pos_ = m.pos;
    bits_ = m.bits;
    count_ = m.count;
  }
  bool need(uint32_t n);
  uint32_t take(uint32_t n);
  int32_t decode(const Code& code);
  Step fail(const char* message);
  const char* truncation();
  static const char* build(Code& code, const uint8_t* lengths, uint32_t n);
  void emit(uint8_t byte, std::vector<uint8_t>& out);

  Step header();
  Step dynamic_tables();
  Step stored(std::vector<uint8_t>& out, size_t end);
  Step codes(std::vector<uint8_t>& out, size_t end);
  Step copy(std::vector<uint8_t>& out, size_t end);

  std::vector<uint8_t> in_;
  size_t pos_ = 0;
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
  bool finished_ = false;
  bool last_ = false;
  State state_ = State::Header;
  const char* error_ = nullptr;

  Code literal_, distance_;
  uint32_t stored_left_ = 0;
  uint32_t copy_length_ = 0, copy_distance_ = 0;

  // The last 32 KiB of output, a ring. Left unset: only bytes already
  // written are read back (no distance passes the output), and a body of many
  // small gzip members makes one stream each.
  std::unique_ptr<uint8_t[]> history_;
  uint64_t produced_ = 0;
  const uint64_t limit_;
};

}  // namespace image::inflate
