/*
 * Turns the WebGL backend's answers into QuickJS values. A tagged answer enters `to_js`, which
 * picks a conversion by the type it holds: numbers go through `number`, numeric lists become typed
 * arrays over their own storage, and booleans and objects are built property by property. A failed
 * engine call ends the conversion with JS_EXCEPTION, leaving the engine's exception pending for
 * the caller.
 */
#include "js/webgl_values.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "js/exec.h"

namespace js {

// JS_SetPropertyStr takes over the new number whether or not it succeeds, so nothing is left to
// free here; it answers -1 on an exception.
bool set_u32_property(JSContext* ctx, JSValueConst object, const char* name, uint32_t value) {
  return JS_SetPropertyStr(ctx, object, name, JS_NewUint32(ctx, value)) >= 0;
}

JSValue u32_list_to_array(JSContext* ctx, std::vector<uint32_t> list) {
  Value array(ctx, JS_NewArray(ctx));
  if (array.is_exception()) return JS_EXCEPTION;
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (JS_SetPropertyUint32(ctx, array.get(), i, JS_NewUint32(ctx, list[i])) < 0) return JS_EXCEPTION;
  }
  return array.release();
}

namespace webgl {
namespace {

template <typename T>
void free_list(JSRuntime*, void* opaque, void*) { delete static_cast<std::vector<T>*>(opaque); }

// A typed array of `type` whose ArrayBuffer takes over the list's storage,
// released when the engine collects the buffer.
template <typename T>
JSValue typed_list(JSContext* ctx, std::vector<T>&& list, JSTypedArrayEnum type) {
  static_assert(std::is_trivially_copyable_v<T>);
  // The vector moves to the heap because the ArrayBuffer points straight at its elements: it must
  // stay in place until `free_list` deletes it.
  auto* owned = new std::vector<T>(std::move(list));
  size_t length = owned->size();
  Value buffer(ctx, JS_NewArrayBuffer(ctx, reinterpret_cast<uint8_t*>(owned->data()), length * sizeof(T),
                                      free_list<T>, owned, false));
  if (buffer.is_exception()) {
    delete owned;
    return JS_EXCEPTION;
  }
  // The arguments are buffer, byte offset and element count. The view keeps its own reference to
  // the buffer, so the storage outlives the local one.
  JSValue args[3] = {buffer.get(), JS_NewInt32(ctx, 0), JS_NewUint32(ctx, static_cast<uint32_t>(length))};
  return JS_NewTypedArray(ctx, 3, args, type);
}

}  // namespace

JSValue number(JSContext* ctx, double value) {
  // The range test comes first because casting a double outside int32 is undefined; NaN fails it
  // too. So 7.0 becomes the integer 7, while 2.5 (cast to 2), 3000000000 and -0 stay doubles.
  if (value >= -2147483648.0 && value <= 2147483647.0 && value == static_cast<int32_t>(value) &&
      !(value == 0 && std::signbit(value))) {
    return JS_NewInt32(ctx, static_cast<int32_t>(value));
  }
  return JS_NewFloat64(ctx, value);
}

JSValue bools_to_array(JSContext* ctx, const std::vector<bool>& list) {
  Value array(ctx, JS_NewArray(ctx));
  if (array.is_exception()) return JS_EXCEPTION;
  for (uint32_t i = 0; i < list.size(); ++i) {
    if (JS_SetPropertyUint32(ctx, array.get(), i, JS_NewBool(ctx, list[i])) < 0) return JS_EXCEPTION;
  }
  return array.release();
}

JSValue object_ref(JSContext* ctx, uint32_t kind, uint32_t id) {
  Value ref(ctx, JS_NewObject(ctx));
  if (ref.is_exception()) return JS_EXCEPTION;
  if (!set_u32_property(ctx, ref.get(), "__o", kind) || !set_u32_property(ctx, ref.get(), "id", id)) {
    return JS_EXCEPTION;
  }
  return ref.release();
}

// `value` is this function's own copy, visited as an lvalue, so the numeric list overloads can
// take a mutable reference and move the storage out without copying elements. An int64_t passes
// through double and is exact only up to 2^53.
JSValue to_js(JSContext* ctx, ::webgl::GlValue value) {
  struct Convert {
    JSContext* ctx;
    JSValue operator()(std::monostate) const { return JS_NULL; }
    JSValue operator()(bool b) const { return JS_NewBool(ctx, b); }
    JSValue operator()(int64_t n) const { return number(ctx, static_cast<double>(n)); }
    JSValue operator()(double d) const { return number(ctx, d); }
    JSValue operator()(const std::string& s) const { return JS_NewStringLen(ctx, s.data(), s.size()); }
    JSValue operator()(std::vector<int32_t>& l) const { return typed_list(ctx, std::move(l), JS_TYPED_ARRAY_INT32); }
    JSValue operator()(std::vector<uint32_t>& l) const {
      return typed_list(ctx, std::move(l), JS_TYPED_ARRAY_UINT32);
    }
    JSValue operator()(std::vector<float>& l) const { return typed_list(ctx, std::move(l), JS_TYPED_ARRAY_FLOAT32); }
    JSValue operator()(const std::vector<bool>& l) const { return bools_to_array(ctx, l); }
    JSValue operator()(const ::webgl::GlObject& o) const {
      return object_ref(ctx, static_cast<uint32_t>(o.kind), o.id);
    }
  };
  return std::visit(Convert{ctx}, value);
}

}  // namespace webgl
}  // namespace js
