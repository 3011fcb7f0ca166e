// Random natives: bytes and version 4 UUIDs from the realm's generator.
#include <algorithm>
#include <array>

#include "js/natives_dom.h"

#include "js/exec.h"

namespace js {

// Each native has the realm's generator fill a local buffer, then returns it as a new script
// value, raw or as hex text.
JSValue n_random(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto count = arg_node(ctx, argc, argv, 0);
  if (!count) return JS_EXCEPTION;
  // A count over the limit is cut without an exception, so the array can be shorter than asked.
  std::string bytes(std::min<uint32_t>(*count, kMaxRandomBytes), '\0');
  realm.random.fill({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
  return new_uint8_array(ctx, bytes);
}

JSValue n_uuid(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  std::array<uint8_t, 16> b{};
  realm.random.fill(b);
  // The version takes the high four bits: 0xAB becomes 0x4B.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  // The variant takes the top two bits: 0xFF becomes 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[b[i] >> 4];
    text += kHex[b[i] & 15];
  }
  return new_string(ctx, text);
}

}  // namespace js
