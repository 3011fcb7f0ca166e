// Object and string helpers the built-in script calls on its hot paths: a
// property definition that reads only the descriptor's own fields, so
// members a page puts on Object.prototype never become part of the browser's
// definitions, node wrappers made with their fixed keys in one call, the
// constants of an interface defined in one pass, objects made in the
// layout of a kept one (read-only properties and all), the split
// of a token list's value and of the built-in word lists, the accessor keys
// of style declarations, and the pass that makes the members of the
// interfaces enumerable once a realm has built them (with its test for the
// engine's own functions).
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/exec.h"
#include "js/first_use.h"
#include "js/natives_dom.h"

namespace js {

// The class of ordinary objects ({} and Object.create), which no trap or
// exotic behaviour reaches.
JSClassID plain_object_class(JSContext* ctx) {
  thread_local JSClassID id = 0;
  if (id == 0) {
    JSValue o = JS_NewObject(ctx);
    id = JS_GetClassID(o);
    JS_FreeValue(ctx, o);
  }
  return id;
}

namespace {

// One descriptor field: its name and the flags it sets when present.
struct Field {
  const char* name;
  int has;
};

// The atoms of the descriptor fields, made once per runtime: these names are
// among the engine's built-in atoms, which live as long as the runtime and
// are never freed, so keeping them here holds no reference.
const std::array<JSAtom, 6>& field_atoms(JSContext* ctx, const std::array<Field, 6>& fields) {
  thread_local JSRuntime* made_for = nullptr;
  thread_local std::array<JSAtom, 6> atoms{};
  if (made_for != JS_GetRuntime(ctx)) {
    for (size_t i = 0; i < fields.size(); ++i) {
      atoms[i] = JS_NewAtom(ctx, fields[i].name);
      JS_FreeAtom(ctx, atoms[i]);
    }
    made_for = JS_GetRuntime(ctx);
  }
  return atoms;
}

// Reads the own field `atom` of `desc` into `out` (left undefined when the
// field is absent); false on an exception. On an ordinary object (`plain`) a
// data field is taken from the lookup itself; otherwise, and for an accessor
// field, the field is read as a property read would (a proxy sees both traps).
bool own_field(JSContext* ctx, JSValueConst desc, JSAtom atom, bool plain, bool& present, Value& out) {
  JSPropertyDescriptor d;
  int has = JS_GetOwnProperty(ctx, plain ? &d : nullptr, desc, atom);
  present = has > 0;
  if (!present) return has >= 0;
  if (plain) {
    JS_FreeValue(ctx, d.getter);
    JS_FreeValue(ctx, d.setter);
    if (!(d.flags & JS_PROP_GETSET)) {
      out = Value(ctx, d.value);
      return true;
    }
    JS_FreeValue(ctx, d.value);
  }
  out = Value(ctx, JS_GetProperty(ctx, desc, atom));
  return !out.is_exception();
}

bool callable_or_undefined(JSContext* ctx, JSValueConst v) {
  return JS_IsUndefined(v) || JS_IsFunction(ctx, v);
}

// defineOwn(obj, key, desc): defines `key` on `obj` as Object.defineProperty
// would from a copy of desc's own fields, and answers obj. The layer's
// hidden slots (private keys) go on a frozen or non-extensible object too.
JSValue n_define_own(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  JSValueConst obj = argv[0], desc = argv[2];
  if (!JS_IsObject(obj)) return JS_ThrowTypeError(ctx, "Object.defineProperty called on non-object");
  if (!JS_IsObject(desc)) return JS_ThrowTypeError(ctx, "Property description must be an object");
  static constexpr std::array<Field, 6> kFields = {{{"value", JS_PROP_HAS_VALUE},
                                                    {"writable", JS_PROP_HAS_WRITABLE},
                                                    {"get", JS_PROP_HAS_GET},
                                                    {"set", JS_PROP_HAS_SET},
                                                    {"enumerable", JS_PROP_HAS_ENUMERABLE},
                                                    {"configurable", JS_PROP_HAS_CONFIGURABLE}}};
  const std::array<JSAtom, 6>& atoms = field_atoms(ctx, kFields);
  const bool plain = JS_GetClassID(desc) == plain_object_class(ctx);
  std::array<Value, 6> values;
  int flags = JS_PROP_THROW;
  for (size_t i = 0; i < kFields.size(); ++i) {
    bool present = false;
    if (!own_field(ctx, desc, atoms[i], plain, present, values[i])) return JS_EXCEPTION;
    if (present) flags |= kFields[i].has;
  }
  auto truth = [&](size_t i, int bit) { return JS_ToBool(ctx, values[i].get()) ? bit : 0; };
  flags |= truth(1, JS_PROP_WRITABLE) | truth(4, JS_PROP_ENUMERABLE) | truth(5, JS_PROP_CONFIGURABLE);
  if ((flags & JS_PROP_HAS_GET) && !callable_or_undefined(ctx, values[2].get())) {
    return JS_ThrowTypeError(ctx, "Getter must be a function");
  }
  if ((flags & JS_PROP_HAS_SET) && !callable_or_undefined(ctx, values[3].get())) {
    return JS_ThrowTypeError(ctx, "Setter must be a function");
  }
  if ((flags & (JS_PROP_HAS_GET | JS_PROP_HAS_SET)) && (flags & (JS_PROP_HAS_VALUE | JS_PROP_HAS_WRITABLE))) {
    return JS_ThrowTypeError(ctx, "Invalid property descriptor. Cannot both specify accessors and a value or writable attribute");
  }
  JSAtom key = JS_ValueToAtom(ctx, argv[1]);
  if (key == JS_ATOM_NULL) return JS_EXCEPTION;
  int r = JS_DefinePropertyOrSlot(ctx, obj, key, values[0].get(), values[2].get(), values[3].get(), flags);
  JS_FreeAtom(ctx, key);
  if (r < 0) return JS_EXCEPTION;
  return JS_DupValue(ctx, obj);
}

// Defines the own property `key` of `bag` on `obj` as it stands on bag (its
// value and writability, or its getter and setter, and its
// configurability), not enumerable; false on an exception.
bool define_member(JSContext* ctx, JSValueConst obj, JSValueConst bag, JSAtom key) {
  JSPropertyDescriptor d;
  const int has = JS_GetOwnProperty(ctx, &d, bag, key);
  if (has < 0) return false;
  if (has == 0) {
    JS_ThrowTypeError(ctx, "defineMembers: a listed member is gone");
    return false;
  }
  int flags = JS_PROP_THROW | JS_PROP_HAS_ENUMERABLE | JS_PROP_HAS_CONFIGURABLE | (d.flags & JS_PROP_CONFIGURABLE);
  if (d.flags & JS_PROP_GETSET) {
    flags |= JS_PROP_HAS_GET | JS_PROP_HAS_SET;
  } else {
    flags |= JS_PROP_HAS_VALUE | JS_PROP_HAS_WRITABLE | (d.flags & JS_PROP_WRITABLE);
  }
  const int r = JS_DefineProperty(ctx, obj, key, d.value, d.getter, d.setter, flags);
  JS_FreeValue(ctx, d.value);
  JS_FreeValue(ctx, d.getter);
  JS_FreeValue(ctx, d.setter);
  return r >= 0;
}

// The own keys of an object of this layer with the hidden ones among them:
// strings, symbols, then the keys of internal slots.
constexpr int kSlotKeys = JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK | JS_GPN_PRIVATE_MASK;

// privateSymbol(description, shared): a key for an internal slot. No
// listing of own keys shows it, no copy of an object takes it along and no
// proxy trap is handed it: only the layer, which holds the symbol, reaches
// the slot. A shared key is the same in every realm of the runtime.
JSValue n_private_symbol(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  const std::string description = to_string(ctx, argv[0]);
  const bool shared = argc > 1 && JS_ToBool(ctx, argv[1]) == 1;
  if (!shared || !realm.stack) return JS_NewPrivateSymbol(ctx, description.c_str());
  RealmStack& stack = *realm.stack;
  if (auto it = stack.shared_slot_keys.find(description); it != stack.shared_slot_keys.end()) {
    return JS_DupValue(ctx, it->second);
  }
  JSValue key = JS_NewPrivateSymbol(ctx, description.c_str());
  if (JS_IsException(key)) return key;
  stack.slot_keys_runtime = JS_GetRuntime(ctx);
  stack.shared_slot_keys.emplace(description, JS_DupValue(ctx, key));
  return key;
}

// hasSlot(obj, key): whether `obj` is an ordinary object of the layer that
// keeps the internal slot `key` as its own data property. A proxy answers
// false even when its target keeps the slot (reading a private key through
// a proxy reaches the target), so the layer's checks of what an object is
// refuse proxies, as other browsers' do.
JSValue n_has_slot(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) || !JS_IsSymbol(argv[1])) return JS_FALSE;
  JSAtom key = JS_ValueToAtom(ctx, argv[1]);
  if (key == JS_ATOM_NULL) return JS_EXCEPTION;
  const bool held = !JS_IsUninitialized(JS_GetOwnDataProperty(argv[0], key));
  JS_FreeAtom(ctx, key);
  return JS_NewBool(ctx, held);
}

