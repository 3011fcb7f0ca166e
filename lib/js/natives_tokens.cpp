// The token lists behind DOMTokenList: native objects over one attribute of
// one element. A list keeps the attribute's tokens (split on ASCII white
// space, each token once, in first-seen order) beside the value they were
// split from and splits again only when the value changed; its indexed
// properties are answered from those tokens when a page reads them, so
// getting a list or calling its methods builds nothing in script.
#include <algorithm>

#include "js/exec.h"
#include "js/natives_dom.h"
#include "js/same_bytes.h"

namespace js {

namespace {

using dom::NodeId;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && is_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i == start) break;
    std::string_view token = s.substr(start, i - start);
    if (std::ranges::find(out, token) == out.end()) out.emplace_back(token);
  }
  return out;
}

std::string join(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

bool holds(const std::vector<std::string>& tokens, std::string_view t) {
  for (const std::string& token : tokens)
    if (same_bytes(token, t)) return true;
  return false;
}

struct TokenList {
  // The document of the realm that made the list, which holds its element:
  // a script of another frame reads the list from it too.
  base::RcCell<dom::Document> doc;
  NodeId id = 0;
  std::string attr;
  // The attribute value `tokens` were split from; none while the attribute
  // is missing.
  std::optional<std::string> seen;
  std::vector<std::string> tokens;
  bool split_once = false;
};

JSClassID list_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

void free_list(JSRuntime*, JSValue v) { delete static_cast<TokenList*>(JS_GetOpaque(v, list_class())); }

// The value of the list's attribute now (the first attribute of its name,
// as ElementData::get_attribute finds it), or null when the attribute or
// the element is gone.
const std::string* current_value(const dom::Document& doc, const TokenList& list) {
  const dom::ElementData* e = in_range(doc, list.id) ? doc.element(list.id) : nullptr;
  if (!e) return nullptr;
  for (const dom::Attribute& a : e->attrs)
    if (same_bytes(a.name, list.attr)) return &a.value;
  return nullptr;
}

// Brings the kept tokens up to the attribute's value.
void refresh(TokenList& list) {
  auto doc = list.doc->borrow();
  const std::string* value = current_value(*doc, list);
  if (list.split_once && (value != nullptr) == list.seen.has_value() && (!value || same_bytes(*value, *list.seen))) {
    return;
  }
  list.seen = value ? std::optional<std::string>(*value) : std::nullopt;
  list.tokens = value ? split(*value) : std::vector<std::string>{};
  list.split_once = true;
}

TokenList* list_of(JSContext* ctx, JSValueConst v) {
  return static_cast<TokenList*>(JS_GetOpaque2(ctx, v, list_class()));
}

// The list of the call's first argument, brought up to date.
TokenList* fresh_list(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return nullptr;
  TokenList* list = list_of(ctx, argv[0]);
  if (list) refresh(*list);
  return list;
}

// The indexed properties: read-only, enumerable and configurable, one per
// token. What a page puts on the list under other keys is in the object's
// own layout, where the engine finds it before asking here.
int own_property(JSContext* ctx, JSPropertyDescriptor* desc, JSValueConst obj, JSAtom prop) {
  auto* list = static_cast<TokenList*>(JS_GetOpaque(obj, list_class()));
  auto index = small_index(ctx, prop);
  if (!index || !list) return 0;
  refresh(*list);
  if (*index >= list->tokens.size()) return 0;
  if (desc) {
    desc->flags = JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE;
    desc->value = new_string(ctx, list->tokens[*index]);
    desc->getter = JS_UNDEFINED;
    desc->setter = JS_UNDEFINED;
  }
  return 1;
}

int own_property_names(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, JSValueConst obj) {
  *tab = nullptr;
  *len = 0;
  auto* list = static_cast<TokenList*>(JS_GetOpaque(obj, list_class()));
  if (!list) return 0;
  refresh(*list);
  const auto n = static_cast<uint32_t>(list->tokens.size());
  return list_own_keys(ctx, tab, len, n, JS_UNDEFINED);
}

// A token cannot be deleted; the engine deletes the keys of the layout
// itself, and any other key is not there.
int delete_property(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  if (small_index(ctx, prop)) return own_property(ctx, nullptr, obj, prop) ? 0 : 1;
  return 1;
}

// No index can be defined (a list has no indexed setter); other keys define
// as on an ordinary object.
// A new key on a list made non-extensible: a TypeError when the caller asks
// for one, false otherwise.
int refuse_new_key(JSContext* ctx, JSAtom, JSValueConst, JSValueConst, JSValueConst, int flags) {
  if (!(flags & JS_PROP_THROW)) return 0;
  JS_ThrowTypeError(ctx, "Cannot define property, object is not extensible");
  return -1;
}

int define_property(JSContext* ctx, JSValueConst obj, JSAtom prop, JSValueConst val, JSValueConst getter,
                    JSValueConst setter, int flags) {
  if (array_index(ctx, prop)) {
    if (flags & JS_PROP_THROW) {
      JS_ThrowTypeError(ctx, "Failed to set an indexed property on 'DOMTokenList': Indexed property setter is "
                             "not supported.");
      return -1;
    }
    return 0;
  }
  // A key already in the layout is changed there by the engine, which asks
  // here only for a new one.
  if (!JS_IsExtensible(ctx, obj)) return refuse_new_key(ctx, prop, val, getter, setter, flags);
  return JS_DefineProperty(ctx, obj, prop, val, getter, setter, flags | JS_PROP_NO_EXOTIC);
}

// Only indexes are the hooks' keys: named reads, the methods' above all,
// pass over a list as over an ordinary object.
JSClassExoticMethods kExotic = {own_property, own_property_names, delete_property, define_property,
                                nullptr,      nullptr,            nullptr,         nullptr,
                                nullptr,      nullptr,            nullptr,         1};

// The strings of a script array (read by index, never through its prototype).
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

std::optional<std::string> string_of(JSContext* ctx, JSValueConst v) {
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, v);
  if (!s) return std::nullopt;
  std::string out(s, size);
  JS_FreeCString(ctx, s);
  return out;
}

