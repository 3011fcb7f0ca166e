// Random-access reading of a media resource through a small cache of large
// chunks, and recognising its container from its first bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// A failed read; an interrupted one is repeated at once.
struct ReadError {
  bool interrupted = false;
  std::string text;
};

// Reads bytes at a position into the buffer: the count written, 0 at the end
// of the resource. Called from one thread at a time.
using ReadAt = std::function<std::expected<size_t, ReadError>(uint64_t position, std::span<uint8_t> buffer)>;

class MediaReader {
 public:
  static constexpr size_t kChunkBytes = 262'144;
  static constexpr size_t kMaxChunks = 4;

  MediaReader(ReadAt read, std::optional<uint64_t> length) : read_(std::move(read)), length_(length) {}

  // Bytes copied into `dest` from `position` on; 0 at the end.
  std::expected<size_t, ReadError> read_at(uint64_t position, std::span<uint8_t> dest);

  std::optional<uint64_t> length() const { return length_; }
  size_t chunk_count() const { return chunks_.size(); }

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t valid = 0;
    uint64_t start = 0;
    bool reaches_end = false;
  };
  ReadAt read_;
  std::optional<uint64_t> length_;
  std::list<Chunk> chunks_;  // least recently used first
};

enum class Container : uint8_t { Unknown, Mp4, WebM, Matroska, Ogg, Mp3, Aac, Wav, Flac };

// The container the first bytes of a resource announce.
Container sniff_container(std::span<const uint8_t> bytes);

// The file extension that names a container to the demuxer ("mp4" when unknown).
std::string_view probe_extension(Container c);

}  // namespace media
