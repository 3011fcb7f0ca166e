// The media byte stream over arbitrary bytes: the container is recognised
// from the first bytes, and reads at positions the input itself chooses come
// back through the reader's chunk cache exactly as the resource holds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> all(data, size);
  (void)media::sniff_container(all.first(std::min<size_t>(size, 64)));
  (void)media::probe_extension(media::sniff_container(all));
  // The first 16 bytes choose four reads (position, length); the resource is
  // the input repeated to a few chunks' length, so that reads cross chunks.
  if (size < 17) return 0;
  const uint64_t length = 3 * media::MediaReader::kChunkBytes + size;
  auto byte_at = [&](uint64_t pos) { return data[pos % size]; };
  media::MediaReader reader(
      [&](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
        if (pos >= length) return 0;
        // Short reads, as a network gives them.
        size_t n = std::min<uint64_t>({buf.size(), length - pos, 1 + data[pos % 16] * 997u});
        for (size_t i = 0; i < n;) {
          size_t at = (pos + i) % size, run = std::min(n - i, size - at);
          std::memcpy(buf.data() + i, data + at, run);
          i += run;
        }
        return n;
      },
      data[0] & 1 ? std::optional<uint64_t>(length) : std::nullopt);
  std::vector<uint8_t> got;
  for (int k = 0; k < 4; k++) {
    uint32_t p = 0, n = 0;
    std::memcpy(&p, data + 4 * k, 2);
    std::memcpy(&n, data + 4 * k + 2, 2);
    uint64_t pos = (uint64_t(p) * 61) % (length + 10);
    got.assign((n % 4096) * 17u, 0);
    auto r = reader.read_at(pos, got);
    if (!r) std::abort();
    size_t want = pos >= length ? 0 : std::min<uint64_t>(got.size(), length - pos);
    if (*r > want || (*r == 0 && want != 0)) std::abort();
    for (size_t i = 0; i < *r; i++) {
      if (got[i] != byte_at(pos + i)) std::abort();
    }
    if (reader.chunk_count() > media::MediaReader::kMaxChunks) std::abort();
  }
  return 0;
}