// A token that is to be added: not empty and free of ASCII white space.
bool valid_token(JSContext* ctx, std::string_view t) {
  constexpr std::string_view kWhy =
      "Failed to execute 'add' on 'DOMTokenList': The token provided must not be empty or contain whitespace.";
  if (t.empty()) {
    throw_dom(ctx, "SyntaxError", kWhy);
    return false;
  }
  if (std::ranges::any_of(t, is_space)) {
    throw_dom(ctx, "InvalidCharacterError", kWhy);
    return false;
  }
  return true;
}

enum class Edit : int32_t { Add = 0, Remove = 1, Toggle = 2, Replace = 3, SetValue = 4 };

// What an edit comes to: the value to write (none: nothing is written), the
// set that value holds, and the edit's answer.
struct Outcome {
  std::optional<std::string> write;
  bool result = false;
  std::vector<std::string> tokens;
};
Outcome writing(std::vector<std::string> tokens, bool result) {
  std::string value = join(tokens);
  return Outcome{std::move(value), result, std::move(tokens)};
}

std::optional<Outcome> add(JSContext* ctx, const TokenList& list, JSValueConst tokens) {
  auto adding = strings_of(ctx, tokens);
  if (!adding) return std::nullopt;
  for (const std::string& t : *adding) {
    if (!valid_token(ctx, t)) return std::nullopt;
  }
  std::vector<std::string> next = list.tokens;
  for (std::string& t : *adding) {
    if (!holds(next, t)) next.push_back(std::move(t));
  }
  // Nothing is written when no token is new and the attribute is there.
  if (next.size() == list.tokens.size() && list.seen) return Outcome{};
  return writing(std::move(next), false);
}

