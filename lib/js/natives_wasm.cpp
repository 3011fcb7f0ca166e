// The WebAssembly natives, a table of their own handed to the WebAssembly
// module: compiling and inspecting modules, instantiating them, calling their
// functions, and the memories, tables and globals scripts hold by handle.
#include <array>
#include <bit>
#include <cmath>
#include <map>

#include "js/exec.h"
#include "js/natives_dom.h"
#include "wasm/module.h"
#include "wasm/store.h"

namespace js {

// Objects of one kind that scripts name by handle: one handle per object, kept
// while a hold token (below) names it. Handles are never reused.
template <class T>
struct Registry {
  struct Entry {
    // Strong reference, so the object lives at least as long as its entry and its address can't be
    // taken by another object while `ids` still maps it.
    std::shared_ptr<T> object;
    // Number of live tokens naming this handle. new_hold raises it and drop_hold lowers it; an
    // entry still at 0 when drop_unheld runs is removed.
    uint32_t holds = 0;
  };
  std::map<uint32_t, Entry> entries;
  // Reverse index from object address to handle, which is what makes a second request for the same
  // object answer the same handle. It must change together with `entries`.
  std::map<const T*, uint32_t> ids;
  uint32_t next = 0;

  // Answers the object's existing handle or makes one. A new entry starts with no holds, so the
  // caller has to attach a token before a collection can run, or the handle goes stale at once. An
  // object dropped and later registered again gets a new number: if it had handle 3 and `next` is
  // 7, it comes back as 7.
  uint32_t handle(const std::shared_ptr<T>& obj) {
    auto it = ids.find(obj.get());
    if (it != ids.end()) return it->second;
    uint32_t h = next++;
    entries.emplace(h, Entry{obj, 0});
    ids.emplace(obj.get(), h);
    return h;
  }
  // Null for a handle that was not given out or whose entry has been dropped. The result is a
  // strong reference, so a native can go on using the object even if a collection drops the entry
  // meanwhile.
  std::shared_ptr<T> get(uint32_t h) const {
    auto it = entries.find(h);
    return it == entries.end() ? nullptr : it->second.object;
  }
  // Forgets every object no token holds; answers their handles.
  std::vector<uint32_t> drop_unheld() {
    std::vector<uint32_t> gone;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.holds) {
        ++it;
        continue;
      }
      gone.push_back(it->first);
      // The reverse entry goes first, because its key is read out of the entry that the next line
      // destroys, possibly along with the object itself.
      ids.erase(it->second.object.get());
      it = entries.erase(it);
    }
    return gone;
  }
};

// The live script buffers over each memory's bytes, by share id.
using ShareTable = std::map<const wasm::Memory*, std::vector<uint64_t>>;

// A script ArrayBuffer over a memory's bytes, which keeps the memory alive;
// it is detached before the bytes move.
struct BufferShare {
  // Also keeps the key of the ShareTable valid: that map is keyed by the raw memory address, and
  // an id stays listed there no longer than its share exists.
  std::shared_ptr<wasm::Memory> memory;
  // The context that made the buffer, needed again when the memory grows and the buffer has to be
  // detached.
  JSContext* ctx = nullptr;
  JSValue buffer = JS_UNDEFINED;  // not owned: the share lives exactly as long as the buffer
  // Weak because a buffer can be collected after its realm's state is gone; release_share then
  // skips the table.
  std::weak_ptr<ShareTable> table;
};

// The shares of this thread's buffers. The engine calls a buffer's release
// once when it is detached and once more when it is collected, so a buffer
// names its share by an id that is never reused and the second call finds none.
thread_local std::map<uint64_t, BufferShare> t_shares;
// Starts at 1, so no share id turns into a null opaque pointer when it is passed to the engine.
thread_local uint64_t t_next_share = 1;

// What the script side holds by token: a function id, or a handle of one of the registries.
enum HoldKind : uint8_t { kHoldFunc, kHoldTable, kHoldMemory, kHoldGlobal, kHoldModule };

// WebAssembly state of one realm: the store that runs code, plus the registries and counts that
// tell the collector what scripts still reach. Hold tokens refer to it weakly, so they don't
// prolong its life.
struct WasmRealm {
  explicit WasmRealm(std::shared_ptr<wasm::MemoryBudget> budget) : store(std::move(budget)) {}
  wasm::Store store;
  Registry<const wasm::Module> modules;
  Registry<wasm::Memory> memories;
  Registry<wasm::Table> tables;
  Registry<wasm::Global> globals;
  // An id listed here is a root for the store's collection. drop_hold erases the id when its last
  // token goes.
  std::map<uint32_t, uint32_t> func_holds;  // function id -> tokens naming it
  // Shared so that buffers and the memories' grow hooks can refer to it weakly and notice when the
  // realm has gone.
  std::shared_ptr<ShareTable> shares = std::make_shared<ShareTable>();
  // A count and not a flag, since a module can call a script function that calls back into a
  // module; the inner call's end must not permit a collection under the outer one.
  uint32_t running = 0;     // calls and instantiations under way: no collection meanwhile
  uint32_t released = 0;    // tokens collected since the last collection
  // Counts distinct held objects: two tokens on the same function add one here. collect_if_due
  // scales its threshold by this number.
  size_t holds_after = 0;   // tokens alive after the last collection
};

