// The attribute natives: read and write the (name, value) pairs of elements.
// Names are taken exactly as passed (no case folding, no validation); the
// prelude decides the name and throws the DOM errors before calling.
#include <algorithm>

#include "js/element_index.h"
#include "js/natives_dom.h"

namespace js {

using namespace std::string_view_literals;

namespace {

using dom::NodeId;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The element of `id`, or null for an id out of range or a node of another kind.
const dom::ElementData* element_at(const dom::Document& doc, NodeId id) {
  return in_range(doc, id) ? doc.element(id) : nullptr;
}

// Reads the element id and one string argument; none after a thrown TypeError.
struct IdAndName {
  NodeId id;
  std::string name;
};
std::optional<IdAndName> id_and_name(JSContext* ctx, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return std::nullopt;
  auto name = arg_string(ctx, argc, argv, 1);
  if (!name) return std::nullopt;
  return IdAndName{*id, std::move(*name)};
}

}  // namespace

JSValue n_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = id_and_name(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  const dom::ElementData* e = element_at(*doc, a->id);
  auto value = e ? e->get_attribute(a->name) : std::nullopt;
  return value ? new_string(ctx, *value) : JS_UNDEFINED;
}

JSValue n_has_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = id_and_name(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  const dom::ElementData* e = element_at(*doc, a->id);
  return JS_NewBool(ctx, e && e->get_attribute(a->name).has_value());
}

JSValue n_attrs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  JSValue list = JS_NewArray(ctx);
  auto doc = realm.document->borrow();
  const dom::ElementData* e = element_at(*doc, *id);
  if (!e) return list;
  uint32_t i = 0;
  for (const dom::Attribute& a : e->attrs) {
    JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, a.name));
    JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, a.value));
  }
  return list;
}

JSValue n_has_class(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = id_and_name(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  const dom::ElementData* e = element_at(*doc, a->id);
  return JS_NewBool(ctx, e && std::ranges::find(e->classes, a->name) != e->classes.end());
}

namespace {

// The element's id and classes before a change of its attribute `name`.
struct NamesBefore {
  std::optional<std::string> id;
  dom::ClassList classes;
};
NamesBefore names_before(const dom::ElementData& e, std::string_view name) {
  if (name == "id"sv) return {e.id, {}};
  if (name == "class"sv) return {std::nullopt, e.classes};
  return {};
}

// Notes the change in the document's change log; an id or class change with
// what the element had before, which tells the restyle what rules it left.
void note_attribute(dom::Document& doc, NodeId id, const std::string& name, const NamesBefore& before) {
  if (name == "id"sv) {
    doc.changes.note_id(id, before.id);
  } else if (name == "class"sv) {
    doc.changes.note_classes(id, before.classes);
  } else {
    doc.changes.note(dom::ChangeLog::Kind::Attribute, id, name);
  }
}

}  // namespace

void write_attribute(RealmState& realm, NodeId id, const std::string& name, std::string_view value) {
  auto doc = realm.document->borrow_mut();
  if (!element_at(*doc, id)) return;
  index_write_begins(realm, *doc, id, name);
  dom::ElementData& e = *doc->element(id);
  std::optional<std::string> before;
  if (lookup_attr(name)) {
    if (auto was = e.get_attribute(name)) before.emplace(*was);
  }
  const NamesBefore names = names_before(e, name);
  e.set_attribute(name, value);
  // A new style text (a CSSOM write among them) is judged afresh.
  if (!doc->refused_styles.empty() && name == "style"sv) doc->refused_styles.erase(id);
  // A handler a script wrote counts its positions from the page's start.
  if (!doc->handler_origins.empty() && name.starts_with("on")) doc->handler_origins.erase(id);
  if (lookup_attr(name)) lookup_attr_changed(realm, e, name, before);
  index_write_ends(realm, *doc, id, name);
  note_attribute(*doc, id, name, names);
  content_changed(realm, *doc);
}

JSValue n_set_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = id_and_name(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  // A string value is written from the engine's own copy of its text (style
  // texts run long); anything else takes arg_string's checks and error.
  if (argc > 2 && JS_IsString(argv[2])) {
    size_t size = 0;
    const char* s = JS_ToCStringLen(ctx, &size, argv[2]);
    if (!s) return JS_EXCEPTION;
    write_attribute(realm, a->id, a->name, std::string_view(s, size));
    JS_FreeCString(ctx, s);
    return JS_UNDEFINED;
  }
  auto value = arg_string(ctx, argc, argv, 2);
  if (!value) return JS_EXCEPTION;
  write_attribute(realm, a->id, a->name, *value);
  return JS_UNDEFINED;
}

bool erase_attribute(RealmState& realm, NodeId id, const std::string& name) {
  auto doc = realm.document->borrow_mut();
  if (!element_at(*doc, id)) return false;
  dom::ElementData& e = *doc->element(id);
  auto it = std::ranges::find_if(e.attrs, [&](const dom::Attribute& at) { return at.name == name; });
  if (it == e.attrs.end()) return false;
  index_write_begins(realm, *doc, id, name);
  std::optional<std::string> before;
  if (lookup_attr(name)) before.emplace(it->value);
  const NamesBefore names = names_before(e, name);
  e.attrs.erase(it);
  if (name == "id"sv || name == "class"sv) e.refresh_id_and_classes();
  if (lookup_attr(name)) lookup_attr_changed(realm, e, name, before);
  index_write_ends(realm, *doc, id, name);
  note_attribute(*doc, id, name, names);
  content_changed(realm, *doc);
  return true;
}

JSValue n_rm_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = id_and_name(ctx, argc, argv);
  if (!a) return JS_EXCEPTION;
  return JS_NewBool(ctx, erase_attribute(realm, a->id, a->name));
}

