// Intl natives: a Collator's compare function that weighs strings in native
// code from per-character keys the prelude computes (once per character), so
// sorting a list runs no script per pair (nor weighs more of two strings
// than their first difference), a NumberFormat's text of finite numbers
// made from its packed options, and a DateTimeFormat's text of an instant
// made from its pattern's plan, and the locale records, read one at a
// time. What they do not cover goes back to the prelude.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/intl_locale_data.h"
#include "js/native.h"

namespace js {

namespace {

// Below U+0300 every code point has a slot of its own: each decomposes to a
// starter and its own marks, so a string's weights are its characters'
// weights end to end (ASCII digits excepted under numeric collation, which
// weigh as runs). Characters from U+0300 up that weigh alike in every string
// (the prelude's fill tells) take slots of a hashed region as they come.
constexpr char32_t kKeyedEnd = 0x300;
constexpr uint32_t kHashedSlots = 2048;
// Hashed slots filled at most: past them a character has no key.
constexpr uint32_t kHashedFill = kHashedSlots * 3 / 4;

// Flags of a compare function.
constexpr int32_t kNumeric = 1;
constexpr int32_t kUpperFirst = 2;
constexpr int kSensitivityShift = 2;
enum Sensitivity { kBase = 0, kAccent = 1, kCase = 2, kVariant = 3 };

// The key table: a slot of 16-bit units per keyed code point, filled by the
// prelude on first use. A slot holds its state, then the primary, secondary
// and tertiary weights, each as a count followed by that many units of
// doubled weights (one unit each below 0xF000, two from there up, so that
// comparing units compares weights). The slots of code points below kKeyedEnd come first, then the
// hashed slots, then each hashed slot's code point plus one (0 for a free
// slot), then the count of hashed slots taken, as 32-bit units.
constexpr size_t kSlotUnits = 16;
constexpr size_t kSlotCount = kKeyedEnd + kHashedSlots;
constexpr size_t kCodesAt = kSlotCount * kSlotUnits * 2;
constexpr size_t kTakenAt = kCodesAt + kHashedSlots * 4;
constexpr size_t kTableBytes = kTakenAt + 4;
enum SlotState : uint16_t { kUnfilled = 0, kFilled = 1, kUnkeyed = 2 };

// Why weighing a string stopped: done, a slot to fill first (the code point
// and its slot), or a character without a key.
struct Weighing {
  enum { kDone, kFill, kUnkeyedChar } state = kDone;
  char32_t fill = 0;
  uint32_t slot = 0;
};

class KeyTable {
 public:
  KeyTable(uint8_t* bytes, size_t size) : data_(size == kTableBytes ? bytes : nullptr) {}
  bool valid() const { return data_ != nullptr; }

  // The slot of c, or why there is none.
  Weighing find(char32_t c, bool numeric, uint32_t& slot) const {
    if (c < kKeyedEnd) {
      if (numeric && c >= '0' && c <= '9') return {Weighing::kUnkeyedChar};
      slot = c;
    } else {
      if (c >= 0xD800 && c <= 0xDFFF) return {Weighing::kUnkeyedChar};
      uint32_t h = hashed_home(c), code;
      while ((code = word(kCodesAt + 4 * h)) != c + 1) {
        if (code == 0) {
          if (word(kTakenAt) >= kHashedFill) return {Weighing::kUnkeyedChar};
          return {Weighing::kFill, c, kKeyedEnd + h};
        }
        h = (h + 1) % kHashedSlots;
      }
      slot = kKeyedEnd + h;
    }
    uint16_t state = unit(slot, 0);
    if (state == kUnfilled) return {Weighing::kFill, c, slot};
    if (state != kFilled) return {Weighing::kUnkeyedChar};
    return {};
  }
  // Records a hashed slot as c's once the prelude filled it.
  void take(char32_t c, uint32_t slot) {
    if (slot < kKeyedEnd || word(kCodesAt + 4 * (slot - kKeyedEnd)) != 0) return;
    set_word(kCodesAt + 4 * (slot - kKeyedEnd), c + 1);
    set_word(kTakenAt, word(kTakenAt) + 1);
  }