namespace {

// What a run hands to host functions: the context and the module's realm object.
struct HostContext {
  // Both members are borrowed from the native that started the run. The struct sits in that
  // native's frame, so it must not be kept past the run.
  JSContext* ctx;
  JSValueConst realm_object;
};

WasmRealm& wasm_of(RealmState& realm) { return *realm.wasm; }

// Throws a new instance of one of the realm object's error classes.
JSValue throw_realm_error(JSContext* ctx, JSValueConst realm_object, const char* cls, const std::string& message) {
  Value ctor(ctx, JS_GetPropertyStr(ctx, realm_object, cls));
  // Scripts may not have a usable class under that name; a TypeError with the same text is thrown
  // then. The message goes through "%s" so that percent signs in it are not read as format
  // directives.
  if (!JS_IsConstructor(ctx, ctor.get())) return JS_ThrowTypeError(ctx, "%s", message.c_str());
  Value text(ctx, new_string(ctx, message));
  JSValueConst args[] = {text.get()};
  JSValue error = JS_CallConstructor(ctx, ctor.get(), 1, args);
  // If the constructor itself threw, its exception is already pending and is passed on in place of
  // the intended error.
  if (JS_IsException(error)) return error;
  return JS_Throw(ctx, error);
}

// Calls the realm object's method `name` with one argument.
JSValue call_method(JSContext* ctx, JSValueConst realm_object, const char* name, JSValueConst arg) {
  // The function runs with `this` undefined, so the realm object's helpers called through here
  // can't rely on `this`. collect, by contrast, passes the realm object as `this` to "reclaim".
  Value fn(ctx, JS_GetPropertyStr(ctx, realm_object, name));
  JSValueConst args[] = {arg};
  return JS_Call(ctx, fn.get(), JS_UNDEFINED, 1, args);
}

// The bytes of a buffer argument and its range, checked as the module does.
std::optional<std::pair<const uint8_t*, size_t>> buffer_range(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  // Takes three consecutive arguments starting at `i`: buffer, offset, length. An empty optional
  // means an exception is pending.
  if (!need_args(ctx, argc, i + 3)) return std::nullopt;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, argv[i]);
  // A null pointer with size 0 counts as a buffer of no bytes. The exception the engine may have
  // left is dropped, and the range test below then admits just offset 0 with length 0.
  if (!data && size == 0) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    size = 0;
  }
  double offset = 0, length = 0;
  if (JS_ToFloat64(ctx, &offset, argv[i + 1]) < 0 || JS_ToFloat64(ctx, &length, argv[i + 2]) < 0) return std::nullopt;
  // Written as a negated conjunction so that NaN fails too, since comparisons with NaN are false.
  // Summing as doubles avoids integer wraparound. With 10 bytes, offset 4 and length 6 pass (10 <=
  // 10), while offset 4 and length 7 do not.
  if (!(offset >= 0 && length >= 0 && offset + length <= static_cast<double>(size))) {
    JS_ThrowTypeError(ctx, "invalid byte range");
    return std::nullopt;
  }
  return std::make_pair(data ? data + size_t(offset) : nullptr, size_t(length));
}

// Converts a script number to 32 bits by saturating, not by wrapping: NaN and -3 give 0, 2.9 gives
// 2, and 4294967297 gives 4294967295, where wrapping would have given 1. An empty optional means
// the conversion threw.
std::optional<uint32_t> arg_u32(JSContext* ctx, JSValueConst v) {
  double d = 0;
  if (JS_ToFloat64(ctx, &d, v) < 0) return std::nullopt;
  if (!(d > 0)) return 0u;
  if (d >= 4294967295.0) return 4294967295u;
  return uint32_t(d);
}

// Turns a handle argument into a strong reference. Null means an exception is already pending,
// either from the number conversion or the TypeError thrown here, so callers just return
// JS_EXCEPTION.
template <class T>
std::shared_ptr<T> lookup(JSContext* ctx, Registry<T>& reg, JSValueConst v) {
  auto h = arg_u32(ctx, v);
  if (!h) return nullptr;
  auto found = reg.get(*h);
  if (!found) JS_ThrowTypeError(ctx, "invalid WebAssembly object");
  return found;
}

// Same contract as lookup, with a message that names the module class.
std::shared_ptr<const wasm::Module> lookup_module(JSContext* ctx, WasmRealm& w, JSValueConst v) {
  auto h = arg_u32(ctx, v);
  if (!h) return nullptr;
  auto found = w.modules.get(*h);
  if (!found) JS_ThrowTypeError(ctx, "invalid WebAssembly.Module");
  return found;
}

// ---- hold tokens and collection ----

// A hold token: a script object with no properties that keeps one function or
// registry object for as long as the script reaches it; collecting the token
// lets the next collection give the object back.
struct Hold {
  // Weak because the engine may finalize tokens after the realm's WebAssembly state has been
  // freed.
  std::weak_ptr<WasmRealm> realm;
  HoldKind kind;
  uint32_t handle;
};

// Finds the counter a token of this kind raises and lowers. For functions the map's operator[]
// creates a zero count on first use, so any id is accepted and callers must check it beforehand.
// For the registries an unknown handle gives null.
uint32_t* hold_count(WasmRealm& w, HoldKind kind, uint32_t handle) {
  auto in = [&](auto& reg) -> uint32_t* {
    auto it = reg.entries.find(handle);
    return it == reg.entries.end() ? nullptr : &it->second.holds;
  };
  switch (kind) {
    case kHoldFunc: return &w.func_holds[handle];
    case kHoldTable: return in(w.tables);
    case kHoldMemory: return in(w.memories);
    case kHoldGlobal: return in(w.globals);
    case kHoldModule: return in(w.modules);
  }
  return nullptr;
}

void drop_hold(JSRuntime*, JSValue token);

// One class id serves the whole process, made on first use; a static local is initialised once
// even if several threads arrive together. The class itself still has to be registered in each
// runtime, which new_hold does.
JSClassID hold_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

// Finalizer of a token. It just lowers counts and frees nothing from the store, as it runs inside
// the engine's own collector; the next collect does the actual work.
void drop_hold(JSRuntime*, JSValue token) {
  std::unique_ptr<Hold> hold(static_cast<Hold*>(JS_GetOpaque(token, hold_class())));
  // A token whose opaque pointer was not yet set has no Hold and counted nothing.
  if (!hold) return;
  auto w = hold->realm.lock();
  if (!w) return;
  uint32_t* count = hold_count(*w, hold->kind, hold->handle);
  if (count && *count) --*count;
  if (hold->kind == kHoldFunc && count && !*count) w->func_holds.erase(hold->handle);
  // Feeds the threshold in collect_if_due, whichever kind of object the token held.
  ++w->released;
}

