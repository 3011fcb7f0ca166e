/*
 * Puts placeholders for built-in globals and prototype members on a realm's objects and runs the
 * code that makes them once script reaches for one. list_module_globals walks the kLater table and
 * ties each name to an init. On first use that init calls the built-in layer's moduleFirstUse hook
 * with the module's file name, and the layer can come back through the setUpModule native to load
 * the module and call its init. The setting_up count of the realm stack is raised while a set-up
 * runs. Inits answer 0, or -1 with an exception pending, while the listing functions answer a
 * base::Result.
 */
#include "js/first_use.h"

#include <array>
#include <string>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

namespace {

// Counts a built-in set-up on first use for the interrupt handler.
class SettingUp {
 public:
  // A count and not a flag, because set-ups nest: setUpModule called from a running first-use hook
  // takes it from 1 to 2 and back to 1, and the outer set-up still counts.
  explicit SettingUp(RealmStack& stack) : stack_(stack) { ++stack_.setting_up; }
  ~SettingUp() { --stack_.setting_up; }
  // A copy would lower the count a second time on destruction.
  SettingUp(const SettingUp&) = delete;
  SettingUp& operator=(const SettingUp&) = delete;

 private:
  RealmStack& stack_;
};

// On null the exception is already pending, so callers just return -1.
RealmState* realm_or_throw(JSContext* ctx) {
  RealmState* realm = realm_of_context(ctx);
  if (!realm) JS_ThrowInternalError(ctx, "the realm is gone");
  return realm;
}

// Calls the built-in layer's hook `name` with `first`, the property's name
// and `owner` (when given), inside the realm and counted as set-up; -1 with
// the exception pending when the hook is missing or throws.
int call_first_use_hook(JSContext* ctx, const char* name, JSValueConst first, JSAtom prop,
                        JSValueConst owner = JS_UNDEFINED) {
  RealmState* realm = realm_or_throw(ctx);
  if (!realm) return -1;
  Entered entered(*realm);
  SettingUp building(*realm->stack);
  Value hook(ctx, JS_GetPropertyStr(ctx, realm->hooks, name));
  if (!JS_IsFunction(ctx, hook.get())) {
    JS_ThrowInternalError(ctx, "the built-in layer set no %s hook", name);
    return -1;
  }
  // The hook gets the property key as a script value, and a third argument in every call:
  // undefined when the caller gave no owner, as make_member does.
  Value key(ctx, JS_AtomToValue(ctx, prop));
  JSValueConst args[] = {first, key.get(), owner};
  Value made(ctx, JS_Call(ctx, hook.get(), JS_UNDEFINED, 3, args));
  // What the hook returns is dropped; it has to define the property itself, and only a throw
  // counts as failure.
  return made.is_exception() ? -1 : 0;
}

}  // namespace

int set_up_in_realm(JSContext* ctx, base::Result<void> (*set_up)(JSContext*)) {
  RealmState* realm = realm_or_throw(ctx);
  if (!realm) return -1;
  Entered entered(*realm);
  SettingUp building(*realm->stack);
  auto ok = set_up(ctx);
  if (ok) return 0;
  // An exception set_up left pending is the more exact error and stays; the error text is thrown
  // only when there is none. It goes through "%s" so that a percent sign in it is not read as a
  // format.
  if (!JS_HasException(ctx)) JS_ThrowInternalError(ctx, "%s", ok.error().c_str());
  return -1;
}

base::Result<void> define_on_first_use(JSContext* ctx, JSValueConst obj, const char* name, JSLazyPropertyInit* init,
                                       int flags) {
  JSAtom atom = JS_NewAtom(ctx, name);
  const int r = JS_DefineLazyProperty(ctx, obj, atom, init, flags);
  // Released before the result is looked at, so that neither way out leaks the atom.
  JS_FreeAtom(ctx, atom);
  if (r < 0) return base::fail(exec::exception_text(ctx));
  return {};
}

int make_member(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  return call_first_use_hook(ctx, "firstUse", obj, prop);
}

