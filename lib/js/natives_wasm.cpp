// The WebAssembly natives, a table of their own handed to the WebAssembly
// module. This build has no WebAssembly engine: no module compiles, so no
// module, instance, memory, table, global or function handle ever exists.
// The natives that make one fail (a CompileError for modules, a RangeError
// for memories and tables, a TypeError for globals); those that take a
// handle answer as for a handle they do not know; `detach` is real.
#include <array>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {
namespace {

constexpr const char* kAbsent = "WebAssembly is not supported in this build";

// Throws a new instance of one of the realm object's error classes.
JSValue throw_realm_error(JSContext* ctx, JSValueConst realm_object, const char* cls, const std::string& message) {
  Value ctor(ctx, JS_GetPropertyStr(ctx, realm_object, cls));
  if (!JS_IsConstructor(ctx, ctor.get())) return JS_ThrowTypeError(ctx, "%s", message.c_str());
  Value text(ctx, new_string(ctx, message));
  JSValueConst args[] = {text.get()};
  JSValue error = JS_CallConstructor(ctx, ctor.get(), 1, args);
  if (JS_IsException(error)) return error;
  return JS_Throw(ctx, error);
}

// A buffer argument with its byte range, checked as the module reading
// its bytes does.
bool check_buffer(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  if (!need_args(ctx, argc, i + 3)) return false;
  size_t size = 0;
  if (!JS_GetArrayBuffer(ctx, &size, argv[i])) return false;
  double offset = 0, length = 0;
  if (JS_ToFloat64(ctx, &offset, argv[i + 1]) < 0 || JS_ToFloat64(ctx, &length, argv[i + 2]) < 0) return false;
  if (!(offset >= 0 && length >= 0 && offset + length <= static_cast<double>(size))) {
    JS_ThrowTypeError(ctx, "invalid byte range");
    return false;
  }
  return true;
}

// No module validates without an engine to run it.
JSValue n_validate(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!check_buffer(ctx, argc, argv, 0)) return JS_EXCEPTION;
  return JS_FALSE;
}

JSValue n_compile(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4) || !check_buffer(ctx, argc, argv, 1)) return JS_EXCEPTION;
  return throw_realm_error(ctx, argv[0], "CompileError", std::string("WebAssembly.Module(): ") + kAbsent);
}

JSValue n_bad_module(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowTypeError(ctx, "invalid WebAssembly.Module");
}

JSValue n_bad_function(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowTypeError(ctx, "invalid function");
}

JSValue n_bad_object(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowTypeError(ctx, "invalid WebAssembly object");
}

JSValue n_mem_new(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowRangeError(ctx, "WebAssembly.Memory(): %s", kAbsent);
}

JSValue n_table_new(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowRangeError(ctx, "WebAssembly.Table(): %s", kAbsent);
}

JSValue n_global_new(JSContext* ctx, RealmState&, int, JSValueConst*) {
  return JS_ThrowTypeError(ctx, "WebAssembly.Global(): %s", kAbsent);
}

JSValue n_detach(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  size_t size = 0;
  if (!JS_GetArrayBuffer(ctx, &size, argv[0])) return JS_EXCEPTION;
  JS_DetachArrayBuffer(ctx, argv[0]);
  return JS_UNDEFINED;
}

constexpr auto kWasmNatives = std::to_array<NativeSpec>({
    JS_NATIVE("validate", n_validate),
    JS_NATIVE("compile", n_compile),
    JS_NATIVE("moduleImports", n_bad_module),
    JS_NATIVE("moduleExports", n_bad_module),
    JS_NATIVE("customSections", n_bad_module),
    JS_NATIVE("instantiate", n_bad_module),
    JS_NATIVE("funcInfo", n_bad_function),
    JS_NATIVE("call", n_bad_function),
    JS_NATIVE("memNew", n_mem_new),
    JS_NATIVE("memBuffer", n_bad_object),
    JS_NATIVE("memGen", n_bad_object),
    JS_NATIVE("memGrow", n_bad_object),
    JS_NATIVE("detach", n_detach),
    JS_NATIVE("tableNew", n_table_new),
    JS_NATIVE("tableExt", n_bad_object),
    JS_NATIVE("tableLen", n_bad_object),
    JS_NATIVE("tableGet", n_bad_object),
    JS_NATIVE("tableSet", n_bad_object),
    JS_NATIVE("tableGrow", n_bad_object),
    JS_NATIVE("globalNew", n_global_new),
    JS_NATIVE("globalInfo", n_bad_object),
    JS_NATIVE("globalGet", n_bad_object),
    JS_NATIVE("globalSet", n_bad_object),
});
static_assert(kWasmNatives.size() == 23);

}  // namespace

std::span<const NativeSpec> wasm_natives() { return kWasmNatives; }

base::Result<void> install_wasm_natives(JSContext* ctx) {
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail("wasm.js: " + exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kWasmNatives); !ok) return base::fail("wasm.js: " + ok.error());
  auto init = modules::load_builtin(ctx, "larkspan:wasm.js");
  if (!init) return base::fail("wasm.js: " + init.error());
  JSValueConst args[] = {table.get()};
  Value result(ctx, JS_Call(ctx, init->get(), JS_UNDEFINED, 1, args));
  if (result.is_exception()) return base::fail("wasm.js: " + exec::exception_text(ctx));
  return {};
}

}  // namespace js
