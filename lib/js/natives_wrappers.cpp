// Node wrappers made natively: the wrapper of a node id found in the
// script's wrapper array or, for the common nodes (text, comments, document
// fragments and elements of the HTML, SVG and XML class tables), made, stored
// and answered in one call; every other node is handed to the script's own
// maker. The
// static node lists of querySelectorAll are built here too.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

using namespace std::string_view_literals;

using dom::NodeId;

// The prototype of the wrappers of one tag and the tag as a string, made
// once: strings never change, so every wrapper of the tag can hold the same.
struct TagClass {
  JSValue proto = JS_UNDEFINED;
  JSValue tag = JS_UNDEFINED;
  // The tag upper-cased, the tagName of an HTML element: made when first
  // asked for.
  JSValue upper = JS_UNDEFINED;
};

// A class table by tag, and the tag it was asked for last with its entry
// (none for a tag it does not list). The entries never move: the table is
// filled once, when it is set up.
struct ClassTable {
  std::unordered_map<std::string, TagClass> tags;
  mutable std::string last_name;
  mutable const TagClass* last = nullptr;
  mutable bool last_asked = false;
};

struct WrapState {
  JSContext* ctx = nullptr;
  // The wrapper array (node id -> wrapper, undefined where none), the hidden
  // keys of a wrapper and the script function that makes and stores the
  // wrapper of any node this file leaves to it.
  JSValue array = JS_UNDEFINED;
  JSAtom id_key = JS_ATOM_NULL, tag_key = JS_ATOM_NULL, prototype_key = JS_ATOM_NULL;
  JSValue slow = JS_UNDEFINED;
  JSValue text = JS_UNDEFINED, comment = JS_UNDEFINED, fragment = JS_UNDEFINED, unknown = JS_UNDEFINED,
          svg_element = JS_UNDEFINED, xml_element = JS_UNDEFINED;
  // The NodeList constructor: a list takes its `prototype` as it is then.
  JSValue node_list = JS_UNDEFINED;
  // Prototypes by tag; undefined marks a tag left to the script maker.
  ClassTable html, svg;
  // Ids whose element the script classes itself (namespaced by its maker).
  std::vector<bool> marked;
  // The prototypes of the HTML class table (and of unknown HTML elements):
  // an element whose wrapper has one of them is in the HTML namespace.
  std::unordered_set<const void*> html_protos;
  // Prototypes lately asked about and whether html_protos holds them.
  struct ProtoSeen {
    const void* proto = nullptr;
    bool html = false;
  };
  std::array<ProtoSeen, 8> proto_seen{};
  // The class of the plain objects wrappers are made as.
  JSClassID plain_class = 0;

  ~WrapState() {
    if (!ctx) return;
    for (JSValue v : {array, slow, text, comment, fragment, unknown, svg_element, xml_element, node_list}) {
      JS_FreeValue(ctx, v);
    }
    for (auto* table : {&html, &svg}) {
      for (auto& [tag, made] : table->tags) {
        JS_FreeValue(ctx, made.proto);
        JS_FreeValue(ctx, made.tag);
        JS_FreeValue(ctx, made.upper);
      }
    }
    JS_FreeAtom(ctx, id_key);
    JS_FreeAtom(ctx, tag_key);
    JS_FreeAtom(ctx, prototype_key);
  }
};

namespace {

// The prototype a class gives its instances, when that can never change
// (its `prototype` is neither writable nor configurable, as for every class
// declaration); undefined otherwise, which leaves its tag to the script.
JSValue fixed_prototype(JSContext* ctx, JSValueConst cls) {
  if (!JS_IsObject(cls)) return JS_UNDEFINED;
  JSAtom key = JS_NewAtom(ctx, "prototype");
  JSPropertyDescriptor d;
  int has = JS_GetOwnProperty(ctx, &d, cls, key);
  JS_FreeAtom(ctx, key);
  if (has < 0) JS_FreeValue(ctx, JS_GetException(ctx));
  if (has <= 0) return JS_UNDEFINED;
  JS_FreeValue(ctx, d.getter);
  JS_FreeValue(ctx, d.setter);
  if ((d.flags & (JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE | JS_PROP_GETSET)) || !JS_IsObject(d.value)) {
    JS_FreeValue(ctx, d.value);
    return JS_UNDEFINED;
  }
  return d.value;
}

// Fills `table` from the array `pairs` of [tag, class, tag, class, ...].
bool read_table(JSContext* ctx, JSValueConst pairs, std::unordered_map<std::string, TagClass>& table) {
  int64_t n = 0;
  Value len(ctx, JS_GetPropertyStr(ctx, pairs, "length"));
  if (len.is_exception() || JS_ToInt64(ctx, &n, len.get()) < 0) return false;
  for (int64_t i = 0; i + 1 < n; i += 2) {
    Value tag(ctx, JS_GetPropertyUint32(ctx, pairs, static_cast<uint32_t>(i)));
    Value cls(ctx, JS_GetPropertyUint32(ctx, pairs, static_cast<uint32_t>(i + 1)));
    if (tag.is_exception() || cls.is_exception() || !JS_IsString(tag.get())) return false;
    auto [it, fresh] = table.try_emplace(to_string(ctx, tag.get()));
    if (fresh) it->second.tag = JS_DupValue(ctx, tag.get());
    JS_FreeValue(ctx, it->second.proto);
    it->second.proto = fixed_prototype(ctx, cls.get());
  }
  return true;
}

}  // namespace

