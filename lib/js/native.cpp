/*
 * Hangs native functions on a table object, reads their script arguments into C++ values, and
 * builds buffers, strings and errors to hand back. The argument readers share one path: check that
 * the argument is there, check its type without coercing it, then convert. A failed check leaves a
 * TypeError pending in the context and gives an empty optional or a sentinel, so the calling
 * native must stop and return the exception.
 */
#include "js/native.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "js/exec.h"

namespace js {

base::Result<void> register_natives(JSContext* ctx, JSValueConst table, std::span<const NativeSpec> rows) {
  for (const NativeSpec& row : rows) {
    if (!row.entry) continue;
    JSValue fn = JS_NewCFunction(ctx, row.entry, row.name, 0);
    // JS_SetPropertyStr takes over the reference to fn even when it fails, so nothing is freed
    // here. The first failure ends the loop, with the earlier rows already on the table.
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, table, row.name, fn) < 0) {
      return base::fail(exec::exception_text(ctx));
    }
  }
  return {};
}

bool need_args(JSContext* ctx, int argc, int needed) {
  if (argc >= needed) return true;
  JS_ThrowTypeError(ctx, "Error calling function with %d argument(s); it takes %d", argc, needed);
  return false;
}

namespace {

// Index i needs i + 1 arguments: reading index 2 of a call with 2 reports that it takes 3.
bool present(JSContext* ctx, int argc, int i) { return need_args(ctx, argc, i + 1); }

void conversion_error(JSContext* ctx, JSValueConst v, const char* type) {
  std::string text = to_string(ctx, v);
  // Making the text can itself raise, as a Symbol does; that exception is dropped so the
  // conversion error is the one the script sees.
  if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
  JS_ThrowTypeError(ctx, "Error converting from js '%s' into type '%s'", text.c_str(), type);
}

}  // namespace

std::optional<double> arg_number(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!present(ctx, argc, i)) return std::nullopt;
  if (!JS_IsNumber(argv[i])) {
    conversion_error(ctx, argv[i], "f64");
    return std::nullopt;
  }
  double d = 0;
  JS_ToFloat64(ctx, &d, argv[i]);
  return d;
}

// Node ids and most integer arguments arrive as the engine's small integers,
// taken as they are; other numbers go through the checked conversion.
int64_t arg_node_converted(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return -1;
  double t = std::trunc(*d);
  // Truncation comes first, so -0.5 gives 0 and 4294967295.9 still fits, while 4294967296 is
  // refused. NaN fails both comparisons, which is why the test is negated. -1 can't be a converted
  // value.
  if (!(t >= 0 && t <= 4294967295.0)) {
    conversion_error(ctx, argv[i], "u32");
    return -1;
  }
  return static_cast<int64_t>(t);
}

int64_t arg_int_converted(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return kNoInt;
  double t = std::trunc(*d);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
    conversion_error(ctx, argv[i], "i32");
    return kNoInt;
  }
  return static_cast<int32_t>(t);
}

std::optional<std::string> arg_string(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!present(ctx, argc, i)) return std::nullopt;
  if (!JS_IsString(argv[i])) {
    conversion_error(ctx, argv[i], "String");
    return std::nullopt;
  }
  return to_string(ctx, argv[i]);
}

std::optional<bool> arg_bool(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!present(ctx, argc, i)) return std::nullopt;
  if (!JS_IsBool(argv[i])) {
    conversion_error(ctx, argv[i], "bool");
    return std::nullopt;
  }
  return JS_ToBool(ctx, argv[i]) != 0;
}

namespace {

// The class id of Uint8Array objects, learnt from one made for the purpose.
JSClassID uint8_array_class(JSContext* ctx) {
  // Built-in class ids are the same in every runtime, so one probe serves all contexts and
  // threads.
  static const JSClassID id = [ctx] {
    JSValue args[] = {JS_NewInt32(ctx, 0), JS_UNDEFINED, JS_UNDEFINED};
    JSValue probe = JS_NewTypedArray(ctx, 3, args, JS_TYPED_ARRAY_UINT8);
    JSClassID found = JS_GetClassID(probe);
    JS_FreeValue(ctx, probe);
    return found;
  }();
  return id;
}

}  // namespace

