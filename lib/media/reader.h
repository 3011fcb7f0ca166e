// How the media code reads a resource at positions, and the containers it
// knows. The demuxer itself recognises a resource's container among those
// it is allowed (see engine.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace media {

// A failed read; an interrupted one is repeated at once.
struct ReadError {
  bool interrupted = false;
  std::string text;
};

// Reads bytes at a position into the buffer: the count written, 0 at the end
// of the resource. Called from one thread at a time.
using ReadAt = std::function<std::expected<size_t, ReadError>(uint64_t position, std::span<uint8_t> buffer)>;

enum class Container : uint8_t { Unknown, Mp4, WebM, Matroska, Ogg, Mp3, Aac, Wav, Flac };

}  // namespace media
