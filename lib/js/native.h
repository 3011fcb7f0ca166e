// The native tables handed to the built-in modules: how a native is declared
// and registered, and the argument conversions every native shares.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "js/realm.h"

namespace js {

// A native's body: receives the realm of its context and its arguments.
using NativeBody = JSValue (*)(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

template <NativeBody Body>
JSValue native_entry(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv);

// One row of a native table: a name and its body; families whose bodies come
// later keep their rows with a null entry, so the registration order holds.
struct NativeSpec {
  const char* name;
  JSCFunction* entry;
};
#define JS_NATIVE(name, body) NativeSpec{name, &::js::native_entry<body>}
#define JS_NATIVE_LATER(name) NativeSpec{name, nullptr}

// Assigns every row with a body to `table` in order (writable, enumerable,
// configurable); the first engine error stops registration.
base::Result<void> register_natives(JSContext* ctx, JSValueConst table, std::span<const NativeSpec> rows);

// Argument conversions. Each throws the TypeError natives share and answers
// none when the argument is missing or does not convert.
bool need_args(JSContext* ctx, int argc, int needed);
// The node id argument converted, -1 for none: a number, so that arg_node
// makes its optional in registers rather than through memory in pieces.
int64_t arg_node_converted(JSContext* ctx, int argc, JSValueConst* argv, int i);
// A node id: the integer the prelude passes is taken here, in the native's
// own code, any other value is converted out of line.
inline std::optional<uint32_t> arg_node(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  int64_t id = -1;
  if (i < argc && JS_VALUE_GET_TAG(argv[i]) == JS_TAG_INT && JS_VALUE_GET_INT(argv[i]) >= 0) {
    id = JS_VALUE_GET_INT(argv[i]);
  } else {
    id = arg_node_converted(ctx, argc, argv, i);
  }
  if (id < 0) return std::nullopt;
  return static_cast<uint32_t>(id);
}
// The int32 argument converted, kNoInt for none: a number, as for nodes.
constexpr int64_t kNoInt = INT64_MIN;
int64_t arg_int_converted(JSContext* ctx, int argc, JSValueConst* argv, int i);
// An int32: an integer is taken here, any other value is converted out of
// line.
inline std::optional<int32_t> arg_int(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  const int64_t v = i < argc && JS_VALUE_GET_TAG(argv[i]) == JS_TAG_INT ? JS_VALUE_GET_INT(argv[i])
                                                                         : arg_int_converted(ctx, argc, argv, i);
  if (v == kNoInt) return std::nullopt;
  return static_cast<int32_t>(v);
}
std::optional<double> arg_number(JSContext* ctx, int argc, JSValueConst* argv, int i);
std::optional<std::string> arg_string(JSContext* ctx, int argc, JSValueConst* argv, int i);
std::optional<bool> arg_bool(JSContext* ctx, int argc, JSValueConst* argv, int i);
// The bytes a Uint8Array argument covers (a copy); any other value, other
// typed arrays and plain ArrayBuffers included, is a conversion error. A view
// over a detached or too short buffer gives no bytes.
std::optional<std::string> arg_bytes(JSContext* ctx, int argc, JSValueConst* argv, int i);
// Like arg_bytes, the bytes in place instead of a copy: valid while no
// script runs and the engine frees nothing, so for use within the call.
std::optional<std::string_view> arg_bytes_view(JSContext* ctx, int argc, JSValueConst* argv, int i);
// A new ArrayBuffer of `size` bytes, not yet written: `*bytes` is where the
// caller writes them all before any script sees the buffer.
JSValue new_array_buffer_for(JSContext* ctx, size_t size, uint8_t** bytes);
// A new Uint8Array over a fresh ArrayBuffer holding exactly `bytes`.
JSValue new_uint8_array(JSContext* ctx, std::string_view bytes);
// A new Uint8Array over all `size` bytes of `buffer`, which it takes.
JSValue uint8_array_over(JSContext* ctx, JSValue buffer, size_t size);
// A native failure: a plain Error "Name: text", turned into a DOMException by the modules.
JSValue throw_dom(JSContext* ctx, std::string_view name, std::string_view text);
JSValue new_string(JSContext* ctx, std::string_view s);
// A script string's text made well-formed: a lone surrogate reaches natives in
// the engine's generalised UTF-8 (three bytes ED A0-BF xx) and becomes one
// U+FFFD; any other invalid sequence becomes U+FFFD as in UTF-8 decoding.
std::string well_formed(std::string_view text);
// A node id as a number, -1 for none.
// Inline, so that the optional is read where it was made rather than
// written to memory for a call.
inline JSValue node_value(std::optional<dom::NodeId> id) {
  return id ? JS_NewUint32(nullptr, *id) : JS_NewInt32(nullptr, -1);
}

// The native families of a realm, in registration order.
std::span<const NativeSpec> dom_and_host_natives();
// The Web Animations natives (natives_animations.cpp).
std::span<const NativeSpec> animation_natives();
// The Intl natives (natives_intl.cpp).
std::span<const NativeSpec> intl_natives();
// The form control states the host keeps: ctlState, setCtlState, and the
// text controls' selections: ctlSel, setCtlSel.
std::span<const NativeSpec> form_control_natives();

// A native whose own allocation fails throws the engine's out-of-memory
// error in the script that called it: the exception must not unwind through
// the engine's frames, which would end the process.
template <NativeBody Body>
JSValue native_entry(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto* realm = static_cast<RealmState*>(JS_GetContextOpaque(ctx));
  if (!realm) return JS_ThrowInternalError(ctx, "the realm is gone");
  try {
    return Body(ctx, *realm, argc, argv);
  } catch (const std::bad_alloc&) {
    return JS_ThrowOutOfMemory(ctx);
  }
}

}  // namespace js
