// Reading a media resource ahead of its player on a thread of its own, so
// that a slow source never holds the player: it takes the bytes that are
// already here, and waits for others only as long as it chooses.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "media/reader.h"

namespace media {

class ByteFetcher {
 public:
  // Bytes read ahead of the last position taken, and kept behind it for
  // short steps back.
  static constexpr uint64_t kAheadBytes = 4'194'304;
  static constexpr uint64_t kBehindBytes = 1'048'576;
  // A position up to this far past the bytes read is reached by reading on;
  // further away (or before them) reading starts again there.
  static constexpr uint64_t kSkipBytes = 524'288;

  // Starts the "media-read" thread, which calls `read` in pieces of at most
  // kReadBytes and hands on each piece as it comes (a slow source's first
  // bytes are not held back until a larger piece is complete).
  static constexpr size_t kReadBytes = 65'536;
  ByteFetcher(ReadAt read, std::optional<uint64_t> length);
  // Never waits for a read in progress: the thread ends once it returns.
  ~ByteFetcher();
  ByteFetcher(const ByteFetcher&) = delete;
  ByteFetcher& operator=(const ByteFetcher&) = delete;

  // False when the thread could not be started.
  bool started() const { return started_; }
  std::optional<uint64_t> length() const { return length_; }

  // Bytes copied into `dest` from `position` on (0 at the end), or the read's
  // error; none when no byte came within `wait`.
  std::optional<std::expected<size_t, ReadError>> read_at(uint64_t position, std::span<uint8_t> dest,
                                                          std::chrono::milliseconds wait);

  // The next `want` bytes from `position` on are here, or all of them up to
  // the end, or the error that ends them.
  bool ready(uint64_t position, uint64_t want);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::optional<uint64_t> length_;
  bool started_ = false;
};

}  // namespace media
