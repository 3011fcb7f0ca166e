// QUIC connections for HTTP/3. The transport is not part of this build yet:
// connect reports that, and callers fall back to TCP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace net::quic {

// Why a connection failed.
struct QuicError {
  std::string message;  // shown to users and sent in CONNECTION_CLOSE
  uint64_t code = 0;    // transport code, TLS alert + 0x100, or application code
  bool application = false;
  bool send_close = false;  // a CONNECTION_CLOSE must still be sent
  bool peer = false;        // the peer closed the connection with this error

  // "peer closed: " for the peer's errors, the message, and the code part
  // " (transport error 0x1)" unless it is a transport error with code 0.
  std::string fmt() const;
};

// The error of the stream calls.
struct StreamError {
  enum class Kind { kConnectionClosed, kReset, kTimedOut, kUnknownStream };
  Kind kind = Kind::kUnknownStream;
  QuicError error;          // kConnectionClosed: why the connection closed
  uint64_t reset_code = 0;  // kReset: the server's application error code

  // "QUIC connection closed: {}", "stream reset by the server (error 0x{})",
  // "QUIC stream timed out" or "unknown QUIC stream".
  std::string to_string() const;
  std::string fmt() const { return to_string(); }
};

class QuicConn {
 public:
  // Still open: neither closed nor failed.
  bool is_open() const { return false; }
};

base::Result<std::shared_ptr<QuicConn>> connect(const std::string& host, uint16_t port);

}  // namespace net::quic
