// Decrypted 1-RTT payloads, as a connection decodes and applies their frames:
// every frame layout and limit, stream creation and reassembly, flow control,
// ACKs of sent packets, connection IDs and CONNECTION_CLOSE. Two client
// streams are open with data queued, and the send path runs afterwards.
#include <cstddef>
#include <cstdint>

#include "net/quic_connection.h"

namespace {

class NullSink : public net::quic::DatagramSink {
 public:
  int send(std::span<const uint8_t>) override { return 0; }
};

// Accepts every stream byte; a reset of stream 7 fails as a handler may.
class Handler : public net::quic::UniStreamHandler {
 public:
  std::optional<net::quic::AppError> on_data(uint64_t, std::span<const uint8_t>, bool) override {
    return std::nullopt;
  }
  std::optional<net::quic::AppError> on_reset(uint64_t id) override {
    if (id == 7) return net::quic::AppError{0x104, "critical stream closed"};
    return std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace net::quic;
  if (size > 16384) return 0;
  // The frames a short-header packet may carry, without a session behind them.
  Reader in{std::span<const uint8_t>(data, size)};
  Frame frame;
  while (in.left() > 0 && !decode_frame(in, frame)) {
  }

  auto tls = TlsSession::create("fuzz.example", encode_client_params(std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  if (!tls) return 0;
  const Instant now = Clock::now();
  Connection conn(std::move(*tls), {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, now,
                  std::make_shared<Handler>());
  // The server's parameters allow four client streams; two are open with data queued.
  const Bytes server_params = {0x00, 8, 9, 10, 11, 12, 13, 14, 15, 16,  // original_destination_connection_id
                               0x04, 4, 0x80, 0x10, 0x00, 0x00,          // initial_max_data
                               0x06, 4, 0x80, 0x01, 0x86, 0xa0,          // initial_max_stream_data_bidi_remote
                               0x08, 1, 4};                              // initial_max_streams_bidi
  if (conn.apply_transport_params(server_params)) __builtin_trap();
  for (int i = 0; i < 2; ++i) {
    auto id = conn.open_bidi_stream();
    if (!id) __builtin_trap();
    const uint8_t body[3000] = {};
    conn.streams[*id].send->write(body);
    conn.streams[*id].send->end_requested = i == 1;
  }
  (void)conn.process_frames(now, 2, std::span<const uint8_t>(data, size));
  conn.state = ConnState::kEstablished;
  NullSink sink;
  conn.flush(sink, now);
  (void)conn.process_frames(now, 2, std::span<const uint8_t>(data, size));
  conn.flush(sink, now);
  return 0;
}
