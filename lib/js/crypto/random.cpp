/*
 * Fills buffers from the kernel's random source and aborts the process on failure, so no caller
 * goes on with unfilled bytes.
 */
#include "js/crypto/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace js::crypto {

void fill_random(void* out, size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  size_t got = 0;
  while (got < size) {
    // The call may deliver fewer bytes than asked, so the loop resumes after those already
    // received.
    ssize_t n = ::getrandom(p + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fputs("crypto: the system random number generator failed\n", stderr);
      std::abort();
    }
    got += static_cast<size_t>(n);
  }
}

std::string random_bytes(size_t size) {
  std::string out(size, '\0');
  fill_random(out.data(), size);
  return out;
}

}  // namespace js::crypto
