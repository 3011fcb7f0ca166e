// Intl natives: a Collator's compare function that weighs strings in native
// code from per-character keys the prelude computes (once per character), so
// sorting a list runs no script per pair. Strings outside those keys go back
// to the prelude.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "js/native.h"

namespace js {

namespace {

// The keys cover the code points below U+0300: each decomposes to a starter
// and its own marks, so a string's weights are its characters' weights end to
// end (ASCII digits excepted under numeric collation, which weigh as runs).
constexpr char32_t kKeyedEnd = 0x300;

// Flags of a compare function.
constexpr int32_t kNumeric = 1;
constexpr int32_t kUpperFirst = 2;
constexpr int kSensitivityShift = 2;
enum Sensitivity { kBase = 0, kAccent = 1, kCase = 2, kVariant = 3 };

// The key table: a slot of 16-bit units per keyed code point, filled by the
// prelude on first use. A slot holds its state, then the primary, secondary
// and tertiary weights, each as a count followed by that many (doubled)
// weights.
constexpr size_t kSlotUnits = 16;
enum SlotState : uint16_t { kUnfilled = 0, kFilled = 1, kUnkeyed = 2 };

// Why weighing a string stopped: done, a slot to fill first, or a character
// without a key.
struct Weighing {
  enum { kDone, kFill, kUnkeyedChar } state = kDone;
  char32_t fill = 0;
};

class KeyTable {
 public:
  KeyTable(const uint8_t* bytes, size_t size) : data_(size >= kKeyedEnd * kSlotUnits * 2 ? bytes : nullptr) {}
  bool valid() const { return data_ != nullptr; }

  // Appends level `level` (0 primary, 1 secondary, 2 tertiary) of the
  // filled slot of c; false when the slot is malformed.
  bool append(char32_t c, int level, std::vector<uint16_t>& out) const {
    size_t at = 1;
    for (int l = 0; l < level; ++l) at += 1 + unit(c, at);
    size_t count = at < kSlotUnits ? unit(c, at) : kSlotUnits;
    if (count > kSlotUnits - at - 1) return false;
    for (size_t i = 1; i <= count; ++i) out.push_back(unit(c, at + i));
    return true;
  }
  uint16_t state(char32_t c) const { return unit(c, 0); }

 private:
  uint16_t unit(char32_t c, size_t i) const {
    uint16_t v;
    std::memcpy(&v, data_ + 2 * (c * kSlotUnits + i), 2);
    return v;
  }
  const uint8_t* data_;
};

// The weights of one level of a string.
Weighing level_weights(const KeyTable& table, std::string_view s, int level, bool numeric,
                       std::vector<uint16_t>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = base::next_utf8(s, pos);
    if (c >= kKeyedEnd || (numeric && c >= '0' && c <= '9')) return {Weighing::kUnkeyedChar};
    uint16_t state = table.state(c);
    if (state == kUnfilled) return {Weighing::kFill, c};
    if (state != kFilled || !table.append(c, level, out)) return {Weighing::kUnkeyedChar};
  }
  return {};
}

// Element by element; a proper prefix sorts first.
int compare_weights(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A string argument's UTF-8 text, freed with the guard.
class Text {
 public:
  Text(JSContext* ctx, JSValueConst v) : ctx_(ctx) { data_ = JS_ToCStringLen(ctx, &size_, v); }
  ~Text() {
    if (data_) JS_FreeCString(ctx_, data_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  bool ok() const { return data_ != nullptr; }
  std::string_view view() const { return {data_, size_}; }

 private:
  JSContext* ctx_;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// The answer of comparing two keyed strings: a result, a slot to fill
// first, or none when either string has a character without a key.
struct Answer {
  Weighing weighing;
  int result = 0;
};

Answer compare_keyed(const KeyTable& table, int32_t flags, std::string_view a, std::string_view b) {
  if (a == b) return {};
  thread_local std::vector<uint16_t> wa, wb;
  bool numeric = flags & kNumeric;
  int sensitivity = (flags >> kSensitivityShift) & 3;
  int c = 0;
  for (int level = 0; level < 3; ++level) {
    if (level == 1 && sensitivity == kCase) continue;
    Weighing w = level_weights(table, a, level, numeric, wa);
    if (w.state == Weighing::kDone) w = level_weights(table, b, level, numeric, wb);
    if (w.state != Weighing::kDone) return {w};
    c = compare_weights(wa, wb);
    if (c) return {{}, level == 2 && (flags & kUpperFirst) ? -c : c};
    if (level == 0 && sensitivity == kBase) return {};
    if (level == 1 && sensitivity == kAccent) return {};
  }
  return {};
}

// Fills of slots one comparison may ask for before it gives up on the table.
constexpr int kMaxFills = 64;

// The compare function's body. Data: the key table's ArrayBuffer, the flags,
// the prelude's own compare for everything else, and the prelude's function
// that fills the slot of a code point.
JSValue keyed_compare(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  JSValueConst x = argc > 0 ? argv[0] : JS_UNDEFINED;
  JSValueConst y = argc > 1 ? argv[1] : JS_UNDEFINED;
  if (JS_IsString(x) && JS_IsString(y)) {
    int32_t flags = 0;
    if (JS_ToInt32(ctx, &flags, data[1]) < 0) return JS_EXCEPTION;
    Text a(ctx, x), b(ctx, y);
    if (!a.ok() || !b.ok()) return JS_EXCEPTION;
    for (int fills = 0; fills <= kMaxFills; ++fills) {
      size_t size = 0;
      uint8_t* bytes = JS_GetArrayBuffer(ctx, &size, data[0]);
      if (!bytes) return JS_EXCEPTION;
      KeyTable table(bytes, size);
      if (!table.valid()) break;
      Answer answer = compare_keyed(table, flags, a.view(), b.view());
      if (answer.weighing.state == Weighing::kDone) return JS_NewInt32(ctx, answer.result);
      if (answer.weighing.state == Weighing::kUnkeyedChar) break;
      JSValue code = JS_NewInt32(ctx, static_cast<int32_t>(answer.weighing.fill));
      JSValue filled = JS_Call(ctx, data[3], JS_UNDEFINED, 1, &code);
      if (JS_IsException(filled)) return JS_EXCEPTION;
      JS_FreeValue(ctx, filled);
    }
  }
  JSValueConst args[2] = {x, y};
  return JS_Call(ctx, data[2], JS_UNDEFINED, 2, args);
}

// intlComparator(keyTable ArrayBuffer, flags, fallback, fill): a new
// compare function of two arguments.
JSValue n_intl_comparator(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  size_t size = 0;
  if (!JS_GetArrayBuffer(ctx, &size, argv[0])) return JS_EXCEPTION;
  auto flags = arg_int(ctx, argc, argv, 1);
  if (!flags) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, argv[2]) || !JS_IsFunction(ctx, argv[3])) {
    return JS_ThrowTypeError(ctx, "intlComparator: the fallback and fill must be functions");
  }
  JSValueConst data[4] = {argv[0], JS_NewInt32(ctx, *flags), argv[2], argv[3]};
  return JS_NewCFunctionData(ctx, keyed_compare, 2, 0, 4, data);
}

}  // namespace

std::span<const NativeSpec> intl_natives() {
  static const NativeSpec kRows[] = {
      JS_NATIVE("intlComparator", n_intl_comparator),
  };
  return kRows;
}

}  // namespace js
