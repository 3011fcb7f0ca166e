#include "net/base64.h"

#include <cstdint>

namespace net {
namespace {

// The 6-bit value of a symbol, -1 for a skipped byte, -2 for a refused one.
int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  switch (c) {
    case '+': case '-': return 62;
    case '/': case '_': return 63;
    case '\t': case '\n': case '\r': case ' ': return -1;
    default: return -2;
  }
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 4);
  uint32_t bits = 0;
  int pending = 0;
  for (char c : bytes) {
    if (c == '=') break;
    int value = symbol_value(c);
    if (value == -1) continue;
    if (value == -2) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

}  // namespace net
