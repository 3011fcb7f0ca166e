// The server's unidirectional HTTP/3 streams: bytes cut into pieces and spread
// over four streams by the input's own selector bytes, fed to the stream
// handler until it closes the connection. What the session records always
// obeys the rules the handler enforces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/h3_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto session = std::make_shared<net::h3::Session>();
  net::h3::UniStreamHandler handler(session);
  std::optional<uint64_t> last_goaway;
  size_t pos = 0;
  while (pos < size) {
    // Selector: stream (2 bits), end flag (1 bit), reset (1 bit), piece length (4 bits).
    const uint8_t selector = data[pos++];
    const uint64_t stream = 3 + 4 * (selector & 3);
    const size_t length = std::min<size_t>((selector >> 4) * 3, size - pos);
    auto piece = std::span<const uint8_t>(data + pos, length);
    pos += length;
    auto error = (selector & 8) ? handler.on_reset(stream) : handler.on_data(stream, piece, selector & 4);
    if (error) {
      if (error->code < 0x100 || error->code > 0x202 || error->reason.empty()) std::abort();
      return 0;  // the connection closes here
    }
    auto facts = session->facts();
    if (facts.goaway_id) {
      if (*facts.goaway_id % 4 != 0 || (last_goaway && *facts.goaway_id > *last_goaway)) std::abort();
      if (!facts.settings_received) std::abort();
      last_goaway = facts.goaway_id;
    }
  }
  return 0;
}
