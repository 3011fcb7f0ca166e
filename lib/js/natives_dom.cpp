// The DOM and host natives of the main table N. The table lists every native
// in registration order; rows without a body yet are kept as place holders so
// that bodies added later take their place without reordering anything.
#include "js/natives_dom.h"

#include <array>

#include "js/exec.h"
#include "net/ascii.h"

namespace js {

void tree_changed(RealmState& realm) {
  ++realm.tree_generation;
  ++realm.dirty_counter;
  realm.dirty = true;
}

void content_changed(RealmState& realm) {
  ++realm.dirty_counter;
  realm.dirty = true;
}

namespace {

using dom::NodeId;

JSValue n_nt(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, -1);
  const dom::Node& n = doc->node(*id);
  switch (n.data.kind()) {
    case dom::NodeKind::Document: return JS_NewInt32(ctx, 9);
    case dom::NodeKind::Doctype: return JS_NewInt32(ctx, 10);
    case dom::NodeKind::Text: return JS_NewInt32(ctx, 3);
    case dom::NodeKind::Comment: return JS_NewInt32(ctx, 8);
    case dom::NodeKind::ShadowRoot: return JS_NewInt32(ctx, 11);
    case dom::NodeKind::Element: {
      const std::string& name = n.data.element()->name;
      return JS_NewInt32(ctx, name == "#fragment" ? 11 : name == "#document" ? 9 : 1);
    }
  }
  return JS_NewInt32(ctx, -1);
}

JSValue n_tag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id) || !doc->element(*id)) return JS_UNDEFINED;
  return new_string(ctx, doc->element(*id)->name);
}

template <std::optional<NodeId> dom::Node::*Link>
JSValue n_link(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  return node_value(doc->node(*id).*Link);
}

JSValue n_kids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  JSValue list = JS_NewArray(ctx);
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return list;
  uint32_t i = 0;
  for (auto c = doc->node(*id).first_child; c; c = doc->node(*c).next_sibling) {
    JS_SetPropertyUint32(ctx, list, i++, node_value(*c));
  }
  return list;
}

JSValue n_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return new_string(ctx, "");
  const dom::NodeData& d = doc->node(*id).data;
  if (auto* t = d.text()) return new_string(ctx, t->text);
  if (auto* c = d.comment()) return new_string(ctx, c->text);
  if (auto* dt = d.doctype()) return new_string(ctx, dt->name);
  return new_string(ctx, "");
}

JSValue n_tc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return new_string(ctx, "");
  return new_string(ctx, doc->text_content(*id));
}

JSValue n_create(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  realm.dirty = true;
  return node_value(realm.document->borrow_mut()->create_element(net::lower_ascii(*name), {}));
}

JSValue n_create_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  return node_value(realm.document->borrow_mut()->create_text(*text));
}

JSValue n_create_comment(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  return node_value(realm.document->borrow_mut()->create_comment(*text));
}

// Whether linking `child` under `parent` keeps the tree a tree: the child is
// not the document, not a shadow root, and not `parent` or one of its
// (shadow-including) ancestors. Refused natively, so no walk can loop.
bool may_link(const dom::Document& doc, NodeId parent, NodeId child) {
  if (child == 0 || doc.node(child).data.shadow_root()) return false;
  if (doc.node(parent).data.text() || doc.node(parent).data.comment() || doc.node(parent).data.doctype()) return false;
  for (std::optional<NodeId> at = parent; at;) {
    if (*at == child) return false;
    const dom::Node& n = doc.node(*at);
    if (n.parent) {
      at = n.parent;
    } else if (auto* root = n.data.shadow_root()) {
      at = root->host;
    } else {
      at.reset();
    }
  }
  return true;
}

JSValue n_insert_at(JSContext* ctx, RealmState& realm, NodeId parent, NodeId child, std::optional<NodeId> ref) {
  {
    auto doc = realm.document->borrow_mut();
    if (!in_range(*doc, parent) || !in_range(*doc, child)) return JS_UNDEFINED;
    if (ref && (!in_range(*doc, *ref) || doc->node(*ref).parent != parent || *ref == child)) ref.reset();
    if (may_link(*doc, parent, child)) {
      doc->detach(child);
      doc->insert_before(parent, child, ref);
      tree_changed(realm);
      return JS_UNDEFINED;
    }
  }
  return throw_dom(ctx, "HierarchyRequestError", "The new child element contains the parent.");
}

JSValue n_append(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto child = arg_node(ctx, argc, argv, 1);
  if (!child) return JS_EXCEPTION;
  return n_insert_at(ctx, realm, *parent, *child, std::nullopt);
}

JSValue n_insert(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto child = arg_node(ctx, argc, argv, 1);
  if (!child) return JS_EXCEPTION;
  auto ref = arg_int(ctx, argc, argv, 2);
  if (!ref) return JS_EXCEPTION;
  return n_insert_at(ctx, realm, *parent, *child, *ref < 0 ? std::nullopt : std::optional<NodeId>(*ref));
}

JSValue n_detach(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id) || !doc->node(*id).parent) return JS_UNDEFINED;
  doc->detach(*id);
  tree_changed(realm);
  return JS_UNDEFINED;
}

