// The bodies of the DOM and host natives of the table N, shared between the
// files that hold them (one file per family: natives_<family>.cpp); the table
// itself, in registration order, is in natives_dom.cpp.
#pragma once

#include "css/sheet_text.h"
#include "js/native.h"

namespace js {

// Whether `id` names a node of the arena: a released id names none, also
// after its slot went back on the free list, so no native links to, reads or
// changes a freed node under an id that is about to be reused.
inline bool in_range(const dom::Document& doc, dom::NodeId id) {
  return id < doc.nodes.size() && !doc.is_released(id);
}

// Raises the marks of a change to a child list: the tree generation (cached
// child lists) and the dirty counter (the page restyles and lays out again).
void tree_changed(RealmState& realm);
// Raises the dirty mark only: content changed but no child list did.
void content_changed(RealmState& realm);
// The same marks for a change whose entries the caller put in the document's
// change log, so that the page restyles only what the change can reach.
void tree_changed(RealmState& realm, dom::Document& doc);
void content_changed(RealmState& realm, dom::Document& doc);
// Whether a change of an attribute named `name` can alter a kept list: ids,
// classes and names select collections, an id, a "form" or a "type"
// attribute can move a control in or out of a form's list, and an "href"
// makes a link.
inline bool lookup_attr(std::string_view name) {
  return name == "id" || name == "class" || name == "name" || name == "form" || name == "type" || name == "href";
}
// Notes that the attribute `name` of the element `e` went from `before` to
// what `e` holds now (nullopt: absent), for a name lookup_attr takes: the
// live collections that select by id, class or name read the tree again,
// and a form's controls when the change can move a control in or out of
// one (natives_lists.cpp). A write of the value already there changes none.
void lookup_attr_changed(RealmState& realm, const dom::ElementData& e, std::string_view name,
                         const std::optional<std::string>& before);
// What knows a link's sheet beside its URL, from arguments 1 and 2 of a
// native: its integrity attribute ("" when undefined) and its crossorigin
// attribute (none when undefined). False with an exception pending.
bool link_sheet_args(JSContext* ctx, int argc, JSValueConst* argv, std::string& integrity,
                     std::optional<std::string>& cross_origin);
// A JS array of the ids (natives_tree.cpp).
JSValue ids_array(JSContext* ctx, const std::vector<dom::NodeId>& ids);
// Whether the node's shadow-including root is the document (natives_tree.cpp).
bool node_connected(const dom::Document& doc, dom::NodeId id);
// The steps of an event's way up from `id` (an in-range node), nearest first:
// a slotted node's slot, a shadow root's host, else the parent (natives_tree.cpp).
std::vector<dom::NodeId> composed_ancestors(const dom::Document& doc, dom::NodeId id);

// The state a form control keeps apart from its attributes (what was typed,
// "on"/"off" for a box), and its change, which shows the control anew
// (natives_events.cpp). `node` must be in range.
std::optional<std::string> control_state(RealmState& realm, dom::NodeId node);
void set_control_state(RealmState& realm, dom::NodeId node, std::optional<std::string> state);
// The value of the input or textarea `node` as the script's value getter
// makes it, for the cases that need none of its rules: an input of a type
// that keeps its value in an attribute, or text its type's clean-up would
// leave as it is; none for any other case, and for other elements, which
// the script answers.
std::optional<std::string> plain_control_value(RealmState& realm, dom::NodeId node);

// Bodies defined outside natives_dom.cpp, by family (each family keeps its
// own block here, in the table's order).

// Attributes (natives_attributes.cpp).
// Sets the element's attribute and raises the marks of the change; the
// callers run its consequences in script (records, reactions) or know there
// are none.
void write_attribute(RealmState& realm, dom::NodeId id, const std::string& name, std::string_view value);
// Removes the element's attribute and raises the marks, as write_attribute;
// false when there was none.
bool erase_attribute(RealmState& realm, dom::NodeId id, const std::string& name);
JSValue n_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_has_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_attrs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_has_class(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_set_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_rm_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_xml_ns(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Attribute names without regular expressions: on the object table.
JSValue n_ascii_lower(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_attr_name_ok(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// The text of a node nothing watches, in one call (natives_tree.cpp).
JSValue n_set_tc_quiet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The lines of a text as children, as innerText sets them (natives_tree.cpp).
JSValue n_set_lines(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// The index a property key names when it is an array index below 2^31
// (natives_tokens.cpp): the keys the token lists and the live lists answer
// for themselves.
// (Out of line as a number, -1 for none, so that the optional is made in the
// caller's registers rather than written and read back through memory.)
int64_t small_index_of(JSContext* ctx, JSAtom atom);
inline std::optional<uint32_t> small_index(JSContext* ctx, JSAtom atom) {
  const int64_t index = small_index_of(ctx, atom);
  if (index < 0) return std::nullopt;
  return static_cast<uint32_t>(index);
}
// Whether the key is any array index, "0" to "4294967294" (natives_tokens.cpp).
bool array_index(JSContext* ctx, JSAtom atom);
// The own keys of such a list: its indexes below `count`, then the own keys
// of `extra` (the object holding what scripts defined on the list, or not an
// object when they defined nothing), as the exotic own-keys hook answers them.
int list_own_keys(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, uint32_t count, JSValueConst extra);
// How such a list refuses a new key once it is made non-extensible, as the
// exotic define hook answers: each kind refuses as its own objects do.
using RefuseKey = int (*)(JSContext* ctx, JSAtom prop, JSValueConst val, JSValueConst getter, JSValueConst setter,
                          int flags);
// Defines the key `prop` (not an index) that a script puts on the list `obj`
// in `*extra`, the object holding those keys, made on the first definition;
// a new key on a list made non-extensible goes to `refuse`.
int define_list_key(JSContext* ctx, JSValueConst obj, JSValue* extra, JSAtom prop, JSValueConst val,
                    JSValueConst getter, JSValueConst setter, int flags, RefuseKey refuse);
// Token sets of attributes, behind DOMTokenList (natives_tokens.cpp).
JSValue n_tok_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_tok_length(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_tok_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_tok_item(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_tok_has(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Whether the token list `list` holds `token`, as tokHas answers; none when
// `list` is no token list.
std::optional<bool> token_list_holds(JSValueConst list, std::string_view token);
JSValue n_tok_edit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_tok_moved(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Shadow roots, slots and adopted sheets (natives_shadow.cpp).
JSValue n_shadow_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_host(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_smode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_attach_shadow(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_assigned(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_aslot(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_slot_map(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_write(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_put(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_splice(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// How a style sheet text ends (read natively by css::sheet_end).
using css::SheetEnd;
using css::sheet_end;
JSValue n_sheet_end(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_split(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_off(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_link_sheet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_link_sheet_put(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_import_sheet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_valid(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_adopt(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// The class of ordinary objects ({} and Object.create), which no trap or
// exotic behaviour reaches (natives_objects.cpp).
JSClassID plain_object_class(JSContext* ctx);

// Copies and selector and lookup natives (natives_select.cpp).
JSValue n_clone(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_qsa(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_qs(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_matches(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_closest(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_ids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_ce_all(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_by_tag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_by_class(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_by_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The elements below `root` (tree order, template contents not entered)
// with that tag ("*" for every element), classes or name attribute.
std::vector<dom::NodeId> elements_by_tag(RealmState& realm, const dom::Document& doc, dom::NodeId root,
                                         const std::string& tag);
// The elements below `root` whose local name (the part of the name after a
// prefix) is `name`, lowered or as written ("*" for every element).
std::vector<dom::NodeId> elements_by_local_name(RealmState& realm, const dom::Document& doc, dom::NodeId root,
                                                const std::string& name);
std::vector<dom::NodeId> elements_by_class(RealmState& realm, const dom::Document& doc, dom::NodeId root,
                                           std::string_view classes);
std::vector<dom::NodeId> elements_by_name(RealmState& realm, const dom::Document& doc, dom::NodeId root,
                                          const std::string& name);
// The values of the id attributes of the document's elements, in the same order.
std::vector<std::string> element_ids(RealmState& realm, const dom::Document& doc);
// The number of parsed selector texts the realm keeps.
size_t selector_cache_size(const RealmState& realm);
// The selector natives' answers for node `id` and a selector text: none when
// the text does not parse (the caller throws). The elements below `root` that
// match (the first only when `first_only`), whether `id` matches, and the
// nearest inclusive ancestor of `id` that matches.
std::optional<std::vector<dom::NodeId>> selector_select(RealmState& realm, dom::NodeId root, std::string_view text,
                                                        bool first_only);
std::optional<bool> selector_matches(RealmState& realm, dom::NodeId id, std::string_view text);
std::optional<std::optional<dom::NodeId>> selector_closest(RealmState& realm, dom::NodeId id, std::string_view text);
// The same for a parsed list, which selectors_of gives for a script string:
// null when its text does not parse, and with an exception pending and
// `*failed` set when it cannot be read. A string met lately is not read
// again. The list is held by the string's slot (or by `loose`, for a string
// not kept) until the next call, so a call copies no reference to it. The
// elements selector_select answers are held until the next lookup.
struct CompiledSelectors;
using SelectorsRef = std::shared_ptr<const CompiledSelectors>;
const SelectorsRef& selectors_of(JSContext* ctx, RealmState& realm, JSValueConst text, SelectorsRef& loose,
                                 bool* failed);
const std::vector<dom::NodeId>& selector_select(RealmState& realm, dom::NodeId root, const SelectorsRef& list,
                                                bool first_only);
int64_t selector_first_node(RealmState& realm, dom::NodeId root, const SelectorsRef& list);  // -1: none
inline std::optional<dom::NodeId> selector_first(RealmState& realm, dom::NodeId root, const SelectorsRef& list) {
  const int64_t found = selector_first_node(realm, root, list);
  if (found < 0) return std::nullopt;
  return static_cast<dom::NodeId>(found);
}
bool selector_matches(RealmState& realm, dom::NodeId id, const CompiledSelectors& list);
int64_t selector_closest_node(RealmState& realm, dom::NodeId id, const CompiledSelectors& list);  // -1: none
inline std::optional<dom::NodeId> selector_closest(RealmState& realm, dom::NodeId id, const CompiledSelectors& list) {
  const int64_t found = selector_closest_node(realm, id, list);
  if (found < 0) return std::nullopt;
  return static_cast<dom::NodeId>(found);
}

// Live child lists and collections (natives_lists.cpp): a family of its own,
// put on N by install_realm after the other families.
std::span<const NativeSpec> live_list_natives();
// The elements below `root` by tag (kind 0), class (1) or name (2), or the
// elements of the HTML collections of `root` (kinds 6 to 12: a form's
// controls, a table's rows, a row section's rows, a table's bodies, a row's
// cells, the options of a select or datalist, a fieldset's controls) as the tree is now, kept by the realm until
// an element comes or goes (or, for classes and names, an id, class or name
// attribute changes; for a form's controls an id, "form" or "type"
// attribute): the live collections and the static lists read them from
// there (natives_lists.cpp).
const std::vector<dom::NodeId>& found_elements(RealmState& realm, const dom::Document& doc, int kind,
                                               dom::NodeId root, const std::string& text);
// The controls of the form `form` (kind 6 above) whose id or name is `key`,
// in tree order.
const std::vector<dom::NodeId>& named_controls(RealmState& realm, const dom::Document& doc, dom::NodeId form,
                                               const std::string& key);
// Gives the document's static collections (forms, images, links...) that
// still read their items by id an array of the items' wrappers, so that
// the nodes are kept and followed: before nodes are released or moved to
// another document (natives_lists.cpp).
void keep_static_items(RealmState& realm);
// The values of the id attributes of the document's elements in tree order
// (template contents not entered), kept the same way.
const std::vector<std::string>& document_ids(RealmState& realm, const dom::Document& doc);
// Event dispatch and click activation (natives_dispatch.cpp): a family of
// its own, put on N by install_realm.
std::span<const NativeSpec> dispatch_natives();
// The wrapper a script was already given for `id` (a new reference), from
// the wrapper map dispatch holds; undefined when there is none or dispatch is
// not set up (natives_dispatch.cpp). Makes no wrapper and runs no page script.
JSValue known_wrapper(RealmState& realm, dom::NodeId id);
// Drops the wrappers dispatch remembered by node id, so that they hold no
// reference of their own while dropped nodes are swept.
void forget_known_wrappers(RealmState& realm);
// Object and string helpers of the built-in script (natives_objects.cpp),
// put on N after every other family.
std::span<const NativeSpec> object_natives();

// Markup serialisation, parsing, XML and document.write (natives_markup.cpp).
JSValue n_inner(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_outer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_set_inner(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_template_content(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_parse_frag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_parse_doc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_parse_xml(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_xml_escape(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_doc_write(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_doc_replace(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The number of parsed markup fragments the realm keeps (natives_markup.cpp).
size_t fragment_cache_size(const RealmState& realm);
// Names to write attributes by in place of their stored names, keyed by the
// element's id, a NUL and the stored name: the attributes a script put in
// the XLink, XML or XMLNS namespace under another prefix or none.
using WrittenAttrNames = std::unordered_map<std::string, std::string>;
// Appends the HTML serialisation of `node` and its subtree to `out`; `raw`
// writes a text node verbatim (its parent is a raw-text element). A template
// element listed in `contents` is written with its content fragment's children.
void serialize_html(const dom::Document& doc, dom::NodeId node, bool raw, std::string& out,
                    const TemplateContents* contents = nullptr, const WrittenAttrNames* names = nullptr);

// The bounds, length, points and hit tests of SVG shapes (natives_svg.cpp).
JSValue n_svg_geom(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Geometry, scrolling, computed style, rendered text and media queries
// (natives_css.cpp).
JSValue n_rect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_client_rect(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_text_rects(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_translation(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_holds_positioned(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_layout_gen(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_viewport(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_scroll(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_scroll_to(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_element_scroll(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_element_scroll_to(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_element_scroll_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_document_scroll_size(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_cstyle(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_style_decl(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// An element's inline style declarations (natives_css.cpp), registered
// after the other families as inline_style_natives().
JSValue n_decl_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_remove(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_set_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_css(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_decl_name(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_style_attr_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
std::span<const NativeSpec> inline_style_natives();
JSValue n_inner_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_styled(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_mq(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_dpr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Brings layout up to date for a script reading styles or geometry (an
// unforced flush may be skipped by the page), or with `styles_only` at
// least the computed styles, for a read that needs no box; the time it took
// moves the realm's script deadline later, so layout does not count as
// runaway script.
void flush_for_script(RealmState& realm, bool force, bool styles_only = false);

// Tree natives (natives_tree.cpp).
#define JS_TREE_NATIVE(f) JSValue f(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JS_TREE_NATIVE(n_nt)
JS_TREE_NATIVE(n_tag)
JS_TREE_NATIVE(n_par)
JS_TREE_NATIVE(n_fc)
JS_TREE_NATIVE(n_lc)
JS_TREE_NATIVE(n_ps)
JS_TREE_NATIVE(n_nx)
JS_TREE_NATIVE(n_pe)
JS_TREE_NATIVE(n_ne)
JS_TREE_NATIVE(n_fe)
JS_TREE_NATIVE(n_le)
JS_TREE_NATIVE(n_kids)
JS_TREE_NATIVE(n_ekids)
JS_TREE_NATIVE(n_nkids)
JS_TREE_NATIVE(n_nekids)
JS_TREE_NATIVE(n_data)
JS_TREE_NATIVE(n_tc)
JS_TREE_NATIVE(n_contains)
JS_TREE_NATIVE(n_root)
JS_TREE_NATIVE(n_owner_doc)
JS_TREE_NATIVE(n_set_owner)
JS_TREE_NATIVE(n_mark_html_svg)
JS_TREE_NATIVE(n_conn)
JS_TREE_NATIVE(n_epath)
JS_TREE_NATIVE(n_compare)
JS_TREE_NATIVE(n_in_svg)
JS_TREE_NATIVE(n_in_xml_doc)
JS_TREE_NATIVE(n_inserted_info)
JS_TREE_NATIVE(n_take_scripts)
JS_TREE_NATIVE(n_unstart)
JS_TREE_NATIVE(n_ce_tags)
JS_TREE_NATIVE(n_create)
JS_TREE_NATIVE(n_create_doc)
JS_TREE_NATIVE(n_create_text)
JS_TREE_NATIVE(n_create_comment)
JS_TREE_NATIVE(n_create_frag)
JS_TREE_NATIVE(n_create_doctype)
JS_TREE_NATIVE(n_doctype_ids)
JS_TREE_NATIVE(n_set_data)
JS_TREE_NATIVE(n_set_tc)
JS_TREE_NATIVE(n_append)
JS_TREE_NATIVE(n_insert)
// insertQuick(parent, child, ref): the insertion of a node (not a fragment)
// before `ref` (or last, for -1) when it needs no check across trees and
// has no consequence but those of its inserted info: that info, plus 64 when
// the node left a parent; -1, changing nothing, for any other insertion.
JS_TREE_NATIVE(n_insert_quick)
// insertFragQuick(parent, fragment, ref): the children of a fragment (not
// a shadow root) moved under an element or fragment before `ref` (or last,
// for -1) when nothing watches the tree, the move needs no check across
// trees, and no child is of a kind the prelude checks or brings what it
// starts on insertion into the document: 1 when moved, 0 for an empty
// fragment; -1, changing nothing, for any other insertion.
JS_TREE_NATIVE(n_insert_frag_quick)
JS_TREE_NATIVE(n_detach)
// detachQuick(id): the removal of a node from its parent when it has no
// consequence but the change itself (no slot assignment can move, the
// node is no media or track element): 1 when made; 0 for a node without
// a parent, which has nothing to remove; -1, changing nothing, otherwise.
JS_TREE_NATIVE(n_detach_quick)
JS_TREE_NATIVE(n_clear_kids)
// removeChildQuick(parent, child, focused): removeChild on wrappers of this
// realm when nothing watches the tree, `child` is a child of `parent`, the
// removal moves no slot assignment, concerns no media or track element and
// leaves the focused element (node id `focused`, -1 for none) focused:
// true when made; false, changing nothing, for any other call.
JS_TREE_NATIVE(n_remove_child_quick)
// insertChildQuick(parent, node, ref, focused): the insertion insertQuick
// makes, of wrappers of this realm (`ref` null or undefined for the end),
// when nothing watches the tree and a node moved from a parent takes no
// focused element along: insertQuick's answer, or -1, changing nothing.
JS_TREE_NATIVE(n_insert_child_quick)
// replaceChildQuick(parent, node, child, focused): replaceChild on wrappers
// of this realm when nothing watches the tree and both the removal and the
// insertion are ones the two natives above make: insertQuick's answer for
// the node, or -1, changing nothing.
JS_TREE_NATIVE(n_replace_child_quick)
// Document facts and inline scripts (natives_document.cpp).
JS_TREE_NATIVE(n_eval_classic)
JS_TREE_NATIVE(n_load_script)
JS_TREE_NATIVE(n_run_module_inline)
JS_TREE_NATIVE(n_quirks)
JS_TREE_NATIVE(n_csp_inline)
JS_TREE_NATIVE(n_csp_eval)
JS_TREE_NATIVE(n_csp_style_attr)
JS_TREE_NATIVE(n_csp_url)
JS_TREE_NATIVE(n_trusted_compile)
JS_TREE_NATIVE(n_compile_handler)
JS_TREE_NATIVE(n_referrer)
JS_TREE_NATIVE(n_domain_allowed)
#undef JS_TREE_NATIVE

// Focus, form submission and load states (natives_events.cpp).
JSValue n_focus_changed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_submit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_sheet_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_img_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_img_fetching(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Fetch and response bodies (natives_fetch.cpp).
JSValue n_fetch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_fetch_sync(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_fetch_stream(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_fetch_abort(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_integrity_matches(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_read(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_gather(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_cancel(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_bytes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_clone(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_body_free(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Web Storage and cookies (natives_storage.cpp).
JSValue n_st_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_rm(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_clear(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_keys(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_len(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_st_key(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_cookie_get(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_cookie_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Permission states and requests, notifications and the fullscreen element
// (natives_host.cpp): a family of its own, put on N by install_realm.
base::Result<void> install_feature_natives(JSContext* ctx, JSValueConst table);

// Compression (natives_compression.cpp): zDeflate, zCrc32, zAdler32 and
// zInflate, put on N by install_realm.
base::Result<void> install_compression_natives(JSContext* ctx, JSValueConst table);

// The families with tables of their own, each handed only to its module.
// Workers (natives_worker.cpp): makes the worker table and runs worker.js
// with it and the prelude internals; the error is the whole message.
base::Result<void> install_worker_natives(JSContext* ctx, JSValueConst internals);
// IndexedDB (natives_idb.cpp): answers the table for idb.js (the caller owns it).
base::Result<JSValue> install_idb_natives(JSContext* ctx);
// Hands the IndexedDB notices queued for the realm's connections to the
// module's idbNotice hook, in the order they came.
void deliver_idb_notices(RealmState& realm);
// WebAssembly (natives_wasm.cpp): makes its table and runs its module with
// it; the error is the whole message.
base::Result<void> install_wasm_natives(JSContext* ctx);
// Web cryptography (natives_crypto.cpp): answers the table for crypto.js (the
// caller owns it).
base::Result<JSValue> install_crypto_natives(JSContext* ctx);
// Whether `buffer` is a WebAssembly memory's view of its bytes, which only the
// memory itself may detach.
bool is_wasm_memory_buffer(JSValueConst buffer);
// The rows of each of these families, in registration order.
std::span<const NativeSpec> compression_natives();
// WebVTT (natives_text_tracks.cpp): vttParse and vttCueTree, put on N by
// install_realm.
std::span<const NativeSpec> text_track_natives();
// Web locks (natives_locks.cpp): locksAllowed, lockRequest, lockRelease,
// lockAbort and lockQuery, put on N by install_realm; the grants of the
// realm's requests, delivered once per pump turn through the lockNotice
// hook, and whether one waits.
std::span<const NativeSpec> lock_natives();
void deliver_lock_notices(RealmState& realm);
bool lock_notices_waiting(const RealmState& realm);
std::span<const NativeSpec> worker_natives();
// The natives only a worker's own realm has, handed to the worker module's
// workerScope hook: post, close, fetchText, evalScript, blobSync, uncaught.
std::span<const NativeSpec> worker_scope_natives();
std::span<const NativeSpec> idb_natives();
std::span<const NativeSpec> wasm_natives();
std::span<const NativeSpec> crypto_natives();

// Random values (natives_random.cpp): at most this many bytes per draw.
inline constexpr uint32_t kMaxRandomBytes = 65536;
JSValue n_random(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_uuid(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Text codecs and base64 (natives_codecs.cpp).
JSValue n_btoa(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_atob(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_utf8enc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_utf8dec(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_utf8valid(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_cp1252dec(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Hit testing, navigation and history requests, printing (natives_services.cpp).
JSValue n_element_at(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_elements_at(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_navigate(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_url_changed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_history_go(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_print(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Window opening and ancestors (natives_window.cpp).
JSValue n_open_window(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_anc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// URLs (natives_url.cpp).
JSValue n_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_resolve(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_base_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Whether a change below a node can change slot assignments, so that the
// slot bookkeeping runs only then (natives_shadow.cpp).
// Whether a change below `id` can change slot assignments (slotScopes).
bool slot_scopes(const dom::Document& doc, dom::NodeId id);
JSValue n_slot_scopes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// The class space of an element's wrapper as the tree shows it: in an XML
// document, 1 for an element its xmlns declarations put in the SVG
// namespace and 2 for any other; elsewhere 1 inside an svg element (and
// out of its foreignObject), 3 for an element the parser made in the
// MathML namespace, 0 otherwise (natives_tree.cpp). `id` must be in range.
int element_space(const dom::Document& doc, dom::NodeId id);
// The namespace the xmlns declarations on an element of an XML document
// and around it give its name's prefix (or its default), or none
// (natives_attributes.cpp). The view lives as long as the attribute.
std::optional<std::string_view> xml_namespace(const dom::Document& doc, dom::NodeId id);

// Node wrappers made natively (natives_wrappers.cpp), put on N with the
// object helpers: wrapSetup, wrapNode, wrapMark and createWrapped.
JSValue n_wrap_setup(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_wrap_node(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_wrap_mark(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_create_wrapped(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The wrapper of node `id` (a new reference): the one in the wrapper array,
// else made and stored, by the script maker for the unusual nodes; null for
// an id that names no node. Runs page script only through that maker.
JSValue wrapper_of(JSContext* ctx, RealmState& realm, dom::NodeId id);
// The ids whose slot in the wrapper array holds a wrapper, in order; none
// when the array is not dense (then the script lists them).
std::optional<std::vector<dom::NodeId>> wrapped_ids(JSContext* ctx, RealmState& realm);
// Empties the wrapper array's slots of `ids` (freed nodes), as the script's
// WM.delete does for each; false, with nothing done, when the array is not
// dense.
bool drop_wrappers(JSContext* ctx, RealmState& realm, std::span<const int32_t> ids);
// The node id of `v` when it is this realm's own wrapper of that node: a
// plain object whose hidden id names a node whose stored wrapper is `v`
// itself; none for wrappers of other realms, proxies (forms) and objects
// made to look like a wrapper. Runs no page script for a plain object
// without accessors. `html`, when given, tells whether the wrapper's class
// is one of the HTML class table's (the element is in the HTML namespace).
// The id comes back from own_wrapper_node as a number, -1 for none, so that
// the optional is made in the caller's registers rather than written and read
// back through memory in pieces.
int64_t own_wrapper_node(JSContext* ctx, RealmState& realm, JSValueConst v, bool* html);
inline std::optional<dom::NodeId> own_wrapper_id(JSContext* ctx, RealmState& realm, JSValueConst v,
                                                 bool* html = nullptr) {
  const int64_t node = own_wrapper_node(ctx, realm, v, html);
  if (node < 0) return std::nullopt;
  return static_cast<dom::NodeId>(node);
}
// The node id of `v` when it is this realm's wrapper of that node, as
// own_wrapper_id answers, or the layer's proxy standing for that wrapper
// (a form's, a select's): its stored wrapper. Runs no page script.
std::optional<dom::NodeId> wrapper_id(JSContext* ctx, RealmState& realm, JSValueConst v);
// Whether `v` holds a node id under the realm's own key: one of its node
// wrappers (also while the sweep of dropped nodes has it out of the wrapper
// array), never another realm's.
bool holds_own_id(const RealmState& realm, JSValueConst v);
// Whether `v` is an object of the plain class wrappers are made as: one
// whose own properties are read without running page script.
bool plain_object(const RealmState& realm, JSValueConst v);
// The tagName of `self` when it is this realm's wrapper of an HTML element
// whose tag the class table lists: the tag upper-cased, as a string made
// once for the tag (natives_wrappers.cpp); nullopt for any other value.
std::optional<JSValue> html_tag_name(JSContext* ctx, RealmState& realm, JSValueConst self);
// A static NodeList of the wrappers of `ids`, in order.
JSValue node_list_of(JSContext* ctx, RealmState& realm, const std::vector<dom::NodeId>& ids);
// querySelectorAll's static NodeList, made in one call (natives_select.cpp).
JSValue n_qsa_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Element and document methods whose plain calls run natively over the
// script's own (natives_methods.cpp): nativeMethod and domWatch.
JSValue n_native_method(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_dom_watch(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// The members of the node interfaces called on another same-origin frame's
// node run the same member of the node's own realm (natives_foreign.cpp).
// The realm's members get that guard once another realm of its origin lives
// in the runtime; until then nothing is guarded and no call pays for it.
JSValue n_guard_members(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_home_read(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_home_call(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_observe_there(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// Guards the members of `realm` and of the other realms of its origin, when
// there are such realms and they are not guarded yet.
void guard_same_origin_realms(RealmState& realm);

// Copies the node `id` of `src`, the document of `from` (and its subtree
// when `deep`), into `dst`, the document of `to` (the same for a copy within
// one document), as cloneNode copies: the copy's id.
dom::NodeId copy_nodes(const RealmState& from, const dom::Document& src, RealmState& to, dom::Document& dst,
                       dom::NodeId id, bool deep);

// The call of the member kept under `key` by the realm whose global object
// is `global`, made with `self` a node of another same-origin realm: that
// realm's member of the same key, called on it; none for any other `self`
// (the caller calls its member as it is) or while the realm is unguarded.
std::optional<JSValue> call_in_home_realm(JSContext* ctx, JSValueConst global, JSValueConst key, JSValueConst self,
                                          int argc, JSValueConst* argv);
// Nodes of another same-origin frame as arguments: where such a node's realm
// sorts against this one (0 for any other value), and a copy of it in this
// realm's document (natives_foreign.cpp).
JSValue n_foreign_side(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
JSValue n_clone_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);
// adoptForeign(v, children): such a node (or a fragment's children) moved
// into this realm's document, wrappers and all (natives_foreign.cpp).
JSValue n_adopt_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv);

// Whether every wrapper the realm has for the nodes `ids` can give up its
// keys for another realm's: none of them is held non-configurable; frozen
// and non-extensible wrappers can (natives_wrappers.cpp).
bool wrappers_movable(JSContext* ctx, const RealmState& realm, const std::vector<dom::NodeId>& ids);
// Makes the wrapper of `from_id` of realm `from`, when it has one, realm
// `to`'s wrapper of `to_id`: the same object, out of `from`'s wrapper array
// and keys, in `to`'s. False with an exception pending when it fails.
bool move_wrapper(JSContext* ctx, RealmState& from, dom::NodeId from_id, RealmState& to, dom::NodeId to_id);

}  // namespace js