namespace {

constexpr LaterGlobal kWebGL[] = {
    {"WebGLRenderingContext"}, {"WebGL2RenderingContext"}, {"WebGLBuffer"}, {"WebGLTexture"}, {"WebGLProgram"},
    {"WebGLShader"}, {"WebGLFramebuffer"}, {"WebGLRenderbuffer"}, {"WebGLVertexArrayObject"}, {"WebGLQuery"},
    {"WebGLSampler"}, {"WebGLSync"}, {"WebGLTransformFeedback"}, {"WebGLUniformLocation"}, {"WebGLActiveInfo"},
    {"WebGLShaderPrecisionFormat"}, {"WebGLContextEvent"}, {"WebGLObject"}};

// The factory is an enumerable accessor of the global.
constexpr LaterGlobal kIdb[] = {
    {"IDBFactory"}, {"IDBDatabase"}, {"IDBTransaction"}, {"IDBObjectStore"}, {"IDBIndex"}, {"IDBCursor"},
    {"IDBCursorWithValue"}, {"IDBRecord"}, {"IDBKeyRange"}, {"IDBRequest"}, {"IDBOpenDBRequest"},
    {"IDBVersionChangeEvent"}, {"DOMStringList"}, {"indexedDB", JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE}};

// crypto.subtle is listed by the built-in layer, which knows where the
// realm may have it.
constexpr LaterGlobal kCrypto[] = {{"SubtleCrypto"}, {"CryptoKey"}};

constexpr LaterGlobal kStreams[] = {
    {"ReadableStream"}, {"ReadableStreamDefaultReader"}, {"ReadableStreamBYOBReader"},
    {"ReadableStreamDefaultController"}, {"ReadableByteStreamController"}, {"ReadableStreamBYOBRequest"},
    {"WritableStream"}, {"WritableStreamDefaultWriter"}, {"WritableStreamDefaultController"}, {"TransformStream"},
    {"TransformStreamDefaultController"}, {"ByteLengthQueuingStrategy"}, {"CountQueuingStrategy"},
    {"TextEncoderStream"}, {"TextDecoderStream"}, {"CompressionStream"}, {"DecompressionStream"}};

constexpr LaterGlobal kIntl[] = {{"Intl"}};

// The engine's locale-sensitive members, which the Intl module replaces.
constexpr LaterMember kIntlMembers[] = {
    {"Number", "toLocaleString"}, {"BigInt", "toLocaleString"},     {"Date", "toLocaleString"},
    {"Date", "toLocaleDateString"}, {"Date", "toLocaleTimeString"}, {"String", "localeCompare"},
    {"String", "toLocaleLowerCase"}, {"String", "toLocaleUpperCase"}};

// A module's position here is also the index of its init in kGlobalInits. Each file name must
// stand only once: list_module_globals takes the first match, setUpModule the last. The nullptr of
// intl.js only fills the natives place so that its members can follow; it gets the realm's own
// natives.
constexpr auto kLater = std::to_array<LaterModule>({
    {"webgl.js", kWebGL},
    {"streams.js", kStreams},
    {"idb.js", kIdb, install_idb_natives},
    {"crypto.js", kCrypto, install_crypto_natives},
    {"intl.js", kIntl, nullptr, kIntlMembers},
});

// The first-use init of a global or member of later_modules()[I]: the
// moduleFirstUse hook sets the module up and defines the global or member
// on `obj`.
template <size_t I>
int module_global(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  // The first read of ReadableStream runs this with I = 1, so the hook is called with
  // "streams.js", "ReadableStream" and the object the name was listed on.
  Value file(ctx, new_string(ctx, kLater[I].file));
  return call_first_use_hook(ctx, "moduleFirstUse", file.get(), prop, obj);
}

// An init is a plain function pointer without data of its own, so the module's index is baked in
// as a template argument: entry 1 is module_global<1>, which reads kLater[1].
template <size_t... I>
constexpr std::array<JSLazyPropertyInit*, sizeof...(I)> global_inits(std::index_sequence<I...>) {
  return {&module_global<I>...};
}
constexpr auto kGlobalInits = global_inits(std::make_index_sequence<kLater.size()>());

// Copies the own string-keyed members of `from` onto `to`.
bool copy_members(JSContext* ctx, JSValueConst to, JSValueConst from) {
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, from, JS_GPN_STRING_MASK) < 0) return false;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    // After a failure the loop goes on only to free the remaining atoms, which the caller of
    // JS_GetOwnPropertyNames owns.
    if (ok) {
      JSValue v = JS_GetProperty(ctx, from, props[i].atom);
      // JS_DefinePropertyValue takes over v even when it fails, so v is not freed here.
      ok = !JS_IsException(v) && JS_DefinePropertyValue(ctx, to, props[i].atom, v, JS_PROP_C_W_E) >= 0;
    }
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  return ok;
}