// A new token holding `handle` of `kind`.
JSValue new_hold(JSContext* ctx, RealmState& realm, HoldKind kind, uint32_t handle) {
  JSRuntime* rt = JS_GetRuntime(ctx);
  // Registered lazily for each runtime, because the class id is shared between runtimes but class
  // definitions are not.
  if (!JS_IsRegisteredClass(rt, hold_class())) {
    static const JSClassDef def = {"WebAssemblyHold", drop_hold, nullptr, nullptr, nullptr};
    if (JS_NewClass(rt, hold_class(), &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  uint32_t* count = hold_count(*realm.wasm, kind, handle);
  if (!count) return JS_ThrowTypeError(ctx, "invalid WebAssembly object");
  JSValue token = JS_NewObjectClass(ctx, static_cast<int>(hold_class()));
  if (JS_IsException(token)) return token;
  // Raised only once the token object exists, so a failed allocation doesn't leave a count that no
  // finalizer would lower. The Hold attached next is owned by the token and deleted in drop_hold.
  ++*count;
  JS_SetOpaque(token, new Hold{realm.wasm, kind, handle});
  return token;
}

// [handle, token] for a new script object.
JSValue handle_and_hold(JSContext* ctx, RealmState& realm, HoldKind kind, uint32_t handle) {
  // The token is made before the array, so a failure leaves no half-built pair. Setting the
  // element hands ownership of the token to the array, and a script that keeps the handle must
  // keep the token as well.
  JSValue token = new_hold(ctx, realm, kind, handle);
  if (JS_IsException(token)) return token;
  JSValue pair = JS_NewArray(ctx);
  JS_SetPropertyUint32(ctx, pair, 0, JS_NewUint32(ctx, handle));
  JS_SetPropertyUint32(ctx, pair, 1, token);
  return pair;
}

// Numbers go out as doubles, which are exact for integers up to 2^53 and so cover all 32-bit ids
// and handles.
JSValue uint_list(JSContext* ctx, const auto& values) {
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (auto v : values) JS_SetPropertyUint32(ctx, list, i++, JS_NewFloat64(ctx, double(v)));
  return list;
}

// Gives back what no token reaches any more: registry objects first, then the
// store's functions and with them instances, memories, tables and globals; the
// realm object R then forgets the script values only those reached. Nothing
// happens while a call or instantiation runs, since its frames hold ids the
// collection cannot see.
void collect(JSContext* ctx, JSValueConst R, WasmRealm& w) {
  if (w.running) return;
  // Reset before any script runs, so tokens finalized during the "reclaim" call count towards the
  // next collection.
  w.released = 0;
  // Unheld entries go before the roots are gathered below; otherwise a table or global that no
  // token names would still be passed to the store as a root. The dropped handles are kept to be
  // reported to the script side, except those of modules.
  std::vector<uint32_t> memories = w.memories.drop_unheld(), tables = w.tables.drop_unheld(),
                        globals = w.globals.drop_unheld();
  w.modules.drop_unheld();
  std::vector<uint32_t> funcs;
  // Listed by presence in the map; the number of tokens doesn't matter to the store.
  for (const auto& [id, count] : w.func_holds) funcs.push_back(id);
  std::vector<const wasm::Table*> root_tables;
  for (const auto& [h, e] : w.tables.entries) root_tables.push_back(e.object.get());
  std::vector<const wasm::Global*> root_globals;
  for (const auto& [h, e] : w.globals.entries) root_globals.push_back(e.object.get());
  // Memories are not among the roots. They are shared objects, so one whose handle was dropped
  // lives on while a buffer share or another owner still refers to it.
  wasm::Store::Collected c = w.store.collect(funcs, root_tables, root_globals);
  w.holds_after = funcs.size() + w.tables.entries.size() + w.globals.entries.size() + w.memories.entries.size() +
                  w.modules.entries.size();
  // The order here is the argument order of the script's "reclaim": functions, host function
  // indices, extern references, then the dropped memory, table and global handles. Changing it
  // means changing that function too.
  std::array<JSValue, 6> lists = {uint_list(ctx, c.funcs),   uint_list(ctx, c.host_indices), uint_list(ctx, c.externs),
                                  uint_list(ctx, memories), uint_list(ctx, tables),          uint_list(ctx, globals)};
  Value fn(ctx, JS_GetPropertyStr(ctx, R, "reclaim"));
  JSValueConst args[6] = {lists[0], lists[1], lists[2], lists[3], lists[4], lists[5]};
  Value done(ctx, JS_Call(ctx, fn.get(), R, 6, args));
  for (JSValue v : lists) JS_FreeValue(ctx, v);
  // A collection happens in the middle of some unrelated native, so an exception from "reclaim" is
  // discarded and not left pending for that native's caller.
  if (done.is_exception()) JS_FreeValue(ctx, JS_GetException(ctx));
}

// Collects when enough tokens went since the last collection, or when `need`
// more bytes would pass the budget; in that case the engine's own collector
// runs first, so objects only cycles keep release their tokens.
void collect_if_due(JSContext* ctx, JSValueConst R, WasmRealm& w, uint64_t need = 0) {
  if (w.running) return;
  const wasm::MemoryBudget& b = *w.store.budget;
  // Running the engine's collector first finalizes unreachable tokens, which lowers the hold
  // counts that collect is about to read. In the other order those objects would still look held.
  if (need && !b.fits(need)) {
    JS_RunGC(JS_GetRuntime(ctx));
    collect(ctx, R, w);
    return;
  }
  // The threshold grows with the number of held objects, to keep the cost of collecting in
  // proportion. With 100 held after the last collection, 66 released tokens are enough (132 >=
  // 132); with none held, 16 are. Once a quarter of the budget is used, a single released token
  // suffices.
  if (w.released && (w.released * 2 >= w.holds_after + 32 || b.used() >= b.limit / 4)) collect(ctx, R, w);
}

// Counts a call or instantiation under way for as long as it lives.
struct Running {
  WasmRealm& w;
  explicit Running(WasmRealm& realm) : w(realm) { ++w.running; }
  ~Running() { --w.running; }
};

// ---- value conversion ----

std::optional<uint64_t> value_from_js(JSContext* ctx, JSValueConst R, wasm::ValType t, JSValueConst v) {
  // Encodes a script value as the 64-bit slot the store works with; an empty optional means an
  // exception is pending. Conversions can run script code through objects' own conversion methods.
  // Narrow types sit in the low 32 bits with the high half zero: i32 -1 becomes
  // 0x00000000FFFFFFFF.
  switch (t) {
    case wasm::kI32: {
      int32_t x;
      if (JS_ToInt32(ctx, &x, v) < 0) return std::nullopt;
      return uint32_t(x);
    }
    case wasm::kI64: {
      int64_t x;
      // BigInts take the direct path. Other values go through the realm object's "toBigInt", which
      // decides what is convertible and throws otherwise.
      if (JS_IsBigInt(ctx, v)) {
        if (JS_ToBigInt64(ctx, &x, v) < 0) return std::nullopt;
        return uint64_t(x);
      }
      Value big(ctx, call_method(ctx, R, "toBigInt", v));
      if (big.is_exception() || JS_ToBigInt64(ctx, &x, big.get()) < 0) return std::nullopt;
      return uint64_t(x);
    }
    case wasm::kF32:
    case wasm::kF64: {
      double d;
      if (JS_ToFloat64(ctx, &d, v) < 0) return std::nullopt;
      // Rounded to single precision first; the slot then holds the bits of the float and not those
      // of the double.
      if (t == wasm::kF32) return std::bit_cast<uint32_t>(float(d));
      return std::bit_cast<uint64_t>(d);
    }
    default: {
      // References are stored one higher than their id, so that 0 is free to mean null: function
      // id 0 is slot 1, id 4 is slot 5. value_to_js subtracts the one again, and both must change
      // together.
      if (JS_IsNull(v)) return 0;
      Value id(ctx, call_method(ctx, R, t == wasm::kFuncRef ? "funcId" : "ref", v));
      double d;
      if (id.is_exception() || JS_ToFloat64(ctx, &d, id.get()) < 0) return std::nullopt;
      // A negative id is the script side's answer for a value that is not an exported WebAssembly
      // function.
      if (d < 0) {
        JS_ThrowTypeError(ctx, "type incompatibility when transforming from/to JS: not an exported WebAssembly function");
        return std::nullopt;
      }
      return uint64_t(d) + 1;
    }
  }
}

// Inverse of value_from_js: slot 0x00000000FFFFFFFF as i32 gives -1, and reference slot 5 asks the
// script side for id 4. Function ids have 32 bits, so a function slot above 0xFFFFFFFF comes out
// as null. Reference types call into script, so this can return an exception.
JSValue value_to_js(JSContext* ctx, JSValueConst R, wasm::ValType t, uint64_t slot) {
  switch (t) {
    case wasm::kI32: return JS_NewInt32(ctx, int32_t(uint32_t(slot)));
    case wasm::kI64: return JS_NewBigInt64(ctx, int64_t(slot));
    case wasm::kF32: return JS_NewFloat64(ctx, double(std::bit_cast<float>(uint32_t(slot))));
    case wasm::kF64: return JS_NewFloat64(ctx, std::bit_cast<double>(slot));
    default: {
      if (slot == 0 || (t == wasm::kFuncRef && slot > 0xFFFFFFFFull)) return JS_NULL;
      Value n(ctx, JS_NewFloat64(ctx, double(slot - 1)));
      return call_method(ctx, R, t == wasm::kFuncRef ? "wrap" : "deref", n.get());
    }
  }
}

// ---- calls ----

// Runs a script function the module imported, with arguments and results in `slots`.
wasm::Trap call_host(void* context, uint32_t index, const wasm::FuncType& type, uint64_t* slots) {
  // The store calls this with the HostContext that n_call or n_instantiate passed as context.
  // `index` selects from the realm object's "hostFns" array and is the number given to
  // register_host at instantiation. HostException tells the store to unwind while the script's
  // exception stays pending in the context.
  auto* hc = static_cast<HostContext*>(context);
  JSContext* ctx = hc->ctx;
  if (!ctx) return wasm::Trap::Unreachable;
  Value fns(ctx, JS_GetPropertyStr(ctx, hc->realm_object, "hostFns"));
  Value fn(ctx, JS_GetPropertyUint32(ctx, fns.get(), index));
  std::vector<Value> args;
  // Borrowed copies for JS_Call, which wants a plain array; `args` owns the same values and frees
  // them on every return path.
  std::vector<JSValueConst> raw;
  for (size_t i = 0; i < type.params.size(); ++i) {
    JSValue v = value_to_js(ctx, hc->realm_object, type.params[i], slots[i]);
    if (JS_IsException(v)) return wasm::Trap::HostException;
    args.emplace_back(ctx, v);
    raw.push_back(v);
  }
  Value result(ctx, JS_Call(ctx, fn.get(), JS_UNDEFINED, int(raw.size()), raw.data()));
  if (result.is_exception()) return wasm::Trap::HostException;
  if (type.results.size() == 1) {
    // Results overwrite the argument slots from the start, which is possible because the arguments
    // were all converted before the call.
    auto s = value_from_js(ctx, hc->realm_object, type.results[0], result.get());
    if (!s) return wasm::Trap::HostException;
    slots[0] = *s;
  } else if (type.results.size() > 1) {
    // Several results come back as one script iterable. It is turned into an array first, so that
    // its length can be compared with the signature before any slot is written.
    Value list(ctx, call_method(ctx, hc->realm_object, "toArray", result.get()));
    if (list.is_exception()) return wasm::Trap::HostException;
    int64_t n = 0;
    Value len(ctx, JS_GetPropertyStr(ctx, list.get(), "length"));
    if (JS_ToInt64(ctx, &n, len.get()) < 0) return wasm::Trap::HostException;
    if (n != int64_t(type.results.size())) {
      JS_ThrowTypeError(ctx, "multi-return length mismatch");
      return wasm::Trap::HostException;
    }
    for (size_t i = 0; i < type.results.size(); ++i) {
      Value item(ctx, JS_GetPropertyUint32(ctx, list.get(), uint32_t(i)));
      auto s = value_from_js(ctx, hc->realm_object, type.results[i], item.get());
      if (!s) return wasm::Trap::HostException;
      slots[i] = *s;
    }
  }
  return wasm::Trap::None;
}

// Turns a trap into the script error it stands for.
JSValue throw_trap(JSContext* ctx, JSValueConst R, wasm::Trap t) {
  switch (t) {
    // The host function's exception is already pending, so it passes through the module to the
    // script unchanged.
    case wasm::Trap::HostException: return JS_EXCEPTION;
    case wasm::Trap::StackOverflow: return JS_ThrowRangeError(ctx, "Maximum call stack size exceeded");
    // The error is taken out, marked uncatchable and thrown again, so a script's own catch block
    // can't swallow the interruption and carry on running.
    case wasm::Trap::Interrupted: {
      JS_ThrowInternalError(ctx, "interrupted");
      JSValue e = JS_GetException(ctx);
      JS_SetUncatchableError(ctx, e, true);
      return JS_Throw(ctx, e);
    }
    default: return throw_realm_error(ctx, R, "RuntimeError", wasm::trap_text(t));
  }
}

// ---- natives ----

JSValue n_validate(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto range = buffer_range(ctx, argc, argv, 0);
  if (!range) return JS_EXCEPTION;
  // An invalid module is an ordinary false; an exception arises just from bad arguments.
  return JS_NewBool(ctx, bool(wasm::validate(range->first, range->second)));
}

JSValue n_compile(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto range = buffer_range(ctx, argc, argv, 1);
  if (!range) return JS_EXCEPTION;
  // Argument 0 is the realm object, so the byte range starts at argument 1. Malformed bytes become
  // a CompileError of that realm object.
  auto m = wasm::Module::decode(range->first, range->second);
  if (!m) return throw_realm_error(ctx, argv[0], "CompileError", "WebAssembly.Module(): " + m.error().text());
  WasmRealm& w = wasm_of(realm);
  // Must come before the handle is made: the new entry has no token yet, and a collection between
  // the two steps would drop it.
  collect_if_due(ctx, argv[0], w);
  return handle_and_hold(ctx, realm, kHoldModule, w.modules.handle(*m));
}

const char* kind_name_of(wasm::ValType t) { return wasm::value_type_name(t); }

JSValue n_module_imports(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto m = lookup_module(ctx, wasm_of(realm), argv[0]);
  if (!m) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  uint32_t i = 0;
  // Rows keep the order of the module's import section, and n_instantiate reads its import values
  // by the same positions. A row is [module, field, kind], with value type and mutability added
  // for globals.
  for (const wasm::Import& im : m->imports) {
    JSValue row = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, row, 0, new_string(ctx, im.module));
    JS_SetPropertyUint32(ctx, row, 1, new_string(ctx, im.field));
    JS_SetPropertyUint32(ctx, row, 2, JS_NewInt32(ctx, int(im.kind)));
    if (im.kind == wasm::Import::Global) {
      JS_SetPropertyUint32(ctx, row, 3, new_string(ctx, kind_name_of(im.global.type)));
      JS_SetPropertyUint32(ctx, row, 4, JS_NewBool(ctx, im.global.mut));
    }
    JS_SetPropertyUint32(ctx, out.get(), i++, row);
  }
  return out.release();
}

JSValue n_module_exports(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto m = lookup_module(ctx, wasm_of(realm), argv[0]);
  if (!m) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  uint32_t i = 0;
  for (const wasm::Export& e : m->exports) {
    JSValue row = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, row, 0, new_string(ctx, e.name));
    JS_SetPropertyUint32(ctx, row, 1, JS_NewInt32(ctx, e.kind));
    JS_SetPropertyUint32(ctx, out.get(), i++, row);
  }
  return out.release();
}

JSValue n_custom_sections(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto m = lookup_module(ctx, wasm_of(realm), argv[0]);
  if (!m) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  uint32_t i = 0;
  // A module may carry several sections of one name; each match gives its own buffer, in module
  // order. The contents are copied, so scripts writing to a buffer don't alter the module.
  for (const wasm::CustomSection& c : m->customs) {
    if (c.name != *name) continue;
    JS_SetPropertyUint32(ctx, out.get(), i++,
                         JS_NewArrayBufferCopy(ctx, reinterpret_cast<const uint8_t*>(c.contents.data()), c.contents.size()));
  }
  return out.release();
}

JSValue n_instantiate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  WasmRealm& w = wasm_of(realm);
  auto m = lookup_module(ctx, w, argv[1]);
  if (!m) return JS_EXCEPTION;
  JSValueConst R = argv[0];
  uint64_t need = 0;
  // Estimates what the module's own memory will take from the budget, so a collection can make
  // room beforehand. An imported memory already exists and adds nothing. For a minimum of 16 pages
  // of 64 KiB this asks for 1 MiB; the widening to 64 bits keeps large page counts from
  // overflowing.
  if (m->memories.size() > m->imported_memories) need = uint64_t(m->memories.back().min) * wasm::kPageSize;
  collect_if_due(ctx, R, w, need);
  std::vector<wasm::Extern> imports;
  for (uint32_t i = 0; i < m->imports.size(); ++i) {
    const wasm::Import& im = m->imports[i];
    Value item(ctx, JS_GetPropertyUint32(ctx, argv[2], i));
    double v = 0;
    if (JS_ToFloat64(ctx, &v, item.get()) < 0) return JS_EXCEPTION;
    wasm::Extern e;
    e.kind = uint8_t(im.kind);
    if (im.kind == wasm::Import::Func) {
      // The sign tells two kinds of function import apart. Negative numbers name a script function
      // by position, as -1 - v: -1 is host function 0 and -3 is host function 2. Zero and above
      // are ids of functions already in the store, which are linked directly without going through
      // script.
      if (v < 0) {
        double host = -1 - v;
        e.func = w.store.register_host(m->types[im.type_index], host > 4294967295.0 ? UINT32_MAX : uint32_t(host));
      } else {
        if (v >= 4294967295.0 || !w.store.func(uint32_t(v))) return JS_ThrowTypeError(ctx, "invalid function import");
        e.func = uint32_t(v);
      }
    } else {
      // Clamped into the 32-bit range before the cast, since converting an out-of-range double to
      // an integer is undefined in C++.
      auto h = v < 0 ? 0u : v > 4294967295.0 ? UINT32_MAX : uint32_t(v);
      bool ok = false;
      // Each assignment stores a strong reference in the import and tests it in one go. A handle
      // of another kind is looked up in the wrong registry's numbers, so the script side must pass
      // handles matching the import's kind.
      if (im.kind == wasm::Import::Table) ok = bool(e.table = w.tables.get(h));
      if (im.kind == wasm::Import::Memory) ok = bool(e.memory = w.memories.get(h));
      if (im.kind == wasm::Import::Global) ok = bool(e.global = w.globals.get(h));
      if (!ok) return JS_ThrowTypeError(ctx, "invalid WebAssembly object");
    }
    imports.push_back(std::move(e));
  }
  HostContext hc{ctx, R};
  // Stays in force until the function returns, covering both the module's start code and the
  // export loop below, where new handles briefly exist without a token.
  Running running(w);
  auto inst = wasm::instantiate(w.store, m, imports, &hc);
  if (!inst) {
    const wasm::InstantiateError& err = inst.error();
    // Link and range failures have error classes of their own. What remains is a trap raised while
    // instantiating, for example by a start function, and is reported like a trap in a call.
    if (err.kind == wasm::InstantiateError::Link)
      return throw_realm_error(ctx, R, "LinkError", "WebAssembly.Instance(): " + err.message);
    if (err.kind == wasm::InstantiateError::Range) return JS_ThrowRangeError(ctx, "WebAssembly.Instance(): %s", err.message.c_str());
    return throw_trap(ctx, R, err.trap);
  }
  Value out(ctx, JS_NewArray(ctx));
  uint32_t i = 0;
  for (const wasm::ExportValue& e : w.store.exports(*inst)) {
    uint32_t value = 0;
    // Each exported object goes through its registry, so an object exported twice, or imported and
    // exported again, answers the same handle. Functions use their store id directly.
    switch (e.value.kind) {
      case 0: value = e.value.func; break;
      case 1: value = w.tables.handle(e.value.table); break;
      case 2: value = w.memories.handle(e.value.memory); break;
      case 3: value = w.globals.handle(e.value.global); break;
    }
    // The cast relies on the first four HoldKind values having the same order as the export kinds:
    // 0 function, 1 table, 2 memory, 3 global.
    JSValue token = new_hold(ctx, realm, HoldKind(e.value.kind), value);
    if (JS_IsException(token)) return token;
    JSValue row = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, row, 0, new_string(ctx, e.name));
    JS_SetPropertyUint32(ctx, row, 1, JS_NewInt32(ctx, e.value.kind));
    JS_SetPropertyUint32(ctx, row, 2, JS_NewUint32(ctx, value));
    JS_SetPropertyUint32(ctx, row, 3, token);
    JS_SetPropertyUint32(ctx, out.get(), i++, row);
  }
  return out.release();
}

