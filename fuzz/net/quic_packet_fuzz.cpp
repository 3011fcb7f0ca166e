// Datagrams from a QUIC server, as the receive thread hands them to a
// connection that is handshaking: every header form (short, Initial,
// Handshake, 0-RTT, Retry, Version Negotiation) and, with the first byte odd,
// the rest sealed as the server's Initial packet so that the frames behind
// the protection are decoded and applied too. The send path runs after each
// datagram as it does on the receive thread.
#include <cstddef>
#include <cstdint>

#include "net/quic_connection.h"

namespace {

class NullSink : public net::quic::DatagramSink {
 public:
  int send(std::span<const uint8_t>) override { return 0; }
};

// An Initial packet from the server to `conn` with `payload` as its frames.
std::vector<uint8_t> server_initial(const net::quic::Connection& conn, std::span<const uint8_t> payload) {
  using namespace net::quic;
  const auto secrets = initial_secrets(conn.destination_cid());
  auto keys = keys_from_secret(Suite::kAes128Gcm, secrets.server);
  Bytes packet = {0xc3, 0, 0, 0, 1, 8};
  packet.insert(packet.end(), conn.local_cid().begin(), conn.local_cid().end());
  packet.push_back(4);
  packet.insert(packet.end(), {1, 2, 3, 4});
  packet.push_back(0);  // no token
  const uint64_t length = 4 + payload.size() + 16;
  packet.push_back(static_cast<uint8_t>(0x40 | ((length >> 8) & 0x3f)));
  packet.push_back(static_cast<uint8_t>(length));
  const size_t pn_offset = packet.size();
  packet.insert(packet.end(), {0, 0, 0, 0});
  const size_t header = packet.size();
  packet.insert(packet.end(), payload.begin(), payload.end());
  packet.resize(packet.size() + 16);
  keys.packet->seal(0, std::span<const uint8_t>(packet.data(), header),
                    std::span<uint8_t>(packet.data() + header, payload.size()), packet.data() + header + payload.size());
  const auto mask = keys.header->mask(packet.data() + pn_offset + 4);
  packet[0] ^= mask[0] & 0x0f;
  for (int i = 0; i < 4; ++i) packet[pn_offset + i] ^= mask[1 + i];
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace net::quic;
  if (size < 1 || size > 16384) return 0;
  auto tls = TlsSession::create("fuzz.example", encode_client_params(std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  if (!tls) return 0;
  TlsSession* session = tls->get();
  const Instant now = Clock::now();
  Connection conn(std::move(*tls), {1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}, now, nullptr);
  session->advance();
  conn.drive_tls();
  NullSink sink;
  conn.flush(sink, now);
  std::vector<uint8_t> datagram;
  std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1) {
    if (rest.empty() || rest.size() > 1100) return 0;
    datagram = server_initial(conn, rest);
  } else {
    datagram.assign(rest.begin(), rest.end());
  }
  conn.process_datagram(now, datagram);
  conn.flush(sink, now);
  conn.on_timer(now + std::chrono::seconds(1));
  conn.flush(sink, now + std::chrono::seconds(1));
  return 0;
}
