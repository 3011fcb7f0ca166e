#include "net/base64.h"

#include <array>
#include <cstdint>
#include <optional>

namespace net {
namespace {

using SymbolTable = std::array<int8_t, 256>;

// The 6-bit value of each byte, -1 for a skipped byte, -2 for a refused one:
// the lenient form takes both alphabets, the strict one the standard alphabet
// and form feeds among the skipped white space.
constexpr SymbolTable symbol_table(bool strict) {
  SymbolTable t{};
  t.fill(-2);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<int8_t>(i);
    t['a' + i] = static_cast<int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  if (strict) {
    t['\f'] = -1;
  } else {
    t['-'] = 62;
    t['_'] = 63;
  }
  t['\t'] = t['\n'] = t['\r'] = t[' '] = -1;
  return t;
}
constexpr SymbolTable kLenient = symbol_table(false);
constexpr SymbolTable kStrict = symbol_table(true);

// Decodes `in` with one of the tables: skipped bytes are passed over, the
// first "=" ends the input, and the bits of an incomplete last group are
// dropped. Whole groups of four symbols take a fast path whenever no bits are
// pending, so line breaks (after every 64 symbols in PEM) cost one slow step
// each. nullopt at a refused byte; `symbols` counts the symbols read.
std::optional<std::string> decode(std::string_view in, const SymbolTable& table, size_t& symbols) {
  std::string out(in.size() / 4 * 3 + 3, '\0');
  size_t written = 0, i = 0;
  symbols = 0;
  auto value = [&](size_t at) { return table[static_cast<unsigned char>(in[at])]; };
  uint32_t bits = 0;
  int pending = 0;
  while (i < in.size()) {
    if (pending == 0) {
      for (; i + 4 <= in.size(); i += 4) {
        int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        if ((a | b | c | d) < 0) break;
        uint32_t group = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                         static_cast<uint32_t>(c) << 6 | static_cast<uint32_t>(d);
        out[written++] = static_cast<char>(group >> 16);
        out[written++] = static_cast<char>(group >> 8);
        out[written++] = static_cast<char>(group);
        symbols += 4;
      }
      if (i == in.size()) break;
    }
    if (in[i] == '=') break;
    int v = value(i++);
    if (v == -1) continue;
    if (v == -2) return std::nullopt;
    ++symbols;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out[written++] = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  out.resize(written);
  return out;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view bytes) {
  size_t symbols = 0;
  return decode(bytes, kLenient, symbols);
}

std::optional<std::string> base64_decode_strict(std::string_view bytes) {
  size_t symbols = 0;
  auto out = decode(bytes, kStrict, symbols);
  if (symbols % 4 == 1) return std::nullopt;
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  char* o = out.data();
  size_t i = 0;
  auto byte = [&bytes](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

}  // namespace net
