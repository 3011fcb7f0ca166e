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

std::optional<std::string> base64_decode_strict(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int pending = 0;
  size_t symbols = 0;
  for (char c : bytes) {
    if (c == '=') break;
    if (c == '\f') continue;
    if (c == '-' || c == '_') return std::nullopt;
    int value = symbol_value(c);
    if (value == -1) continue;
    if (value == -2) return std::nullopt;
    ++symbols;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  if (symbols % 4 == 1) return std::nullopt;
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&bytes](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace net
