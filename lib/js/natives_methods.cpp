// Element and document methods whose plain calls run natively: each is made
// over the built-in script's own method and answers in one call when it is
// called from its own realm, `this` is the realm's own wrapper, the arguments
// are strings and nothing watches the change; every other call goes to the
// script method, which answers the same the long way (conversions that may
// run page code, namespaces other than HTML, mutation records, custom element
// reactions, the attribute hooks, calls from another frame's script).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "js/exec.h"
#include "js/held_strings.h"
#include "js/natives_dom.h"
#include "js/same_bytes.h"

namespace js {

using namespace std::string_view_literals;

// Script strings of attribute values lately answered, by the element and
// attribute they were read from: a value asked for again is answered with
// the string made before when its text is unchanged. A string never
// changes, so an equal text is all a slot needs to match (the place only
// picks the slot); a value is kept until another takes its slot. The
// holder must go before its runtime does. There are 2 << kPlaceBits slots.
template <int kPlaceBits>
class ValueStringsOf {
 public:
  ValueStringsOf() = default;
  ValueStringsOf(const ValueStringsOf&) = delete;
  ValueStringsOf& operator=(const ValueStringsOf&) = delete;
  ~ValueStringsOf() {
    if (!rt_) return;
    for (Slot& slot : slots_) JS_FreeValueRT(rt_, slot.value);
  }

  // The script string of `text`, the value of attribute `name` of element
  // `id`, made or found; an exception on failure. Texts longer than
  // `longest` bytes are made anew.
  JSValue string_of(JSContext* ctx, dom::NodeId id, const void* name, std::string_view text,
                    size_t longest = kLongest) {
    if (text.size() > longest) return new_string(ctx, text);
    // Two slots per place: the newer first.
    Slot* pair = &slots_[place_of(id, name) * 2];
    for (int i = 0; i < 2; i++)
      if (JS_IsString(pair[i].value) && same_bytes(pair[i].text, text)) return JS_DupValue(ctx, pair[i].value);
    JSValue made = new_string(ctx, text);
    if (JS_IsException(made)) return made;
    rt_ = JS_GetRuntime(ctx);
    JS_FreeValueRT(rt_, pair[1].value);
    pair[1] = std::move(pair[0]);
    pair[0].value = JS_DupValue(ctx, made);
    pair[0].text.assign(text);
    return made;
  }

 private:
  // Longer attribute values are copied each time: the copy is most of the
  // work then.
  static constexpr size_t kLongest = 64;
  struct Slot {
    std::string text;
    JSValue value = JS_UNDEFINED;
  };
  // The elements of a list, one after another, take places spread apart.
  static size_t place_of(dom::NodeId id, const void* name) {
    const auto key = static_cast<uint32_t>(id + (reinterpret_cast<uintptr_t>(name) >> 4));
    return (key * 2654435769u) >> (32 - kPlaceBits);
  }