JSValue n_func_info(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argv[0]);
  if (!id) return JS_EXCEPTION;
  WasmRealm& w = wasm_of(realm);
  const wasm::Func* f = w.store.func(*id);
  if (!f) return JS_ThrowTypeError(ctx, "invalid function");
  // A module's function numbering puts imports first, so a defined function's own position is
  // shifted by their count: position 3 after 2 imports is index 5. Host functions have no such
  // index and answer -1, which is why the value goes out as a double.
  int64_t index = f->kind == wasm::Func::Defined ? int64_t(f->index + f->instance->module->imported_funcs) : -1;
  JSValue row = JS_NewArray(ctx);
  JS_SetPropertyUint32(ctx, row, 0, JS_NewUint32(ctx, uint32_t(w.store.type(f->type).params.size())));
  JS_SetPropertyUint32(ctx, row, 1, JS_NewFloat64(ctx, double(index)));
  return row;
}

JSValue n_call(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argv[1]);
  if (!id) return JS_EXCEPTION;
  WasmRealm& w = wasm_of(realm);
  const wasm::FuncType* type = w.store.func_type(*id);
  if (!type) return JS_ThrowTypeError(ctx, "invalid function");
  // A copy, since converting arguments and running the function can execute script that adds to
  // the store, and the signature is still needed afterwards for the results.
  wasm::FuncType sig = *type;
  JSValueConst R = argv[0];
  // Arguments converted so far may hold references nothing else holds yet.
  std::optional<Running> running;
  // Held in an optional so that the count can be lowered before the function ends; early returns
  // lower it through the destructor.
  running.emplace(w);
  std::vector<uint64_t> args;
  for (size_t i = 0; i < sig.params.size(); ++i) {
    // Missing arguments read as undefined and follow the usual conversions, giving 0 for i32 and
    // NaN for floats. Surplus ones are never read.
    Value a(ctx, JS_GetPropertyUint32(ctx, argv[2], uint32_t(i)));
    auto s = value_from_js(ctx, R, sig.params[i], a.get());
    if (!s) return JS_EXCEPTION;
    args.push_back(*s);
  }
  HostContext hc{ctx, R};
  auto r = w.store.invoke(*id, args, &hc);
  running.reset();
  if (!r) return throw_trap(ctx, R, r.error());
  // Zero results give undefined, one gives the bare value and several give an array, mirroring
  // what call_host accepts from script functions.
  if (sig.results.empty()) return JS_UNDEFINED;
  if (sig.results.size() == 1) return value_to_js(ctx, R, sig.results[0], (*r)[0]);
  Value out(ctx, JS_NewArray(ctx));
  for (size_t i = 0; i < sig.results.size(); ++i) {
    JSValue v = value_to_js(ctx, R, sig.results[i], (*r)[i]);
    if (JS_IsException(v)) return v;
    JS_SetPropertyUint32(ctx, out.get(), uint32_t(i), v);
  }
  return out.release();
}

