#include "browser/passwords.h"

#include <sys/random.h>

#include <chrono>
#include <random>

namespace passwords {
namespace {

// The system generator; when it fails, per-run seeded hashes of the clock and addresses.
void random_bytes(uint8_t (&out)[16]) {
  size_t got = 0;
  while (got < sizeof out) {
    ssize_t n = ::getrandom(out + got, sizeof out - got, 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got == sizeof out) return;
  std::random_device device;
  uint64_t seed = (uint64_t(device()) << 32) ^ device() ^
                  uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  reinterpret_cast<uintptr_t>(&got);
  std::mt19937_64 mix(seed);
  for (size_t i = 0; i < sizeof out; i += 8) {
    uint64_t v = mix();
    for (size_t k = 0; k < 8; ++k) out[i + k] = uint8_t(v >> (8 * k));
  }
}

}  // namespace

std::string make_token() {
  uint8_t bytes[16];
  random_bytes(bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

PasswordStore PasswordStore::unloaded(std::optional<std::string> dir) {
  PasswordStore store;
  store.dir = std::move(dir);
  store.token = make_token();
  return store;
}

}  // namespace passwords
