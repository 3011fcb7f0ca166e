/*
 * Serves reads at positions from a small list of cached chunks, so that many short reads need few
 * calls of the source behind read_. A miss fetches more than was asked for and keeps it, and the
 * list runs from the least to the most recently used chunk. Apart from that, the first bytes of a
 * resource are matched against known signatures to name its container.
 */
#include "media/reader.h"

#include <algorithm>
#include <cstring>

namespace media {

std::expected<size_t, ReadError> MediaReader::read_at(uint64_t position, std::span<uint8_t> dest) {
  if (dest.empty() || (length_ && position >= *length_)) return 0;
  for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
    bool holds = it->start <= position && position < it->start + it->valid;
    // A chunk that stops short of the request is passed over unless it is marked as reaching the
    // end, where a short count is the right answer.
    if (!holds || (it->start + it->valid < position + dest.size() && !it->reaches_end)) continue;
    size_t n = std::min<uint64_t>(it->valid - (position - it->start), dest.size());
    std::memcpy(dest.data(), it->bytes.data() + (position - it->start), n);
    chunks_.splice(chunks_.end(), chunks_, it);
    return n;
  }
  uint64_t fetch = std::max<uint64_t>(kChunkBytes, 2 * uint64_t{dest.size()});
  if (length_) fetch = std::min(fetch, *length_ - position);
  Chunk chunk;
  if (chunks_.size() >= kMaxChunks) {
    // The dropped chunk hands its buffer to the new one, which saves an allocation.
    chunk.bytes = std::move(chunks_.front().bytes);
    chunks_.pop_front();
  }
  chunk.bytes.resize(fetch);
  chunk.start = position;
  chunk.reaches_end = length_ && position + fetch >= *length_;
  size_t filled = 0;
  while (filled < fetch) {
    auto got = read_(position + filled, std::span<uint8_t>(chunk.bytes).subspan(filled));
    if (!got) {
      if (got.error().interrupted) continue;
      // An error counts only while the request itself is unfilled. Past that point the bytes read
      // ahead so far are kept and the error is dropped.
      if (filled < dest.size()) return std::unexpected(got.error());
      break;
    }
    if (*got == 0) {
      chunk.reaches_end = true;
      break;
    }
    filled += std::min(*got, fetch - filled);
  }
  size_t n = std::min(filled, dest.size());
  std::memcpy(dest.data(), chunk.bytes.data(), n);
  if (filled > 0) {
    chunk.valid = filled;
    chunks_.push_back(std::move(chunk));
  }
  return n;
}

namespace {

bool at(std::span<const uint8_t> b, size_t offset, std::string_view text) {
  return b.size() >= offset + text.size() && std::memcmp(b.data() + offset, text.data(), text.size()) == 0;
}

bool contains(std::span<const uint8_t> b, std::string_view text) {
  return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

}  // namespace

Container sniff_container(std::span<const uint8_t> b) {
  size_t n = b.size();
  if (n >= 4) {
    if (n >= 12 && at(b, 4, "ftyp")) return Container::Mp4;
    // Both containers share this signature, so the word "webm" anywhere in the given bytes
    // decides.
    if (at(b, 0, "\x1A\x45\xDF\xA3")) return contains(b, "webm") ? Container::WebM : Container::Matroska;
    if (at(b, 0, "OggS")) return Container::Ogg;
    if (n >= 12 && at(b, 0, "RIFF") && at(b, 8, "WAVE")) return Container::Wav;
    if (at(b, 0, "fLaC")) return Container::Flac;
  }
  if (n <= 1) return Container::Unknown;
  if (n >= 3 && at(b, 0, "ID3")) return Container::Mp3;
  // After the sync bits, 0x06 masks the layer: FF FB leaves 2 and is Mp3, FF F1 leaves 0 and is
  // Aac.
  if (b[0] == 0xFF && b[1] >= 0xE0) return (b[1] & 0x06) != 0 ? Container::Mp3 : Container::Aac;
  return Container::Unknown;
}

std::string_view probe_extension(Container c) {
  switch (c) {
    case Container::WebM: return "webm";
    case Container::Matroska: return "mkv";
    case Container::Ogg: return "ogg";
    case Container::Mp3: return "mp3";
    case Container::Aac: return "aac";
    case Container::Wav: return "wav";
    case Container::Flac: return "flac";
    default: return "mp4";
  }
}

}  // namespace media
