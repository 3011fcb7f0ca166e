#include "js/clone.h"

#include <unordered_set>

#include "js/exec.h"

namespace js::clone {
namespace {

constexpr const char* kNotCloneable = "value could not be cloned.";
constexpr size_t kMaxNodes = 1'000'000;

// The checks the engine's own writer does not make: it would write a class
// instance or a node wrapper as a plain object, silently dropping what makes
// it one. Only objects whose prototype is the Object.prototype of a realm of
// the runtime (or none) and arrays pass; the other kinds the writer knows
// are left to it.
struct Walk {
  JSContext* ctx;
  JSClassID object_class, array_class;
  std::unordered_set<void*> object_protos;
  std::unordered_set<void*> seen;
  size_t nodes = 0;

  bool value_ok(JSValueConst v) {
    if (JS_IsSymbol(v)) return false;
    if (!JS_IsObject(v)) return true;
    if (++nodes > kMaxNodes) return false;
    if (!seen.insert(JS_VALUE_GET_PTR(v)).second) return true;
    if (JS_IsFunction(ctx, v)) return false;
    JSClassID cls = JS_GetClassID(v);
    if (cls == array_class) return children_ok(v);
    if (cls != object_class) return true;
    Value proto(ctx, JS_GetPrototype(ctx, v));
    if (proto.is_exception()) return false;
    if (!JS_IsNull(proto.get()) && !object_protos.contains(JS_VALUE_GET_PTR(proto.get()))) return false;
    return children_ok(v);
  }

  bool children_ok(JSValueConst v) {
    JSPropertyEnum* props = nullptr;
    uint32_t count = 0;
    if (JS_GetOwnPropertyNames(ctx, &props, &count, v, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) return false;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
      JSPropertyDescriptor desc;
      int has = JS_GetOwnProperty(ctx, &desc, v, props[i].atom);
      if (has < 0) {
        ok = false;
      } else if (has > 0) {
        ok = !(desc.flags & JS_PROP_GETSET) && value_ok(desc.value);
        JS_FreeValue(ctx, desc.value);
        JS_FreeValue(ctx, desc.getter);
        JS_FreeValue(ctx, desc.setter);
      }
    }
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, props[i].atom);
    js_free(ctx, props);
    return ok;
  }
};

JSClassID class_of_new(JSContext* ctx, JSValue made) {
  JSClassID id = JS_GetClassID(made);
  JS_FreeValue(ctx, made);
  return id;
}

void* object_prototype(JSContext* ctx) {
  Value plain(ctx, JS_NewObject(ctx));
  Value proto(ctx, JS_GetPrototype(ctx, plain.get()));
  return JS_VALUE_GET_PTR(proto.get());  // kept alive by its realm
}

bool cloneable(JSContext* ctx, JSValueConst value) {
  Value plain(ctx, JS_NewObject(ctx));
  Walk walk{ctx, JS_GetClassID(plain.get()), class_of_new(ctx, JS_NewArray(ctx)), {}, {}, 0};
  walk.object_protos.insert(object_prototype(ctx));
  if (RealmState* realm = realm_of_context(ctx); realm && realm->stack) {
    for (const auto& live : realm->stack->live_realms()) walk.object_protos.insert(object_prototype(live->context));
  }
  bool ok = walk.value_ok(value);
  if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
  return ok;
}

// The array buffers of the transfer list; anything else in it fails.
base::Result<std::vector<JSValue>> transfer_buffers(JSContext* ctx, JSValueConst transfer) {
  std::vector<JSValue> out;
  if (JS_IsUndefined(transfer) || JS_IsNull(transfer)) return out;
  int64_t length = 0;
  if (JS_IsArray(ctx, transfer) <= 0) return base::fail(kNotCloneable);
  Value count(ctx, JS_GetPropertyStr(ctx, transfer, "length"));
  if (JS_ToInt64(ctx, &length, count.get()) < 0 || length > UINT32_MAX) return base::fail(kNotCloneable);
  Value buffer_class(ctx, JS_NewArrayBufferCopy(ctx, nullptr, 0));
  for (int64_t i = 0; i < length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, transfer, static_cast<uint32_t>(i));
    if (!JS_IsObject(item) || JS_GetClassID(item) != JS_GetClassID(buffer_class.get())) {
      JS_FreeValue(ctx, item);
      for (JSValue v : out) JS_FreeValue(ctx, v);
      if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
      return base::fail(kNotCloneable);
    }
    out.push_back(item);
  }
  return out;
}

}  // namespace

base::Result<CloneRecord> serialize(JSContext* ctx, JSValueConst value, JSValueConst transfer) {
  auto buffers = transfer_buffers(ctx, transfer);
  if (!buffers) return base::fail(buffers.error());
  auto release = [&] {
    for (JSValue v : *buffers) JS_FreeValue(ctx, v);
  };
  if (!cloneable(ctx, value)) {
    release();
    return base::fail(kNotCloneable);
  }
  size_t size = 0;
  uint8_t* bytes = JS_WriteObject(ctx, &size, value, JS_WRITE_OBJ_REFERENCE);
  if (!bytes) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    release();
    return base::fail(kNotCloneable);
  }
  CloneRecord record{std::vector<uint8_t>(bytes, bytes + size)};
  js_free(ctx, bytes);
  for (JSValue v : *buffers) JS_DetachArrayBuffer(ctx, v);
  release();
  return record;
}

base::Result<JSValue> deserialize(JSContext* ctx, const CloneRecord& record) {
  JSValue v = JS_ReadObject(ctx, record.bytes.data(), record.bytes.size(), JS_READ_OBJ_REFERENCE);
  if (JS_IsException(v)) return base::fail(exec::exception_text(ctx));
  return v;
}

}  // namespace js::clone