// wrapSetup(array, idKey, tagKey, slow, Text, Comment, unknown, SVGElement,
// XMLElement, htmlPairs, svgPairs, NodeList, DocumentFragment): the wrapper
// array, the keys, the script maker, the classes natively made wrappers get
// and the class of static node lists.
JSValue n_wrap_setup(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 13)) return JS_EXCEPTION;
  if (JS_IsArray(ctx, argv[0]) != 1 || !JS_IsFunction(ctx, argv[3])) return JS_ThrowTypeError(ctx, "wrapSetup: bad arguments");
  auto s = std::make_shared<WrapState>();
  s->ctx = ctx;
  s->array = JS_DupValue(ctx, argv[0]);
  s->id_key = JS_ValueToAtom(ctx, argv[1]);
  s->tag_key = JS_ValueToAtom(ctx, argv[2]);
  s->slow = JS_DupValue(ctx, argv[3]);
  s->text = fixed_prototype(ctx, argv[4]);
  s->comment = fixed_prototype(ctx, argv[5]);
  s->unknown = fixed_prototype(ctx, argv[6]);
  s->svg_element = fixed_prototype(ctx, argv[7]);
  s->xml_element = fixed_prototype(ctx, argv[8]);
  s->fragment = fixed_prototype(ctx, argv[12]);
  if (s->id_key == JS_ATOM_NULL || s->tag_key == JS_ATOM_NULL) return JS_EXCEPTION;
  if (!read_table(ctx, argv[9], s->html.tags) || !read_table(ctx, argv[10], s->svg.tags)) return JS_EXCEPTION;
  if (!JS_IsFunction(ctx, argv[11])) return JS_ThrowTypeError(ctx, "wrapSetup: bad list class");
  s->node_list = JS_DupValue(ctx, argv[11]);
  s->prototype_key = JS_NewAtom(ctx, "prototype");
  for (const auto& [tag, made] : s->html.tags)
    if (JS_IsObject(made.proto)) s->html_protos.insert(JS_VALUE_GET_PTR(made.proto));
  if (JS_IsObject(s->unknown)) s->html_protos.insert(JS_VALUE_GET_PTR(s->unknown));
  Value plain(ctx, JS_NewObject(ctx));
  if (plain.is_exception()) return JS_EXCEPTION;
  s->plain_class = JS_GetClassID(plain.get());
  realm.wrappers = std::move(s);
  return JS_UNDEFINED;
}

// wrapMark(id): the script classes the element `id` itself from now on (it
// was made in a namespace the tree does not show). A mark outlives the node;
// a later node under the id is then made by the script, which is never wrong.
JSValue n_wrap_mark(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (WrapState* s = realm.wrappers.get()) {
    if (s->marked.size() <= *id) s->marked.resize(*id + 1);
    s->marked[*id] = true;
  }
  return JS_UNDEFINED;
}

