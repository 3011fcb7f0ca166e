// Alt-Svc field values from servers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/altsvc.h"

// Stores the input as the Alt-Svc value for one fixed origin, then looks that origin up at the
// same instant, with fresh state each run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::AltSvcState state;
  const net::PoolKey key{"https", "[::1]", 443};
  const auto now = net::altsvc::Clock::now();
  net::altsvc::store(state, key, std::string_view(reinterpret_cast<const char*>(data), size), now);
  (void)net::altsvc::lookup(state, key, now);
  return 0;
}