  JSRuntime* rt_ = nullptr;
  std::array<Slot, size_t{2} << kPlaceBits> slots_;
};

using ValueStrings = ValueStringsOf<8>;
// The values of form controls: a form's loop over its fields reads
// thousands again and again, each kept while its text stays, and a string
// of up to a long line is kept (a compare of its bytes costs less than
// converting them). Made at the first read of a control's value.
using ControlValueStrings = ValueStringsOf<12>;
constexpr size_t kLongestValue = 1024;

struct MethodState {
  // Attribute names lowered and tokens, by the script string they came in.
  HeldStrings<std::string> lowered_names;
  HeldStrings<std::string> tokens;
  // createElement's tags lowered, or empty for a tag left to the script.
  HeldStrings<std::string> tags;
  ValueStrings values;
  std::unique_ptr<ControlValueStrings> control_values;
  // The realm's global object, by its address: a method is the realm's
  // own when the global it was made with is this one.
  const void* global = nullptr;
};

namespace {

using dom::NodeId;

// The methods, in the order the script names them to nativeMethod.
enum Method {
  kGetAttribute,
  kHasAttribute,
  kSetAttribute,
  kRemoveAttribute,
  kMatches,
  kClosest,
  kQuerySelector,
  kQuerySelectorAll,
  kCreateElement,
  kTokenContains,  // DOMTokenList's contains: the tokHas native on `this`
  kOwnValue,       // a getter answering the wrapper's own data property `key`
  kNodeType,       // Node's nodeType getter: the nt native on `this`
  // Node's getters of the nodes next to `this` in the tree, and of its
  // document: the wrapper of the node the native names, null for none.
  kParentNode,
  kFirstChild,
  kLastChild,
  kPreviousSibling,
  kNextSibling,
  kOwnerDocument,
  // Element's tagName and Node's nodeName getters: an HTML element's tag
  // upper-cased.
  kTagName,
  kNodeName,
  kDocumentElement,  // Document's documentElement: the wrapper of its first element child
  kNodeContains,     // Node's contains: the contains native on two wrappers
  kConstant,         // a getter answering its key, whatever `this` and the caller
  // The value getters of inputs and textareas: plain_control_value's text
  // of `this`, when it has one.
  kInputValue,
  kTextAreaValue,
  kMethodCount
};

// The bits of RealmState::dom_watch.
constexpr uint8_t kObserved = 1;     // a mutation observer observes a node
constexpr uint8_t kDefining = 2;     // a custom element is defined
constexpr uint8_t kAttrNodes = 4;    // an Attr node was made for an element

// The answer that hands a call to the script method.
JSValue pass() { return JS_UNINITIALIZED; }
bool passed(JSValueConst v) { return JS_VALUE_GET_TAG(v) == JS_TAG_UNINITIALIZED; }

// A string argument's UTF-8, held for the call (an ASCII string is not copied).
class Text {
 public:
  Text(JSContext* ctx, JSValueConst v) : ctx_(ctx), s_(JS_ToCStringLen(ctx, &len_, v)) {}
  ~Text() {
    if (s_) JS_FreeCString(ctx_, s_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  bool ok() const { return s_ != nullptr; }
  std::string_view view() const { return {s_, len_}; }

 private:
  JSContext* ctx_;
  size_t len_ = 0;
  const char* s_;
};

// A value whose string conversion runs no page code and cannot throw.
bool plain_value(JSValueConst v) {
  switch (JS_VALUE_GET_TAG(v)) {
    case JS_TAG_STRING:
    case JS_TAG_STRING_ROPE:
    case JS_TAG_INT:
    case JS_TAG_FLOAT64:
    case JS_TAG_BOOL:
    case JS_TAG_NULL:
    case JS_TAG_UNDEFINED: return true;
    default: return false;
  }
}

// A-Z lowered, as attribute names of HTML elements compare.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether setAttribute takes the (lowered) name, as the attrNameOk native answers.
bool attr_name_ok(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x1f || c == ' ' || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=') return false;
  }
  return true;
}

// Names whose writes the script follows with more than the write: the input
// type, a select's multiple flag and an option's default selectedness,
// slots, canvas sizes, event handler attributes and image and track sources.
bool hooked(std::string_view name) {
  return name == "type" || name == "slot" || name == "name" || name == "width" || name == "height" ||
         name == "src" || name == "multiple" || name == "selected" || (name.size() > 2 && name.starts_with("on"));
}

// The id of an HTML element `self` is this realm's wrapper of, or none;
// inlined, so that the optional stays in registers. An element of an XML
// document keeps the case of attribute names: the methods leave it to the
// script (in_html_document).
[[gnu::always_inline]] inline std::optional<NodeId> html_element(JSContext* ctx, RealmState& realm,
                                                                 JSValueConst self) {
  bool html = false;
  const int64_t id = own_wrapper_node(ctx, realm, self, &html);
  if (id < 0 || !html) return std::nullopt;
  return static_cast<NodeId>(id);
}

// Whether the element `id` belongs to an HTML document, where its attribute
// names are lowered.
[[gnu::always_inline]] inline bool in_html_document(RealmState& realm, NodeId id) {
  return !realm.document->borrow()->in_xml_document(id);
}

[[gnu::noinline]] MethodState& new_method_state(RealmState& realm) {
  realm.methods = std::make_shared<MethodState>();
  JSValue global = JS_GetGlobalObject(realm.context);
  realm.methods->global = JS_VALUE_GET_PTR(global);
  JS_FreeValue(realm.context, global);
  return *realm.methods;
}

// Inlined: every call asks for it.
[[gnu::always_inline]] inline MethodState& method_state(RealmState& realm) {
  return realm.methods ? *realm.methods : new_method_state(realm);
}

// held_text for a string not kept yet.
[[gnu::noinline]] const std::string* held_text_made(JSContext* ctx, HeldStrings<std::string>& held, JSValueConst v,
                                                   std::string& loose, bool lower) {
  Text text(ctx, v);
  if (!text.ok()) return nullptr;
  loose = lower ? lower_ascii(text.view()) : std::string(text.view());
  if (JS_VALUE_GET_TAG(v) != JS_TAG_STRING) return &loose;
  held.keep(ctx, v, std::move(loose));
  return held.find(v);
}

// The text of the string `v`, lowered when `lower` is set: kept in `held`
// for the string until the next call, or in `loose` for a string that is
// not kept (a rope). Null with an exception pending when the string cannot
// be read. Inlined: most calls find their string kept.
[[gnu::always_inline]] inline const std::string* held_text(JSContext* ctx, HeldStrings<std::string>& held,
                                                           JSValueConst v, std::string& loose, bool lower) {
  if (const std::string* kept = held.find(v)) return kept;
  return held_text_made(ctx, held, v, loose, lower);
}

// The attribute name `name` (a string) lowered, as held_text keeps it.
[[gnu::always_inline]] inline const std::string* lowered_name(JSContext* ctx, RealmState& realm, JSValueConst name,
                                                              std::string& loose) {
  return held_text(ctx, method_state(realm).lowered_names, name, loose, true);
}

// DOMTokenList's contains with a string: its text as held_text keeps it.
// Other arguments (converted by the tokHas native) and other objects as
// `this` (an error of the script method) go the long way.
JSValue token_contains(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv) {
  if (argc < 1 || !JS_IsString(argv[0])) return pass();
  std::string loose;
  const std::string* token = held_text(ctx, method_state(realm).tokens, argv[0], loose, false);
  if (!token) return JS_EXCEPTION;
  std::optional<bool> has = token_list_holds(self, *token);
  return has ? JS_NewBool(ctx, *has) : pass();
}

JSValue get_attribute(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv,
                      bool has) {
  if (argc < 1 || !JS_IsString(argv[0])) return pass();
  auto id = html_element(ctx, realm, self);
  if (!id) return pass();
  std::string loose;
  const std::string* lowered = lowered_name(ctx, realm, argv[0], loose);
  if (!lowered) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  const dom::ElementData* e = in_range(*doc, *id) ? doc->element(*id) : nullptr;
  if (!e || doc->in_xml_document(*id)) return pass();
  // The first attribute of the name, as ElementData::get_attribute finds it.
  const std::string* value = nullptr;
  for (const dom::Attribute& a : e->attrs) {
    if (same_bytes(a.name, *lowered)) {
      value = &a.value;
      break;
    }
  }
  if (has) return JS_NewBool(ctx, value != nullptr);
  return value ? realm.methods->values.string_of(ctx, *id, lowered, *value) : JS_NULL;
}

JSValue set_attribute(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv) {
  if (argc < 2 || !JS_IsString(argv[0]) || !plain_value(argv[1]) || realm.dom_watch != 0) return pass();
  auto id = html_element(ctx, realm, self);
  if (!id || !in_html_document(realm, *id)) return pass();
  std::string loose;
  const std::string* name = lowered_name(ctx, realm, argv[0], loose);
  if (!name) return JS_EXCEPTION;
  if (!attr_name_ok(*name) || hooked(*name)) return pass();
  // Under a policy a style text is judged by the script's path.
  if (realm.content_security && *name == "style") return pass();
  Text value(ctx, argv[1]);
  if (!value.ok()) return JS_EXCEPTION;
  write_attribute(realm, *id, *name, value.view());
  return JS_UNDEFINED;
}

JSValue remove_attribute(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv) {
  if (argc < 1 || !JS_IsString(argv[0]) || realm.dom_watch != 0) return pass();
  auto id = html_element(ctx, realm, self);
  if (!id || !in_html_document(realm, *id)) return pass();
  std::string loose;
  const std::string* lowered = lowered_name(ctx, realm, argv[0], loose);
  if (!lowered) return JS_EXCEPTION;
  if (hooked(*lowered)) return pass();
  erase_attribute(realm, *id, *lowered);
  return JS_UNDEFINED;
}

// The selector methods: a text that does not parse goes to the script
// method, which throws its error.
JSValue select_call(JSContext* ctx, RealmState& realm, Method method, JSValueConst self, int argc,
                    JSValueConst* argv) {
  if (argc < 1 || !JS_IsString(argv[0])) return pass();
  auto id = own_wrapper_id(ctx, realm, self);
  if (!id) return pass();
  bool failed = false;
  SelectorsRef loose;
  const SelectorsRef& list = selectors_of(ctx, realm, argv[0], loose, &failed);
  if (failed) return JS_EXCEPTION;
  if (!list) return pass();
  switch (method) {
    case kMatches: return JS_NewBool(ctx, selector_matches(realm, *id, *list));
    case kClosest: {
      auto found = selector_closest(realm, *id, *list);
      return found ? wrapper_of(ctx, realm, *found) : JS_NULL;
    }
    case kQuerySelector: {
      auto found = selector_first(realm, *id, list);
      return found ? wrapper_of(ctx, realm, *found) : JS_NULL;
    }
    default: return node_list_of(ctx, realm, selector_select(realm, *id, list, false));
  }
}

// Tag names the script's check takes at once: an ASCII letter, then ASCII
// without white space, quotes, '>', '/', '=' or controls. Others (non-ASCII
// and XML-style names) go to the script.
bool plain_tag(std::string_view tag) {
  if (tag.empty()) return false;
  const char first = tag[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (char c : tag) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x80 || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=') return false;
  }
  return true;
}

// The tag createElement makes for the string `v`, lowered, as held_text
// keeps it; empty for a tag plain_tag leaves to the script and for a script
// element, which the script marks as made by script.
const std::string* created_tag(JSContext* ctx, RealmState& realm, JSValueConst v, std::string& loose) {
  HeldStrings<std::string>& held = method_state(realm).tags;
  if (const std::string* kept = held.find(v)) return kept;
  Text tag(ctx, v);
  if (!tag.ok()) return nullptr;
  loose = plain_tag(tag.view()) ? lower_ascii(tag.view()) : std::string();
  if (loose == "script"sv) loose.clear();
  if (JS_VALUE_GET_TAG(v) != JS_TAG_STRING) return &loose;
  held.keep(ctx, v, std::move(loose));
  return held.find(v);
}

// createElement(tag) without options while no custom element is defined.
JSValue create_element(JSContext* ctx, RealmState& realm, JSValueConst self, int argc, JSValueConst* argv) {
  if (argc < 1 || !JS_IsString(argv[0]) || (argc > 1 && !JS_IsUndefined(argv[1])) ||
      (realm.dom_watch & kDefining)) {
    return pass();
  }
  // Another document's elements are its own: the script makes them.
  const auto self_id = own_wrapper_id(ctx, realm, self);
  if (!self_id || *self_id != 0) return pass();
  std::string loose;
  const std::string* name = created_tag(ctx, realm, argv[0], loose);
  if (!name) return JS_EXCEPTION;
  if (name->empty()) return pass();
  realm.dirty = true;
  NodeId id;
  {
    auto doc = realm.document->borrow_mut();
    id = doc->create_element(*name, {});
    if (*name == "svg"sv) doc->mark_html_svg(id);
  }
  return wrapper_of(ctx, realm, id);
}

// The getter's value when `self` holds `key` as an own data property (a
// token list made on first use, say), which is what the script getter then
// answers: the key is the realm's own hidden symbol, so the object is one
// of its wrappers, or made from one, and not another realm's. Only plain
// objects are asked, whose own properties run no page script.
// A symbol key comes with its atom (`atom`, see n_native_method), which the
// symbol keeps alive; another key is made an atom per call.
JSValue own_value(JSContext* ctx, RealmState& realm, JSValueConst self, JSValueConst key, JSValueConst atom) {
  if (!plain_object(realm, self)) return pass();
  if (JS_VALUE_GET_TAG(atom) == JS_TAG_INT) {
    JSValueConst value = JS_GetOwnDataProperty(self, static_cast<JSAtom>(JS_VALUE_GET_INT(atom)));
    return passed(value) ? pass() : JS_DupValue(ctx, value);
  }
  JSAtom made = JS_ValueToAtom(ctx, key);
  if (made == JS_ATOM_NULL) return JS_EXCEPTION;
  JSValueConst value = JS_GetOwnDataProperty(self, made);
  JS_FreeAtom(ctx, made);
  return passed(value) ? pass() : JS_DupValue(ctx, value);
}

using TreeNative = JSValue (*)(JSContext*, RealmState&, int, JSValueConst*);

// The wrapper of the node the native `link` answers for `self`'s node, or
// null when it answers none, as the script's W(N.link(this[ID])) answers.
JSValue tree_link(JSContext* ctx, RealmState& realm, JSValueConst self, TreeNative link) {
  auto id = own_wrapper_id(ctx, realm, self);
  if (!id) return pass();
  JSValue arg = JS_NewUint32(ctx, *id);
  JSValue found = link(ctx, realm, 1, &arg);
  if (JS_VALUE_GET_TAG(found) != JS_TAG_INT) {
    JS_FreeValue(ctx, found);
    return pass();
  }
  const int32_t n = JS_VALUE_GET_INT(found);
  return n < 0 ? JS_NULL : wrapper_of(ctx, realm, static_cast<NodeId>(n));
}

// The name the control values' slots are placed by (they have slots of
// their own).
constexpr char kValueSlot = 0;

// A control's value as the script getter answers it, for the cases
// plain_control_value knows; the string made for the same text before
// when there is one.
JSValue control_value(JSContext* ctx, RealmState& realm, JSValueConst self) {
  auto id = html_element(ctx, realm, self);
  if (!id) return pass();
  std::optional<std::string> value = plain_control_value(realm, *id);
  if (!value) return pass();
  MethodState& state = method_state(realm);
  if (!state.control_values) state.control_values = std::make_unique<ControlValueStrings>();
  return state.control_values->string_of(ctx, *id, &kValueSlot, *value, kLongestValue);
}

JSValue fast_call(JSContext* ctx, RealmState& realm, Method method, JSValueConst self, int argc,
                  JSValueConst* argv, const JSValue* data) {
  JSValueConst key = data[2];
  switch (method) {
    case kGetAttribute: return get_attribute(ctx, realm, self, argc, argv, false);
    case kHasAttribute: return get_attribute(ctx, realm, self, argc, argv, true);
    case kSetAttribute: return set_attribute(ctx, realm, self, argc, argv);
    case kRemoveAttribute: return remove_attribute(ctx, realm, self, argc, argv);
    case kCreateElement: return create_element(ctx, realm, self, argc, argv);
    case kTokenContains: return token_contains(ctx, realm, self, argc, argv);
    case kOwnValue: return own_value(ctx, realm, self, key, data[4]);
    case kNodeType: {
      auto id = own_wrapper_id(ctx, realm, self);
      if (!id) return pass();
      JSValue arg = JS_NewUint32(ctx, *id);
      return n_nt(ctx, realm, 1, &arg);
    }
    case kParentNode: return tree_link(ctx, realm, self, n_par);
    case kFirstChild: return tree_link(ctx, realm, self, n_fc);
    case kLastChild: return tree_link(ctx, realm, self, n_lc);
    case kPreviousSibling: return tree_link(ctx, realm, self, n_ps);
    case kNextSibling: return tree_link(ctx, realm, self, n_nx);
    case kOwnerDocument: return tree_link(ctx, realm, self, n_owner_doc);
    case kDocumentElement: return tree_link(ctx, realm, self, n_fe);
    case kNodeContains: {
      // Any other argument (null, a node of another realm) goes to the
      // script, which answers as the native would for its ids.
      auto id = own_wrapper_id(ctx, realm, self);
      auto other = id && argc > 0 ? own_wrapper_id(ctx, realm, argv[0]) : std::nullopt;
      if (!other) return pass();
      JSValue args[2] = {JS_NewUint32(ctx, *id), JS_NewUint32(ctx, *other)};
      return n_contains(ctx, realm, 2, args);
    }
    case kTagName:
    case kNodeName: {
      std::optional<JSValue> name = html_tag_name(ctx, realm, self);
      return name ? *name : pass();
    }
    case kInputValue:
    case kTextAreaValue: return control_value(ctx, realm, self);
    default: return select_call(ctx, realm, method, self, argc, argv);
  }
}

// Whether the calling context's realm, `realm`, is the realm whose global
// object is `global`: a method runs in its caller's context, and another
// frame's realm holds another document.
bool own_realm(RealmState& realm, JSValueConst global) {
  return method_state(realm).global == JS_VALUE_GET_PTR(global);
}

// The method itself: data[0] is the script method, data[1] the global object
// of its realm, data[2] the getter's key, data[3] the member's key in the
// realms' tables of node members (a string) or undefined: called on another
// same-origin frame's node, the method runs that frame's member; data[4] is
// the atom of a symbol key, as an int, or undefined.
JSValue method_entry(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int magic, JSValue* data) {
  auto* realm = static_cast<RealmState*>(JS_GetContextOpaque(ctx));
  if (magic == kConstant) return JS_DupValue(ctx, data[2]);
  if (realm && own_realm(*realm, data[1])) {
    JSValue r = fast_call(ctx, *realm, static_cast<Method>(magic), self, argc, argv, data);
    if (!passed(r)) return r;
  }
  if (JS_IsString(data[3])) {
    if (auto forwarded = call_in_home_realm(ctx, data[1], data[3], self, argc, argv)) return *forwarded;
  }
  return JS_Call(ctx, data[0], self, argc, argv);
}

}  // namespace

// nativeMethod(kind, method, key, member): the method of that kind over the
// script's `method`, with its name and length; `key` is a getter's property
// key, `member` the method's key among the node members (see method_entry).
JSValue n_native_method(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto kind = arg_int(ctx, argc, argv, 0);
  if (!kind) return JS_EXCEPTION;
  if (*kind < 0 || *kind >= kMethodCount || !JS_IsFunction(ctx, argv[1])) {
    return JS_ThrowTypeError(ctx, "nativeMethod: bad arguments");
  }
  Value name(ctx, JS_GetPropertyStr(ctx, argv[1], "name"));
  Value length(ctx, JS_GetPropertyStr(ctx, argv[1], "length"));
  int32_t count = 0;
  if (name.is_exception() || length.is_exception() || JS_ToInt32(ctx, &count, length.get()) < 0) return JS_EXCEPTION;
  Value global(ctx, JS_GetGlobalObject(ctx));
  JSValueConst key = argc > 2 ? argv[2] : JS_UNDEFINED;
  // A symbol's atom lives as long as the symbol, which data[2] holds.
  JSValue atom = JS_UNDEFINED;
  if (JS_IsSymbol(key)) {
    const JSAtom a = JS_ValueToAtom(ctx, key);
    if (a == JS_ATOM_NULL) return JS_EXCEPTION;
    JS_FreeAtom(ctx, a);
    atom = JS_NewInt32(ctx, static_cast<int32_t>(a));
  }
  JSValueConst data[5] = {argv[1], global.get(), key, argc > 3 ? argv[3] : JS_UNDEFINED, atom};
  Value fn(ctx, JS_NewCFunctionData(ctx, method_entry, count, *kind, 5, data));
  if (fn.is_exception()) return JS_EXCEPTION;
  if (JS_DefinePropertyValueStr(ctx, fn.get(), "name", JS_DupValue(ctx, name.get()), JS_PROP_CONFIGURABLE) < 0) {
    return JS_EXCEPTION;
  }
  return fn.release();
}

// domWatch(bits): what watches the tree now (1: mutation observers, 2: custom
// element definitions, 4: Attr nodes); the native methods write only while
// nothing does.
JSValue n_dom_watch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto bits = arg_int(ctx, argc, argv, 0);
  if (!bits) return JS_EXCEPTION;
  realm.dom_watch = static_cast<uint8_t>(*bits & (kObserved | kDefining | kAttrNodes));
  return JS_UNDEFINED;
}

}  // namespace js