// Detaches every script buffer over the memory's bytes, before they move.
void detach_shares(ShareTable& table, const wasm::Memory* m) {
  auto it = table.find(m);
  if (it == table.end()) return;
  // Copied because detaching calls release_share, which erases ids from this same vector and
  // removes the table entry once it is empty.
  std::vector<uint64_t> live = it->second;
  for (uint64_t id : live) {
    auto s = t_shares.find(id);
    if (s != t_shares.end()) JS_DetachArrayBuffer(s->second.ctx, s->second.buffer);
  }
}

// Runs when a buffer is detached or collected, also while the realm goes.
void release_share(JSRuntime*, void* opaque, void*) {
  auto found = t_shares.find(reinterpret_cast<uintptr_t>(opaque));
  // This is the second release of a buffer that was detached earlier, and there is nothing left to
  // undo.
  if (found == t_shares.end()) return;
  // Moved out before the erase so that the local share keeps the memory alive, and its address
  // valid as a key, until the table entry has been cleaned up.
  BufferShare share = std::move(found->second);
  t_shares.erase(found);
  if (auto table = share.table.lock()) {
    auto it = table->find(share.memory.get());
    if (it != table->end()) {
      std::erase(it->second, reinterpret_cast<uintptr_t>(opaque));
      if (it->second.empty()) table->erase(it);
    }
  }
}