std::optional<std::string_view> arg_bytes_view(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!present(ctx, argc, i)) return std::nullopt;
  if (!JS_IsObject(argv[i]) || JS_GetClassID(argv[i]) != uint8_array_class(ctx)) {
    conversion_error(ctx, argv[i], "Uint8Array");
    return std::nullopt;
  }
  size_t offset = 0, length = 0, per_element = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(ctx, argv[i], &offset, &length, &per_element);
  // A buffer that can't be reached reads as empty bytes with no exception pending, unlike a wrong
  // type, which gives nullopt.
  if (JS_IsException(buffer)) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::string_view();
  }
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  // The array keeps its own reference to the buffer, so data outlives this one. The view holds
  // only while the array lives and its buffer is not detached or resized; use arg_bytes for a copy
  // that lasts.
  JS_FreeValue(ctx, buffer);
  if (!data) {
    if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
    return std::string_view();
  }
  // Subtracting avoids overflow in offset + length, and the first test keeps the subtraction from
  // wrapping: size 16, offset 8, length 12 gives 12 > 8, so empty.
  if (offset > size || length > size - offset) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(data) + offset, length);
}

std::optional<std::string> arg_bytes(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto view = arg_bytes_view(ctx, argc, argv, i);
  if (!view) return std::nullopt;
  return std::string(*view);
}

JSValue new_array_buffer_for(JSContext* ctx, size_t size, uint8_t** bytes) {
  // At least one byte is asked for, so a null result means failure even for size 0. The bytes
  // start uninitialised: the caller fills them through `bytes`, which is set only on success.
  auto* block = static_cast<uint8_t*>(js_malloc(ctx, std::max<size_t>(size, 1)));
  if (!block) return JS_EXCEPTION;
  JSValue buffer = JS_NewArrayBufferOwned(ctx, block, size);
  if (JS_IsException(buffer)) {
    js_free(ctx, block);
    return buffer;
  }
  *bytes = block;
  return buffer;
}

JSValue uint8_array_over(JSContext* ctx, JSValue buffer, size_t size) {
  // The engine reads offset and length whatever the count says: pass all three.
  JSValue args[] = {buffer, JS_NewInt32(ctx, 0), JS_NewFloat64(ctx, static_cast<double>(size))};
  JSValue array = JS_NewTypedArray(ctx, 3, args, JS_TYPED_ARRAY_UINT8);
  // The caller's reference to buffer is consumed whether or not the array was made; a new array
  // holds its own.
  JS_FreeValue(ctx, buffer);
  return array;
}

JSValue new_uint8_array(JSContext* ctx, std::string_view bytes) {
  JSValue buffer = JS_NewArrayBufferCopy(ctx, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (JS_IsException(buffer)) return buffer;
  return uint8_array_over(ctx, buffer, bytes.size());
}

// The error is a plain Error whose message carries the name, as in "NotFoundError: text". The
// result is JS_EXCEPTION, so a native can return it directly.
JSValue throw_dom(JSContext* ctx, std::string_view name, std::string_view text) {
  std::string message = std::string(name) + ": " + std::string(text);
  JSValue error = JS_NewError(ctx);
  JS_DefinePropertyValueStr(ctx, error, "message", new_string(ctx, message), JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  return JS_Throw(ctx, error);
}

JSValue new_string(JSContext* ctx, std::string_view s) { return JS_NewStringLen(ctx, s.data(), s.size()); }

std::string well_formed(std::string_view text) {
  if (base::is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // A surrogate encoded as three bytes becomes one U+FFFD: ED A0 BD ED B8 80 gives two. ED 9F
    // BF, the valid U+D7FF, has a second byte below A0 and goes to the decoder.
    if (b(pos) == 0xED && pos + 2 < text.size() && b(pos + 1) >= 0xA0 && b(pos + 1) <= 0xBF &&
        (b(pos + 2) & 0xC0) == 0x80) {
      out += "\xEF\xBF\xBD";
      pos += 3;
      continue;
    }
    base::append_utf8(out, base::next_utf8(text, pos));
  }
  return out;
}

}  // namespace js