namespace {

// What the wrapper of a node is made with: its prototype (undefined when
// the script maker is to make it) and, for an element, its tag as a string
// made once or as the element's name.
struct Recipe {
  JSValue proto = JS_UNDEFINED;
  JSValue tag = JS_UNDEFINED;
  const std::string* name = nullptr;
};

// The wrapper of an element of the class table `table`, or of `other` when
// the table does not list its tag. The tag asked last is answered without
// the lookup (elements are made and wrapped by the run of one tag).
Recipe from_table(const ClassTable& table, JSValueConst other, const std::string& name) {
  if (!table.last_asked || table.last_name != name) {
    auto it = table.tags.find(name);
    table.last = it == table.tags.end() ? nullptr : &it->second;
    table.last_name = name;
    table.last_asked = true;
  }
  if (!table.last) return Recipe{other, JS_UNDEFINED, &name};
  return Recipe{table.last->proto, table.last->tag, &name};
}

Recipe native_recipe(const WrapState& s, const dom::Document& doc, NodeId id) {
  if (!in_range(doc, id)) return {};
  const dom::Node& n = doc.node(id);
  switch (n.data.kind()) {
    case dom::NodeKind::Text: return Recipe{s.text};
    case dom::NodeKind::Comment: return Recipe{s.comment};
    case dom::NodeKind::Element: break;
    default: return {};
  }
  const std::string& name = n.data.element()->name;
  // A document fragment is held as an element of this name; its wrapper
  // has no tag.
  if (name == "#fragment"sv) return Recipe{s.fragment};
  // Documents held as elements, custom element names (the definitions live
  // in script) and forms and selects (their wrappers are proxies) go to the
  // script, as does an element made in a namespace the tree does not show
  // and a template (its children move into its content on wrapping).
  if (name.empty() || name[0] == '#' || name.find('-') != std::string::npos || name == "form"sv ||
      name == "select"sv || name == "template"sv) {
    return {};
  }
  if (id < s.marked.size() && s.marked[id]) return {};
  switch (element_space(doc, id)) {
    case 1: return from_table(s.svg, s.svg_element, name);
    case 2: return Recipe{s.xml_element, JS_UNDEFINED, &name};
    case 3: return {};  // MathML: the script classes it
    default: return from_table(s.html, s.unknown, name);
  }
}

// Stores `w` at `id` in the wrapper array, filling the slots before it so
// that the array never has holes.
bool store(JSContext* ctx, const WrapState& s, NodeId id, JSValueConst w) {
  return JS_SetArrayElementFilling(ctx, s.array, id, JS_DupValue(ctx, w)) >= 0;
}

JSValue make_wrapper(JSContext* ctx, RealmState& realm, const WrapState& s, NodeId id) {
  JSValue proto = JS_UNDEFINED, tag = JS_UNDEFINED;
  {
    auto doc = realm.document->borrow();
    const Recipe r = native_recipe(s, *doc, id);
    proto = r.proto;
    // The element's name is copied while the document is borrowed.
    if (JS_IsObject(proto) && r.name) tag = JS_IsString(r.tag) ? JS_DupValue(ctx, r.tag) : new_string(ctx, *r.name);
  }
  if (!JS_IsObject(proto)) {
    JSValue arg = JS_NewUint32(ctx, id);
    return JS_Call(ctx, s.slow, JS_UNDEFINED, 1, &arg);
  }
  if (JS_IsException(tag)) return JS_EXCEPTION;
  // The node's id, then its tag when it has one, as read-only own properties.
  const JSAtom keys[] = {s.id_key, s.tag_key};
  JSValue values[] = {JS_NewUint32(ctx, id), tag};
  // Configurable, so that the wrapper can take another realm's keys when
  // its node moves to that realm's document; only the layer holds the keys.
  Value w(ctx, JS_NewObjectProtoProperties(ctx, proto, JS_IsString(tag) ? 2 : 1, keys, values, JS_PROP_CONFIGURABLE));
  if (w.is_exception()) return JS_EXCEPTION;
  if (!store(ctx, s, id, w.get())) return JS_EXCEPTION;
  return w.release();
}

}  // namespace

namespace {

// The wrapper stored at `id` (undefined for none), read from the wrapper
// array's values while it is dense, as store keeps it.
JSValue stored_wrapper(JSContext* ctx, const WrapState& s, NodeId id) {
  JSValue* values = nullptr;
  uint32_t count = 0;
  if (JS_GetDenseArray(ctx, s.array, &values, &count)) return id < count ? JS_DupValue(ctx, values[id]) : JS_UNDEFINED;
  return JS_GetPropertyUint32(ctx, s.array, id);
}

}  // namespace

std::optional<std::vector<NodeId>> wrapped_ids(JSContext* ctx, RealmState& realm) {
  const WrapState* s = realm.wrappers.get();
  JSValue* values = nullptr;
  uint32_t count = 0;
  if (!s || !JS_GetDenseArray(ctx, s->array, &values, &count)) return std::nullopt;
  std::vector<NodeId> ids;
  for (uint32_t id = 0; id < count; ++id)
    if (!JS_IsUndefined(values[id])) ids.push_back(id);
  return ids;
}