// Registers the memory and, the first time, installs the hook that detaches its script buffers
// before growth. The hook captures a raw pointer, as a strong one would make the memory own itself
// and never be freed, and the hook can't outlive the memory that stores it.
uint32_t memory_handle(WasmRealm& w, const std::shared_ptr<wasm::Memory>& m) {
  if (!m->before_grow) {
    const wasm::Memory* raw = m.get();
    std::weak_ptr<ShareTable> weak = w.shares;
    m->before_grow = [weak, raw] {
      if (auto table = weak.lock()) detach_shares(*table, raw);
    };
  }
  return w.memories.handle(m);
}

JSValue n_mem_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  double initial, maximum;
  if (JS_ToFloat64(ctx, &initial, argv[1]) < 0 || JS_ToFloat64(ctx, &maximum, argv[2]) < 0) return JS_EXCEPTION;
  wasm::Limits l;
  // std::max with 0.0 first also turns NaN into 0, as the comparison with NaN is false and the
  // first operand wins.
  l.min = initial > 4294967295.0 ? UINT32_MAX : uint32_t(std::max(0.0, initial));
  // A negative maximum is the script side's way of saying that there is none.
  if (maximum >= 0) l.has_max = 1, l.max = maximum > 4294967295.0 ? UINT32_MAX : uint32_t(maximum);
  WasmRealm& w = wasm_of(realm);
  // Room for the initial pages is sought before allocating, so memories that scripts have already
  // abandoned don't make the creation fail.
  collect_if_due(ctx, argv[0], w, uint64_t(l.min) * wasm::kPageSize);
  auto m = wasm::Memory::create(w.store.budget, l);
  if (!m) return JS_ThrowRangeError(ctx, "WebAssembly.Memory(): %s", m.error().c_str());
  return handle_and_hold(ctx, realm, kHoldMemory, memory_handle(w, *m));
}

JSValue n_mem_buffer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  WasmRealm& w = wasm_of(realm);
  auto m = lookup(ctx, w.memories, argv[0]);
  if (!m) return JS_EXCEPTION;
  // Called for its side effect: a memory that reached its registry as a module's export has not
  // had the grow hook installed yet, and it must be in place before a buffer over its bytes
  // exists.
  memory_handle(w, m);
  uint64_t id = t_next_share++;
  // The buffer points straight at the memory's bytes without copying. The opaque value is the
  // share id dressed up as a pointer and must not be dereferenced.
  JSValue buf = JS_NewArrayBuffer(ctx, m->data(), m->size(), release_share,
                                  reinterpret_cast<void*>(uintptr_t(id)), false);
  if (JS_IsException(buf)) return buf;
  // Only the memory detaches its buffers (as it grows).
  JS_KeepArrayBufferAttached(ctx, buf);
  // The share is recorded both by id and under its memory; release_share finds it by the first and
  // detach_shares by the second. Either one missing would leave a buffer pointing at bytes that
  // have moved.
  t_shares.emplace(id, BufferShare{m, ctx, buf, w.shares});
  (*w.shares)[m.get()].push_back(id);
  return buf;
}

}  // namespace