// slotOf(obj, key): the value of the internal slot `key` that `obj` keeps
// as its own data property, as hasSlot tells; any other value, a proxy of
// such an object too, throws the TypeError other browsers throw for a
// member called on an object of another kind. The check and the read of a
// member's slot in one call.
JSValue n_slot_of(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (JS_IsObject(argv[0]) && JS_IsSymbol(argv[1])) {
    JSAtom key = JS_ValueToAtom(ctx, argv[1]);
    if (key == JS_ATOM_NULL) return JS_EXCEPTION;
    JSValueConst held = JS_GetOwnDataProperty(argv[0], key);
    JS_FreeAtom(ctx, key);
    if (!JS_IsUninitialized(held)) return JS_DupValue(ctx, held);
  }
  return JS_ThrowTypeError(ctx, "Illegal invocation");
}

// slotKeys(obj): the own keys of `obj`, those of its internal slots after
// the strings and symbols (a descriptor table of the layer may hold both).
JSValue n_slot_keys(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0])) return JS_ThrowTypeError(ctx, "slotKeys: not an object");
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, argv[0], kSlotKeys) < 0) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  bool ok = !out.is_exception();
  for (uint32_t i = 0; i < count; ++i) {
    if (ok) ok = JS_SetPropertyUint32(ctx, out.get(), i, JS_AtomToValue(ctx, props[i].atom)) >= 0;
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  if (!ok) return JS_EXCEPTION;
  return out.release();
}

