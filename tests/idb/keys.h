// Encoded keys built by hand for the storage tests, as the script side
// encodes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "js/idb/key.h"

namespace idbtest {

// A zero byte gets 0xFF after it, so the two closing zeros cannot occur inside and sort below any
// longer string: 00 61 becomes 00 FF 61 00 00.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (c == 0) out += char(0xFF);
  }
  return out + std::string(2, '\0');
}
inline js::idb::Key num(double n) { return js::idb::number_key(n); }
inline js::idb::Key date(double t) {
  js::idb::Key k = js::idb::number_key(t);
  k[0] = char(0x20);
  return k;
}
// The high byte goes first, so byte order is code unit order.
inline js::idb::Key str(std::u16string_view s) {
  std::string units;
  for (char16_t c : s) units += char(c >> 8), units += char(c & 0xFF);
  return char(0x30) + escaped(units);
}
inline js::idb::Key bin(std::string_view b) { return char(0x40) + escaped(b); }
// The closing zero is below every tag, which puts [1] before [1, 2].
inline js::idb::Key arr(const std::vector<js::idb::Key>& items) {
  std::string out(1, char(0x50));
  for (const auto& k : items) out += k;
  return out + std::string(1, '\0');
}

}  // namespace idbtest
