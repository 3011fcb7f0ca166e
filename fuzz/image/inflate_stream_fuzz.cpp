// Raw DEFLATE fed in pieces to the streaming decoder, read in small pieces,
// must give what the whole-buffer decoder gives: the same success, the same
// output and the same bytes left after the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/inflate.h"
#include "image/inflate_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 64, read_max = 1 + data[1] * 97;
  const std::span<const uint8_t> stream(data + 2, size - 2);
  constexpr uint64_t kLimit = uint64_t{1} << 22;
  std::vector<uint8_t> whole;
  auto used = image::inflate::inflate_into(stream, whole, kLimit);

  image::inflate::InflateStream s(kLimit);
  std::vector<uint8_t> pieces;
  size_t at = 0;
  bool ok = false;
  for (;;) {
    const size_t before = pieces.size();
    auto r = s.read(pieces, read_max);
    if (!r) break;
    if (pieces.size() - before > read_max) __builtin_trap();
    if (*r) {
      ok = true;
      break;
    }
    if (pieces.size() > before) continue;
    if (at == stream.size()) {
      s.finish();
      continue;
    }
    const size_t n = std::min(piece, stream.size() - at);
    s.push(stream.subspan(at, n));
    at += n;
  }
  if (ok) {
    // The streaming decoder stops at the end of the stream; the rest is what
    // it was given beyond.
    std::vector<uint8_t> rest(s.rest().begin(), s.rest().end());
    rest.insert(rest.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
    if (!used || whole != pieces || rest.size() != stream.size() - *used) __builtin_trap();
  } else if (used) {
    __builtin_trap();
  }
  return 0;
}