// defineMembers(obj, bag): defines the own properties of `bag` on `obj` in
// the order of their keys (strings, symbols, internal slots), each as it stands on bag
// but not enumerable, as the descriptor of each given to
// Object.defineProperty with enumerable false would; answers obj. The
// members of the interfaces are written as object literals and moved over
// by the hundred when a realm is set up.
JSValue n_define_members(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  JSValueConst obj = argv[0], bag = argv[1];
  if (!JS_IsObject(obj)) return JS_ThrowTypeError(ctx, "Object.defineProperty called on non-object");
  if (!JS_IsObject(bag)) return JS_ThrowTypeError(ctx, "defineMembers: not an object");
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, bag, kSlotKeys) < 0) return JS_EXCEPTION;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    ok = ok && define_member(ctx, obj, bag, props[i].atom);
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  if (!ok) return JS_EXCEPTION;
  return JS_DupValue(ctx, obj);
}

// ownFunctions(obj): the values of the own data properties of `obj` that
// are functions, in the order of its keys (strings, then symbols): the
// engine's own classes, told apart from the interfaces a realm adds.
JSValue n_own_functions(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0])) return JS_ThrowTypeError(ctx, "ownFunctions: not an object");
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, argv[0], JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK) < 0) {
    return JS_EXCEPTION;
  }
  Value out(ctx, JS_NewArray(ctx));
  bool ok = !out.is_exception();
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    JSPropertyDescriptor d;
    const int has = ok ? JS_GetOwnProperty(ctx, &d, argv[0], props[i].atom) : 0;
    ok = ok && has >= 0;
    if (has > 0) {
      JS_FreeValue(ctx, d.getter);
      JS_FreeValue(ctx, d.setter);
      if (!(d.flags & JS_PROP_GETSET) && JS_IsFunction(ctx, d.value)) {
        ok = ok && JS_DefinePropertyValueUint32(ctx, out.get(), n++, d.value, JS_PROP_C_W_E) >= 0;
      } else {
        JS_FreeValue(ctx, d.value);
      }
    }
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  if (!ok) return JS_EXCEPTION;
  return out.release();
}

// newWrapper(proto, idKey, id, tagKey, tag): a new ordinary object with
// `proto` whose own `idKey` holds `id` and, when `tagKey` is not undefined,
// whose own `tagKey` holds `tag`, each neither writable nor enumerable: the
// node wrappers the built-in script makes by the thousand.
JSValue n_new_wrapper(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0]) && !JS_IsNull(argv[0])) return JS_ThrowTypeError(ctx, "newWrapper: bad prototype");
  Value obj(ctx, JS_NewObjectProto(ctx, argv[0]));
  if (obj.is_exception()) return JS_EXCEPTION;
  for (int k = 1; k + 1 < argc && k <= 3; k += 2) {
    if (JS_IsUndefined(argv[k])) continue;
    JSAtom key = JS_ValueToAtom(ctx, argv[k]);
    if (key == JS_ATOM_NULL) return JS_EXCEPTION;
    // Configurable: a node moved to another frame's document takes that
    // realm's keys instead (move_wrapper); only the layer holds the keys.
    int r = JS_DefinePropertyValue(ctx, obj.get(), key, JS_DupValue(ctx, argv[k + 1]),
                                   JS_PROP_CONFIGURABLE | JS_PROP_THROW);
    JS_FreeAtom(ctx, key);
    if (r < 0) return JS_EXCEPTION;
  }
  return obj.release();
}

// defineConstants(table, ...targets): every own enumerable property of
// `table`, in its order, becomes a constant of each target (enumerable,
// neither writable nor configurable), as Object.defineProperty would make it;
// answers undefined. Realm set-up defines thousands of these.
JSValue n_define_constants(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  for (int i = 0; i < argc; ++i) {
    if (!JS_IsObject(argv[i])) return JS_ThrowTypeError(ctx, "defineConstants: not an object");
  }
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, argv[0], JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) {
    return JS_EXCEPTION;
  }
  bool ok = true;
  for (int t = 1; t < argc && ok; ++t) {
    for (uint32_t i = 0; i < count && ok; ++i) {
      JSValue v = JS_GetProperty(ctx, argv[0], props[i].atom);
      ok = !JS_IsException(v) &&
           JS_DefinePropertyValue(ctx, argv[t], props[i].atom, v, JS_PROP_ENUMERABLE | JS_PROP_THROW) >= 0;
    }
  }
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, props[i].atom);
  js_free(ctx, props);
  return ok ? JS_UNDEFINED : JS_EXCEPTION;
}

