#include "net/quic.h"

namespace net::quic {

base::Result<std::shared_ptr<QuicConn>> connect(const std::string&, uint16_t) {
  return base::fail("QUIC is not available in this build");
}

}  // namespace net::quic