// Compares object identity against the live shares of this thread, at a cost linear in their
// number. A buffer that has been detached has no share any more and answers false.
bool is_wasm_memory_buffer(JSValueConst buffer) {
  if (!JS_IsObject(buffer)) return false;
  for (const auto& [id, share] : t_shares) {
    if (JS_VALUE_GET_PTR(share.buffer) == JS_VALUE_GET_PTR(buffer)) return true;
  }
  return false;
}

namespace {

JSValue n_mem_gen(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto m = lookup(ctx, wasm_of(realm).memories, argv[0]);
  if (!m) return JS_EXCEPTION;
  return JS_NewFloat64(ctx, double(m->generation()));
}

JSValue n_mem_grow(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  WasmRealm& w = wasm_of(realm);
  auto m = lookup(ctx, w.memories, argv[1]);
  if (!m) return JS_EXCEPTION;
  auto delta = arg_u32(ctx, argv[2]);
  if (!delta) return JS_EXCEPTION;
  // Growth that fits goes ahead without a collection. Otherwise one may free budget, and the test
  // is repeated; a limit set by the memory's own maximum still fails the second time.
  if (!m->can_grow(*delta)) collect_if_due(ctx, argv[0], w, uint64_t(*delta) * wasm::kPageSize);
  if (!m->can_grow(*delta)) return JS_ThrowRangeError(ctx, "WebAssembly.Memory.grow(): Maximum memory size exceeded");
  // Makes sure the grow hook is installed before the bytes can move.
  memory_handle(w, m);
  // Growth by 0 leaves the bytes in place but still hands scripts a new buffer.
  if (*delta == 0) detach_shares(*w.shares, m.get());
  auto old = m->grow(*delta);
  if (!old) return JS_ThrowRangeError(ctx, "WebAssembly.Memory.grow(): Maximum memory size exceeded");
  // Answers the size before growth, as the WebAssembly API does.
  return JS_NewUint32(ctx, *old);
}

// hold(id): a token that keeps function `id` while the script reaches it.
JSValue n_hold(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto id = arg_u32(ctx, argv[0]);
  if (!id) return JS_EXCEPTION;
  // Checked here because hold_count would create a count for any function id, known or not.
  if (!wasm_of(realm).store.func(*id)) return JS_ThrowTypeError(ctx, "invalid function");
  return new_hold(ctx, realm, kHoldFunc, *id);
}

JSValue n_detach(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  size_t size = 0;
  if (!JS_GetArrayBuffer(ctx, &size, argv[0])) return JS_EXCEPTION;
  JS_DetachArrayBuffer(ctx, argv[0]);
  return JS_UNDEFINED;
}

// Same clamping as n_mem_new: initial -1 or NaN gives 0, 5000000000 gives 4294967295, and a
// negative maximum leaves the limit unset.
wasm::Limits limits_of(double initial, double maximum) {
  wasm::Limits l;
  l.min = initial > 4294967295.0 ? UINT32_MAX : uint32_t(std::max(0.0, initial));
  if (maximum >= 0) l.has_max = 1, l.max = maximum > 4294967295.0 ? UINT32_MAX : uint32_t(maximum);
  return l;
}

JSValue n_table_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  wasm::ValType t = JS_ToBool(ctx, argv[1]) ? wasm::kExternRef : wasm::kFuncRef;
  // The initial value is encoded for the element type chosen just above, so a function table
  // refuses anything but null or an exported function before the table is created.
  auto init = value_from_js(ctx, argv[0], t, argv[4]);
  if (!init) return JS_EXCEPTION;
  double initial, maximum;
  if (JS_ToFloat64(ctx, &initial, argv[2]) < 0 || JS_ToFloat64(ctx, &maximum, argv[3]) < 0) return JS_EXCEPTION;
  auto table = wasm::Table::create(wasm::TableType{limits_of(initial, maximum), t}, *init);
  if (!table) return JS_ThrowRangeError(ctx, "WebAssembly.Table(): %s", table.error().c_str());
  return handle_and_hold(ctx, realm, kHoldTable, wasm_of(realm).tables.handle(*table));
}

JSValue n_table_ext(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto t = lookup(ctx, wasm_of(realm).tables, argv[0]);
  if (!t) return JS_EXCEPTION;
  return JS_NewBool(ctx, t->type.elem == wasm::kExternRef);
}

JSValue n_table_len(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto t = lookup(ctx, wasm_of(realm).tables, argv[0]);
  if (!t) return JS_EXCEPTION;
  return JS_NewUint32(ctx, uint32_t(t->elems.size()));
}

JSValue n_table_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto t = lookup(ctx, wasm_of(realm).tables, argv[1]);
  if (!t) return JS_EXCEPTION;
  auto i = arg_u32(ctx, argv[2]);
  if (!i) return JS_EXCEPTION;
  // arg_u32 saturates, so an oversized index such as 4294967297 fails this test and doesn't wrap
  // round to element 1.
  if (*i >= t->elems.size()) return JS_ThrowRangeError(ctx, "WebAssembly.Table.get(): invalid address");
  return value_to_js(ctx, argv[0], t->type.elem, t->elems[*i]);
}

JSValue n_table_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto t = lookup(ctx, wasm_of(realm).tables, argv[1]);
  if (!t) return JS_EXCEPTION;
  auto i = arg_u32(ctx, argv[2]);
  if (!i) return JS_EXCEPTION;
  if (*i >= t->elems.size()) return JS_ThrowRangeError(ctx, "WebAssembly.Table.set(): invalid address");
  auto v = value_from_js(ctx, argv[0], t->type.elem, argv[3]);
  if (!v) return JS_EXCEPTION;
  // Elements are stored in the slot encoding of value_from_js, with 0 for null and id + 1
  // otherwise, which n_table_get decodes.
  t->elems[*i] = *v;
  return JS_UNDEFINED;
}

JSValue n_table_grow(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto t = lookup(ctx, wasm_of(realm).tables, argv[1]);
  if (!t) return JS_EXCEPTION;
  auto d = arg_u32(ctx, argv[2]);
  if (!d) return JS_EXCEPTION;
  // Converted before growing, so a value of the wrong type throws while the table still has its
  // old length. On success the answer is that old length.
  auto v = value_from_js(ctx, argv[0], t->type.elem, argv[3]);
  if (!v) return JS_EXCEPTION;
  auto old = t->grow(*d, *v);
  if (!old) return JS_ThrowRangeError(ctx, "WebAssembly.Table.grow(): failed to grow table");
  return JS_NewUint32(ctx, *old);
}