std::optional<Outcome> remove(JSContext* ctx, const TokenList& list, JSValueConst tokens) {
  auto gone = strings_of(ctx, tokens);
  if (!gone) return std::nullopt;
  if (!list.seen) return Outcome{};
  std::vector<std::string> kept;
  for (const std::string& t : list.tokens) {
    if (!holds(*gone, t)) kept.push_back(t);
  }
  return writing(std::move(kept), false);
}

// force: 0 when not given, 1 for true, 2 for false.
std::optional<Outcome> toggle(JSContext* ctx, const TokenList& list, JSValueConst token_v, JSValueConst force_v) {
  auto token = string_of(ctx, token_v);
  if (!token) return std::nullopt;
  int32_t force = 0;
  if (JS_ToInt32(ctx, &force, force_v) < 0) return std::nullopt;
  if (holds(list.tokens, *token)) {
    if (force == 1) return Outcome{std::nullopt, true};
    std::vector<std::string> kept;
    for (const std::string& t : list.tokens) {
      if (t != *token) kept.push_back(t);
    }
    return writing(std::move(kept), false);
  }
  if (force == 2) return Outcome{std::nullopt, false};
  if (!valid_token(ctx, *token)) return std::nullopt;
  std::vector<std::string> next = list.tokens;
  next.push_back(*token);
  return writing(std::move(next), true);
}

std::optional<Outcome> replace(JSContext* ctx, const TokenList& list, JSValueConst old_v, JSValueConst new_v) {
  auto old_token = string_of(ctx, old_v);
  if (!old_token) return std::nullopt;
  auto new_token = string_of(ctx, new_v);
  if (!new_token) return std::nullopt;
  if (!holds(list.tokens, *old_token)) return Outcome{std::nullopt, false};
  std::vector<std::string> next;
  for (const std::string& t : list.tokens) {
    const std::string& kept = t == *old_token ? *new_token : t;
    if (!holds(next, kept)) next.push_back(kept);
  }
  return writing(std::move(next), true);
}

std::optional<Outcome> outcome_of(JSContext* ctx, const TokenList& list, Edit op, JSValueConst a, JSValueConst b) {
  switch (op) {
    case Edit::Add: return add(ctx, list, a);
    case Edit::Remove: return remove(ctx, list, a);
    case Edit::Toggle: return toggle(ctx, list, a, b);
    case Edit::Replace: return replace(ctx, list, a, b);
    case Edit::SetValue: {
      auto value = string_of(ctx, a);
      if (!value) return std::nullopt;
      std::vector<std::string> tokens = split(*value);
      return Outcome{std::move(*value), false, std::move(tokens)};
    }
  }
  JS_ThrowRangeError(ctx, "tokEdit: no such edit");
  return std::nullopt;
}

// A write of the class attribute has no consequence beyond the attribute
// itself while nothing observes the page's mutations: the native may make it.
bool writes_quietly(const TokenList& list, bool nothing_watches) { return nothing_watches && list.attr == "class"; }

}  // namespace

// The index an atom names when it is a small array index: such atoms are
// tagged integers (checked once against the engine), and a list never holds
// more tokens than a tagged integer counts.
int64_t small_index_of(JSContext* ctx, JSAtom atom) {
  constexpr uint32_t kTag = 1u << 31;
  static const bool tagged = [ctx] {
    JSAtom seven = JS_NewAtomUInt32(ctx, 7);
    const bool same = seven == (7u | kTag);
    JS_FreeAtom(ctx, seven);
    return same;
  }();
  if (tagged) return (atom & kTag) ? int64_t{atom & ~kTag} : -1;
  Value key(ctx, JS_AtomToValue(ctx, atom));
  if (!JS_IsNumber(key.get())) return -1;
  uint32_t n = 0;
  if (JS_ToUint32(ctx, &n, key.get()) < 0) return -1;
  return n;
}