bool drop_wrappers(JSContext* ctx, RealmState& realm, std::span<const int32_t> ids) {
  const WrapState* s = realm.wrappers.get();
  JSValue* values = nullptr;
  uint32_t count = 0;
  if (!s || !JS_GetDenseArray(ctx, s->array, &values, &count)) return false;
  // Every slot is emptied before any wrapper is freed, so that nothing a
  // wrapper's freeing does can move the array under the loop.
  std::vector<JSValue> dropped;
  dropped.reserve(ids.size());
  for (int32_t id : ids) {
    if (id < 0 || static_cast<uint32_t>(id) >= count || JS_IsUndefined(values[id])) continue;
    dropped.push_back(values[id]);
    values[id] = JS_UNDEFINED;
  }
  for (JSValue w : dropped) JS_FreeValue(ctx, w);
  return true;
}

JSValue wrapper_of(JSContext* ctx, RealmState& realm, NodeId id) {
  const WrapState* s = realm.wrappers.get();
  if (!s) return JS_ThrowTypeError(ctx, "wrappers are not set up");
  JSValue known = stored_wrapper(ctx, *s, id);
  if (!JS_IsUndefined(known)) return known;
  return make_wrapper(ctx, realm, *s, id);
}

namespace {

// Whether `v` is the wrapper stored at `id`.
bool stored_at(JSContext* ctx, const WrapState& s, NodeId id, JSValueConst v) {
  JSValue* values = nullptr;
  uint32_t count = 0;
  if (JS_GetDenseArray(ctx, s.array, &values, &count)) {
    return id < count && JS_IsObject(values[id]) && JS_VALUE_GET_PTR(values[id]) == JS_VALUE_GET_PTR(v);
  }
  JSValue known = JS_GetPropertyUint32(ctx, s.array, id);
  const bool same = JS_IsObject(known) && JS_VALUE_GET_PTR(known) == JS_VALUE_GET_PTR(v);
  JS_FreeValue(ctx, known);
  return same;
}

// Whether `proto` is one of the HTML class table's prototypes, through a
// small table of the answers given lately. The set never changes and holds
// its prototypes alive, so an address keeps its answer for the set's life.
bool html_proto(WrapState& s, const void* proto) {
  auto& seen = s.proto_seen[(reinterpret_cast<uintptr_t>(proto) >> 5) % s.proto_seen.size()];
  if (seen.proto != proto) seen = {proto, s.html_protos.contains(proto)};
  return seen.html;
}

}  // namespace

int64_t own_wrapper_node(JSContext* ctx, RealmState& realm, JSValueConst v, bool* html) {
  WrapState* s = realm.wrappers.get();
  if (!s) return -1;
  // The node id is an own slot of the wrapper, under a key only this realm
  // holds; an object made with a wrapper as its prototype has none.
  JSValueConst id = JS_GetOwnDataProperty(v, s->id_key);
  if (JS_VALUE_GET_TAG(id) != JS_TAG_INT || JS_VALUE_GET_INT(id) < 0) return -1;
  const auto node = static_cast<NodeId>(JS_VALUE_GET_INT(id));
  if (!stored_at(ctx, *s, node, v)) return -1;
  if (html) {
    JSValue proto = JS_GetPrototype(ctx, v);
    *html = JS_IsObject(proto) && html_proto(*s, JS_VALUE_GET_PTR(proto));
    JS_FreeValue(ctx, proto);
  }
  return node;
}

std::optional<NodeId> wrapper_id(JSContext* ctx, RealmState& realm, JSValueConst v) {
  if (plain_object(realm, v)) return own_wrapper_id(ctx, realm, v);
  WrapState* s = realm.wrappers.get();
  if (!s || !JS_IsObject(v)) return std::nullopt;
  // A private key read through a proxy reaches its target without a trap.
  Value id(ctx, JS_GetProperty(ctx, v, s->id_key));
  if (id.is_exception()) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  if (JS_VALUE_GET_TAG(id.get()) != JS_TAG_INT || JS_VALUE_GET_INT(id.get()) < 0) return std::nullopt;
  const auto node = static_cast<NodeId>(JS_VALUE_GET_INT(id.get()));
  if (!stored_at(ctx, *s, node, v)) return std::nullopt;
  return node;
}