JSValue n_set_tc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id)) return JS_UNDEFINED;
  dom::Node& n = doc->node(*id);
  if (auto* t = n.data.text()) {
    t->text = *text;
    content_changed(realm);
    return JS_UNDEFINED;
  }
  if (n.data.comment()) {
    std::get<dom::CommentData>(n.data.value).text = *text;
    content_changed(realm);
    return JS_UNDEFINED;
  }
  while (auto c = doc->node(*id).first_child) doc->detach(*c);
  if (!text->empty()) doc->append_child(*id, doc->create_text(*text));
  tree_changed(realm);
  return JS_UNDEFINED;
}

JSValue n_by_id(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto id = arg_string(ctx, argc, argv, 1);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *root)) return node_value(std::nullopt);
  for (auto n = doc->node(*root).first_child; n; n = doc->next_in_tree_order(*n, *root)) {
    const dom::ElementData* e = doc->element(*n);
    if (e && e->id == *id) return node_value(*n);
  }
  return node_value(std::nullopt);
}

// ---- host natives ----

JSValue n_log(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto level = arg_int(ctx, argc, argv, 0);
  if (!level) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  realm.log(static_cast<uint8_t>(*level < 0 || *level > 4 ? 0 : *level), std::move(*text));
  return JS_UNDEFINED;
}

JSValue n_now(JSContext* ctx, RealmState& realm, int, JSValueConst*) { return JS_NewFloat64(ctx, realm.now_ms()); }

JSValue n_time_origin(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewFloat64(ctx, realm.time_origin);
}

JSValue n_title_changed(JSContext*, RealmState& realm, int, JSValueConst*) {
  realm.title_set = true;
  return JS_UNDEFINED;
}

JSValue n_mark_dirty(JSContext*, RealmState& realm, int, JSValueConst*) {
  content_changed(realm);
  return JS_UNDEFINED;
}

JSValue n_alert(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  if (realm.host) realm.host->alert(*text);
  return JS_UNDEFINED;
}

JSValue n_confirm(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  return JS_NewBool(ctx, realm.host && realm.host->confirm(*text));
}

JSValue n_prompt(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto def = arg_string(ctx, argc, argv, 1);
  if (!def) return JS_EXCEPTION;
  auto answer = realm.host ? realm.host->prompt(*text, *def) : std::nullopt;
  return answer ? new_string(ctx, *answer) : JS_NULL;
}

JSValue n_import_map(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  realm.import_map.merge(modules::ImportMap::parse(*text, realm.url));
  return JS_UNDEFINED;
}

JSValue n_page_url(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return new_string(ctx, realm.url.serialize());
}