JSValue n_set_up_module(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto file = arg_string(ctx, argc, argv, 0);
  if (!file || !need_args(ctx, argc, 2)) return JS_EXCEPTION;
  const LaterModule* module = nullptr;
  for (const LaterModule& m : kLater) module = *file == m.file ? &m : module;
  if (!module) return JS_ThrowTypeError(ctx, "setUpModule: %s is not set up on first use", file->c_str());
  SettingUp building(*realm.stack);
  // The scope object inherits from the realm's internals: a name copied from argv[1] is found
  // first, any other falls through to the internals, and the copies leave the shared internals
  // object unchanged.
  Value scope(ctx, JS_NewObjectProto(ctx, realm.internals));
  if (scope.is_exception() || !copy_members(ctx, scope.get(), argv[1])) return JS_EXCEPTION;
  // Value frees what it holds, so the realm's table is duplicated first; otherwise the realm would
  // lose its own reference.
  Value natives(ctx, JS_DupValue(ctx, realm.natives));
  if (module->natives) {
    auto made = module->natives(ctx);
    if (!made) {
      if (!JS_HasException(ctx)) JS_ThrowInternalError(ctx, "%s: %s", file->c_str(), made.error().c_str());
      return JS_EXCEPTION;
    }
    natives = Value(ctx, *made);
  }
  // What loads is the module's init function, not yet run; the call below sets the module up, and
  // its result or exception goes straight back to the caller.
  auto init = modules::load_builtin(ctx, "larkspan:" + *file);
  if (!init) {
    if (!JS_HasException(ctx)) JS_ThrowInternalError(ctx, "%s: %s", file->c_str(), init.error().c_str());
    return JS_EXCEPTION;
  }
  JSValueConst args[] = {natives.get(), scope.get()};
  return JS_Call(ctx, init->get(), JS_UNDEFINED, 2, args);
}

JSValue n_list_module(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto file = arg_string(ctx, argc, argv, 0);
  if (!file) return JS_EXCEPTION;
  Value global(ctx, JS_GetGlobalObject(ctx));
  if (auto ok = list_module_globals(ctx, global.get(), *file); !ok) {
    if (!JS_HasException(ctx)) JS_ThrowInternalError(ctx, "listModule: %s", ok.error().c_str());
    return JS_EXCEPTION;
  }
  return JS_UNDEFINED;
}

JSValue n_is_pending(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  JSAtom atom = JS_ValueToAtom(ctx, argv[1]);
  // Turning the argument into a key can run script, such as an object's toString, and so can
  // throw.
  if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
  // Asks about the property without reading it, since a read would be the first use and start the
  // set-up.
  const bool pending = JS_IsLazyPropertyPending(ctx, argv[0], atom);
  JS_FreeAtom(ctx, atom);
  return JS_NewBool(ctx, pending);
}

constexpr auto kNatives = std::to_array<NativeSpec>({
    JS_NATIVE("setUpModule", n_set_up_module),
    JS_NATIVE("isPending", n_is_pending),
    JS_NATIVE("listModule", n_list_module),
});

// Makes `member` of the prototype of the global `member.owner` wait for
// `init`; an owner the engine lacks has nothing to list.
base::Result<void> list_member(JSContext* ctx, JSValueConst global, const LaterMember& member,
                               JSLazyPropertyInit* init) {
  // For {"Date", "toLocaleString"} this reads Date from the global, then its prototype. The
  // constructor must be there when the module is listed: a missing one is skipped without an
  // error.
  Value owner(ctx, JS_GetPropertyStr(ctx, global, member.owner));
  if (owner.is_exception()) return base::fail(exec::exception_text(ctx));
  if (!JS_IsObject(owner.get())) return {};
  Value proto(ctx, JS_GetPropertyStr(ctx, owner.get(), "prototype"));
  if (proto.is_exception()) return base::fail(exec::exception_text(ctx));
  JSAtom atom = JS_NewAtom(ctx, member.name);
  const int r = JS_MakePropertyLazy(ctx, proto.get(), atom, init, JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  JS_FreeAtom(ctx, atom);
  if (r < 0) return base::fail(exec::exception_text(ctx));
  return {};
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const LaterModule> later_modules() { return kLater; }

// Stops at the first failure and leaves the names listed so far in place. All names of a module
// share one init, which tells them apart by the property it is called with.
base::Result<void> list_module_globals(JSContext* ctx, JSValueConst global, std::string_view file) {
  for (size_t i = 0; i < kLater.size(); ++i) {
    if (file != kLater[i].file) continue;
    for (const LaterGlobal& g : kLater[i].globals) {
      if (auto ok = define_on_first_use(ctx, global, g.name, kGlobalInits[i], g.flags); !ok) return ok;
    }
    for (const LaterMember& m : kLater[i].members) {
      if (auto ok = list_member(ctx, global, m, kGlobalInits[i]); !ok) return ok;
    }
    return {};
  }
  return base::fail("no built-in module " + std::string(file) + " is set up on first use");
}

std::span<const NativeSpec> later_module_natives() { return kNatives; }

}  // namespace js