bool holds_own_id(const RealmState& realm, JSValueConst v) {
  const WrapState* s = realm.wrappers.get();
  return s && JS_VALUE_GET_TAG(JS_GetOwnDataProperty(v, s->id_key)) == JS_TAG_INT;
}

bool plain_object(const RealmState& realm, JSValueConst v) {
  const WrapState* s = realm.wrappers.get();
  return s && JS_IsObject(v) && JS_GetClassID(v) == s->plain_class;
}

std::optional<JSValue> html_tag_name(JSContext* ctx, RealmState& realm, JSValueConst self) {
  WrapState* s = realm.wrappers.get();
  bool html = false;
  auto id = own_wrapper_id(ctx, realm, self, &html);
  if (!s || !id || !html) return std::nullopt;
  // An element the script classes itself (made in a namespace, or by an XML
  // document) may keep the case of its name: the script answers.
  if (*id < s->marked.size() && s->marked[*id]) return std::nullopt;
  TagClass* made = nullptr;
  {
    auto doc = realm.document->borrow();
    const dom::ElementData* e = in_range(*doc, *id) ? doc->element(*id) : nullptr;
    if (!e) return std::nullopt;
    auto it = s->html.tags.find(e->name);
    if (it == s->html.tags.end()) return std::nullopt;
    made = &it->second;
  }
  if (JS_IsUndefined(made->upper)) {
    // The table's tags are ASCII: upper-casing them is what toUpperCase does.
    std::string upper = to_string(ctx, made->tag);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    JSValue v = new_string(ctx, upper);
    if (JS_IsException(v)) return v;
    made->upper = v;
  }
  return JS_DupValue(ctx, made->upper);
}

JSValue node_list_of(JSContext* ctx, RealmState& realm, const std::vector<NodeId>& ids) {
  const WrapState* s = realm.wrappers.get();
  if (!s) return JS_ThrowTypeError(ctx, "wrappers are not set up");
  // The wrappers are gathered first and the array made of them at once.
  std::vector<JSValue> wrappers;
  wrappers.reserve(ids.size());
  auto drop = [&] {
    for (JSValue w : wrappers) JS_FreeValue(ctx, w);
  };
  // The wrapper array's values are read once, and again after a wrapper
  // was made (which may have grown the array).
  JSValue* values = nullptr;
  uint32_t count = 0;
  bool dense = JS_GetDenseArray(ctx, s->array, &values, &count);
  for (NodeId id : ids) {
    JSValue w = dense && id < count ? JS_DupValue(ctx, values[id]) : JS_UNDEFINED;
    if (JS_IsUndefined(w)) {
      w = wrapper_of(ctx, realm, id);
      dense = JS_GetDenseArray(ctx, s->array, &values, &count);
    }
    if (JS_IsException(w)) {
      drop();
      return JS_EXCEPTION;
    }
    if (JS_IsNull(w) || JS_IsUndefined(w)) continue;
    wrappers.push_back(w);
  }
  if (wrappers.size() > INT32_MAX) {
    drop();
    return JS_ThrowRangeError(ctx, "too many nodes");
  }
  Value list(ctx, JS_NewArrayFrom(ctx, static_cast<int>(wrappers.size()), wrappers.data()));
  if (list.is_exception()) return JS_EXCEPTION;
  Value proto(ctx, JS_GetProperty(ctx, s->node_list, s->prototype_key));
  if (proto.is_exception() || JS_SetPrototype(ctx, list.get(), proto.get()) < 0) return JS_EXCEPTION;
  return list.release();
}

namespace {

// Whether the wrapper's own `key`, when it has one, can be deleted.
bool key_configurable(JSContext* ctx, JSValueConst w, JSAtom key) {
  JSPropertyDescriptor d;
  const int has = JS_GetOwnProperty(ctx, &d, w, key);
  if (has < 0) JS_FreeValue(ctx, JS_GetException(ctx));
  if (has <= 0) return has == 0;
  JS_FreeValue(ctx, d.value);
  JS_FreeValue(ctx, d.getter);
  JS_FreeValue(ctx, d.setter);
  return (d.flags & JS_PROP_CONFIGURABLE) != 0;
}

}  // namespace