// newLike(model, values): a new object with the prototype of `model` and
// its own properties (names, order and attributes, read-only ones
// included), holding values[0], values[1], ... in their order; undefined
// when model's layout cannot be copied (see JS_NewObjectShapedLike) or
// values is not a dense array, so that the caller builds the object the
// ordinary way. An object a page asks for by the thousand (the metrics of
// each word it wraps) is made in one allocation, without a layout change
// per property.
JSValue n_new_like(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  JSValue* values = nullptr;
  uint32_t count = 0;
  if (!JS_GetDenseArray(ctx, argv[1], &values, &count) || count > uint32_t(INT32_MAX)) return JS_UNDEFINED;
  return JS_NewObjectShapedWith(ctx, argv[0], int(count), values);
}

// The guard itself: data is {member, class, message}, `need` the count of
// arguments required.
JSValue guarded_call(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int need, JSValue* data) {
  const int is = JS_IsInstanceOf(ctx, self, data[1]);
  if (is < 0) return JS_EXCEPTION;
  if (!is) return JS_ThrowTypeError(ctx, "Illegal invocation");
  if (argc < need) {
    const char* text = JS_ToCString(ctx, data[2]);
    if (!text) return JS_EXCEPTION;
    JSValue error = JS_ThrowTypeError(ctx, "%s%d present.", text, argc);
    JS_FreeCString(ctx, text);
    return error;
  }
  return JS_Call(ctx, data[0], self, argc, argv);
}

// arityGuard(member, name, need, where, Class): `member` behind the checks
// every browser's bindings make, under the name `name` with length `need`: a
// call on anything but an instance of Class throws "Illegal invocation",
// one with fewer than `need` arguments says how many were required, and
// any other goes to member with this and the arguments as they came, with
// no array of them made on the way.
JSValue n_arity_guard(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, argv[0]) || !JS_IsString(argv[1]) || !JS_IsNumber(argv[2]) || !JS_IsString(argv[3]) ||
      !JS_IsFunction(ctx, argv[4])) {
    return JS_ThrowTypeError(ctx, "arityGuard: bad arguments");
  }
  std::string name = to_string(ctx, argv[1]), where = to_string(ctx, argv[3]);
  int32_t need = 0;
  JS_ToInt32(ctx, &need, argv[2]);
  const std::string message = "Failed to execute '" + name + "' on '" + where + "': " + std::to_string(need) +
                              " argument" + (need == 1 ? "" : "s") + " required, but only ";
  Value text(ctx, JS_NewStringLen(ctx, message.data(), message.size()));
  if (text.is_exception()) return JS_EXCEPTION;
  JSValueConst data[3] = {argv[0], argv[4], text.get()};
  Value fn(ctx, JS_NewCFunctionData(ctx, guarded_call, need, need, 3, data));
  if (fn.is_exception()) return JS_EXCEPTION;
  if (JS_DefinePropertyValueStr(ctx, fn.get(), "name", JS_DupValue(ctx, argv[1]), JS_PROP_CONFIGURABLE) < 0) {
    return JS_EXCEPTION;
  }
  return fn.release();
}

// words(text): the words of a list written over lines of spaced words,
// split on spaces and line feeds only.
JSValue n_words(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  Value out(ctx, JS_NewArray(ctx));
  if (out.is_exception()) return JS_EXCEPTION;
  uint32_t count = 0;
  for (size_t at = 0; at < text->size();) {
    const size_t end = std::min(text->find_first_of(" \n", at), text->size());
    if (end > at) {
      std::string_view word(text->data() + at, end - at);
      if (JS_DefinePropertyValueUint32(ctx, out.get(), count++, new_string(ctx, word), JS_PROP_C_W_E) < 0) {
        return JS_EXCEPTION;
      }
    }
    at = end + 1;
  }
  return out.release();
}

// A CSS property name in camel case: each "-" before a lower-case letter
// goes and the letter is raised.
std::string camel_case(std::string_view name) {
  std::string out;
  size_t from = 0;
  for (size_t i = name.find('-'); i != std::string_view::npos && i + 1 < name.size(); i = name.find('-', i + 1)) {
    const char c = name[i + 1];
    if (c < 'a' || c > 'z') continue;
    out.append(name.substr(from, i - from));
    out += static_cast<char>(c - 32);
    from = i + 2;
    ++i;
  }
  if (from == 0) return std::string(name);
  out.append(name.substr(from));
  return out;
}

// The accessor keys of a style declaration over lists of property names.
class StyleKeys {
 public:
  // `own`: the names of the prototype's own members.
  explicit StyleKeys(std::unordered_set<std::string> own) : own_(std::move(own)) {
    names_.reserve(kExpected);
    keys_.reserve(2 * kExpected);
    index_.reserve(2 * kExpected);
  }

