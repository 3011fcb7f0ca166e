// QUIC connections for HTTP/3. The transport is not part of this build yet:
// connect reports that, and callers fall back to TCP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace net::quic {

class QuicConn {
 public:
  // Still open: neither closed nor failed.
  bool is_open() const { return false; }
};

base::Result<std::shared_ptr<QuicConn>> connect(const std::string& host, uint16_t port);

}  // namespace net::quic
