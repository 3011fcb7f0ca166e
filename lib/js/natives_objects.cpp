// Object and string helpers the built-in script calls on its hot paths: a
// property definition that reads only the descriptor's own fields, so
// members a page puts on Object.prototype never become part of the browser's
// definitions, and the split of a token list's value.
#include <array>
#include <string_view>
#include <unordered_set>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

namespace {

// One descriptor field: its name and the flags it sets when present.
struct Field {
  const char* name;
  int has;
};

// Reads the own field `name` of `desc` into `out` (left undefined when the
// field is absent); false on an exception.
bool own_field(JSContext* ctx, JSValueConst desc, const char* name, bool& present, Value& out) {
  JSAtom atom = JS_NewAtom(ctx, name);
  if (atom == JS_ATOM_NULL) return false;
  int has = JS_GetOwnProperty(ctx, nullptr, desc, atom);
  present = has > 0;
  if (present) out = Value(ctx, JS_GetProperty(ctx, desc, atom));
  JS_FreeAtom(ctx, atom);
  return has >= 0 && !out.is_exception();
}

bool callable_or_undefined(JSContext* ctx, JSValueConst v) {
  return JS_IsUndefined(v) || JS_IsFunction(ctx, v);
}

// defineOwn(obj, key, desc): defines `key` on `obj` as Object.defineProperty
// would from a copy of desc's own fields, and answers obj.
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
  std::array<Value, 6> values;
  int flags = JS_PROP_THROW;
  for (size_t i = 0; i < kFields.size(); ++i) {
    bool present = false;
    if (!own_field(ctx, desc, kFields[i].name, present, values[i])) return JS_EXCEPTION;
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
  int r = JS_DefineProperty(ctx, obj, key, values[0].get(), values[2].get(), values[3].get(), flags);
  JS_FreeAtom(ctx, key);
  if (r < 0) return JS_EXCEPTION;
  return JS_DupValue(ctx, obj);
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

constexpr auto kTable = std::to_array<NativeSpec>({
    JS_NATIVE("defineOwn", n_define_own), JS_NATIVE("splitTokens", n_split_tokens),
});

}  // namespace

std::span<const NativeSpec> object_natives() { return kTable; }

}  // namespace js