// Maps the type names scripts use to value types. Function references go by "anyfunc", the name in
// the JavaScript API; other spellings such as "funcref" give an empty result and a TypeError in
// n_global_new.
std::optional<wasm::ValType> type_named(const std::string& name) {
  static const std::pair<const char*, wasm::ValType> kTypes[] = {{"i32", wasm::kI32},       {"i64", wasm::kI64},
                                                                {"f32", wasm::kF32},       {"f64", wasm::kF64},
                                                                {"anyfunc", wasm::kFuncRef}, {"externref", wasm::kExternRef}};
  for (const auto& [n, t] : kTypes)
    if (name == n) return t;
  return std::nullopt;
}

JSValue n_global_new(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return JS_EXCEPTION;
  auto t = type_named(*name);
  if (!t) return JS_ThrowTypeError(ctx, "invalid value type");
  // The type is settled first because it selects the encoding: the number 1 is slot 1 as i32 but
  // 0x3FF0000000000000 as f64.
  auto v = value_from_js(ctx, argv[0], *t, argv[3]);
  if (!v) return JS_EXCEPTION;
  auto g = std::make_shared<wasm::Global>(wasm::Global{*v, uint8_t(JS_ToBool(ctx, argv[2]) ? 1 : 0), *t});
  return handle_and_hold(ctx, realm, kHoldGlobal, wasm_of(realm).globals.handle(g));
}

JSValue n_global_info(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  auto g = lookup(ctx, wasm_of(realm).globals, argv[0]);
  if (!g) return JS_EXCEPTION;
  JSValue row = JS_NewArray(ctx);
  JS_SetPropertyUint32(ctx, row, 0, new_string(ctx, wasm::value_type_name(g->type)));
  JS_SetPropertyUint32(ctx, row, 1, JS_NewBool(ctx, g->mut));
  return row;
}

JSValue n_global_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  auto g = lookup(ctx, wasm_of(realm).globals, argv[1]);
  if (!g) return JS_EXCEPTION;
  return value_to_js(ctx, argv[0], g->type, g->value);
}

JSValue n_global_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto g = lookup(ctx, wasm_of(realm).globals, argv[1]);
  if (!g) return JS_EXCEPTION;
  // Converted to the global's own type before the write, so a failed conversion leaves the old
  // value in place.
  auto v = value_from_js(ctx, argv[0], g->type, argv[2]);
  if (!v) return JS_EXCEPTION;
  g->value = *v;
  return JS_UNDEFINED;
}

// The names are the properties wasm.js finds on the table it is given, so renaming one means
// changing the script as well.
constexpr auto kWasmNatives = std::to_array<NativeSpec>({
    JS_NATIVE("validate", n_validate),
    JS_NATIVE("compile", n_compile),
    JS_NATIVE("moduleImports", n_module_imports),
    JS_NATIVE("moduleExports", n_module_exports),
    JS_NATIVE("customSections", n_custom_sections),
    JS_NATIVE("instantiate", n_instantiate),
    JS_NATIVE("funcInfo", n_func_info),
    JS_NATIVE("call", n_call),
    JS_NATIVE("memNew", n_mem_new),
    JS_NATIVE("memBuffer", n_mem_buffer),
    JS_NATIVE("memGen", n_mem_gen),
    JS_NATIVE("memGrow", n_mem_grow),
    JS_NATIVE("detach", n_detach),
    JS_NATIVE("hold", n_hold),
    JS_NATIVE("tableNew", n_table_new),
    JS_NATIVE("tableExt", n_table_ext),
    JS_NATIVE("tableLen", n_table_len),
    JS_NATIVE("tableGet", n_table_get),
    JS_NATIVE("tableSet", n_table_set),
    JS_NATIVE("tableGrow", n_table_grow),
    JS_NATIVE("globalNew", n_global_new),
    JS_NATIVE("globalInfo", n_global_info),
    JS_NATIVE("globalGet", n_global_get),
    JS_NATIVE("globalSet", n_global_set),
});
static_assert(kWasmNatives.size() == 24);

}  // namespace

// The span points at a constant with static storage, so it stays valid for the life of the
// program.
std::span<const NativeSpec> wasm_natives() { return kWasmNatives; }

namespace {

// The budget a realm's WebAssembly draws on: the one of its page, shared with
// the page's frames, or in a worker the one all workers of the browser share.
std::shared_ptr<wasm::MemoryBudget> budget_for(RealmState& realm) {
  if (realm.worker_scope) {
    static const auto workers = std::make_shared<wasm::MemoryBudget>();
    return workers;
  }
  // A realm that belongs to no page gets a budget to itself. Otherwise the first realm to ask
  // creates the budget on the shared stack and later ones find it there.
  if (!realm.stack) return std::make_shared<wasm::MemoryBudget>();
  if (!realm.stack->wasm_budget) realm.stack->wasm_budget = std::make_shared<wasm::MemoryBudget>();
  return realm.stack->wasm_budget;
}

}  // namespace

base::Result<void> install_wasm_natives(JSContext* ctx) {
  RealmState* realm = realm_of_context(ctx);
  // A repeated install keeps the existing store and its handles, while the table and the script
  // module below are set up again.
  if (realm && !realm->wasm) {
    realm->wasm = std::make_shared<WasmRealm>(budget_for(*realm));
    // The realm owns the store and the store owns this callback, so a strong reference would be a
    // cycle that keeps both alive for good. A realm that has gone counts as interrupted, as does
    // one past its time limit.
    std::weak_ptr<RealmState> weak = realm->weak_from_this();
    realm->wasm->store.interrupt_check = [weak] {
      auto r = weak.lock();
      return !r || !r->within_time_limit();
    };
    realm->wasm->store.host_call = call_host;
  }
  Value table(ctx, JS_NewObject(ctx));
  if (table.is_exception()) return base::fail("wasm.js: " + exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, table.get(), kWasmNatives); !ok) return base::fail("wasm.js: " + ok.error());
  auto init = modules::load_builtin(ctx, "larkspan:wasm.js");
  if (!init) return base::fail("wasm.js: " + init.error());
  JSValueConst args[] = {table.get()};
  // The built-in module evaluates to a function, and calling it with the native table is what sets
  // up the WebAssembly objects. The table is not published anywhere else here.
  Value result(ctx, JS_Call(ctx, init->get(), JS_UNDEFINED, 1, args));
  if (result.is_exception()) return base::fail("wasm.js: " + exec::exception_text(ctx));
  return {};
}

}  // namespace js