  // The weights of level `level` (0 primary, 1 secondary, 2 tertiary) of
  // a filled slot, as an offset into the slot and a count; false when the
  // slot is malformed.
  bool level(uint32_t slot, int level, size_t& at, size_t& count) const {
    at = 1;
    for (int l = 0; l < level; ++l) at += 1 + unit(slot, at);
    count = at < kSlotUnits ? unit(slot, at) : kSlotUnits;
    at++;
    return count <= kSlotUnits - at;
  }
  uint16_t unit(uint32_t slot, size_t i) const {
    uint16_t v;
    std::memcpy(&v, data_ + 2 * (slot * kSlotUnits + i), 2);
    return v;
  }

 private:
  static uint32_t hashed_home(char32_t c) { return (static_cast<uint32_t>(c) * 2654435761u >> 16) % kHashedSlots; }
  uint32_t word(size_t at) const {
    uint32_t v;
    std::memcpy(&v, data_ + at, 4);
    return v;
  }
  void set_word(size_t at, uint32_t v) { std::memcpy(data_ + at, &v, 4); }

  uint8_t* data_;
};

// A string argument's code units, read in place (a rope is made flat
// first), and its code points one at a time.
class Units {
 public:
  Units(JSContext* ctx, JSValueConst v) : ctx_(ctx) {
    if (JS_GetStringUnits(v, &units_, &size_, &wide_)) return;
    held_ = JS_ToString(ctx, v);
    ok_ = !JS_IsException(held_) && JS_GetStringUnits(held_, &units_, &size_, &wide_);
  }
  ~Units() { JS_FreeValue(ctx_, held_); }
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;
  bool ok() const { return ok_; }
  uint32_t size() const { return size_; }
  char16_t at(uint32_t i) const {
    return wide_ ? static_cast<const uint16_t*>(units_)[i] : static_cast<const uint8_t*>(units_)[i];
  }
  // The code point at pos (a surrogate pair joined, a lone surrogate as it
  // is), moving pos past it.
  char32_t next(uint32_t& pos) const {
    char32_t c = at(pos++);
    if (c >= 0xD800 && c <= 0xDBFF && pos < size_) {
      char32_t low = at(pos);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        ++pos;
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    return c;
  }
  // The code units both strings start with, to a whole code point.
  uint32_t common_start(const Units& o) const {
    uint32_t n = std::min(size_, o.size_), i = 0;
    while (i < n && at(i) == o.at(i)) ++i;
    if (i > 0 && i < std::max(size_, o.size_) && at(i - 1) >= 0xD800 && at(i - 1) <= 0xDBFF) --i;
    return i;
  }

 private:
  JSContext* ctx_;
  JSValue held_ = JS_UNDEFINED;
  const void* units_ = nullptr;
  uint32_t size_ = 0;
  int wide_ = 0;
  bool ok_ = true;
};

// One level's weights of a string, one at a time, as far as its characters
// have keys: next() answers kStop at a character without a slot to read,
// and stop() says why.
class Weights {
 public:
  static constexpr int kEnd = -1, kStop = -2;
  Weights(const KeyTable& table, const Units& s, uint32_t from, int level, bool numeric)
      : table_(table), s_(s), level_(level), numeric_(numeric), pos_(from) {}

  int next() {
    while (left_ == 0) {
      if (pos_ >= s_.size()) return kEnd;
      uint32_t slot = 0;
      stop_ = table_.find(s_.next(pos_), numeric_, slot);
      if (stop_.state != Weighing::kDone) return kStop;
      if (!table_.level(slot, level_, at_, left_)) {
        stop_ = {Weighing::kUnkeyedChar};
        return kStop;
      }
      slot_ = slot;
    }
    left_--;
    return table_.unit(slot_, at_++);
  }
  const Weighing& stop() const { return stop_; }

