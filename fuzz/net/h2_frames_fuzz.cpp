// Frames from an HTTP/2 server, as the reader thread applies them to a
// connection with two open streams: every frame check, the header blocks with
// their CONTINUATION frames, SETTINGS, windows, GOAWAY and DATA credit. The
// streams' events are drained as a response body would take them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/h2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t written = 0;
  net::h2::Shared shared("fuzz.example", [&](std::span<const uint8_t> bytes) -> base::Result<void> {
    written += bytes.size();
    return {};
  });
  std::shared_ptr<net::h2::EventQueue> queues[2] = {std::make_shared<net::h2::EventQueue>(),
                                                    std::make_shared<net::h2::EventQueue>()};
  shared.streams[1] = net::h2::StreamEntry{queues[0], shared.peer_initial_window};
  shared.streams[3] = net::h2::StreamEntry{queues[1], shared.peer_initial_window};
  shared.next_stream_id = 5;
  net::h2::FrameReader reader(shared);
  // The input arrives in two pieces, as TLS records may cut it.
  std::vector<uint8_t> input(data, data + size / 2);
  bool ended = reader.consume(input).has_value();
  if (!ended) {
    input.insert(input.end(), data + size / 2, data + size);
    ended = reader.consume(input).has_value();
  }
  if (!ended && input.size() >= 9 + net::h2::kMaxFrameSize) std::abort();  // a whole frame was left uncut
  for (auto& queue : queues) {
    while (auto event = queue->try_recv()) {
      if (event->kind == net::h2::StreamEvent::Kind::Data && event->data.size() > event->flow_length) std::abort();
    }
    net::h2::cancel_stream(shared, queue == queues[0] ? 1 : 3, *queue);
  }
  if (shared.conn_recv_window > net::h2::kConnectionWindow) std::abort();
  return 0;
}
