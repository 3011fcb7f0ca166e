#include "net/quic.h"

#include <cstdio>

namespace net::quic {

namespace {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string QuicError::fmt() const {
  std::string out = peer ? "peer closed: " + message : message;
  if (code != 0 || application) out += " (" + std::string(application ? "application" : "transport") + " error 0x" + hex(code) + ")";
  return out;
}

std::string StreamError::to_string() const {
  switch (kind) {
    case Kind::kConnectionClosed: return "QUIC connection closed: " + error.fmt();
    case Kind::kReset: return "stream reset by the server (error 0x" + hex(reset_code) + ")";
    case Kind::kTimedOut: return "QUIC stream timed out";
    case Kind::kUnknownStream: break;
  }
  return "unknown QUIC stream";
}

base::Result<std::shared_ptr<QuicConn>> connect(const std::string&, uint16_t) {
  return base::fail("QUIC is not available in this build");
}

}  // namespace net::quic