// Whether the key is an array index ("0" to "4294967294", written without
// leading zeros): the keys a list or a style declaration answers for itself
// and never lets a page define.
bool array_index(JSContext* ctx, JSAtom atom) {
  if (small_index(ctx, atom)) return true;
  const char* s = JS_AtomToCString(ctx, atom);
  if (!s) return false;
  std::string_view text(s);
  bool digits = !text.empty() && text.size() <= 10 && (text == "0" || text[0] != '0') &&
                std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  JS_FreeCString(ctx, s);
  return digits && std::stoull(std::string(text)) < 0xffffffffull;
}

int list_own_keys(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, uint32_t count, JSValueConst extra_keys) {
  *tab = nullptr;
  *len = 0;
  JSPropertyEnum* more = nullptr;
  uint32_t extra = 0;
  constexpr int kAllKeys = JS_GPN_STRING_MASK | JS_GPN_SYMBOL_MASK;
  if (JS_IsObject(extra_keys) && JS_GetOwnPropertyNames(ctx, &more, &extra, extra_keys, kAllKeys) < 0) return -1;
  if (count + extra == 0) return 0;
  auto* out = static_cast<JSPropertyEnum*>(js_malloc(ctx, sizeof(JSPropertyEnum) * (count + extra)));
  if (!out) {
    for (uint32_t i = 0; i < extra; ++i) JS_FreeAtom(ctx, more[i].atom);
    js_free(ctx, more);
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    out[i].is_enumerable = 1;
    out[i].atom = JS_NewAtomUInt32(ctx, i);
  }
  for (uint32_t i = 0; i < extra; ++i) out[count + i] = more[i];
  js_free(ctx, more);
  *tab = out;
  *len = count + extra;
  return 0;
}

int define_list_key(JSContext* ctx, JSValueConst obj, JSValue* extra, JSAtom prop, JSValueConst val,
                    JSValueConst getter, JSValueConst setter, int flags, RefuseKey refuse) {
  if (!JS_IsObject(*extra)) {
    *extra = JS_NewObjectProto(ctx, JS_NULL);
    if (JS_IsException(*extra)) {
      *extra = JS_UNDEFINED;
      return -1;
    }
  }
  const int has = JS_GetOwnProperty(ctx, nullptr, *extra, prop);
  if (has < 0) return -1;
  if (!has && !JS_IsExtensible(ctx, obj)) return refuse(ctx, prop, val, getter, setter, flags);
  return JS_DefineProperty(ctx, *extra, prop, val, getter, setter, flags);
}

// tokList(proto, id, attr): a new token list over the element's attribute.
JSValue n_tok_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 1);
  if (!id) return JS_EXCEPTION;
  auto attr = arg_string(ctx, argc, argv, 2);
  if (!attr) return JS_EXCEPTION;
  JSRuntime* rt = JS_GetRuntime(ctx);
  const JSClassID id_class = list_class();
  if (!JS_IsRegisteredClass(rt, id_class)) {
    static const JSClassDef def = {"DOMTokenList", free_list, nullptr, nullptr, &kExotic};
    if (JS_NewClass(rt, id_class, &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  JSValue obj = JS_NewObjectProtoClass(ctx, argv[0], id_class);
  if (JS_IsException(obj)) return obj;
  JS_SetOpaque(obj, new TokenList{realm.document, *id, std::move(*attr), std::nullopt, {}, false});
  return obj;
}

// tokMoved(list, proto, id): the token list of an element that moved in
// from another frame's document becomes this realm's list over the same
// attribute of `id`, with `proto`: the same object, read and written here.
JSValue n_tok_moved(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 3)) return JS_EXCEPTION;
  TokenList* list = list_of(ctx, argv[0]);
  if (!list) return JS_EXCEPTION;
  auto id = arg_node(ctx, argc, argv, 2);
  if (!id) return JS_EXCEPTION;
  if (!JS_IsObject(argv[1]) || JS_SetPrototype(ctx, argv[0], argv[1]) < 0) {
    return JS_IsException(argv[1]) ? JS_EXCEPTION : JS_ThrowTypeError(ctx, "tokMoved: bad prototype");
  }
  list->doc = realm.document;
  list->id = *id;
  list->seen.reset();
  list->tokens.clear();
  list->split_once = false;
  return JS_UNDEFINED;
}