// asciiLower(text): the text with A-Z lowered, the same string when it has
// none (other letters keep their case, as attribute names and enumerated
// values compare).
JSValue n_ascii_lower(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, argv[0]);
  if (!s) return JS_EXCEPTION;
  std::string_view text(s, size);
  JSValue out;
  if (std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; }) && JS_IsString(argv[0])) {
    out = JS_DupValue(ctx, argv[0]);
  } else {
    std::string lowered(text);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out = new_string(ctx, lowered);
  }
  JS_FreeCString(ctx, s);
  return out;
}

// attrNameOk(name): whether setAttribute takes the name: not empty, and
// without white space of the C0 range, quotes, '>', '/' or '='.
JSValue n_attr_name_ok(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, argv[0]);
  if (!s) return JS_EXCEPTION;
  std::string_view name(s, size);
  const bool ok = !name.empty() && std::ranges::none_of(name, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x1f || c == ' ' || c == '"' || c == '\'' || c == '>' || c == '/' || c == '=';
  });
  JS_FreeCString(ctx, s);
  return JS_NewBool(ctx, ok);
}

std::optional<std::string_view> xml_namespace(const dom::Document& doc, NodeId id) {
  const dom::ElementData* e = doc.element(id);
  if (!e) return std::nullopt;
  std::string_view name = e->name;
  size_t colon = name.find(':');
  if (colon != std::string_view::npos && name.substr(0, colon) == "xml") return kXmlNamespace;
  std::string wanted = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (std::optional<NodeId> at = id; at; at = doc.node(*at).parent) {
    const dom::ElementData* el = doc.element(*at);
    if (!el) continue;
    if (auto v = el->get_attribute(wanted)) return v->empty() ? std::nullopt : v;
  }
  return std::nullopt;
}

JSValue n_xml_ns(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!element_at(*doc, *id)) return JS_UNDEFINED;
  const std::optional<std::string_view> ns = xml_namespace(*doc, *id);
  return ns ? new_string(ctx, *ns) : JS_UNDEFINED;
}

}  // namespace js
