// Process-wide counters of network activity, read by the headless statistics line.
#pragma once

#include <atomic>
#include <cstdint>

namespace net::stats {

// Being atomic, the counters can be raised from different threads without a lock.
inline std::atomic<uint64_t> requests{0};
inline std::atomic<uint64_t> body_bytes{0};
inline std::atomic<uint64_t> decoded_bytes{0};
inline std::atomic<uint64_t> dns_lookups{0};
inline std::atomic<uint64_t> tcp_connects{0};
inline std::atomic<uint64_t> tls_handshakes{0};
inline std::atomic<uint64_t> h2_connections{0};
inline std::atomic<uint64_t> h2_streams{0};
inline std::atomic<uint64_t> h3_connections{0};
inline std::atomic<uint64_t> h3_streams{0};
inline std::atomic<uint64_t> dns_micros{0};
inline std::atomic<uint64_t> tcp_micros{0};
// tls::connect adds its time here only after a successful handshake, though it counts the attempt
// in tls_handshakes beforehand.
inline std::atomic<uint64_t> tls_micros{0};

}  // namespace net::stats