  // For `name`: the name itself, its camel-case form (after one leading
  // "-") unless the prototype has a member or a key of that name already,
  // and WebkitX for -webkit-x.
  void add_name(std::string name) {
    const auto at = static_cast<uint32_t>(names_.size());
    names_.push_back(std::move(name));
    const std::string& added = names_.back();
    const std::string camel = camel_case(added[0] == '-' ? std::string_view(added).substr(1) : added);
    add(added, at);
    if (!own_.contains(camel)) add_new(camel, at);
    if (added.starts_with("-webkit-")) add("Webkit" + camel.substr(6), at);
  }

  // Lists the keys in order on `proto` as members the firstUse hook makes,
  // and answers [nameOf, replaced]: the property each key reads (the last
  // name to give a key wins) and, flattened as key and name, the members of
  // the prototype to replace where they stand.
  JSValue answer(JSContext* ctx, JSValueConst proto) {
    Value name_of(ctx, JS_NewObjectProto(ctx, JS_NULL));
    Value replaced(ctx, JS_NewArray(ctx)), out(ctx, JS_NewArray(ctx));
    if (name_of.is_exception() || replaced.is_exception() || out.is_exception()) return JS_EXCEPTION;
    // Each name's string, made once for all the keys that read it.
    std::vector<Value> texts(names_.size());
    for (const Key& key : keys_) {
      Value& text = texts[key.name];
      if (JS_IsUndefined(text.get())) text = Value(ctx, new_string(ctx, names_[key.name]));
      if (text.is_exception()) return JS_EXCEPTION;
      JSAtom atom = JS_NewAtomLen(ctx, key.key->data(), key.key->size());
      if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
      const bool ok =
          JS_DefineLazyProperty(ctx, proto, atom, make_member, JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE) >= 0 &&
          JS_DefinePropertyValue(ctx, name_of.get(), atom, JS_DupValue(ctx, text.get()), JS_PROP_C_W_E) >= 0;
      JS_FreeAtom(ctx, atom);
      if (!ok) return JS_EXCEPTION;
    }
    for (uint32_t i = 0; i < replaced_.size(); ++i) {
      if (JS_DefinePropertyValueUint32(ctx, replaced.get(), i, new_string(ctx, replaced_[i]), JS_PROP_C_W_E) < 0) {
        return JS_EXCEPTION;
      }
    }
    JSValue parts[] = {name_of.release(), replaced.release()};
    for (uint32_t i = 0; i < 2; ++i) {
      if (JS_DefinePropertyValueUint32(ctx, out.get(), i, parts[i], JS_PROP_C_W_E) < 0) return JS_EXCEPTION;
    }
    return out.release();
  }

 private:
  // About the names a style declaration has.
  static constexpr size_t kExpected = 512;
  // A key in listing order (its text held by index_) and the name it reads.
  struct Key {
    const std::string* key;
    uint32_t name;
  };

  // A key the prototype has is replaced where it stands; any other reads
  // the last name to give it. The prototype's own keys never enter index_,
  // so which of the two is asked first does not matter.
  void add(const std::string& key, uint32_t name) {
    if (own_.contains(key)) {
      replaced_.push_back(key);
      replaced_.push_back(names_[name]);
      return;
    }
    auto [it, fresh] = index_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
    if (fresh) {
      keys_.push_back({&it->first, name});
    } else {
      keys_[it->second].name = name;
    }
  }
  // A key the prototype does not have reads `name` unless a name gave it
  // before.
  void add_new(const std::string& key, uint32_t name) {
    auto [it, fresh] = index_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
    if (fresh) keys_.push_back({&it->first, name});
  }

  std::unordered_set<std::string> own_;
  std::vector<std::string> names_, replaced_;
  std::vector<Key> keys_;
  std::unordered_map<std::string, uint32_t> index_;
};

// The names of the own members of `obj` with string keys; nullopt on an
// exception.
std::optional<std::unordered_set<std::string>> own_names(JSContext* ctx, JSValueConst obj) {
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, obj, JS_GPN_STRING_MASK) < 0) return std::nullopt;
  std::unordered_set<std::string> names;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    const char* text = ok ? JS_AtomToCString(ctx, props[i].atom) : nullptr;
    if (text) names.emplace(text);
    ok = ok && text;
    JS_FreeCString(ctx, text);
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  if (!ok) return std::nullopt;
  return names;
}

// Adds the names of the array of CSS property names `list` to `keys`.
bool add_style_names(JSContext* ctx, JSValueConst list, StyleKeys& keys) {
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, list, "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return false;
  for (int64_t i = 0; i < n; ++i) {
    Value item(ctx, JS_GetPropertyUint32(ctx, list, static_cast<uint32_t>(i)));
    if (item.is_exception()) return false;
    size_t size = 0;
    const char* text = JS_ToCStringLen(ctx, &size, item.get());
    if (!text) return false;
    std::string name(text, size);
    JS_FreeCString(ctx, text);
    if (name.empty()) {
      JS_ThrowTypeError(ctx, "styleKeys: an empty property name");
      return false;
    }
    keys.add_name(std::move(name));
  }
  return true;
}

