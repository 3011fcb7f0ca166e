// The token-set natives behind DOMTokenList: an attribute's value read as
// its distinct tokens (split on ASCII white space, in first-seen order), the
// value an edit of that set gives, and the indexed properties of a list.
// Writes stay with the prelude, which runs their consequences.
#include <algorithm>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

namespace {

using dom::NodeId;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && is_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i == start) break;
    std::string_view token = s.substr(start, i - start);
    if (std::ranges::find(out, token) == out.end()) out.push_back(token);
  }
  return out;
}

std::string join(const std::vector<std::string_view>& tokens) {
  std::string out;
  for (std::string_view t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// The value of the attribute `name` of element `id`; none when the element
// or the attribute is missing.
std::optional<std::string> value_of(RealmState& realm, NodeId id, const std::string& name) {
  auto doc = realm.document->borrow();
  const dom::ElementData* e = in_range(*doc, id) ? doc->element(id) : nullptr;
  auto value = e ? e->get_attribute(name) : std::nullopt;
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// The element id and attribute name every token native starts with, and the
// attribute's value then.
struct Subject {
  NodeId id;
  std::string attr;
  std::optional<std::string> value;
};
std::optional<Subject> subject(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return std::nullopt;
  auto attr = arg_string(ctx, argc, argv, 1);
  if (!attr) return std::nullopt;
  Subject s{*id, std::move(*attr), std::nullopt};
  s.value = value_of(realm, s.id, s.attr);
  return s;
}

// The strings of a script array.
std::optional<std::vector<std::string>> strings_of(JSContext* ctx, JSValueConst array) {
  Value len(ctx, JS_GetPropertyStr(ctx, array, "length"));
  int64_t n = 0;
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return std::nullopt;
  std::vector<std::string> out;
  for (int64_t i = 0; i < n; ++i) {
    Value item(ctx, JS_GetPropertyUint32(ctx, array, static_cast<uint32_t>(i)));
    if (item.is_exception()) return std::nullopt;
    size_t size = 0;
    const char* s = JS_ToCStringLen(ctx, &size, item.get());
    if (!s) return std::nullopt;
    out.emplace_back(s, size);
    JS_FreeCString(ctx, s);
  }
  return out;
}

}  // namespace

// tokHas(id, attr, token): whether the token is in the set.
JSValue n_tok_has(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto s = subject(ctx, realm, argc, argv);
  if (!s) return JS_EXCEPTION;
  auto token = arg_string(ctx, argc, argv, 2);
  if (!token) return JS_EXCEPTION;
  if (!s->value) return JS_FALSE;
  auto tokens = split(*s->value);
  return JS_NewBool(ctx, std::ranges::find(tokens, std::string_view(*token)) != tokens.end());
}

// tokItem(id, attr, index): the token at the index, or null.
JSValue n_tok_item(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto s = subject(ctx, realm, argc, argv);
  if (!s) return JS_EXCEPTION;
  uint32_t index = 0;
  if (argc < 3 || JS_ToUint32(ctx, &index, argv[2]) < 0) return JS_EXCEPTION;
  if (!s->value) return JS_NULL;
  auto tokens = split(*s->value);
  return index < tokens.size() ? new_string(ctx, tokens[index]) : JS_NULL;
}

// tokWith(id, attr, tokens): the value of the set with the tokens added, or
// undefined when nothing is to be written (no token was new and the
// attribute exists).
JSValue n_tok_with(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto s = subject(ctx, realm, argc, argv);
  if (!s) return JS_EXCEPTION;
  auto adding = argc > 2 ? strings_of(ctx, argv[2]) : std::nullopt;
  if (!adding) return JS_EXCEPTION;
  std::vector<std::string_view> tokens = s->value ? split(*s->value) : std::vector<std::string_view>{};
  bool grew = false;
  for (const std::string& t : *adding) {
    if (std::ranges::find(tokens, std::string_view(t)) != tokens.end()) continue;
    tokens.push_back(t);
    grew = true;
  }
  if (!grew && s->value) return JS_UNDEFINED;
  return new_string(ctx, join(tokens));
}

// tokWithout(id, attr, tokens): the value of the set with the tokens taken
// out, or undefined when nothing is to be written (none was there and the
// attribute is missing).
JSValue n_tok_without(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto s = subject(ctx, realm, argc, argv);
  if (!s) return JS_EXCEPTION;
  auto gone = argc > 2 ? strings_of(ctx, argv[2]) : std::nullopt;
  if (!gone) return JS_EXCEPTION;
  if (!s->value) return JS_UNDEFINED;
  std::vector<std::string_view> kept;
  for (std::string_view t : split(*s->value)) {
    if (std::ranges::find(*gone, t) == gone->end()) kept.push_back(t);
  }
  return new_string(ctx, join(kept));
}

// tokSync(list, id, attr): mirrors the set in the list's indexed properties
// "0", "1", ... (enumerable, configurable, read-only), deletes those past
// its end up to the list's `_n`, stores the new count in `_n` and answers it.
JSValue n_tok_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  JSValueConst list = argv[0];
  if (!JS_IsObject(list)) return JS_ThrowTypeError(ctx, "tokSync: not an object");
  auto s = subject(ctx, realm, argc - 1, argv + 1);
  if (!s) return JS_EXCEPTION;
  std::vector<std::string_view> tokens = s->value ? split(*s->value) : std::vector<std::string_view>{};
  Value before(ctx, JS_GetPropertyStr(ctx, list, "_n"));
  uint32_t had = 0;
  if (before.is_exception() || JS_ToUint32(ctx, &had, before.get()) < 0) return JS_EXCEPTION;
  constexpr int kFlags = JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE | JS_PROP_THROW;
  for (uint32_t i = 0; i < tokens.size(); ++i) {
    if (JS_DefinePropertyValueUint32(ctx, list, i, new_string(ctx, tokens[i]), kFlags) < 0) return JS_EXCEPTION;
  }
  for (uint32_t i = static_cast<uint32_t>(tokens.size()); i < had; ++i) {
    JSAtom key = JS_NewAtomUInt32(ctx, i);
    int gone = JS_DeleteProperty(ctx, list, key, JS_PROP_THROW);
    JS_FreeAtom(ctx, key);
    if (gone < 0) return JS_EXCEPTION;
  }
  JSValue count = JS_NewUint32(ctx, static_cast<uint32_t>(tokens.size()));
  if (JS_SetPropertyStr(ctx, list, "_n", count) < 0) return JS_EXCEPTION;
  return count;
}


}  // namespace js
