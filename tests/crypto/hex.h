// Hexadecimal text and byte strings for the key arithmetic tests.
#pragma once

#include <string>
#include <string_view>

namespace crypto_test {

// Takes digits of either case and does not check them; c | 0x20 folds A to F into lower case. An
// unpaired last digit is dropped: "abc" gives the byte ab.
inline std::string unhex(std::string_view hex) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  return out;
}

inline std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up do not become negative table indexes.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace crypto_test
