// The media read-ahead over a source the input describes: reads at positions
// the input chooses, forwards, backwards and far ahead, come back exactly as
// the resource holds them, never past its end, whatever the source's short
// reads, failures and interruptions.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "media/fetcher.h"

namespace {

// The resource: the input repeated to a length past the fetcher's skip and
// keep-behind distances, so that reads restart and old bytes are dropped.
struct Source {
  std::vector<uint8_t> data;
  uint64_t length = 0;
  uint8_t byte_at(uint64_t pos) const { return data[pos % data.size()]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  // The fetcher's thread may still be in a read after the fetcher is gone:
  // the source is its own.
  auto src = std::make_shared<Source>();
  src->data.assign(data, data + size);
  src->length = media::ByteFetcher::kSkipBytes * (1 + data[0] % 4) + size;
  const bool known_length = data[1] & 1;
  // Each read of the source takes one of the input's first 8 bytes to say
  // how it answers: short (by that much), failing or interrupted (only
  // among the first reads, so that the bytes come in the end).
  auto calls = std::make_shared<std::atomic<uint32_t>>(0);
  media::ByteFetcher fetcher(
      [src, calls](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
        uint32_t call = calls->fetch_add(1);
        uint8_t how = src->data[(pos + call) % 8];
        if (pos >= src->length) return 0;
        if (how == 0xFE && call < 64) return std::unexpected(media::ReadError{true, "interrupted"});
        if (how == 0xFF && call < 64) return std::unexpected(media::ReadError{false, "failed"});
        size_t n = std::min<uint64_t>({buf.size(), src->length - pos, 4096 + how * 241u});
        for (size_t i = 0; i < n; i++) buf[i] = src->byte_at(pos + i);
        return n;
      },
      known_length ? std::optional<uint64_t>(src->length) : std::nullopt);
  if (!fetcher.started()) return 0;
  std::vector<uint8_t> got;
  // Each following 3 bytes choose a read: where (near the last one, or anywhere) and how much.
  uint64_t pos = 0;
  for (size_t k = 2; k + 3 <= size && k < 2 + 3 * 24; k += 3) {
    uint16_t step = 0;
    std::memcpy(&step, data + k, 2);
    uint8_t op = data[k + 2];
    if (op & 0x80) {
      pos = (uint64_t(step) * 131) % (src->length + 100);
    } else if (op & 0x40) {
      pos = pos > step ? pos - step : 0;
    } else {
      pos += step;
    }
    got.assign(1 + (op & 0x3F) * 613u, 0);
    (void)fetcher.ready(pos, got.size());
    auto r = fetcher.read_at(pos, got, std::chrono::milliseconds(200));
    if (!r || !*r) continue;  // no byte within the wait, or a failed read
    size_t n = **r;
    size_t want = pos >= src->length ? 0 : std::min<uint64_t>(got.size(), src->length - pos);
    if (n > want || (n == 0 && want != 0)) std::abort();
    for (size_t i = 0; i < n; i++) {
      if (got[i] != src->byte_at(pos + i)) std::abort();
    }
    pos += n;
  }
  return 0;
}