constexpr auto kTable = std::to_array<NativeSpec>({
    // Tree navigation and node data.
    JS_NATIVE("nt", n_nt), JS_NATIVE("tag", n_tag), JS_NATIVE("par", n_link<&dom::Node::parent>),
    JS_NATIVE("fc", n_link<&dom::Node::first_child>), JS_NATIVE("lc", n_link<&dom::Node::last_child>),
    JS_NATIVE("ps", n_link<&dom::Node::prev_sibling>), JS_NATIVE("nx", n_link<&dom::Node::next_sibling>),
    JS_NATIVE_LATER("pe"), JS_NATIVE_LATER("ne"), JS_NATIVE_LATER("fe"), JS_NATIVE_LATER("le"),
    JS_NATIVE("kids", n_kids), JS_NATIVE_LATER("ekids"), JS_NATIVE_LATER("nkids"), JS_NATIVE_LATER("nekids"),
    JS_NATIVE("data", n_data), JS_NATIVE("tc", n_tc),
    // Attributes.
    JS_NATIVE("attr", n_attr), JS_NATIVE("hasAttr", n_has_attr), JS_NATIVE("attrs", n_attrs),
    JS_NATIVE("hasClass", n_has_class),
    // Tree relations.
    JS_NATIVE_LATER("contains"), JS_NATIVE_LATER("root"), JS_NATIVE_LATER("conn"),
    // Shadow roots, slots and event paths.
    JS_NATIVE_LATER("shadowOf"), JS_NATIVE_LATER("host"), JS_NATIVE_LATER("smode"), JS_NATIVE_LATER("attachShadow"),
    JS_NATIVE_LATER("assigned"), JS_NATIVE_LATER("aslot"), JS_NATIVE_LATER("slotMap"), JS_NATIVE_LATER("epath"),
    // Constructed and adopted style sheets.
    JS_NATIVE_LATER("sheetSet"), JS_NATIVE_LATER("adopt"),
    // Node facts for insertion and scripts.
    JS_NATIVE_LATER("compare"), JS_NATIVE_LATER("inSvg"), JS_NATIVE("xmlNs", n_xml_ns), JS_NATIVE_LATER("insertedInfo"),
    JS_NATIVE_LATER("takeScripts"), JS_NATIVE_LATER("unstart"), JS_NATIVE_LATER("ceTags"),
    // Node creation and tree mutation.
    JS_NATIVE("create", n_create), JS_NATIVE("createText", n_create_text),
    JS_NATIVE("createComment", n_create_comment), JS_NATIVE_LATER("createFrag"), JS_NATIVE_LATER("createDoctype"),
    JS_NATIVE_LATER("setData"), JS_NATIVE("setTc", n_set_tc), JS_NATIVE("setAttr", n_set_attr),
    JS_NATIVE("rmAttr", n_rm_attr), JS_NATIVE("append", n_append), JS_NATIVE("insert", n_insert),
    JS_NATIVE("detach", n_detach), JS_NATIVE_LATER("clearKids"), JS_NATIVE_LATER("clone"),
    // Selectors and lookups.
    JS_NATIVE_LATER("qsa"), JS_NATIVE_LATER("qs"), JS_NATIVE_LATER("matches"), JS_NATIVE_LATER("closest"),
    JS_NATIVE("byId", n_by_id), JS_NATIVE_LATER("ids"), JS_NATIVE_LATER("ceAll"), JS_NATIVE_LATER("byTag"),
    JS_NATIVE_LATER("byClass"), JS_NATIVE_LATER("byName"),
    // Markup serialisation, parsing, XML and document.write.
    JS_NATIVE_LATER("inner"), JS_NATIVE_LATER("outer"), JS_NATIVE_LATER("setInner"), JS_NATIVE_LATER("parseFrag"),
    JS_NATIVE_LATER("parseDoc"), JS_NATIVE_LATER("parseXml"), JS_NATIVE_LATER("docWrite"),
    JS_NATIVE_LATER("docReplace"),
    // Geometry, scrolling, computed style, rendered text, media queries.
    JS_NATIVE("rect", n_rect), JS_NATIVE("layoutGen", n_layout_gen), JS_NATIVE("viewport", n_viewport),
    JS_NATIVE("scroll", n_scroll), JS_NATIVE("scrollTo", n_scroll_to), JS_NATIVE("cstyle", n_cstyle),
    JS_NATIVE("innerText", n_inner_text), JS_NATIVE("styled", n_styled), JS_NATIVE("mq", n_mq),
    JS_NATIVE("dpr", n_dpr),
    // Navigation and dialogs.
    JS_NATIVE_LATER("navigate"), JS_NATIVE_LATER("openWindow"), JS_NATIVE_LATER("urlChanged"),
    JS_NATIVE_LATER("historyGo"), JS_NATIVE("alert", n_alert), JS_NATIVE_LATER("print"),
    JS_NATIVE("confirm", n_confirm), JS_NATIVE("prompt", n_prompt), JS_NATIVE_LATER("focusChanged"),
    JS_NATIVE("titleChanged", n_title_changed), JS_NATIVE("markDirty", n_mark_dirty), JS_NATIVE_LATER("submit"),
    // Console and time.
    JS_NATIVE("log", n_log), JS_NATIVE("now", n_now), JS_NATIVE("timeOrigin", n_time_origin),
    // Fetch and response bodies.
    JS_NATIVE_LATER("fetch"), JS_NATIVE_LATER("fetchSync"), JS_NATIVE_LATER("bodyText"),
    JS_NATIVE_LATER("bodyBytes"), JS_NATIVE_LATER("bodyClone"), JS_NATIVE_LATER("bodyFree"),
    // Script loading.
    JS_NATIVE_LATER("loadScript"), JS_NATIVE_LATER("runModuleInline"), JS_NATIVE("importMap", n_import_map),
    // Web Storage.
    JS_NATIVE_LATER("stGet"), JS_NATIVE_LATER("stSet"), JS_NATIVE_LATER("stRm"), JS_NATIVE_LATER("stClear"),
    JS_NATIVE_LATER("stKeys"), JS_NATIVE_LATER("stLen"), JS_NATIVE_LATER("stKey"),
    // Cookies.
    JS_NATIVE_LATER("cookieGet"), JS_NATIVE_LATER("cookieSet"),
    // Random values and codecs.
    JS_NATIVE_LATER("random"), JS_NATIVE_LATER("uuid"), JS_NATIVE_LATER("btoa"), JS_NATIVE_LATER("atob"),
    JS_NATIVE_LATER("utf8enc"), JS_NATIVE_LATER("utf8dec"), JS_NATIVE_LATER("utf8valid"),
    JS_NATIVE_LATER("latin1dec"),
    // URLs and load states.
    JS_NATIVE_LATER("url"), JS_NATIVE_LATER("resolve"), JS_NATIVE_LATER("sheetState"), JS_NATIVE_LATER("imgState"),
    JS_NATIVE_LATER("imgFetching"), JS_NATIVE("pageUrl", n_page_url),
    // Inline classic scripts.
    JS_NATIVE_LATER("evalClassic"),
    // Ancestors, hit testing and document facts.
    JS_NATIVE_LATER("anc"), JS_NATIVE_LATER("elementAt"), JS_NATIVE_LATER("elementsAt"), JS_NATIVE_LATER("quirks"),
    JS_NATIVE_LATER("referrer"),
});
static_assert(kTable.size() == 136);

}  // namespace

std::span<const NativeSpec> dom_and_host_natives() { return kTable; }

}  // namespace js