// styleKeys(proto, names...): lists the accessor keys of a style declaration
// whose prototype is `proto` over the arrays of CSS property names `names`
// on it, as members made on first use, and answers StyleKeys::answer.
// The prototype is not changed while the keys are found, so its members
// are read once.
JSValue n_style_keys(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0])) return JS_ThrowTypeError(ctx, "styleKeys: not an object");
  auto own = own_names(ctx, argv[0]);
  if (!own) return JS_EXCEPTION;
  StyleKeys keys(std::move(*own));
  for (int i = 1; i < argc; ++i)
    if (!add_style_names(ctx, argv[i], keys)) return JS_EXCEPTION;
  return keys.answer(ctx, argv[0]);
}

// splitTokens(text): the distinct tokens of `text` split on ASCII white
// space, in first-seen order.
JSValue n_split_tokens(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::unordered_set<std::string_view> seen;
  uint32_t n = 0;
  JSValue list = JS_NewArray(ctx);
  if (JS_IsException(list)) return list;
  const std::string& s = *text;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !space(s[i])) ++i;
    if (i == start) break;
    std::string_view token(s.data() + start, i - start);
    if (!seen.insert(token).second) continue;
    if (JS_SetPropertyUint32(ctx, list, n++, new_string(ctx, token)) < 0) {
      JS_FreeValue(ctx, list);
      return JS_EXCEPTION;
    }
  }
  return list;
}

// Appends the keys of the array-like `list` to `out` as atoms the caller
// frees; false on an exception, with the atoms made so far in `out`.
bool atoms_of(JSContext* ctx, JSValueConst list, std::vector<JSAtom>& out) {
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, list, "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return false;
  for (int64_t i = 0; i < n; ++i) {
    Value item(ctx, JS_GetPropertyUint32(ctx, list, static_cast<uint32_t>(i)));
    JSAtom a = item.is_exception() ? JS_ATOM_NULL : JS_ValueToAtom(ctx, item.get());
    if (a == JS_ATOM_NULL) return false;
    out.push_back(a);
  }
  return true;
}

// defineOnFirstUse(obj, keys): lists each key on obj, enumerable and
// configurable, as a member the firstUse hook makes when a script first uses
// it.
JSValue n_define_on_first_use(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  if (!JS_IsObject(argv[0])) return JS_ThrowTypeError(ctx, "defineOnFirstUse: not an object");
  std::vector<JSAtom> keys;
  bool ok = atoms_of(ctx, argv[1], keys);
  for (size_t i = 0; ok && i < keys.size(); ++i) {
    ok = JS_DefineLazyProperty(ctx, argv[0], keys[i], make_member, JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE) >= 0;
  }
  for (JSAtom a : keys) JS_FreeAtom(ctx, a);
  return ok ? JS_UNDEFINED : JS_EXCEPTION;
}

// Makes each configurable own property of `obj` with a string key
// enumerable, except those named in `skip`; false on an exception.
bool enumerate_own(JSContext* ctx, JSValueConst obj, const std::vector<JSAtom>& skip) {
  // An ordinary object (every interface and prototype) is changed in one
  // pass over its layout; any other takes the general path below.
  const int changed = JS_EnumerateOwnProperties(ctx, obj, skip.data(), static_cast<int>(skip.size()));
  if (changed >= 0 || JS_HasException(ctx)) return changed >= 0;
  // Names already enumerable are left unread: reading a member made on
  // first use would make it.
  JSPropertyEnum* shown = nullptr;
  uint32_t shown_count = 0;
  if (JS_GetOwnPropertyNames(ctx, &shown, &shown_count, obj, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0) {
    return false;
  }
  std::unordered_set<JSAtom> enumerable;
  for (uint32_t i = 0; i < shown_count; ++i) {
    enumerable.insert(shown[i].atom);
    JS_FreeAtom(ctx, shown[i].atom);
  }
  js_free(ctx, shown);
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &props, &count, obj, JS_GPN_STRING_MASK) < 0) return false;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    JSAtom atom = props[i].atom;
    if (enumerable.contains(atom) || std::find(skip.begin(), skip.end(), atom) != skip.end()) continue;
    JSPropertyDescriptor desc;
    int has = JS_GetOwnProperty(ctx, &desc, obj, atom);
    if (has < 0) {
      ok = false;
      break;
    }
    if (has == 0) continue;
    JS_FreeValue(ctx, desc.value);
    JS_FreeValue(ctx, desc.getter);
    JS_FreeValue(ctx, desc.setter);
    if ((desc.flags & JS_PROP_CONFIGURABLE) && !(desc.flags & JS_PROP_ENUMERABLE)) {
      ok = JS_DefineProperty(ctx, obj, atom, JS_UNDEFINED, JS_UNDEFINED, JS_UNDEFINED,
                             JS_PROP_HAS_ENUMERABLE | JS_PROP_ENUMERABLE | JS_PROP_THROW) >= 0;
    }
  }
  for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, props[i].atom);
  js_free(ctx, props);
  return ok;
}

