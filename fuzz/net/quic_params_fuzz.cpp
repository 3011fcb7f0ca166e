// The server's transport parameters as the handshake receives them: every
// identifier, length and value check, unknown identifiers and duplicates.
#include <cstddef>
#include <cstdint>

#include "net/quic_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto params = net::quic::parse_transport_params(std::span<const uint8_t>(data, size));
  if (params && params->max_udp_payload_size < 1200) __builtin_trap();
  if (params && params->ack_delay_exponent > 20) __builtin_trap();
  return 0;
}
