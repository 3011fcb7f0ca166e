// The DOM and host natives of the main table N. The table lists every native
// in registration order; rows without a body yet are kept as place holders so
// that bodies added later take their place without reordering anything.
#include "js/natives_dom.h"

#include <algorithm>
#include <array>
#include <vector>

#include "js/element_index.h"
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

void tree_changed(RealmState& realm, dom::Document& doc) {
  ++doc.changes.described;
  tree_changed(realm);
}

void content_changed(RealmState& realm, dom::Document& doc) {
  ++doc.changes.described;
  content_changed(realm);
}

namespace {

using dom::NodeId;

// Whether `node` lies below `root` and outside every template's contents
// (the walk of byId passes it).
bool below_outside_templates(const dom::Document& doc, NodeId node, NodeId root) {
  for (auto at = doc.node(node).parent; at; at = doc.node(*at).parent) {
    if (*at == root) return true;
    if (doc.node(*at).data.is_element_named("template")) return false;
  }
  return false;
}

// How many elements with the id below `root` (outside templates) the
// arena holds, up to two, and the first of them it holds: reading the arena
// in order costs far less than the rest of a walk through a large tree.
std::pair<int, std::optional<NodeId>> count_by_id(const dom::Document& doc, NodeId root, const std::string& id) {
  std::pair<int, std::optional<NodeId>> out{0, std::nullopt};
  for (NodeId n = 0; n < doc.nodes.size() && out.first < 2; ++n) {
    const dom::ElementData* e = doc.nodes[n].data.element();
    if (!e || e->id != id || doc.is_released(n) || !below_outside_templates(doc, n, root)) continue;
    if (!out.first++) out.second = n;
  }
  return out;
}

// The first element below `root` in tree order with the id. Below a
// document the walk reads at most an eighth of the arena's nodes (a step of
// the walk costs about as many reads of the arena) before the arena is read:
// when it holds one such element that is the answer, and with more the walk
// goes on to the first, a cost that grows with the tree, not with the
// square of the elements sharing the id.
JSValue n_by_id(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto id = arg_string(ctx, argc, argv, 1);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *root) || doc->node(*root).data.is_element_named("template")) return node_value(std::nullopt);
  const bool document = doc->node(*root).data.kind() == dom::NodeKind::Document;
  if (*root == 0) {
    auto any = [](NodeId, const dom::ElementData&) { return true; };
    if (auto listed = indexed_elements(realm, *doc, IndexList::Id, *id, any, true)) {
      return node_value(listed->empty() ? std::nullopt : std::optional<NodeId>(listed->front()));
    }
  }
  size_t steps = doc->nodes.size() / 8;
  bool counted = !document;
  for (auto n = doc->node(*root).first_child; n; n = doc->next_outside_templates(*n, *root)) {
    const dom::ElementData* e = doc->element(*n);
    if (e && e->id == *id) return node_value(*n);
    if (!counted && --steps == 0) {
      counted = true;
      auto [count, first] = count_by_id(*doc, *root, *id);
      if (count < 2) return node_value(first);
    }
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
  content_changed(realm);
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

// thrownAt(value): [script URL, line, column] of the place `value` was
// thrown, when it is the last value thrown and the engine knows where;
// undefined otherwise.
JSValue n_thrown_at(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (argc < 1) return JS_UNDEFINED;
  JSValue file = JS_UNDEFINED;
  int line = 0, column = 0;
  int known = JS_GetThrowSite(ctx, argv[0], &file, &line, &column);
  if (known <= 0) return known < 0 ? JS_EXCEPTION : JS_UNDEFINED;
  JSValue place = JS_NewArray(ctx);
  if (JS_IsException(place)) {
    JS_FreeValue(ctx, file);
    return place;
  }
  if (JS_SetPropertyUint32(ctx, place, 0, file) < 0 || JS_SetPropertyUint32(ctx, place, 1, JS_NewInt32(ctx, line)) < 0 ||
      JS_SetPropertyUint32(ctx, place, 2, JS_NewInt32(ctx, column)) < 0) {
    JS_FreeValue(ctx, place);
    return JS_EXCEPTION;
  }
  return place;
}

constexpr auto kTable = std::to_array<NativeSpec>({
    // Tree navigation and node data.
    JS_NATIVE("nt", n_nt), JS_NATIVE("tag", n_tag), JS_NATIVE("par", n_par),
    JS_NATIVE("fc", n_fc), JS_NATIVE("lc", n_lc),
    JS_NATIVE("ps", n_ps), JS_NATIVE("nx", n_nx),
    JS_NATIVE("pe", n_pe), JS_NATIVE("ne", n_ne), JS_NATIVE("fe", n_fe), JS_NATIVE("le", n_le),
    JS_NATIVE("kids", n_kids), JS_NATIVE("ekids", n_ekids), JS_NATIVE("nkids", n_nkids), JS_NATIVE("nekids", n_nekids),
    JS_NATIVE("data", n_data), JS_NATIVE("tc", n_tc),
    // Attributes.
    JS_NATIVE("attr", n_attr), JS_NATIVE("hasAttr", n_has_attr), JS_NATIVE("attrs", n_attrs),
    JS_NATIVE("hasClass", n_has_class),
    // Tree relations.
    JS_NATIVE("contains", n_contains), JS_NATIVE("root", n_root), JS_NATIVE("ownerDoc", n_owner_doc),
    JS_NATIVE("setOwner", n_set_owner), JS_NATIVE("markHtmlSvg", n_mark_html_svg),
    JS_NATIVE("conn", n_conn),
    // Shadow roots, slots and event paths.
    JS_NATIVE("shadowOf", n_shadow_of), JS_NATIVE("host", n_host), JS_NATIVE("smode", n_smode),
    JS_NATIVE("attachShadow", n_attach_shadow), JS_NATIVE("assigned", n_assigned), JS_NATIVE("aslot", n_aslot),
    JS_NATIVE("slotMap", n_slot_map), JS_NATIVE("epath", n_epath),
    // Constructed and adopted style sheets.
    JS_NATIVE("sheetSet", n_sheet_set), JS_NATIVE("adopt", n_adopt),
    // A sheet's text (a style element's, a constructed sheet's), written
    // whole and then piece by piece.
    JS_NATIVE("sheetWrite", n_sheet_write), JS_NATIVE("sheetPut", n_sheet_put),
    JS_NATIVE("sheetSplice", n_sheet_splice), JS_NATIVE("sheetEnd", n_sheet_end),
    JS_NATIVE("sheetSplit", n_sheet_split), JS_NATIVE("sheetForeign", n_sheet_foreign),
    JS_NATIVE("sheetOff", n_sheet_off), JS_NATIVE("linkSheet", n_link_sheet),
    JS_NATIVE("linkSheetPut", n_link_sheet_put), JS_NATIVE("declValid", n_decl_valid),
    // Node facts for insertion and scripts.
    JS_NATIVE("compare", n_compare), JS_NATIVE("inSvg", n_in_svg), JS_NATIVE("xmlNs", n_xml_ns),
    JS_NATIVE("inXmlDoc", n_in_xml_doc),
    JS_NATIVE("insertedInfo", n_inserted_info),
    JS_NATIVE("takeScripts", n_take_scripts), JS_NATIVE("unstart", n_unstart), JS_NATIVE("ceTags", n_ce_tags),
    // Node creation and tree mutation.
    JS_NATIVE("create", n_create), JS_NATIVE("createText", n_create_text),
    JS_NATIVE("createComment", n_create_comment), JS_NATIVE("createFrag", n_create_frag),
    JS_NATIVE("createDoctype", n_create_doctype), JS_NATIVE("createDoc", n_create_doc),
    JS_NATIVE("doctypeIds", n_doctype_ids),
    JS_NATIVE("setData", n_set_data), JS_NATIVE("setTc", n_set_tc), JS_NATIVE("setAttr", n_set_attr),
    JS_NATIVE("rmAttr", n_rm_attr), JS_NATIVE("append", n_append), JS_NATIVE("insert", n_insert),
    JS_NATIVE("detach", n_detach), JS_NATIVE("clearKids", n_clear_kids), JS_NATIVE("clone", n_clone),
    // Selectors and lookups.
    JS_NATIVE("qsa", n_qsa), JS_NATIVE("qs", n_qs), JS_NATIVE("matches", n_matches),
    JS_NATIVE("closest", n_closest),
    JS_NATIVE("byId", n_by_id), JS_NATIVE("ids", n_ids), JS_NATIVE("ceAll", n_ce_all), JS_NATIVE("byTag", n_by_tag),
    JS_NATIVE("byClass", n_by_class), JS_NATIVE("byName", n_by_name),
    // Markup serialisation, parsing, XML and document.write.
    JS_NATIVE("inner", n_inner), JS_NATIVE("outer", n_outer), JS_NATIVE("setInner", n_set_inner),
    JS_NATIVE("tplContent", n_template_content),
    JS_NATIVE("parseFrag", n_parse_frag), JS_NATIVE("parseDoc", n_parse_doc), JS_NATIVE("parseXml", n_parse_xml),
    JS_NATIVE("xmlEscape", n_xml_escape),
    JS_NATIVE("docWrite", n_doc_write), JS_NATIVE("docReplace", n_doc_replace),
    // Geometry, scrolling, computed style, rendered text, media queries.
    JS_NATIVE("rect", n_rect), JS_NATIVE("crect", n_client_rect), JS_NATIVE("shift", n_translation),
    JS_NATIVE("holdsPositioned", n_holds_positioned), JS_NATIVE("layoutGen", n_layout_gen),
    JS_NATIVE("viewport", n_viewport),
    JS_NATIVE("scroll", n_scroll), JS_NATIVE("scrollTo", n_scroll_to), JS_NATIVE("cstyle", n_cstyle),
    JS_NATIVE("escroll", n_element_scroll), JS_NATIVE("escrollTo", n_element_scroll_to),
    JS_NATIVE("escrollSize", n_element_scroll_size), JS_NATIVE("docScrollSize", n_document_scroll_size),
    JS_NATIVE("styleDecl", n_style_decl),
    JS_NATIVE("innerText", n_inner_text), JS_NATIVE("styled", n_styled), JS_NATIVE("mq", n_mq),
    JS_NATIVE("dpr", n_dpr),
    // Navigation and dialogs.
    JS_NATIVE("navigate", n_navigate), JS_NATIVE("openWindow", n_open_window), JS_NATIVE("urlChanged", n_url_changed),
    JS_NATIVE("historyGo", n_history_go), JS_NATIVE("alert", n_alert), JS_NATIVE("print", n_print),
    JS_NATIVE("confirm", n_confirm), JS_NATIVE("prompt", n_prompt), JS_NATIVE("focusChanged", n_focus_changed),
    JS_NATIVE("titleChanged", n_title_changed), JS_NATIVE("markDirty", n_mark_dirty), JS_NATIVE("submit", n_submit),
    // Console and time.
    JS_NATIVE("log", n_log), JS_NATIVE("now", n_now), JS_NATIVE("timeOrigin", n_time_origin),
    // Fetch and response bodies.
    JS_NATIVE("fetch", n_fetch), JS_NATIVE("fetchSync", n_fetch_sync), JS_NATIVE("bodyText", n_body_text),
    JS_NATIVE("bodyBytes", n_body_bytes), JS_NATIVE("bodyClone", n_body_clone), JS_NATIVE("bodyFree", n_body_free),
    JS_NATIVE("fetchStream", n_fetch_stream), JS_NATIVE("bodyRead", n_body_read),
    JS_NATIVE("bodyGather", n_body_gather), JS_NATIVE("bodyCancel", n_body_cancel),
    JS_NATIVE("fetchAbort", n_fetch_abort), JS_NATIVE("integrityMatches", n_integrity_matches),
    // Script loading.
    JS_NATIVE("loadScript", n_load_script), JS_NATIVE("runModuleInline", n_run_module_inline),
    JS_NATIVE("importMap", n_import_map),
    // Web Storage.
    JS_NATIVE("stGet", n_st_get), JS_NATIVE("stSet", n_st_set), JS_NATIVE("stRm", n_st_rm),
    JS_NATIVE("stClear", n_st_clear), JS_NATIVE("stKeys", n_st_keys), JS_NATIVE("stLen", n_st_len),
    JS_NATIVE("stKey", n_st_key),
    // Cookies.
    JS_NATIVE("cookieGet", n_cookie_get), JS_NATIVE("cookieSet", n_cookie_set),
    // Random values and codecs.
    JS_NATIVE("random", n_random), JS_NATIVE("uuid", n_uuid), JS_NATIVE("btoa", n_btoa), JS_NATIVE("atob", n_atob),
    JS_NATIVE("utf8enc", n_utf8enc), JS_NATIVE("utf8dec", n_utf8dec), JS_NATIVE("utf8valid", n_utf8valid),
    JS_NATIVE("cp1252dec", n_cp1252dec),
    // URLs and load states.
    JS_NATIVE("url", n_url), JS_NATIVE("resolve", n_resolve), JS_NATIVE("baseUrl", n_base_url),
    JS_NATIVE("sheetState", n_sheet_state),
    JS_NATIVE("imgState", n_img_state), JS_NATIVE("imgFetching", n_img_fetching), JS_NATIVE("pageUrl", n_page_url),
    // Inline classic scripts.
    JS_NATIVE("evalClassic", n_eval_classic),
    // The document's Content-Security-Policy.
    JS_NATIVE("cspInline", n_csp_inline), JS_NATIVE("cspEval", n_csp_eval),
    JS_NATIVE("cspStyleAttr", n_csp_style_attr), JS_NATIVE("cspUrl", n_csp_url),
    JS_NATIVE("trustedCompile", n_trusted_compile),
    // Ancestors, hit testing and document facts.
    JS_NATIVE("anc", n_anc), JS_NATIVE("elementAt", n_element_at), JS_NATIVE("elementsAt", n_elements_at),
    JS_NATIVE("quirks", n_quirks), JS_NATIVE("referrer", n_referrer), JS_NATIVE("domainAllowed", n_domain_allowed),
    // The sheets @import rules loaded.
    JS_NATIVE("importSheet", n_import_sheet),
    // SVG shape geometry.
    JS_NATIVE("svgGeom", n_svg_geom),
    // Text range geometry.
    JS_NATIVE("textRects", n_text_rects),
    // Where an uncaught error was thrown.
    JS_NATIVE("thrownAt", n_thrown_at),
    // Event handler attributes compiled where they stand in the page.
    JS_NATIVE("compileHandler", n_compile_handler),
});
static_assert(kTable.size() == 180);

}  // namespace

std::span<const NativeSpec> dom_and_host_natives() { return kTable; }

}  // namespace js
