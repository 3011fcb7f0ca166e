#include "js/native.h"

#include <cmath>

#include "js/exec.h"

namespace js {

base::Result<void> register_natives(JSContext* ctx, JSValueConst table, std::span<const NativeSpec> rows) {
  for (const NativeSpec& row : rows) {
    if (!row.entry) continue;
    JSValue fn = JS_NewCFunction(ctx, row.entry, row.name, 0);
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

bool present(JSContext* ctx, int argc, int i) { return need_args(ctx, argc, i + 1); }

void conversion_error(JSContext* ctx, JSValueConst v, const char* type) {
  std::string text = to_string(ctx, v);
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

std::optional<uint32_t> arg_node(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  double t = std::trunc(*d);
  if (!(t >= 0 && t <= 4294967295.0)) {
    conversion_error(ctx, argv[i], "u32");
    return std::nullopt;
  }
  return static_cast<uint32_t>(t);
}

std::optional<int32_t> arg_int(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  auto d = arg_number(ctx, argc, argv, i);
  if (!d) return std::nullopt;
  double t = std::trunc(*d);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
    conversion_error(ctx, argv[i], "i32");
    return std::nullopt;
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

JSValue throw_dom(JSContext* ctx, std::string_view name, std::string_view text) {
  std::string message = std::string(name) + ": " + std::string(text);
  JSValue error = JS_NewError(ctx);
  JS_DefinePropertyValueStr(ctx, error, "message", new_string(ctx, message), JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  return JS_Throw(ctx, error);
}

JSValue new_string(JSContext* ctx, std::string_view s) { return JS_NewStringLen(ctx, s.data(), s.size()); }

JSValue node_value(std::optional<dom::NodeId> id) {
  return id ? JS_NewUint32(nullptr, *id) : JS_NewInt32(nullptr, -1);
}

}  // namespace js