// tokLength(list): how many tokens the list holds.
JSValue n_tok_length(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  TokenList* list = fresh_list(ctx, realm, argc, argv);
  if (!list) return JS_EXCEPTION;
  return JS_NewUint32(ctx, static_cast<uint32_t>(list->tokens.size()));
}

// tokValue(list): the attribute's value, "" when it is missing.
JSValue n_tok_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  TokenList* list = fresh_list(ctx, realm, argc, argv);
  if (!list) return JS_EXCEPTION;
  return new_string(ctx, list->seen ? *list->seen : std::string_view());
}

// tokItem(list, index): the token at the index, or null.
JSValue n_tok_item(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  TokenList* list = fresh_list(ctx, realm, argc, argv);
  if (!list) return JS_EXCEPTION;
  uint32_t index = 0;
  if (argc < 2 || JS_ToUint32(ctx, &index, argv[1]) < 0) return JS_EXCEPTION;
  return index < list->tokens.size() ? new_string(ctx, list->tokens[index]) : JS_NULL;
}

// tokHas(list, token): whether the token is in the set. The token is
// converted before the set is read (its conversion may run page code that
// changes the attribute) and compared where the conversion left it.
JSValue n_tok_has(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  TokenList* list = list_of(ctx, argv[0]);
  if (!list) return JS_EXCEPTION;
  size_t size = 0;
  const char* token = argc > 1 ? JS_ToCStringLen(ctx, &size, argv[1]) : nullptr;
  if (argc > 1 && !token) return JS_EXCEPTION;
  refresh(*list);
  const bool has = holds(list->tokens, token ? std::string_view(token, size) : std::string_view("undefined"));
  if (token) JS_FreeCString(ctx, token);
  return JS_NewBool(ctx, has);
}

std::optional<bool> token_list_holds(JSValueConst list, std::string_view token) {
  auto* held = static_cast<TokenList*>(JS_GetOpaque(list, list_class()));
  if (!held) return std::nullopt;
  refresh(*held);
  return holds(held->tokens, token);
}

// tokEdit(list, edit, a, b, nothingWatches): runs an edit of the set (add or
// remove the tokens of array a, toggle token a with force b, replace a by b,
// set the value a) and answers its boolean result. A write the native may
// make quietly it makes itself; otherwise it answers [id, attr, value,
// result] and leaves the write to the mutation core.
JSValue n_tok_edit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  TokenList* list = fresh_list(ctx, realm, argc, argv);
  if (!list) return JS_EXCEPTION;
  // Another frame's list is its realm's to change: this realm would write
  // into its own document.
  if (list->doc.get() != realm.document.get()) return JS_ThrowTypeError(ctx, "Illegal invocation");
  int32_t op = 0;
  if (JS_ToInt32(ctx, &op, argv[1]) < 0) return JS_EXCEPTION;
  auto outcome = outcome_of(ctx, *list, static_cast<Edit>(op), argv[2], argv[3]);
  if (!outcome) return JS_EXCEPTION;
  if (!outcome->write) return JS_NewBool(ctx, outcome->result);
  if (writes_quietly(*list, JS_ToBool(ctx, argv[4]))) {
    write_attribute(realm, list->id, list->attr, *outcome->write);
    // The written value holds the set just computed.
    list->tokens = std::move(outcome->tokens);
    list->seen = std::move(outcome->write);
    return JS_NewBool(ctx, outcome->result);
  }
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  JS_SetPropertyUint32(ctx, out, 0, JS_NewUint32(ctx, list->id));
  JS_SetPropertyUint32(ctx, out, 1, new_string(ctx, list->attr));
  JS_SetPropertyUint32(ctx, out, 2, new_string(ctx, *outcome->write));
  JS_SetPropertyUint32(ctx, out, 3, JS_NewBool(ctx, outcome->result));
  return out;
}

}  // namespace js