// Atoms made from names, freed with the list.
class AtomList {
 public:
  AtomList(JSContext* ctx, std::initializer_list<const char*> names) : ctx_(ctx) {
    for (const char* name : names) atoms_.push_back(JS_NewAtom(ctx, name));
  }
  AtomList(const AtomList&) = delete;
  AtomList& operator=(const AtomList&) = delete;
  ~AtomList() {
    for (JSAtom a : atoms_) JS_FreeAtom(ctx_, a);
  }
  bool ok() const { return std::ranges::find(atoms_, JS_ATOM_NULL) == atoms_.end(); }
  const std::vector<JSAtom>& atoms() const { return atoms_; }

 private:
  JSContext* ctx_;
  std::vector<JSAtom> atoms_;
};

// enumerateOwn(obj, skip): makes each configurable own property of `obj`
// with a string key enumerable, except those named in the array `skip`.
JSValue n_enumerate_own(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  JSValueConst obj = argv[0];
  if (!JS_IsObject(obj)) return JS_ThrowTypeError(ctx, "enumerateOwn: not an object");
  std::vector<JSAtom> skip;
  bool ok = atoms_of(ctx, argv[1], skip) && enumerate_own(ctx, obj, skip);
  for (JSAtom a : skip) JS_FreeAtom(ctx, a);
  return ok ? JS_UNDEFINED : JS_EXCEPTION;
}

// The objects of the array `list`, in order; false on an exception.
bool objects_of(JSContext* ctx, JSValueConst list, std::vector<Value>& out) {
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, list, "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return false;
  for (int64_t i = 0; i < n; ++i) {
    out.emplace_back(ctx, JS_GetPropertyUint32(ctx, list, static_cast<uint32_t>(i)));
    if (out.back().is_exception()) return false;
  }
  return true;
}

// Gives the prototype of interface C its class string, as
// Object.prototype.toString reads it ("[object HTMLBodyElement]"): a
// read-only, configurable Symbol.toStringTag of C's name. Only a prototype
// whose constructor is C itself is tagged, so a named constructor sharing
// another's prototype (Image, Audio, Option) leaves it to that interface;
// only names beginning with a capital letter are interfaces' (operations on
// the global object such as fetch are functions too); a tag the prototype
// already has stays. `tag` and `constructor` are the atoms of those keys.
// False on an exception.
bool tag_interface(JSContext* ctx, JSValueConst c, JSValueConst proto, JSAtom tag, JSAtom constructor) {
  Value name(ctx, JS_GetPropertyStr(ctx, c, "name"));
  if (name.is_exception()) return false;
  if (!JS_IsString(name.get())) return true;
  size_t size = 0;
  const char* text = JS_ToCStringLen(ctx, &size, name.get());
  if (!text) return false;
  const bool capital = size > 0 && text[0] >= 'A' && text[0] <= 'Z';
  JS_FreeCString(ctx, text);
  if (!capital) return true;
  JSPropertyDescriptor desc;
  const int own_constructor = JS_GetOwnProperty(ctx, &desc, proto, constructor);
  if (own_constructor < 0) return false;
  if (own_constructor == 0) return true;
  const bool is_c = JS_IsObject(desc.value) && JS_VALUE_GET_PTR(desc.value) == JS_VALUE_GET_PTR(c);
  JS_FreeValue(ctx, desc.value);
  JS_FreeValue(ctx, desc.getter);
  JS_FreeValue(ctx, desc.setter);
  if (!is_c) return true;
  const int has_tag = JS_GetOwnProperty(ctx, nullptr, proto, tag);
  if (has_tag != 0) return has_tag > 0;
  return JS_DefinePropertyValue(ctx, proto, tag, JS_DupValue(ctx, name.get()), JS_PROP_CONFIGURABLE | JS_PROP_THROW) >= 0;
}

