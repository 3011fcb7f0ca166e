/*
 * Turns the script arguments of a native call into C++ values, and script numbers into the integer
 * widths GL wants. A Frame only borrows the context and argv; its getters write through an out
 * parameter and return false with an exception pending, so a caller stops at the first false. need
 * has to come before them, since apart from opt_f64 they index argv_ without checking argc_. The
 * free functions below throw nothing: they report bad input as nullopt or null, or clamp it.
 */
#include "js/webgl_frame.h"

#include <cmath>
#include <limits>

#include "js/exec.h"
#include "js/native.h"
#include "js/webgl_registry.h"

namespace js::webgl_natives {
namespace {

// The kind of a script value, as conversion errors name it.
const char* value_kind(JSContext* ctx, JSValueConst v) {
  switch (JS_VALUE_GET_TAG(v)) {
    case JS_TAG_UNDEFINED: return "undefined";
    case JS_TAG_NULL: return "null";
    case JS_TAG_BOOL: return "bool";
    case JS_TAG_INT: return "int";
    case JS_TAG_FLOAT64: return "float";
    case JS_TAG_STRING:
    case JS_TAG_STRING_ROPE: return "string";
    case JS_TAG_SYMBOL: return "symbol";
    case JS_TAG_BIG_INT:
    case JS_TAG_SHORT_BIG_INT: return "big_int";
    case JS_TAG_EXCEPTION: return "exception";
    case JS_TAG_MODULE: return "module";
    case JS_TAG_UNINITIALIZED: return "uninitialized";
    case JS_TAG_OBJECT:
      // The order decides the name. Arrays come first, and constructor precedes function because
      // an ordinary function or a class is both, while an arrow function is only the latter.
      // JS_PromiseState is negative for anything but a promise.
      if (JS_IsArray(ctx, v) == 1) return "array";
      if (JS_IsConstructor(ctx, v)) return "constructor";
      if (JS_IsFunction(ctx, v)) return "function";
      if (JS_PromiseState(ctx, v) >= 0) return "promise";
      return "object";
    default: return "Unknown type";
  }
}

bool failed(JSContext* ctx, const char* kind, const char* target, const char* detail = nullptr) {
  if (detail) {
    JS_ThrowTypeError(ctx, "Error converting from js '%s' into type '%s': %s", kind, target, detail);
  } else {
    JS_ThrowTypeError(ctx, "Error converting from js '%s' into type '%s'", kind, target);
  }
  // Constantly false, so a getter can throw and return in one statement; u32_of discards it with a
  // comma and returns nullopt.
  return false;
}

// Expects a value that passed JS_IsNumber: any tag but int is read as a double.
double number_of(JSValueConst v) {
  if (JS_VALUE_GET_TAG(v) == JS_TAG_INT) return JS_VALUE_GET_INT(v);
  return JS_VALUE_GET_FLOAT64(v);
}

// A u32 from a script number: the fraction dropped, NaN 0; none (with the
// TypeError) outside the range.
std::optional<uint32_t> u32_of(JSContext* ctx, JSValueConst v) {
  if (!JS_IsNumber(v)) return failed(ctx, value_kind(ctx, v), "u32"), std::nullopt;
  double d = number_of(v);
  double t = std::isnan(d) ? 0 : std::trunc(d);
  // Tested after truncation, so -0.5 becomes zero and passes while -1 underflows; likewise
  // 4294967295.9 passes and 4294967296 overflows.
  if (t < 0) return failed(ctx, "f64", "u32", "Underflow"), std::nullopt;
  if (t > 4294967295.0) return failed(ctx, "f64", "u32", "Overflow"), std::nullopt;
  return static_cast<uint32_t>(t);
}

JSClassID shared_buffer_class(JSContext* ctx) {
  // Learns the engine's class id from an empty throwaway buffer. Built-in class ids are the same
  // in every context, so the first probe serves all later calls.
  static JSClassID id = [ctx] {
    JSValue probe = JS_NewArrayBuffer(ctx, nullptr, 0, nullptr, nullptr, true);
    JSClassID found = JS_GetClassID(probe);
    JS_FreeValue(ctx, probe);
    return found;
  }();
  return id;
}

JSClassID array_buffer_class(JSContext* ctx) {
  static JSClassID id = [ctx] {
    JSValue probe = JS_NewArrayBufferCopy(ctx, nullptr, 0);
    JSClassID found = JS_GetClassID(probe);
    JS_FreeValue(ctx, probe);
    return found;
  }();
  return id;
}

}  // namespace

bool Frame::need(int required) {
  if (argc_ >= required) return true;
  JS_ThrowTypeError(ctx_, "Error calling function with %d argument(s) while %d where expected", argc_, required);
  return false;
}

bool Frame::u32(int i, uint32_t& out) {
  std::optional<uint32_t> v = u32_of(ctx_, argv_[i]);
  if (v) out = *v;
  return v.has_value();
}

// Refuses a string such as "5", which i32 would convert. They differ on large numbers too:
// 3000000000 gives 2147483647 here but wraps to -1294967296 in i32.
bool Frame::strict_i32(int i, int32_t& out) {
  if (!JS_IsNumber(argv_[i])) return failed(ctx_, value_kind(ctx_, argv_[i]), "i32");
  out = saturating_i32(number_of(argv_[i]));
  return true;
}

bool Frame::i32(int i, int32_t& out) { return JS_ToInt32(ctx_, &out, argv_[i]) == 0; }

bool Frame::enumeration(int i, uint32_t& out) {
  int32_t v = 0;
  if (JS_ToInt32(ctx_, &v, argv_[i]) != 0) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool Frame::f64(int i, double& out) { return JS_ToFloat64(ctx_, &out, argv_[i]) == 0; }

bool Frame::opt_f64(int i, std::optional<double>& out) {
  // Only a missing argument counts as absent; an explicit undefined goes through ToNumber and
  // arrives as NaN.
  if (!present(i)) {
    out.reset();
    return true;
  }
  double d = 0;
  if (!f64(i, d)) return false;
  out = d;
  return true;
}

bool Frame::boolean(int i, bool& out) {
  if (!JS_IsBool(argv_[i])) return failed(ctx_, value_kind(ctx_, argv_[i]), "bool");
  out = JS_ToBool(ctx_, argv_[i]) == 1;
  return true;
}

bool Frame::string(int i, std::string& out) {
  if (!JS_IsString(argv_[i])) return failed(ctx_, value_kind(ctx_, argv_[i]), "string");
  size_t len = 0;
  const char* s = JS_ToCStringLen(ctx_, &len, argv_[i]);
  if (!s) return false;
  out.assign(s, len);
  JS_FreeCString(ctx_, s);
  return true;
}

// Shared loop of the list getters: each returns the converted element, or nullopt to stop. The
// length is read once, and a hole reads as undefined, which then fails conversion. After a failure
// out may hold the elements converted so far.
template <typename T, typename Each>
bool Frame::list(int i, const char* target, std::vector<T>& out, Each each) {
  JSValueConst v = argv_[i];
  if (JS_IsArray(ctx_, v) != 1) return failed(ctx_, value_kind(ctx_, v), "array");
  Value len_value(ctx_, JS_GetPropertyStr(ctx_, v, "length"));
  uint32_t len = 0;
  if (len_value.is_exception() || JS_ToUint32(ctx_, &len, len_value.get()) < 0) return false;
  out.clear();
  out.reserve(len);
  for (uint32_t k = 0; k < len; ++k) {
    Value item(ctx_, JS_GetPropertyUint32(ctx_, v, k));
    if (item.is_exception()) return false;
    std::optional<T> element = each(item.get());
    if (!element) {
      // An exception already pending, such as u32_of's "Underflow" for [1, -1], is more precise
      // and is kept. Otherwise the element's kind is reported, so "a" in a bool list gives
      // 'string' into type 'bool'.
      if (!JS_HasException(ctx_)) failed(ctx_, value_kind(ctx_, item.get()), target);
      return false;
    }
    out.push_back(*element);
  }
  return true;
}

bool Frame::bools(int i, std::vector<bool>& out) {
  std::vector<char> flags;
  bool ok = list<char>(i, "bool", flags, [](JSValueConst x) -> std::optional<char> {
    if (!JS_IsBool(x)) return std::nullopt;
    return static_cast<char>(JS_VALUE_GET_BOOL(x));
  });
  out.assign(flags.begin(), flags.end());
  return ok;
}

bool Frame::f64s(int i, std::vector<double>& out) {
  return list<double>(i, "f64", out, [](JSValueConst x) -> std::optional<double> {
    if (!JS_IsNumber(x)) return std::nullopt;
    return number_of(x);
  });
}

bool Frame::u32s(int i, std::vector<uint32_t>& out) {
  JSContext* ctx = ctx_;
  return list<uint32_t>(i, "u32", out, [ctx](JSValueConst x) { return u32_of(ctx, x); });
}

bool Frame::strings(int i, std::vector<std::string>& out) {
  JSContext* ctx = ctx_;
  return list<std::string>(i, "string", out, [ctx](JSValueConst x) -> std::optional<std::string> {
    if (!JS_IsString(x)) return std::nullopt;
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, x);
    if (!s) return std::nullopt;
    std::string text(s, len);
    JS_FreeCString(ctx, s);
    return text;
  });
}

bool Frame::buffer(int i, JSValueConst& out) {
  JSValueConst v = argv_[i];
  bool is_buffer = JS_IsObject(v) &&
                   (JS_GetClassID(v) == array_buffer_class(ctx_) || JS_GetClassID(v) == shared_buffer_class(ctx_));
  if (is_buffer) {
    size_t size = 0;
    uint8_t* data = JS_GetArrayBuffer(ctx_, &size, v);
    // Null data with an exception means the buffer is detached; that exception is swapped for the
    // conversion error below. Null without one is an empty buffer and passes.
    if (!data && JS_HasException(ctx_)) {
      JS_FreeValue(ctx_, JS_GetException(ctx_));
      is_buffer = false;
    }
  }
  if (!is_buffer) return failed(ctx_, value_kind(ctx_, v), "ArrayBuffer");
  // Borrowed from argv without a new reference; a caller keeping it beyond the call must duplicate
  // it.
  out = v;
  return true;
}

bool Frame::opt_buffer(int i, std::optional<JSValueConst>& out) {
  if (JS_IsUndefined(argv_[i]) || JS_IsNull(argv_[i])) {
    out.reset();
    return true;
  }
  JSValueConst v;
  if (!buffer(i, v)) return false;
  out = v;
  return true;
}

bool Frame::uint8_array(int i, std::string& out) {
  if (!JS_IsObject(argv_[i])) return failed(ctx_, value_kind(ctx_, argv_[i]), "object");
  std::optional<std::string> bytes = arg_bytes(ctx_, argc_, argv_, i);
  if (!bytes) {
    JS_FreeValue(ctx_, JS_GetException(ctx_));
    return failed(ctx_, "object", "Uint8Array");
  }
  out = std::move(*bytes);
  return true;
}

std::optional<std::span<uint8_t>> buffer_bytes(JSContext* ctx, JSValueConst buffer) {
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  if (!data && JS_HasException(ctx)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  // The span aliases the buffer's own memory, so fetch it again after running script, which could
  // detach the buffer.
  return std::span<uint8_t>(data, data ? size : 0);
}

bool is_shared_buffer(JSContext* ctx, JSValueConst buffer) {
  return JS_GetClassID(buffer) == shared_buffer_class(ctx);
}

std::optional<uint64_t> byte_count(double value) {
  // The negated comparison also rejects NaN.
  if (!(value >= 0) || !std::isfinite(value) || value > 18446744073709551616.0) return std::nullopt;
  // As a double this literal rounds to 2^64, which a cast to uint64_t could not represent, so that
  // one value becomes the maximum.
  if (value >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

std::optional<std::span<uint8_t>> byte_range(JSContext* ctx, JSValueConst buffer, double offset, double length) {
  std::optional<uint64_t> at = byte_count(offset), count = byte_count(length);
  if (!at || !count) return std::nullopt;
  std::optional<std::span<uint8_t>> bytes = buffer_bytes(ctx, buffer);
  // Checking the count first keeps the subtraction from wrapping, and no sum can overflow. With 16
  // bytes and offset 12, length 4 fits (12 <= 12) but 5 does not (12 > 11).
  if (!bytes || *count > bytes->size() || *at > bytes->size() - *count) return std::nullopt;
  return bytes->subspan(*at, *count);
}

int64_t saturating_i64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// -1 gives 4294967295 and 4294967297 gives 1. Beyond the i64 range the value saturates first, so
// 2^63 gives 4294967295, not 0.
uint32_t wrapping(double value) { return static_cast<uint32_t>(static_cast<uint64_t>(saturating_i64(value))); }

uint32_t saturating_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(value);
}

int32_t saturating_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

webgl::WebGlContext* find_context(RealmState& realm, uint32_t id) {
  return realm.webgl ? realm.webgl->find(id) : nullptr;
}

}  // namespace js::webgl_natives