 private:
  const KeyTable& table_;
  const Units& s_;
  int level_;
  bool numeric_;
  uint32_t pos_, slot_ = 0;
  size_t at_ = 0, left_ = 0;
  Weighing stop_;
};

// The answer of comparing two strings by their keys: a result, a slot to
// fill first, or none when a character the answer needs has no key.
struct Answer {
  Weighing weighing;
  int result = 0;
};

// One level of two strings from code unit `from` on, weight by weight (a
// proper prefix sorts first), stopping at the first difference.
Answer compare_level(const KeyTable& table, const Units& a, const Units& b, uint32_t from, int level,
                     bool numeric) {
  Weights wa(table, a, from, level, numeric), wb(table, b, from, level, numeric);
  for (;;) {
    int x = wa.next();
    if (x == Weights::kStop) return {wa.stop()};
    int y = wb.next();
    if (y == Weights::kStop) return {wb.stop()};
    if (x != y) return {{}, x < y ? -1 : 1};
    if (x == Weights::kEnd) return {};
  }
}

// The primary weights of a string are its characters' primary weights end
// to end, whatever their neighbours: canonical order moves only marks,
// which weigh in the secondary level alone, and a digit run under numeric
// collation ends where both strings' runs end or at a digit, which has no
// key. So the primary level skips the code points both strings start
// with, and stops at the first difference whatever the characters after
// it. The other levels are weighed only when both strings were walked
// whole, every character keyed, from the start.
Answer compare_keyed(const KeyTable& table, int32_t flags, const Units& a, const Units& b) {
  uint32_t common = a.common_start(b);
  if (common == a.size() && common == b.size()) return {};
  bool numeric = flags & kNumeric;
  int sensitivity = (flags >> kSensitivityShift) & 3;
  for (int level = 0; level < 3; ++level) {
    if (level == 1 && sensitivity == kCase) continue;
    Answer c = compare_level(table, a, b, level == 0 ? common : 0, level, numeric);
    if (c.weighing.state != Weighing::kDone) return c;
    if (c.result) return {{}, level == 2 && (flags & kUpperFirst) ? -c.result : c.result};
    if (level == 0 && sensitivity == kBase) return {};
    if (level == 1 && sensitivity == kAccent) return {};
  }
  return {};
}

// Fills of slots one comparison may ask for before it gives up on the table.
constexpr int kMaxFills = 64;

// Data of a compare function: the key table's ArrayBuffer, the flags, the
// prelude's own compare for everything else, and the prelude's function
// that fills a slot for a code point.
enum ComparerData { kTable, kFlags, kFallback, kFill };

// Two strings compared by their keys, filling slots as the table asks;
// nothing when a character has no key, which the fallback must weigh.
std::optional<JSValue> keyed_answer(JSContext* ctx, JSValue* data, JSValueConst x, JSValueConst y) {
  int32_t flags = 0;
  if (JS_ToInt32(ctx, &flags, data[kFlags]) < 0) return JS_EXCEPTION;
  Units a(ctx, x), b(ctx, y);
  if (!a.ok() || !b.ok()) return JS_EXCEPTION;
  for (int fills = 0; fills <= kMaxFills; ++fills) {
    size_t size = 0;
    uint8_t* bytes = JS_GetArrayBuffer(ctx, &size, data[kTable]);
    if (!bytes) return JS_EXCEPTION;
    KeyTable table(bytes, size);
    if (!table.valid()) break;
    Answer answer = compare_keyed(table, flags, a, b);
    if (answer.weighing.state == Weighing::kDone) return JS_NewInt32(ctx, answer.result);
    if (answer.weighing.state == Weighing::kUnkeyedChar) break;
    JSValueConst args[2] = {JS_NewInt32(ctx, static_cast<int32_t>(answer.weighing.fill)),
                            JS_NewInt32(ctx, static_cast<int32_t>(answer.weighing.slot))};
    JSValue filled = JS_Call(ctx, data[kFill], JS_UNDEFINED, 2, args);
    if (JS_IsException(filled)) return JS_EXCEPTION;
    JS_FreeValue(ctx, filled);
    bytes = JS_GetArrayBuffer(ctx, &size, data[kTable]);
    if (!bytes) return JS_EXCEPTION;
    KeyTable(bytes, size).take(answer.weighing.fill, answer.weighing.slot);
  }
  return std::nullopt;
}
// The compare function's body.
JSValue keyed_compare(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  JSValueConst x = argc > 0 ? argv[0] : JS_UNDEFINED;
  JSValueConst y = argc > 1 ? argv[1] : JS_UNDEFINED;
  if (JS_IsString(x) && JS_IsString(y)) {
    if (auto answer = keyed_answer(ctx, data, x, y)) return *answer;
  }
  JSValueConst args[2] = {x, y};
  return JS_Call(ctx, data[kFallback], JS_UNDEFINED, 2, args);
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

// localeCompare's data: a record in which the prelude leaves the parts of
// the compare function without locales or options once it made them, its
// own method, and those parts once taken (ComparerData from kPlain on).
enum LocaleCompareData { kHolder, kMethod, kPlain };
constexpr const char* kPartNames[] = {"table", "flags", "fallback", "fill"};

// Takes the parts the method left in the holder, if it did.
bool take_plain_parts(JSContext* ctx, JSValue* data) {
  JSValue parts = JS_GetPropertyStr(ctx, data[kHolder], "parts");
  if (JS_IsException(parts)) return false;
  bool ok = true;
  if (JS_IsObject(parts)) {
    for (int i = 0; i < 4 && ok; ++i) {
      JSValue v = JS_GetPropertyStr(ctx, parts, kPartNames[i]);
      ok = !JS_IsException(v);
      JS_FreeValue(ctx, data[kPlain + i]);
      data[kPlain + i] = ok ? v : JS_UNDEFINED;
    }
  }
  JS_FreeValue(ctx, parts);
  return ok;
}

// localeCompare's body: a string compared with a string, with no locales
// nor options, is weighed here once the method made the collator for it
// (at the first such call); any other call is the method's.
JSValue plain_locale_compare(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv, int,
                             JSValue* data) {
  JSValueConst that = argc > 0 ? argv[0] : JS_UNDEFINED;
  bool plain = JS_IsString(this_val) && JS_IsString(that) && (argc < 2 || JS_IsUndefined(argv[1])) &&
               (argc < 3 || JS_IsUndefined(argv[2]));
  if (!plain) return JS_Call(ctx, data[kMethod], this_val, argc, argv);
  JSValue* keyed = data + kPlain;
  if (JS_IsUndefined(keyed[kTable])) {
    JSValue r = JS_Call(ctx, data[kMethod], this_val, argc, argv);
    if (!JS_IsException(r) && !take_plain_parts(ctx, data)) {
      JS_FreeValue(ctx, r);
      return JS_EXCEPTION;
    }
    return r;
  }
  if (auto answer = keyed_answer(ctx, keyed, this_val, that)) return *answer;
  JSValueConst args[2] = {this_val, that};
  return JS_Call(ctx, keyed[kFallback], JS_UNDEFINED, 2, args);
}

// intlKeyTable(): a new key table, every slot unfilled.
JSValue n_intl_key_table(JSContext* ctx, RealmState&, int, JSValueConst*) {
  uint8_t* bytes = nullptr;
  JSValue buffer = new_array_buffer_for(ctx, kTableBytes, &bytes);
  if (!JS_IsException(buffer)) std::memset(bytes, 0, kTableBytes);
  return buffer;
}

// intlLocaleCompare(holder, method): localeCompare, of one argument.
JSValue n_intl_locale_compare(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || !JS_IsFunction(ctx, argv[1])) {
    return JS_ThrowTypeError(ctx, "intlLocaleCompare: needs a holder and a method");
  }
  JSValueConst data[kPlain + 4] = {argv[0], argv[1], JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED};
  return JS_NewCFunctionData(ctx, plain_locale_compare, 1, 0, kPlain + 4, data);
}

// ---- number texts ----

// A NumberFormat's resolved options as its text of a finite number needs
// them, in the order the prelude packs them: rounding kind, rounding mode,
// minimum integer digits, minimum and maximum fraction digits, minimum and
// maximum significant digits, integer-only trailing zeros stripped, percent,
// minimum grouping digits (0 for no grouping), group size, sign display.
struct DecimalPlan {
  enum Rounding { kSignificant, kFraction, kMorePrecision, kLessPrecision };
  enum Mode { kCeil, kFloor, kExpand, kTrunc, kHalfCeil, kHalfFloor, kHalfExpand, kHalfTrunc, kHalfEven };
  enum SignDisplay { kAuto, kAlways, kExceptZero, kNegative, kNever };
  static constexpr size_t kInts = 12;
  static constexpr size_t kTexts = 8;
  int32_t rounding, mode, min_int, min_frac, max_frac, min_sig, max_sig, strip, percent, min_group, group_size,
      sign_display;
  // The decimal and group separators, then prefix and suffix for no sign,
  // "-" and "+".
  std::string_view text[kTexts];
};

// Reads a plan from its packed bytes: the integers, then the texts joined
// by NUL; none when the bytes do not hold one.
std::optional<DecimalPlan> read_plan(const uint8_t* bytes, size_t size) {
  DecimalPlan plan{};
  int32_t ints[DecimalPlan::kInts];
  if (size < sizeof ints) return std::nullopt;
  std::memcpy(ints, bytes, sizeof ints);
  int32_t* fields[] = {&plan.rounding, &plan.mode,    &plan.min_int,   &plan.min_frac,  &plan.max_frac,
                       &plan.min_sig,  &plan.max_sig, &plan.strip,     &plan.percent,   &plan.min_group,
                       &plan.group_size, &plan.sign_display};
  for (size_t i = 0; i < DecimalPlan::kInts; ++i) *fields[i] = ints[i];
  // Digit counts within the option ranges keep every text short.
  if (plan.min_int < 1 || plan.min_int > 21 || plan.min_frac < 0 || plan.min_frac > 100 || plan.max_frac < 0 ||
      plan.max_frac > 100 || plan.min_sig < 0 || plan.min_sig > 21 || plan.max_sig < 0 || plan.max_sig > 21 ||
      plan.group_size < 1) {
    return std::nullopt;
  }
  std::string_view texts(reinterpret_cast<const char*>(bytes) + sizeof ints, size - sizeof ints);
  for (size_t i = 0; i < DecimalPlan::kTexts; ++i) {
    size_t end = i + 1 < DecimalPlan::kTexts ? texts.find('\0') : texts.size();
    if (end == std::string_view::npos) return std::nullopt;
    plan.text[i] = texts.substr(0, end);
    texts.remove_prefix(std::min(end + 1, texts.size()));
  }
  return plan;
}

// A decimal: value 0.digits × 10^point, the digits without leading or
// trailing zeros; zero has no digits.
struct Decimal {
  bool neg = false;
  std::string digits;
  int point = 0;
};

// The digits of the shortest text that reads back as `a` (a finite,
// non-negative number), as a decimal.
Decimal shortest_decimal(double a) {
  Decimal d;
  if (a == 0) return d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

// Rounds to k leading digits (k may be 0 or negative) in a rounding mode.
Decimal round_digits(const Decimal& d, int k, int mode) {
  const std::string& digits = d.digits;
  int len = static_cast<int>(digits.size());
  if (len <= k) return d;
  int first = k >= 0 ? digits[k] - '0' : 0;
  bool more = false;
  for (int i = k >= 0 ? k + 1 : 0; i < len && !more; ++i) more = digits[i] != '0';
  bool any = first > 0 || more;
  bool half = first > 5 || (first == 5 && more);
  bool tie = first == 5 && !more;
  bool up;
  switch (mode) {
    case DecimalPlan::kCeil: up = any && !d.neg; break;
    case DecimalPlan::kFloor: up = any && d.neg; break;
    case DecimalPlan::kExpand: up = any; break;
    case DecimalPlan::kTrunc: up = false; break;
    case DecimalPlan::kHalfCeil: up = half || (tie && !d.neg); break;
    case DecimalPlan::kHalfFloor: up = half || (tie && d.neg); break;
    case DecimalPlan::kHalfTrunc: up = half; break;
    case DecimalPlan::kHalfEven: up = half || (tie && k > 0 && (digits[k - 1] - '0') % 2 == 1); break;
    default: up = first >= 5;
  }
  if (k <= 0) return up ? Decimal{d.neg, "1", d.point - k + 1} : Decimal{d.neg, "", 0};
  // The kept digits without trailing zeros, raised by one in the last place
  // when rounding up (nines carry and drop off).
  int end = k;
  if (up) {
    while (end > 0 && digits[end - 1] == '9') --end;
    if (end == 0) return {d.neg, "1", d.point + 1};
    std::string kept = digits.substr(0, end);
    ++kept.back();
    return {d.neg, kept, d.point};
  }
  while (end > 0 && digits[end - 1] == '0') --end;
  return end ? Decimal{d.neg, digits.substr(0, end), d.point} : Decimal{d.neg, "", 0};
}

// The rounded value and the fraction digits to write at least.
struct Rounded {
  Decimal r;
  int min_frac;
};

Rounded apply_digits(const DecimalPlan& plan, const Decimal& d) {
  auto by_significant = [&] {
    Decimal r = round_digits(d, plan.max_sig, plan.mode);
    int int_digits = r.digits.empty() ? 1 : r.point;
    return Rounded{r, std::max(0, plan.min_sig - int_digits)};
  };
  auto by_fraction = [&] { return Rounded{round_digits(d, d.point + plan.max_frac, plan.mode), plan.min_frac}; };
  Rounded out;
  if (plan.rounding == DecimalPlan::kSignificant) {
    out = by_significant();
  } else if (plan.rounding == DecimalPlan::kFraction) {
    out = by_fraction();
  } else {
    int sig_keeps = plan.max_sig, frac_keeps = (d.digits.empty() ? 1 : d.point) + plan.max_frac;
    bool use_sig = plan.rounding == DecimalPlan::kMorePrecision ? sig_keeps > frac_keeps : sig_keeps < frac_keeps;
    out = use_sig ? by_significant() : by_fraction();
  }
  if (plan.strip && static_cast<int>(out.r.digits.size()) <= out.r.point) out.min_frac = 0;
  return out;
}

// The number's text: integer groups, decimal separator, fraction.
std::string number_text(const DecimalPlan& plan, const Rounded& x) {
  const Decimal& r = x.r;
  std::string integer = r.point <= 0 || r.digits.empty() ? "0" : r.digits.substr(0, r.point);
  if (r.point > 0 && !r.digits.empty()) integer.resize(r.point, '0');
  if (integer.size() < static_cast<size_t>(plan.min_int)) integer.insert(0, plan.min_int - integer.size(), '0');
  std::string fraction;
  if (!r.digits.empty()) {
    fraction = r.point < 0 ? std::string(-r.point, '0') + r.digits
                           : r.point < static_cast<int>(r.digits.size()) ? r.digits.substr(r.point) : "";
  }
  if (fraction.size() < static_cast<size_t>(x.min_frac)) fraction.resize(x.min_frac, '0');
  std::string out;
  if (plan.min_group == 0 || integer.size() < static_cast<size_t>(3 + plan.min_group)) {
    out = integer;
  } else {
    // Groups from the right: the last three digits, then the group size.
    std::vector<std::string_view> groups;
    std::string_view rest(integer);
    groups.push_back(rest.substr(rest.size() - 3));
    rest.remove_suffix(3);
    while (!rest.empty()) {
      size_t n = std::min<size_t>(plan.group_size, rest.size());
      groups.push_back(rest.substr(rest.size() - n));
      rest.remove_suffix(n);
    }
    for (size_t i = groups.size(); i-- > 0;) {
      out += groups[i];
      if (i) out += plan.text[1];
    }
  }
  if (!fraction.empty()) {
    out += plan.text[0];
    out += fraction;
  }
  return out;
}

// The whole text of a finite number: affixes of its sign around the number.
std::string decimal_text(const DecimalPlan& plan, double x) {
  Decimal d = shortest_decimal(std::fabs(x));
  d.neg = std::signbit(x);
  if (plan.percent && !d.digits.empty()) d.point += 2;
  Rounded rounded = apply_digits(plan, d);
  bool zero = rounded.r.digits.empty();
  int sign = 0;  // 0 none, 1 "-", 2 "+"
  switch (plan.sign_display) {
    case DecimalPlan::kAuto: sign = d.neg ? 1 : 0; break;
    case DecimalPlan::kAlways: sign = d.neg ? 1 : 2; break;
    case DecimalPlan::kExceptZero: sign = zero ? 0 : d.neg ? 1 : 2; break;
    case DecimalPlan::kNegative: sign = d.neg && !zero ? 1 : 0; break;
    default: sign = 0;
  }
  std::string out(plan.text[2 + 2 * sign]);
  out += number_text(plan, rounded);
  out += plan.text[3 + 2 * sign];
  return out;
}

// The text function's body. Data: the packed plan (an ArrayBuffer). A value
// other than a finite number answers undefined, for the prelude to format.
JSValue plan_text(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  if (argc < 1 || !JS_IsNumber(argv[0])) return JS_UNDEFINED;
  double x = 0;
  if (JS_ToFloat64(ctx, &x, argv[0]) < 0) return JS_EXCEPTION;
  if (!std::isfinite(x)) return JS_UNDEFINED;
  size_t size = 0;
  uint8_t* bytes = JS_GetArrayBuffer(ctx, &size, data[0]);
  if (!bytes) return JS_EXCEPTION;
  auto plan = read_plan(bytes, size);
  if (!plan) return JS_UNDEFINED;
  return new_string(ctx, decimal_text(*plan, x));
}

// intlNumberText(ints Uint8Array, texts): a new function of one number that
// answers its text by the packed plan.
JSValue n_intl_number_text(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto ints = arg_bytes(ctx, argc, argv, 0);
  if (!ints) return JS_EXCEPTION;
  auto texts = arg_string(ctx, argc, argv, 1);
  if (!texts) return JS_EXCEPTION;
  std::string packed = *ints + *texts;
  if (!read_plan(reinterpret_cast<const uint8_t*>(packed.data()), packed.size())) {
    return JS_ThrowRangeError(ctx, "intlNumberText: not a number plan");
  }
  JSValue data = JS_NewArrayBufferCopy(ctx, reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  if (JS_IsException(data)) return data;
  JSValue fn = JS_NewCFunctionData(ctx, plan_text, 1, 0, 1, &data);
  JS_FreeValue(ctx, data);
  return fn;
}

// ---- date texts ----

// A date format's pattern as its text function writes it: items joined by
// U+0001, each a code and what it needs (names joined by U+0002):
//   l<text>        literal text
//   y<w><e>        year, w '1' as it is or '2' its last two digits, e '1'
//                  when an era is shown (years from 1 before year 1 up)
//   M<w>, d<w>     month, day, '1' as it is or '2' in two digits
//   m<w>, s<w>     minute, second, the same
//   h<c><w>        hour, c 'a' 1-12, 'b' 0-11, 'c' 1-24 or 'd' 0-23
//   N<names>       the month's name of 12, E<names> the weekday's of 7
//                  (from Sunday), a<names> the day period's of 2 (before
//                  and after noon), G<names> the era's of 2 (BC, AD)
constexpr char kItemSep = '\x01';
constexpr char kNameSep = '\x02';

// The wall-clock fields of a local time in milliseconds, by whole days
// since the epoch counted in 400-year eras from 1 March of year 0.
struct WallClock {
  int64_t year;
  int month, day, weekday, hour, minute, second;
};

WallClock wall_clock(int64_t ms) {
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t in_day = ms - days * 86400000;
  WallClock w{};
  w.hour = static_cast<int>(in_day / 3600000);
  w.minute = static_cast<int>(in_day / 60000 % 60);
  w.second = static_cast<int>(in_day / 1000 % 60);
  w.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  w.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  w.month = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
  w.year = yoe + era * 400 + (w.month < 2 ? 1 : 0);
  return w;
}

// The i-th of the names joined by kNameSep in `names`, or nothing.
std::optional<std::string_view> nth_name(std::string_view names, int i) {
  for (; i > 0; --i) {
    size_t at = names.find(kNameSep);
    if (at == std::string_view::npos) return std::nullopt;
    names.remove_prefix(at + 1);
  }
  return names.substr(0, names.find(kNameSep));
}

void put_number(std::string& out, int64_t v, bool two) {
  if (two && v >= 0 && v < 10) out += '0';
  out += std::to_string(v);
}

// The text of a pattern for a local time, or nothing when an item is not
// one the plan knows.
std::optional<std::string> date_text(std::string_view plan, int64_t ms) {
  WallClock w = wall_clock(ms);
  std::string out;
  while (!plan.empty()) {
    size_t end = plan.find(kItemSep);
    std::string_view item = plan.substr(0, end);
    plan.remove_prefix(end == std::string_view::npos ? plan.size() : end + 1);
    if (item.empty()) return std::nullopt;
    char code = item[0];
    std::string_view arg = item.substr(1);
    bool two = !arg.empty() && arg.back() == '2';
    std::optional<std::string_view> name;
    switch (code) {
      case 'l': out += arg; break;
      case 'y': {
        if (arg.size() != 2) return std::nullopt;
        int64_t y = arg[1] == '1' && w.year <= 0 ? 1 - w.year : w.year;
        if (arg[0] == '2') put_number(out, (y % 100 + 100) % 100, true);
        else out += std::to_string(y);
        break;
      }
      case 'M': put_number(out, w.month + 1, two); break;
      case 'd': put_number(out, w.day, two); break;
      case 'm': put_number(out, w.minute, two); break;
      case 's': put_number(out, w.second, two); break;
      case 'h': {
        if (arg.size() != 2) return std::nullopt;
        int h = w.hour;
        if (arg[0] == 'a') h = h % 12 ? h % 12 : 12;
        else if (arg[0] == 'b') h %= 12;
        else if (arg[0] == 'c') h = h ? h : 24;
        put_number(out, h, two);
        break;
      }
      case 'N': name = nth_name(arg, w.month); break;
      case 'E': name = nth_name(arg, w.weekday); break;
      case 'a': name = nth_name(arg, w.hour < 12 ? 0 : 1); break;
      case 'G': name = nth_name(arg, w.year > 0 ? 1 : 0); break;
      default: return std::nullopt;
    }
    if (code == 'N' || code == 'E' || code == 'a' || code == 'G') {
      if (!name) return std::nullopt;
      out += *name;
    }
  }
  return out;
}

// The text function's body. Data: the plan (an ArrayBuffer of its UTF-8
// text). A local time that is not a whole number of milliseconds within
// the range of dates answers undefined, for the prelude to write.
JSValue planned_date_text(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  if (argc < 1 || !JS_IsNumber(argv[0])) return JS_UNDEFINED;
  double t = 0;
  if (JS_ToFloat64(ctx, &t, argv[0]) < 0) return JS_EXCEPTION;
  if (!(std::fabs(t) <= 8.64e15 + 86400000.0 * 2) || t != std::trunc(t)) return JS_UNDEFINED;
  size_t size = 0;
  uint8_t* bytes = JS_GetArrayBuffer(ctx, &size, data[0]);
  if (!bytes) return JS_EXCEPTION;
  auto text = date_text({reinterpret_cast<const char*>(bytes), size}, static_cast<int64_t>(t));
  if (!text) return JS_UNDEFINED;
  return new_string(ctx, *text);
}

// intlDateText(plan): a new function of a local time in milliseconds that
// answers its text by the plan.
JSValue n_intl_date_text(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto plan = arg_string(ctx, argc, argv, 0);
  if (!plan) return JS_EXCEPTION;
  JSValue data = JS_NewArrayBufferCopy(ctx, reinterpret_cast<const uint8_t*>(plan->data()), plan->size());
  if (JS_IsException(data)) return data;
  JSValue fn = JS_NewCFunctionData(ctx, planned_date_text, 1, 0, 1, &data);
  JS_FreeValue(ctx, data);
  return fn;
}

// intlLocaleData(key): the JSON text of a locale record or a language's
// display names, or undefined when there is none.
JSValue n_intl_locale_data(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto key = arg_string(ctx, argc, argv, 0);
  if (!key) return JS_EXCEPTION;
  const std::string_view text = intl_locale_text(*key);
  return text.empty() ? JS_UNDEFINED : new_string(ctx, text);
}

}  // namespace

std::span<const NativeSpec> intl_natives() {
  static const NativeSpec kRows[] = {
      JS_NATIVE("intlComparator", n_intl_comparator),
      JS_NATIVE("intlDateText", n_intl_date_text),
      JS_NATIVE("intlKeyTable", n_intl_key_table),
      JS_NATIVE("intlLocaleCompare", n_intl_locale_compare),
      JS_NATIVE("intlLocaleData", n_intl_locale_data),
      JS_NATIVE("intlNumberText", n_intl_number_text),
  };
  return kRows;
}

}  // namespace js