bool wrappers_movable(JSContext* ctx, const RealmState& realm, const std::vector<NodeId>& ids) {
  const WrapState* s = realm.wrappers.get();
  if (!s) return false;
  for (NodeId id : ids) {
    Value w(ctx, stored_wrapper(ctx, *s, id));
    if (!JS_IsObject(w.get())) continue;
    // A frozen or non-extensible wrapper still takes the keys (see
    // move_wrapper); a stored wrapper that is no plain object is the
    // layer's proxy over one (a form's, a select's), whose handler has no
    // trap for these.
    if (!key_configurable(ctx, w.get(), s->id_key) || !key_configurable(ctx, w.get(), s->tag_key)) return false;
  }
  return true;
}

namespace {

// Takes the node's wrapper out of `s`: the slot in the wrapper array and
// the hidden keys; the wrapper itself is answered (undefined for none).
JSValue take_wrapper(JSContext* ctx, const WrapState& s, NodeId id, JSValue* tag) {
  JSValue w = stored_wrapper(ctx, s, id);
  if (!JS_IsObject(w)) return w;
  // A proxy (a form's, a select's) gives its target's slot.
  *tag = JS_GetClassID(w) == s.plain_class ? JS_DupValue(ctx, JS_GetOwnDataProperty(w, s.tag_key))
                                           : JS_GetProperty(ctx, w, s.tag_key);
  if (JS_IsException(*tag)) {
    JS_FreeValue(ctx, w);
    *tag = JS_UNDEFINED;
    return JS_EXCEPTION;
  }
  if (JS_IsUninitialized(*tag)) *tag = JS_UNDEFINED;
  if (JS_SetPropertyUint32(ctx, s.array, id, JS_UNDEFINED) < 0 || JS_DeleteProperty(ctx, w, s.id_key, JS_PROP_THROW) < 0 ||
      JS_DeleteProperty(ctx, w, s.tag_key, JS_PROP_THROW) < 0) {
    JS_FreeValue(ctx, w);
    JS_FreeValue(ctx, *tag);
    *tag = JS_UNDEFINED;
    return JS_EXCEPTION;
  }
  return w;
}

}  // namespace

bool move_wrapper(JSContext* ctx, RealmState& from, NodeId from_id, RealmState& to, NodeId to_id) {
  WrapState* src = from.wrappers.get();
  WrapState* dst = to.wrappers.get();
  if (!src || !dst) return JS_ThrowTypeError(ctx, "wrappers are not set up"), false;
  if (from_id < src->marked.size() && src->marked[from_id]) {
    if (dst->marked.size() <= to_id) dst->marked.resize(to_id + 1);
    dst->marked[to_id] = true;
  }
  JSValue tag = JS_UNDEFINED;
  Value w(ctx, take_wrapper(ctx, *src, from_id, &tag));
  Value held_tag(ctx, tag);
  if (w.is_exception()) return false;
  if (!JS_IsObject(w.get())) return true;
  // The keys are private, so they go on as a class's private fields do,
  // on a wrapper the page froze or made non-extensible too (which stays
  // so: the page can still add nothing to it).
  constexpr int kFlags = JS_PROP_CONFIGURABLE | JS_PROP_THROW | JS_PROP_HAS_VALUE | JS_PROP_HAS_CONFIGURABLE |
                         JS_PROP_HAS_WRITABLE | JS_PROP_HAS_ENUMERABLE;
  Value id(ctx, JS_NewUint32(ctx, to_id));
  if (JS_DefinePropertyOrSlot(ctx, w.get(), dst->id_key, id.get(), JS_UNDEFINED, JS_UNDEFINED, kFlags) < 0) return false;
  if (!JS_IsUndefined(tag) &&
      JS_DefinePropertyOrSlot(ctx, w.get(), dst->tag_key, held_tag.get(), JS_UNDEFINED, JS_UNDEFINED, kFlags) < 0) {
    return false;
  }
  return store(ctx, *dst, to_id, w.get());
}

// wrapNode(id): the wrapper of the node `id`, made and stored when there is
// none; null for an id that names no node.
JSValue n_wrap_node(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  return wrapper_of(ctx, realm, *id);
}

// createWrapped(name): a new element of that (checked, lower-case) name and
// its wrapper, as the create native and then wrapNode would answer them.
JSValue n_create_wrapped(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  JSValue id = n_create(ctx, realm, argc, argv);
  uint32_t node = 0;
  if (JS_IsException(id) || JS_ToUint32(ctx, &node, id) < 0) return JS_EXCEPTION;
  return wrapper_of(ctx, realm, node);
}

}  // namespace js
