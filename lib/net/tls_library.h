// Loads GnuTLS by name on first use, once per process, behind the GnuTLS calls the TLS code makes.
#pragma once

#include <optional>
#include <string>

namespace net {

// None once the library and every entry point the TLS code calls were found;
// otherwise the reason loading stopped, such as "libgnutls.so.30 not found".
// Loads on the first call; later calls answer the same. Every caller asks
// this before its first GnuTLS call.
const std::optional<std::string>& tls_load_failure();

}  // namespace net