// showMembers(interfaces, engineOwn, tag): for each interface of the array
// `interfaces` in turn that the array `engineOwn` does not hold, what
// enumerateOwn(C, ["length", "name", "prototype"]) does and then, when
// C.prototype is an object other than a function,
// enumerateOwn(C.prototype, ["constructor"]) and its class string
// (tag_interface, with `tag` the realm's Symbol.toStringTag, taken before
// any page script could replace Symbol): the members of a realm's
// interfaces become enumerable in one call.
JSValue n_show_members(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  if (!JS_IsSymbol(argv[2])) return JS_ThrowTypeError(ctx, "showMembers: not a symbol");
  std::vector<Value> interfaces, engine_own;
  if (!objects_of(ctx, argv[0], interfaces) || !objects_of(ctx, argv[1], engine_own)) return JS_EXCEPTION;
  std::unordered_set<const void*> skipped;
  for (const Value& c : engine_own)
    if (JS_IsObject(c.get())) skipped.insert(JS_VALUE_GET_PTR(c.get()));
  const AtomList own_keys(ctx, {"length", "name", "prototype"}), proto_keys(ctx, {"constructor"});
  if (!own_keys.ok() || !proto_keys.ok()) return JS_EXCEPTION;
  const JSAtom tag = JS_ValueToAtom(ctx, argv[2]);
  if (tag == JS_ATOM_NULL) return JS_EXCEPTION;
  bool ok = true;
  for (size_t i = 0; ok && i < interfaces.size(); ++i) {
    JSValueConst c = interfaces[i].get();
    if (!JS_IsObject(c)) {
      JS_FreeAtom(ctx, tag);
      return JS_ThrowTypeError(ctx, "showMembers: not an object");
    }
    if (skipped.contains(JS_VALUE_GET_PTR(c))) continue;
    ok = enumerate_own(ctx, c, own_keys.atoms());
    Value proto(ctx, ok ? JS_GetProperty(ctx, c, own_keys.atoms()[2]) : JS_UNDEFINED);
    ok = ok && !proto.is_exception();
    if (ok && JS_IsObject(proto.get()) && !JS_IsFunction(ctx, proto.get()))
      ok = enumerate_own(ctx, proto.get(), proto_keys.atoms()) && tag_interface(ctx, c, proto.get(), tag, proto_keys.atoms()[0]);
  }
  JS_FreeAtom(ctx, tag);
  return ok ? JS_UNDEFINED : JS_EXCEPTION;
}

constexpr auto kTable = std::to_array<NativeSpec>({
    JS_NATIVE("defineOwn", n_define_own), JS_NATIVE("defineMembers", n_define_members),
    JS_NATIVE("privateSymbol", n_private_symbol), JS_NATIVE("slotKeys", n_slot_keys),
    JS_NATIVE("hasSlot", n_has_slot), JS_NATIVE("slotOf", n_slot_of),
    JS_NATIVE("ownFunctions", n_own_functions),
    JS_NATIVE("newWrapper", n_new_wrapper),
    JS_NATIVE("splitTokens", n_split_tokens), JS_NATIVE("words", n_words), JS_NATIVE("styleKeys", n_style_keys),
    JS_NATIVE("enumerateOwn", n_enumerate_own), JS_NATIVE("defineOnFirstUse", n_define_on_first_use),
    JS_NATIVE("showMembers", n_show_members),
    JS_NATIVE("defineConstants", n_define_constants), JS_NATIVE("newLike", n_new_like),
    JS_NATIVE("arityGuard", n_arity_guard),
    // Token sets of attributes, behind DOMTokenList (natives_tokens.cpp).
    JS_NATIVE("tokList", n_tok_list), JS_NATIVE("tokLength", n_tok_length), JS_NATIVE("tokValue", n_tok_value),
    JS_NATIVE("tokItem", n_tok_item), JS_NATIVE("tokHas", n_tok_has), JS_NATIVE("tokEdit", n_tok_edit),
    JS_NATIVE("tokMoved", n_tok_moved),
    // Slot bookkeeping of tree changes (natives_shadow.cpp).
    JS_NATIVE("slotScopes", n_slot_scopes),
    // Node wrappers made natively (natives_wrappers.cpp, natives_select.cpp).
    JS_NATIVE("wrapSetup", n_wrap_setup), JS_NATIVE("wrapNode", n_wrap_node), JS_NATIVE("wrapMark", n_wrap_mark),
    JS_NATIVE("qsaList", n_qsa_list),
    // The text of a node nothing watches, in one call (natives_tree.cpp).
    JS_NATIVE("setTcQuiet", n_set_tc_quiet), JS_NATIVE("setLines", n_set_lines),
    // Attribute names and enumerated values lowered and checked (natives_attributes.cpp).
    JS_NATIVE("asciiLower", n_ascii_lower), JS_NATIVE("attrNameOk", n_attr_name_ok),
    // A new element and its wrapper in one call (natives_wrappers.cpp).
    JS_NATIVE("createWrapped", n_create_wrapped),
    // Element and document methods whose plain calls run natively (natives_methods.cpp).
    JS_NATIVE("nativeMethod", n_native_method), JS_NATIVE("domWatch", n_dom_watch),
    // Node members called on another frame's nodes (natives_foreign.cpp).
    JS_NATIVE("guardMembers", n_guard_members), JS_NATIVE("homeRead", n_home_read), JS_NATIVE("foreignSide", n_foreign_side),
    JS_NATIVE("homeCall", n_home_call), JS_NATIVE("observeThere", n_observe_there),
    JS_NATIVE("cloneForeign", n_clone_foreign), JS_NATIVE("adoptForeign", n_adopt_foreign),
});

}  // namespace

std::span<const NativeSpec> object_natives() { return kTable; }

}  // namespace js
