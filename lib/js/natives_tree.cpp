// The tree natives of N: node creation, navigation, relations, moves, text
// replacement and the facts the prelude asks about a subtree it has just
// inserted. They check only what keeps the arena consistent; the prelude
// makes the DOM checks and throws the DOMExceptions.
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string_view>

#include "js/element_index.h"
#include "js/natives_dom.h"
#include "net/ascii.h"
#include "net/client.h"
#include "net/url.h"

namespace js {

using namespace std::string_view_literals;

namespace {

using dom::NodeId;

// The node id argument `i`, with the document borrowed for reading; the body
// answers `none` when the id lies outside the arena.
template <typename Answer>
JSValue with_node(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv, JSValue none, Answer answer) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) {
    JS_FreeValue(ctx, none);
    return JS_EXCEPTION;
  }
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return none;
  JS_FreeValue(ctx, none);
  return answer(*doc, *id);
}

bool is_element(const dom::Document& doc, NodeId id) { return doc.node(id).data.is_element(); }

// The next step up: from a shadow root to its host, else to the parent.
std::optional<NodeId> up_composed(const dom::Document& doc, NodeId id) {
  const dom::Node& n = doc.node(id);
  if (n.parent) return n.parent;
  if (const dom::ShadowRootData* sr = n.data.shadow_root()) return sr->host;
  return std::nullopt;
}

bool connected(const dom::Document& doc, NodeId id) { return doc.is_connected(id); }

// Whether `a` is `b` or one of its ancestors over parent links. A node
// without children is nobody's ancestor, and one without a parent is an
// ancestor only as the top of b's tree; only a node with both climbs.
bool inclusive_ancestor(const dom::Document& doc, NodeId a, NodeId b) {
  if (a == b) return true;
  const dom::Node& n = doc.node(a);
  if (!n.first_child) return false;
  if (!n.parent) return doc.parent_top(b) == a;
  // Parent links always name nodes of the arena: the climb follows them
  // unchecked.
  const auto& nodes = doc.nodes;
  for (dom::NodeLink at = nodes[b].parent; at; at = nodes[*at].parent) {
    if (*at == a) return true;
  }
  return false;
}

// `root` and its shadow-including descendants in pre-order.
template <typename Visit>
void walk_shadow_including(const dom::Document& doc, NodeId root, Visit visit) {
  visit(root);
  dom::ShadowIncludingDescendants walk(doc, root);
  while (auto n = walk.next()) visit(*n);
}

bool is_custom_candidate(const dom::ElementData& e) {
  return e.name.find('-') != std::string::npos && !e.name.starts_with('#');
}

}  // namespace

JSValue ids_array(JSContext* ctx, const std::vector<NodeId>& ids) {
  if (ids.size() > static_cast<size_t>(INT32_MAX)) return JS_ThrowRangeError(ctx, "too many nodes for one list");
  // Made whole at once: a select's options or a form's controls are read
  // as arrays of thousands of ids at every read of a member.
  std::vector<JSValue> values;
  values.reserve(ids.size());
  for (NodeId id : ids) values.push_back(JS_NewUint32(ctx, id));
  return JS_NewArrayFrom(ctx, static_cast<int>(values.size()), values.data());
}

bool node_connected(const dom::Document& doc, NodeId id) { return connected(doc, id); }

namespace {

// The DOM node type: a fragment or document made by script is an element
// with the name "#fragment" or "#document".
int node_type(const dom::Node& n) {
  switch (n.data.kind()) {
    case dom::NodeKind::Document: return 9;
    case dom::NodeKind::Doctype: return 10;
    case dom::NodeKind::Text: return 3;
    case dom::NodeKind::Comment: return 8;
    case dom::NodeKind::ShadowRoot: return 11;
    case dom::NodeKind::Element: {
      const std::string& name = n.data.element()->name;
      return name == "#fragment"sv ? 11 : name == "#document"sv ? 9 : 1;
    }
  }
  return -1;
}

}  // namespace

JSValue n_nt(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewInt32(ctx, -1), [&](const dom::Document& doc, NodeId id) {
    return JS_NewInt32(ctx, node_type(doc.node(id)));
  });
}

JSValue n_tag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_UNDEFINED, [&](const dom::Document& doc, NodeId id) {
    const dom::ElementData* e = doc.element(id);
    return e ? new_string(ctx, e->name) : JS_UNDEFINED;
  });
}

template <dom::NodeLink dom::Node::*Link>
JSValue n_link(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, node_value(std::nullopt),
                   [&](const dom::Document& doc, NodeId id) { return node_value(doc.node(id).*Link); });
}

JSValue n_par(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return n_link<&dom::Node::parent>(ctx, realm, argc, argv);
}
JSValue n_fc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return n_link<&dom::Node::first_child>(ctx, realm, argc, argv);
}
JSValue n_lc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return n_link<&dom::Node::last_child>(ctx, realm, argc, argv);
}
JSValue n_ps(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return n_link<&dom::Node::prev_sibling>(ctx, realm, argc, argv);
}
JSValue n_nx(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return n_link<&dom::Node::next_sibling>(ctx, realm, argc, argv);
}

// The first element reached from `start` following `step`, the start included
// (a link, which stays in a register where an optional would be built in
// memory in pieces).
template <dom::NodeLink dom::Node::*Step>
dom::NodeLink element_along(const dom::Document& doc, dom::NodeLink start) {
  while (start && !is_element(doc, *start)) start = doc.node(*start).*Step;
  return start;
}

JSValue n_pe(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, node_value(std::nullopt), [&](const dom::Document& doc, NodeId id) {
    return node_value(element_along<&dom::Node::prev_sibling>(doc, doc.node(id).prev_sibling));
  });
}
JSValue n_ne(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, node_value(std::nullopt), [&](const dom::Document& doc, NodeId id) {
    return node_value(element_along<&dom::Node::next_sibling>(doc, doc.node(id).next_sibling));
  });
}
JSValue n_fe(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, node_value(std::nullopt), [&](const dom::Document& doc, NodeId id) {
    return node_value(element_along<&dom::Node::next_sibling>(doc, doc.node(id).first_child));
  });
}
JSValue n_le(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, node_value(std::nullopt), [&](const dom::Document& doc, NodeId id) {
    return node_value(element_along<&dom::Node::prev_sibling>(doc, doc.node(id).last_child));
  });
}

template <bool ElementsOnly>
std::vector<NodeId> children(const dom::Document& doc, NodeId id) {
  std::vector<NodeId> out;
  for (auto c = doc.node(id).first_child; c; c = doc.node(*c).next_sibling) {
    if (!ElementsOnly || is_element(doc, *c)) out.push_back(*c);
  }
  return out;
}

JSValue n_kids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewArray(ctx),
                   [&](const dom::Document& doc, NodeId id) { return ids_array(ctx, children<false>(doc, id)); });
}
JSValue n_ekids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewArray(ctx),
                   [&](const dom::Document& doc, NodeId id) { return ids_array(ctx, children<true>(doc, id)); });
}
JSValue n_nkids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewInt32(ctx, 0), [&](const dom::Document& doc, NodeId id) {
    return JS_NewUint32(ctx, static_cast<uint32_t>(doc.child_list(id).all.size()));
  });
}
JSValue n_nekids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewInt32(ctx, 0), [&](const dom::Document& doc, NodeId id) {
    return JS_NewUint32(ctx, static_cast<uint32_t>(doc.child_list(id).elements.size()));
  });
}

JSValue n_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, new_string(ctx, ""), [&](const dom::Document& doc, NodeId id) {
    const dom::NodeData& d = doc.node(id).data;
    if (auto* t = d.text()) return new_string(ctx, t->text);
    if (auto* c = d.comment()) return new_string(ctx, c->text);
    if (auto* dt = d.doctype()) return new_string(ctx, dt->name);
    return new_string(ctx, "");
  });
}

JSValue n_tc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, new_string(ctx, ""),
                   [&](const dom::Document& doc, NodeId id) {
                     return new_string(ctx, doc.text_content(id, &realm.template_contents));
                   });
}

JSValue n_contains(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = arg_node(ctx, argc, argv, 0);
  if (!a) return JS_EXCEPTION;
  auto b = arg_node(ctx, argc, argv, 1);
  if (!b) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *a) || !in_range(*doc, *b)) return JS_FALSE;
  return JS_NewBool(ctx, inclusive_ancestor(*doc, *a, *b));
}

JSValue n_root(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewUint32(ctx, *id);
  return JS_NewUint32(ctx, doc->parent_top(*id));
}

// ownerDoc(id): the document a node belongs to (see dom::Document::owner_of);
// -1 for a document itself.
JSValue n_owner_doc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, 0);
  if (node_type(doc->node(*id)) == 9) return JS_NewInt32(ctx, -1);
  return JS_NewInt32(ctx, static_cast<int32_t>(doc->owner_of(*id)));
}

// setOwner(id, doc): the detached node `id` belongs to the document `doc`
// from now on (0: the page's), as do the nodes linked below it.
JSValue n_set_owner(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto owner = arg_node(ctx, argc, argv, 1);
  if (!owner) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (in_range(*doc, *id) && in_range(*doc, *owner) && !doc->node(*id).parent) doc->set_owner(*id, *owner);
  return JS_UNDEFINED;
}

// markHtmlSvg(id): the element named svg was made in the HTML namespace.
JSValue n_mark_html_svg(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (in_range(*doc, *id) && doc->node(*id).data.is_element_named("svg")) doc->mark_html_svg(*id);
  return JS_UNDEFINED;
}

JSValue n_conn(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_FALSE,
                   [&](const dom::Document& doc, NodeId id) { return JS_NewBool(ctx, connected(doc, id)); });
}

namespace {

size_t depth_of(const dom::Document& doc, NodeId id) {
  size_t depth = 0;
  for (auto at = doc.node(id).parent; at; at = doc.node(*at).parent) ++depth;
  return depth;
}

// The compareDocumentPosition bits of `b` as seen from `a`. Both climb to the
// same depth, then together to the children of their common ancestor, whose
// order four walks find at once: out from a's side both ways, and in from
// both ends of the list. The first to meet one of the two settles it, so the
// cost is the least of the distance between them and how far the nearer
// lies from an end, not the length of the list.
int position(const dom::Document& doc, NodeId a, NodeId b) {
  if (a == b) return 0;
  size_t da = depth_of(doc, a), db = depth_of(doc, b);
  NodeId x = a, y = b;
  for (; da > db; --da) {
    x = *doc.node(x).parent;
    if (x == b) return 10;
  }
  for (; db > da; --db) {
    y = *doc.node(y).parent;
    if (y == a) return 20;
  }
  while (doc.node(x).parent != doc.node(y).parent) {
    x = *doc.node(x).parent;
    y = *doc.node(y).parent;
  }
  if (!doc.node(x).parent) return b < a ? 35 : 37;
  const dom::Node& parent = doc.node(*doc.node(x).parent);
  std::optional<NodeId> ahead = doc.node(x).next_sibling, behind = doc.node(x).prev_sibling;
  std::optional<NodeId> front = parent.first_child, back = parent.last_child;
  while (front && back) {
    if (ahead) {
      if (*ahead == y) return 4;
      ahead = doc.node(*ahead).next_sibling;
    }
    if (behind) {
      if (*behind == y) return 2;
      behind = doc.node(*behind).prev_sibling;
    }
    if (*front == x || *front == y) return *front == x ? 4 : 2;
    if (*back == x || *back == y) return *back == x ? 2 : 4;
    front = doc.node(*front).next_sibling;
    back = doc.node(*back).prev_sibling;
  }
  return 2;
}

}  // namespace

JSValue n_compare(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto a = arg_node(ctx, argc, argv, 0);
  if (!a) return JS_EXCEPTION;
  auto b = arg_node(ctx, argc, argv, 1);
  if (!b) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *a) || !in_range(*doc, *b)) return JS_NewInt32(ctx, 1);
  return JS_NewInt32(ctx, position(*doc, *a, *b));
}

std::vector<NodeId> composed_ancestors(const dom::Document& doc, NodeId id) {
  constexpr size_t kMaxSteps = 4097;
  std::vector<NodeId> path;
  path.reserve(16);
  for (NodeId at = id; path.size() < kMaxSteps;) {
    std::optional<NodeId> step = doc.assigned_slot(at);
    if (!step) step = up_composed(doc, at);
    if (!step) break;
    path.push_back(*step);
    at = *step;
  }
  return path;
}

JSValue n_epath(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewArray(ctx), [&](const dom::Document& doc, NodeId id) {
    return ids_array(ctx, composed_ancestors(doc, id));
  });
}

int element_space(const dom::Document& doc, NodeId id) {
  if (doc.is_mathml(id)) return 3;
  // Only an svg element or a document held as an element changes the
  // answer, and most documents have neither: then no climb is needed.
  if (doc.svg_elements().empty() && doc.elements_created_named("#document") == 0) return 0;
  // In an XML document the declarations alone give the namespace: an svg
  // or foreignObject name there decides nothing.
  if (doc.elements_created_named("#document") != 0 && doc.in_xml_document(id)) {
    return xml_namespace(doc, id) == "http://www.w3.org/2000/svg"sv ? 1 : 2;
  }
  // Every new wrapper climbs to the root here: each step reads its node once
  // and compares names as views, by size first.
  for (std::optional<NodeId> at = id; at;) {
    const dom::Node& n = doc.node(*at);
    if (const dom::ElementData* e = n.data.element()) {
      const std::string_view name = e->name;
      if (name == "svg"sv) return doc.is_html_svg(*at) ? 0 : 1;
      if (name == "foreignobject"sv && *at != id) return 0;
      if (name == "#document"sv && e->get_attribute("xml")) return 2;
    }
    at = n.parent;
  }
  return 0;
}

JSValue n_in_svg(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewInt32(ctx, 0), [&](const dom::Document& doc, NodeId id) {
    return JS_NewInt32(ctx, element_space(doc, id));
  });
}

// inXmlDoc(id): whether the node belongs to an XML document.
JSValue n_in_xml_doc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_FALSE, [&](const dom::Document& doc, NodeId id) {
    return JS_NewBool(ctx, doc.in_xml_document(id));
  });
}

namespace {

// What the subtree of a connected inserted node (shadow trees included)
// brings that insertion must act on: 2 for a script not yet started, 4 for a possible
// custom element, 8 for a link, 16 for an iframe, 32 for an img and 128
// for an element named image (an SVG picture when it is in SVG; 64 is
// insertQuick's).
int subtree_info(const RealmState& realm, const dom::Document& doc, NodeId id) {
  int bits = 0;
  walk_shadow_including(doc, id, [&](NodeId n) {
    const dom::ElementData* e = doc.element(n);
    if (!e) return;
    if (e->name == "script"sv && !realm.started_scripts.contains(n)) bits |= 2;
    if (is_custom_candidate(*e)) bits |= 4;
    if (e->name == "link"sv) bits |= 8;
    if (e->name == "iframe"sv) bits |= 16;
    if (e->name == "img"sv) bits |= 32;
    if (e->name == "image"sv) bits |= 128;
  });
  return bits;
}

}  // namespace

// insertedInfo(id): 1 and the subtree's bits when the node is connected, else 0.
JSValue n_inserted_info(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewInt32(ctx, 0), [&](const dom::Document& doc, NodeId id) {
    return JS_NewInt32(ctx, connected(doc, id) ? 1 | subtree_info(realm, doc, id) : 0);
  });
}

JSValue n_take_scripts(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_NewArray(ctx), [&](const dom::Document& doc, NodeId id) {
    std::vector<NodeId> found;
    walk_shadow_including(doc, id, [&](NodeId n) {
      if (doc.node(n).data.is_element_named("script") && realm.started_scripts.insert(n).second) found.push_back(n);
    });
    return ids_array(ctx, found);
  });
}

JSValue n_unstart(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_UNDEFINED, [&](const dom::Document& doc, NodeId id) {
    realm.started_scripts.erase(id);
    for (auto n = doc.node(id).first_child; n; n = doc.next_in_tree_order(*n, id)) realm.started_scripts.erase(*n);
    return JS_UNDEFINED;
  });
}

namespace {

// The custom element candidates among `root` and its shadow-including
// descendants, in pre-order, with the local name `only` when it is given.
// The children of a parsed template element are its contents, which belong
// to no document's tree: the walk does not enter them, unless the contents
// moved to a fragment of their own (`moved`): its children are then
// children like any other.
std::vector<NodeId> custom_candidates(const dom::Document& doc, NodeId root, const TemplateContents& moved,
                                      const std::optional<std::string>& only) {
  std::vector<NodeId> found;
  std::vector<NodeId> stack{root};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    const dom::ElementData* e = doc.element(n);
    if (e && is_custom_candidate(*e) && (!only || e->name == *only)) found.push_back(n);
    if (e && e->name == "template"sv && !moved.contains(n)) continue;
    // Children last to first, then the shadow root, so that the shadow
    // tree comes out before the children.
    const size_t kids = stack.size();
    for (dom::NodeLink c = doc.node(n).first_child; c; c = doc.node(*c).next_sibling) stack.push_back(*c);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(kids), stack.end());
    if (e) {
      if (std::optional<NodeId> shadow = doc.shadow_root_of(n)) stack.push_back(*shadow);
    }
  }
  return found;
}

}  // namespace

// ceTags(root, name): the elements of the shadow-including tree that may
// become custom elements, in tree order; with a name only those of that
// local name, so that a definition does not look at every candidate (and,
// from the document node, reads the few listed under the name instead of
// walking the whole tree).
JSValue n_ce_tags(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  std::optional<std::string> only;
  if (argc > 1 && JS_IsString(argv[1])) {
    only = arg_string(ctx, argc, argv, 1);
    if (!only) return JS_EXCEPTION;
  }
  return with_node(ctx, realm, argc, argv, JS_NewArray(ctx), [&](const dom::Document& doc, NodeId id) {
    if (only && id == 0 && only->find('-') != std::string::npos && !only->starts_with('#')) {
      if (auto listed = connected_elements_named(realm, doc, *only)) return ids_array(ctx, *listed);
    }
    return ids_array(ctx, custom_candidates(doc, id, realm.template_contents, only));
  });
}

// create(name, asNamed): a new element; its name is ASCII-lowered unless
// asNamed is given (an element of an XML document or made in a namespace):
// 1 for one of the HTML namespace, 2 for one of another namespace, which
// tag names match as written.
JSValue n_create(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  realm.dirty = true;
  int32_t as_named = 0;
  if (argc > 1 && JS_ToInt32(ctx, &as_named, argv[1]) < 0) return JS_EXCEPTION;
  if (as_named != 0) {
    auto doc = realm.document->borrow_mut();
    const NodeId id = doc->create_element_as_named(*name, {});
    if (as_named == 2) doc->mark_foreign(id);
    return node_value(id);
  }
  return node_value(realm.document->borrow_mut()->create_element(net::lower_ascii(*name), {}));
}

// createDoc(xml): a new empty document held as an element, an XML one when
// xml is true (its element carries the xml="" mark inSvg knows it by).
JSValue n_create_doc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  std::vector<dom::Attribute> attrs;
  if (argc > 0 && JS_ToBool(ctx, argv[0]) > 0) attrs.push_back({"xml", ""});
  realm.dirty = true;
  return node_value(realm.document->borrow_mut()->create_element("#document", std::move(attrs)));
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

// createDoctype(name, publicId, systemId): a new doctype (the identifiers
// empty when left out).
JSValue n_create_doctype(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto name = arg_string(ctx, argc, argv, 0);
  if (!name) return JS_EXCEPTION;
  std::string ids[2];
  for (int i = 0; i < 2; ++i) {
    if (argc <= i + 1) break;
    auto id = arg_string(ctx, argc, argv, i + 1);
    if (!id) return JS_EXCEPTION;
    ids[i] = std::move(*id);
  }
  return node_value(realm.document->borrow_mut()->create_doctype(*name, ids[0], ids[1]));
}

// doctypeIds(id): [publicId, systemId] of a doctype, or undefined.
JSValue n_doctype_ids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return with_node(ctx, realm, argc, argv, JS_UNDEFINED, [&](const dom::Document& doc, NodeId id) -> JSValue {
    const dom::DoctypeData* d = doc.node(id).data.doctype();
    if (!d) return JS_UNDEFINED;
    JSValue pair = JS_NewArray(ctx);
    JS_SetPropertyUint32(ctx, pair, 0, new_string(ctx, d->public_id));
    JS_SetPropertyUint32(ctx, pair, 1, new_string(ctx, d->system_id));
    return pair;
  });
}

JSValue n_create_frag(JSContext*, RealmState& realm, int, JSValueConst*) {
  return node_value(realm.document->borrow_mut()->create_element("#fragment", {}));
}

namespace {

// Whether linking `child` under `parent` keeps the tree a tree: the child is
// not the document, not a shadow root, and not `parent` or one of its
// (shadow-including) ancestors. Refused natively, so no walk can loop.
bool may_link(const dom::Document& doc, NodeId parent, NodeId child) {
  if (child == 0 || doc.node(child).data.shadow_root()) return false;
  const dom::NodeData& p = doc.node(parent).data;
  if (p.text() || p.comment() || p.doctype()) return false;
  return !doc.composed_inclusive_ancestor(child, parent);
}

// Moves `child` under `parent` before `ref` (last without), noting the
// change; the caller made sure the link keeps the tree a tree. The ids
// travel as links here and below: an optional argument is built on the
// stack a part at a time and read back whole, a stall on every insertion.
void link_noted(RealmState& realm, dom::Document& doc, NodeId parent, NodeId child, dom::NodeLink ref) {
  if (auto old = doc.node(child).parent) {
    doc.changes.note(dom::ChangeLog::Kind::Children, *old);
    doc.changes.note_removed(child, doc.node(child).next_sibling);
  }
  doc.detach(child);
  doc.insert_before(parent, child, ref);
  doc.changes.note(dom::ChangeLog::Kind::Children, parent);
  tree_changed(realm, doc);
}

JSValue insert_at(JSContext* ctx, RealmState& realm, NodeId parent, NodeId child, dom::NodeLink ref) {
  {
    auto doc = realm.document->borrow_mut();
    if (!in_range(*doc, parent) || !in_range(*doc, child) || parent == child) return JS_UNDEFINED;
    if (ref && doc->node(*ref).parent != parent) ref.reset();
    if (may_link(*doc, parent, child)) {
      link_noted(realm, *doc, parent, child, ref);
      return JS_UNDEFINED;
    }
  }
  return throw_dom(ctx, "HierarchyRequestError", "The new child element contains the parent.");
}

}  // namespace

JSValue n_append(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto child = arg_node(ctx, argc, argv, 1);
  if (!child) return JS_EXCEPTION;
  return insert_at(ctx, realm, *parent, *child, dom::NodeLink());
}

JSValue n_insert(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto child = arg_node(ctx, argc, argv, 1);
  if (!child) return JS_EXCEPTION;
  auto ref = arg_int(ctx, argc, argv, 2);
  if (!ref) return JS_EXCEPTION;
  if (*ref < 0) return insert_at(ctx, realm, *parent, *child, dom::NodeLink());
  NodeId r = static_cast<NodeId>(*ref);
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, r) || r == *child) return JS_UNDEFINED;
  }
  return insert_at(ctx, realm, *parent, *child, r);
}

namespace {

// What insertQuick learns of an insertion it may make itself, as bits of
// its answer (a number, made in registers): the parent, and so the inserted
// node, is in the document; the node leaves a parent.
constexpr int kQuickConnected = 1;
constexpr int kQuickMoved = 64;

// Whether `child` is an ancestor of `parent` (not the parent itself), whose
// tree's top is `top`. A node without children is nobody's ancestor, and a
// node without a parent is a top, above the parent only as its tree's top;
// only a node with both climbs.
bool above(const dom::Document& doc, NodeId child, NodeId parent, NodeId top) {
  if (child == top) return true;
  const dom::Node& c = doc.node(child);
  if (!c.first_child || !c.parent) return false;
  for (dom::NodeLink at = doc.node(parent).parent; at; at = doc.node(*at).parent) {
    if (*at == child) return true;
  }
  return false;
}

// An insertion insertQuick may make itself: one that cannot fail, needs
// none of the checks across shadow roots and template contents, moves
// nothing out of or into a tree whose slots it could change, and concerns
// no media or track element. The top of the parent's tree answers for the
// cycle check, its root and whether it is connected; it is left in `top`.
// The answer is the bits above, -1 when insertQuick must leave the
// insertion to the prelude.
int quick_insertion(const RealmState& realm, const dom::Document& doc, NodeId parent, NodeId child,
                    dom::NodeLink ref, NodeId& top) {
  if (!in_range(doc, parent) || !in_range(doc, child) || parent == child) return -1;
  const int pt = node_type(doc.node(parent));
  if (pt != 1 && pt != 9 && pt != 11) return -1;
  const int ct = node_type(doc.node(child));
  if (ct == 9 || ct == 11 || ct < 0) return -1;
  if (ref && (!in_range(doc, *ref) || *ref == child || doc.node(*ref).parent != parent)) return -1;
  top = doc.parent_top(parent);
  if (above(doc, child, parent, top)) return -1;
  // A shadow root above leads on to its host, and so may a template's
  // content to its template; a shadow root there or below the parent also
  // means slots to mind.
  const dom::Node& root = doc.node(top);
  if (root.data.shadow_root() || (node_type(root) == 11 && !realm.template_contents.empty())) return -1;
  if (doc.shadow_root_of(parent)) return -1;
  const dom::NodeLink old = doc.node(child).parent;
  if (old && slot_scopes(doc, *old)) return -1;
  const dom::ElementData* e = doc.node(child).data.element();
  if (e && (e->name == "video"sv || e->name == "audio"sv || e->name == "track"sv)) return -1;
  return (top == 0 ? kQuickConnected : 0) | (old ? kQuickMoved : 0);
}

}  // namespace

JSValue n_insert_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto child = arg_node(ctx, argc, argv, 1);
  if (!child) return JS_EXCEPTION;
  auto ref = arg_int(ctx, argc, argv, 2);
  if (!ref) return JS_EXCEPTION;
  const dom::NodeLink before = *ref >= 0 ? dom::NodeLink(static_cast<NodeId>(*ref)) : dom::NodeLink();
  auto doc = realm.document->borrow_mut();
  NodeId top = 0;
  const int quick = quick_insertion(realm, *doc, *parent, *child, before, top);
  if (quick < 0) return JS_NewInt32(ctx, -1);
  link_noted(realm, *doc, *parent, *child, before);
  // What the subtree brings matters only once it is connected: building a
  // detached tree from the leaves up must not walk it at every step.
  return JS_NewInt32(ctx, quick & kQuickConnected ? quick | subtree_info(realm, *doc, *child) : quick);
}

namespace {

// The bits of RealmState::dom_watch for mutation observers and custom
// element definitions: while either is set, every change of the tree goes
// the prelude's long way.
constexpr uint8_t kObservedOrDefining = 1 | 2;

// The bits of subtree_info whose nodes the prelude sees to after an
// insertion into the document (scripts, links, iframes, images).
constexpr int kAfterInsertBits = 2 | 8 | 16 | 32 | 128;

// Whether the children of the fragment `frag` may all move under `parent`
// (in the tree whose top is `top`) with nothing to see to but the moves: no
// child is of a kind the long way checks further, and none brings what an
// insertion into the document starts. The fragment is no ancestor of the
// parent, and the parent's tree is no shadow tree, so no child is either.
bool plain_fragment(const RealmState& realm, const dom::Document& doc, NodeId frag, NodeId top) {
  for (dom::NodeLink k = doc.node(frag).first_child; k; k = doc.node(*k).next_sibling) {
    const int t = node_type(doc.node(*k));
    if (t != 1 && t != 3 && t != 8) return false;
    if (top == 0 && (subtree_info(realm, doc, *k) & kAfterInsertBits)) return false;
  }
  return true;
}

}  // namespace

JSValue n_insert_frag_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto parent = arg_node(ctx, argc, argv, 0);
  if (!parent) return JS_EXCEPTION;
  auto frag = arg_node(ctx, argc, argv, 1);
  if (!frag) return JS_EXCEPTION;
  auto ref = arg_int(ctx, argc, argv, 2);
  if (!ref) return JS_EXCEPTION;
  const JSValue declined = JS_NewInt32(ctx, -1);
  if (realm.dom_watch & kObservedOrDefining) return declined;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *parent) || !in_range(*doc, *frag) || *parent == *frag) return declined;
  const dom::Node& f = doc->node(*frag);
  const int pt = node_type(doc->node(*parent));
  if ((pt != 1 && pt != 11) || node_type(f) != 11 || f.data.shadow_root() || f.parent) return declined;
  dom::NodeLink before;
  if (*ref >= 0) {
    const auto r = static_cast<NodeId>(*ref);
    if (!in_range(*doc, r) || doc->node(r).parent != dom::NodeLink(*parent)) return declined;
    before = r;
  }
  // As quick_insertion: a shadow tree or template content above leads on to
  // a host, and a host's children have slots to mind.
  const NodeId top = doc->parent_top(*parent);
  const dom::Node& root = doc->node(top);
  if (top == *frag || root.data.shadow_root() || (node_type(root) == 11 && !realm.template_contents.empty())) {
    return declined;
  }
  if (doc->shadow_root_of(*parent) || !plain_fragment(realm, *doc, *frag, top)) return declined;
  if (!f.first_child) return JS_NewInt32(ctx, 0);
  while (dom::NodeLink k = doc->node(*frag).first_child) link_noted(realm, *doc, *parent, *k, before);
  return JS_NewInt32(ctx, 1);
}

namespace {

// Unlinks `id` from its parent, noting the change.
void detach_noted(RealmState& realm, dom::Document& doc, NodeId id) {
  doc.changes.note(dom::ChangeLog::Kind::Children, *doc.node(id).parent);
  doc.changes.note_removed(id, doc.node(id).next_sibling);
  doc.detach(id);
  tree_changed(realm, doc);
}

}  // namespace

JSValue n_detach(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id) || !doc->node(*id).parent) return JS_UNDEFINED;
  detach_noted(realm, *doc, *id);
  return JS_UNDEFINED;
}

JSValue n_detach_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, 0);
  const dom::NodeLink parent = doc->node(*id).parent;
  if (!parent) return JS_NewInt32(ctx, 0);
  if (slot_scopes(*doc, *parent)) return JS_NewInt32(ctx, -1);
  const dom::ElementData* e = doc->element(*id);
  if (e && (e->name == "video"sv || e->name == "audio"sv || e->name == "track"sv)) return JS_NewInt32(ctx, -1);
  detach_noted(realm, *doc, *id);
  return JS_NewInt32(ctx, 1);
}

namespace {

// Whether the prelude's focus check after a removal of `gone` would leave
// the focused element `focused` (-1 for none) focused: it is no descendant
// of `gone` and lies in the document's own tree, outside every shadow tree
// and template content, whose hosts the long way climbs to.
bool keeps_focus(const dom::Document& doc, int32_t focused, NodeId gone) {
  if (focused < 0) return true;
  const auto f = static_cast<NodeId>(focused);
  return in_range(doc, f) && doc.parent_top(f) == 0 && !inclusive_ancestor(doc, gone, f);
}

}  // namespace

JSValue n_remove_child_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (argc < 3 || (realm.dom_watch & kObservedOrDefining)) return JS_FALSE;
  auto parent = own_wrapper_id(ctx, realm, argv[0]);
  auto child = parent ? own_wrapper_id(ctx, realm, argv[1]) : std::nullopt;
  if (!child || JS_VALUE_GET_TAG(argv[2]) != JS_TAG_INT) return JS_FALSE;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *child) || doc->node(*child).parent != dom::NodeLink(*parent)) return JS_FALSE;
  if (slot_scopes(*doc, *parent) || !keeps_focus(*doc, JS_VALUE_GET_INT(argv[2]), *child)) return JS_FALSE;
  const dom::ElementData* e = doc->element(*child);
  if (e && (e->name == "video"sv || e->name == "audio"sv || e->name == "track"sv)) return JS_FALSE;
  detach_noted(realm, *doc, *child);
  return JS_TRUE;
}

JSValue n_replace_child_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  const JSValue declined = JS_NewInt32(ctx, -1);
  if (argc < 4 || (realm.dom_watch & kObservedOrDefining)) return declined;
  auto parent = own_wrapper_id(ctx, realm, argv[0]);
  auto node = parent ? own_wrapper_id(ctx, realm, argv[1]) : std::nullopt;
  auto old = node ? own_wrapper_id(ctx, realm, argv[2]) : std::nullopt;
  if (!old || *old == *node || JS_VALUE_GET_TAG(argv[3]) != JS_TAG_INT) return declined;
  const int32_t focused = JS_VALUE_GET_INT(argv[3]);
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *old) || doc->node(*old).parent != dom::NodeLink(*parent)) return declined;
  // The removal, as removeChildQuick makes it.
  const dom::ElementData* e = doc->element(*old);
  if (e && (e->name == "video"sv || e->name == "audio"sv || e->name == "track"sv)) return declined;
  if (slot_scopes(*doc, *parent) || !keeps_focus(*doc, focused, *old)) return declined;
  // The insertion where the old child was, as insertChildQuick makes it;
  // the removal changes nothing it checks.
  dom::NodeLink before = doc->node(*old).next_sibling;
  if (before == dom::NodeLink(*node)) before = doc->node(*node).next_sibling;
  NodeId top = 0;
  const int quick = quick_insertion(realm, *doc, *parent, *node, before, top);
  if (quick < 0 || ((quick & kQuickMoved) && !keeps_focus(*doc, focused, *node))) return declined;
  detach_noted(realm, *doc, *old);
  link_noted(realm, *doc, *parent, *node, before);
  return JS_NewInt32(ctx, quick & kQuickConnected ? quick | subtree_info(realm, *doc, *node) : quick);
}

JSValue n_insert_child_quick(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (argc < 4 || (realm.dom_watch & kObservedOrDefining)) return JS_NewInt32(ctx, -1);
  auto parent = own_wrapper_id(ctx, realm, argv[0]);
  auto child = parent ? own_wrapper_id(ctx, realm, argv[1]) : std::nullopt;
  if (!child || JS_VALUE_GET_TAG(argv[3]) != JS_TAG_INT) return JS_NewInt32(ctx, -1);
  dom::NodeLink before;
  if (!JS_IsNull(argv[2]) && !JS_IsUndefined(argv[2])) {
    auto ref = own_wrapper_id(ctx, realm, argv[2]);
    if (!ref) return JS_NewInt32(ctx, -1);
    before = *ref;
  }
  auto doc = realm.document->borrow_mut();
  NodeId top = 0;
  const int quick = quick_insertion(realm, *doc, *parent, *child, before, top);
  if (quick < 0) return JS_NewInt32(ctx, -1);
  if ((quick & kQuickMoved) && !keeps_focus(*doc, JS_VALUE_GET_INT(argv[3]), *child)) return JS_NewInt32(ctx, -1);
  link_noted(realm, *doc, *parent, *child, before);
  return JS_NewInt32(ctx, quick & kQuickConnected ? quick | subtree_info(realm, *doc, *child) : quick);
}

namespace {

// The text of a text or comment node, or null for other kinds.
std::string* character_data(dom::Node& n) {
  if (dom::TextData* t = n.data.text()) return &t->text;
  if (auto* c = std::get_if<dom::CommentData>(&n.data.value)) return &c->text;
  return nullptr;
}

// Replaces the data of a text or comment node (the text is moved in only
// then); false when the node holds none.
bool set_character_data(RealmState& realm, dom::Document& doc, NodeId id, std::string& text) {
  std::string* data = character_data(doc.node(id));
  if (!data) return false;
  *data = std::move(text);
  if (!realm.sheet_texts.empty()) std::erase_if(realm.sheet_texts, [&](const auto& e) { return e.second.text == id; });
  doc.changes.note(dom::ChangeLog::Kind::Text, id);
  content_changed(realm, doc);
  return true;
}

}  // namespace

JSValue n_clear_kids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (in_range(*doc, *id) && doc->detach_children_noted(*id)) tree_changed(realm, *doc);
  return JS_UNDEFINED;
}

// Replaces the children of `id` with one Text node holding `text` (none
// when it is empty), noting the change as a child-list change.
static void replace_children_with_text(RealmState& realm, dom::Document& doc, dom::NodeId id, const std::string& text) {
  doc.detach_children_noted(id);
  if (!text.empty()) doc.append_child(id, doc.create_text(text));
  doc.changes.note(dom::ChangeLog::Kind::Children, id);
  tree_changed(realm, doc);
}

JSValue n_set_tc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id) || set_character_data(realm, *doc, *id, *text)) return JS_UNDEFINED;
  replace_children_with_text(realm, *doc, *id, *text);
  return JS_UNDEFINED;
}

// setTcQuiet(id, text): for an element or fragment whose change can move no
// slot assignment, replaces the children with the text as setTc does and
// answers true; for any other node changes nothing and answers false. The
// caller knows no observer or custom element is waiting.
JSValue n_set_tc_quiet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id) || slot_scopes(*doc, *id)) return JS_FALSE;
  // Fragments are elements named "#fragment"; a parsed document's node
  // ("#document") has no text to set.
  const dom::ElementData* e = doc->element(*id);
  if (!e || e->name == "#document"sv) return JS_FALSE;
  replace_children_with_text(realm, *doc, *id, *text);
  return JS_TRUE;
}

// setLines(id, text): replaces the children with the text's lines, a Text
// node for each non-empty line and a <br> for each line break (LF, CR, or
// CR LF as one), as setting innerText does.
JSValue n_set_lines(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *id)) return JS_UNDEFINED;
  doc->detach_children_noted(*id);
  const std::string& s = *text;
  for (size_t i = 0; i < s.size();) {
    const size_t end = std::min(s.find_first_of("\r\n", i), s.size());
    if (end > i) doc->append_child(*id, doc->create_text(s.substr(i, end - i)));
    i = end;
    if (i == s.size()) break;
    i += s.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    doc->append_child(*id, doc->create_element("br", {}));
  }
  doc->changes.note(dom::ChangeLog::Kind::Children, *id);
  tree_changed(realm, *doc);
  return JS_UNDEFINED;
}

namespace {

// The text the sheet of style element `owner` last wrote, when it is still
// the element's one child with the data the sheet left there; else null (and
// the sheet's note of it forgotten).
std::string* sheet_text_kept(RealmState& realm, dom::Document& doc, NodeId owner, SheetText*& kept) {
  auto it = realm.sheet_texts.find(owner);
  if (it == realm.sheet_texts.end()) return nullptr;
  const SheetText& t = it->second;
  const dom::Node* text = in_range(doc, t.text) ? &doc.node(t.text) : nullptr;
  std::string* data = text && text->data.is_text() ? character_data(doc.node(t.text)) : nullptr;
  if (!data || data->size() != t.size || doc.node(owner).first_child != t.text || text->next_sibling) {
    realm.sheet_texts.erase(it);
    return nullptr;
  }
  kept = &it->second;
  return data;
}

// The text constructed sheet `id` last wrote, while no whole write of its
// text (sheetSet) came since; else null (and the note forgotten).
std::string* constructed_text_kept(RealmState& realm, dom::Document& doc, uint32_t id, SheetText*& kept) {
  auto it = realm.constructed_texts.find(id);
  if (it == realm.constructed_texts.end()) return nullptr;
  auto text = doc.constructed_sheets.find(id);
  if (text == doc.constructed_sheets.end() || text->second.size() != it->second.size) {
    realm.constructed_texts.erase(it);
    return nullptr;
  }
  kept = &it->second;
  return &text->second;
}

// The text the sheet of link element `owner` last wrote (linkSheetPut),
// while no whole write replaced it; else null (and the note forgotten).
std::string* link_text_kept(RealmState& realm, dom::Document& doc, NodeId owner, SheetText*& kept) {
  auto it = realm.link_texts.find(owner);
  if (it == realm.link_texts.end()) return nullptr;
  auto text = doc.link_sheets.find(owner);
  if (text == doc.link_sheets.end() || text->second.text.size() != it->second.size) {
    realm.link_texts.erase(it);
    return nullptr;
  }
  kept = &it->second;
  return &text->second.text;
}

// The head and the pieces of a sheet's text (arguments `at` and `at` + 1):
// the text joined, and the note of where each piece lies in it.
std::optional<std::string> sheet_pieces(JSContext* ctx, int argc, JSValueConst* argv, int at, SheetText& note) {
  auto text = arg_string(ctx, argc, argv, at);
  if (!text) return std::nullopt;
  note.head = text->size();
  if (argc <= at + 1 || !JS_IsArray(ctx, argv[at + 1])) {
    JS_ThrowTypeError(ctx, "Error converting from js 'Array'");
    return std::nullopt;
  }
  int64_t count = 0;
  JSValue length = JS_GetPropertyStr(ctx, argv[at + 1], "length");
  const int failed = JS_ToInt64(ctx, &count, length);
  JS_FreeValue(ctx, length);
  if (failed) return std::nullopt;
  note.pieces.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    JSValue v = JS_GetPropertyUint32(ctx, argv[at + 1], static_cast<uint32_t>(i));
    auto piece = arg_string(ctx, 1, &v, 0);
    JS_FreeValue(ctx, v);
    if (!piece) return std::nullopt;
    text->append(*piece);
    note.pieces.push_back(piece->size());
  }
  note.size = text->size();
  return text;
}

}  // namespace

// sheetWrite(owner, head, pieces): replaces the children of the style
// element `owner` with the head followed by the pieces (an array of texts,
// one for each rule) as setTc does, and notes the Text node made and where
// each piece lies as its sheet's text; answers the node, or -1 when the
// text is empty (no node). The sheet keeps the node's wrapper, so its id
// is not reused while noted.
JSValue n_sheet_write(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto owner = arg_node(ctx, argc, argv, 0);
  if (!owner) return JS_EXCEPTION;
  SheetText note;
  auto text = sheet_pieces(ctx, argc, argv, 1, note);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  realm.sheet_texts.erase(*owner);
  if (!in_range(*doc, *owner) || !doc->node(*owner).data.is_element()) return JS_NewInt32(ctx, -1);
  replace_children_with_text(realm, *doc, *owner, *text);
  const dom::NodeLink made = doc->node(*owner).first_child;
  if (!made) return JS_NewInt32(ctx, -1);
  note.text = *made;
  realm.sheet_texts[*owner] = std::move(note);
  return JS_NewInt32(ctx, static_cast<int32_t>(*made));
}

// sheetPut(id, head, pieces): sets the text of constructed sheet `id` to
// the head followed by the pieces, as sheetSet does, and notes where each
// piece lies.
JSValue n_sheet_put(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  SheetText note;
  auto text = sheet_pieces(ctx, argc, argv, 1, note);
  if (!text) return JS_EXCEPTION;
  {
    auto doc = realm.document->borrow_mut();
    realm.constructed_texts[*id] = std::move(note);
    auto it = doc->constructed_sheets.find(*id);
    if (it != doc->constructed_sheets.end() && it->second == *text) return JS_UNDEFINED;
    doc->constructed_sheets[*id] = std::move(*text);
    doc->changes.note(dom::ChangeLog::Kind::Sheets, 0);
    content_changed(realm, *doc);
  }
  return JS_UNDEFINED;
}

// linkSheetPut(owner, head, pieces, url, answeredAt): the sheet of link
// element `owner` (loaded from `url`, answered at `answeredAt`) applies the
// head followed by the pieces in place of the text it loaded; notes where
// each piece lies.
JSValue n_link_sheet_put(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto owner = arg_node(ctx, argc, argv, 0);
  if (!owner) return JS_EXCEPTION;
  SheetText note;
  auto text = sheet_pieces(ctx, argc, argv, 1, note);
  if (!text) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 3);
  auto answered_at = url ? arg_string(ctx, argc, argv, 4) : std::nullopt;
  if (!answered_at) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *owner) || !doc->node(*owner).data.is_element_named("link")) return JS_UNDEFINED;
  realm.link_texts[*owner] = std::move(note);
  dom::Document::LinkSheetText& kept = doc->link_sheets[*owner];
  if (kept.url == *url && kept.text == *text) return JS_UNDEFINED;
  kept = {std::move(*url), std::move(*text), std::move(*answered_at)};
  doc->changes.note(dom::ChangeLog::Kind::Sheets, 0);
  content_changed(realm, *doc);
  return JS_UNDEFINED;
}

// sheetSplice(target, kind, index, remove, piece): in the sheet text last
// written whole by sheetWrite (kind 0, target a style element), sheetPut
// (kind 1, target a sheet id) or linkSheetPut (kind 2, target a link
// element), takes out `remove` (0 or 1)
// pieces at `index` and puts the piece in their place (none when it is
// undefined): the same text as writing it whole again with the pieces so
// changed. Answers whether the text was as the sheet left it and the index
// in range; else changes nothing.
JSValue n_sheet_splice(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto target = arg_node(ctx, argc, argv, 0);
  if (!target) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  auto index = arg_int(ctx, argc, argv, 2);
  auto remove = index ? arg_int(ctx, argc, argv, 3) : std::nullopt;
  if (!remove) return JS_EXCEPTION;
  std::optional<std::string> piece;
  if (argc > 4 && !JS_IsUndefined(argv[4]) && !(piece = arg_string(ctx, argc, argv, 4))) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  SheetText* kept = nullptr;
  std::string* data = *kind == 1   ? constructed_text_kept(realm, *doc, *target, kept)
                      : *kind == 2 ? link_text_kept(realm, *doc, *target, kept)
                                   : sheet_text_kept(realm, *doc, *target, kept);
  if (!data) return JS_FALSE;
  std::vector<uint32_t>& pieces = kept->pieces;
  const size_t at = static_cast<size_t>(*index), taken = static_cast<size_t>(*remove);
  if (*index < 0 || *remove < 0 || *remove > 1 || at + taken > pieces.size() || (!piece && taken == 0)) {
    return JS_FALSE;
  }
  const size_t offset = std::accumulate(pieces.begin(), pieces.begin() + static_cast<ptrdiff_t>(at), kept->head);
  const size_t old_size = taken ? pieces[at] : 0;
  const std::string_view put = piece ? std::string_view(*piece) : std::string_view();
  data->replace(offset, old_size, put);
  if (taken && piece) {
    pieces[at] = static_cast<uint32_t>(put.size());
  } else if (taken) {
    pieces.erase(pieces.begin() + static_cast<ptrdiff_t>(at));
  } else {
    pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(at), static_cast<uint32_t>(put.size()));
  }
  kept->size = data->size();
  doc->changes.note(*kind != 0 ? dom::ChangeLog::Kind::Sheets : dom::ChangeLog::Kind::Text,
                    *kind != 0 ? 0 : kept->text);
  content_changed(realm, *doc);
  return JS_TRUE;
}

// sheetEnd(text): [the text that closes what `text` leaves open, the number
// of top-level rules it completes] (sheet_end).
JSValue n_sheet_end(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  const SheetEnd end = sheet_end(*text);
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  JS_SetPropertyUint32(ctx, out, 0, new_string(ctx, end.close));
  JS_SetPropertyUint32(ctx, out, 1, JS_NewInt64(ctx, static_cast<int64_t>(end.rules)));
  return out;
}

// sheetSplit(text): [the text that closes what `text` leaves open, then
// the offset just past each top-level rule of the text so closed].
JSValue n_sheet_split(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  const std::string close = sheet_end(*text).close;
  text->append(close);
  const std::vector<size_t> ends = css::sheet_rule_spans(*text);
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  JS_SetPropertyUint32(ctx, out, 0, new_string(ctx, close));
  for (size_t i = 0; i < ends.size(); ++i) {
    JS_SetPropertyUint32(ctx, out, static_cast<uint32_t>(i + 1), JS_NewInt64(ctx, static_cast<int64_t>(ends[i])));
  }
  return out;
}

// sheetOff(owner, off): takes the sheet of style element `owner` out of the
// cascade (off true) or puts it back.
JSValue n_sheet_off(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto owner = arg_node(ctx, argc, argv, 0);
  auto off = owner ? arg_bool(ctx, argc, argv, 1) : std::nullopt;
  if (!off) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *owner) || !doc->node(*owner).data.is_element()) return JS_UNDEFINED;
  if (*off ? !doc->sheets_off.insert(*owner).second : doc->sheets_off.erase(*owner) == 0) return JS_UNDEFINED;
  doc->changes.note(dom::ChangeLog::Kind::Sheets, 0);
  content_changed(realm, *doc);
  return JS_UNDEFINED;
}

// sheetForeign(url): whether a style sheet loaded from `url` (absolute)
// is another origin's, which the page may apply but not read: of another
// origin than the page's, or a file outside a local page's folder. data:
// URLs are the page's own.
JSValue n_sheet_foreign(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  if (url->starts_with("data:")) return JS_FALSE;
  auto parsed = net::Url::parse(*url);
  const bool foreign = !parsed || parsed->origin_string() != std::optional<std::string>(realm.origin) ||
                       !net::local_read_allowed(realm.url, *parsed);
  return JS_NewBool(ctx, foreign);
}

// linkSheet(url, integrity, crossorigin): [the text of the linked sheet
// loaded from `url` (absolute) for a link with those attributes (undefined
// when absent), the URL that answered it] when the page may read it; null
// when it came from or through another origin; undefined while it is not
// loaded.
JSValue n_link_sheet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto url = arg_string(ctx, argc, argv, 0);
  if (!url) return JS_EXCEPTION;
  std::string integrity;
  std::optional<std::string> cross_origin;
  if (!link_sheet_args(ctx, argc, argv, integrity, cross_origin)) return JS_EXCEPTION;
  auto parsed = net::Url::parse(*url);
  if (!parsed || !realm.host) return JS_UNDEFINED;
  auto sheet = realm.host->linked_sheet_text(*parsed, integrity, cross_origin);
  if (!sheet) return JS_UNDEFINED;
  if (!sheet->readable) return JS_NULL;
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  JS_SetPropertyUint32(ctx, out, 0, new_string(ctx, sheet->text));
  JS_SetPropertyUint32(ctx, out, 1, new_string(ctx, sheet->answered_at));
  return out;
}

// importSheet(href, base): for the sheet an @import rule of `href` (as
// written) loaded, resolved against `base` (the URL of the sheet holding the
// rule; the document's when empty): [its text, the URL that answered it,
// the absolute URL asked for], the text null when it came from or through
// another origin; undefined while it is not loaded.
JSValue n_import_sheet(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto href = arg_string(ctx, argc, argv, 0);
  if (!href) return JS_EXCEPTION;
  auto base_text = arg_string(ctx, argc, argv, 1);
  if (!base_text) return JS_EXCEPTION;
  std::optional<net::Url> base = base_text->empty() ? std::optional<net::Url>(realm.url) : net::Url::parse(*base_text);
  std::optional<net::Url> url = base ? base->join(*href) : std::nullopt;
  if (!url || !realm.host) return JS_UNDEFINED;
  auto sheet = realm.host->imported_sheet_text(*url);
  if (!sheet) return JS_UNDEFINED;
  JSValue out = JS_NewArray(ctx);
  if (JS_IsException(out)) return out;
  JS_SetPropertyUint32(ctx, out, 0, sheet->readable ? new_string(ctx, sheet->text) : JS_NULL);
  JS_SetPropertyUint32(ctx, out, 1, new_string(ctx, sheet->answered_at));
  JS_SetPropertyUint32(ctx, out, 2, new_string(ctx, url->serialize()));
  return out;
}

JSValue n_set_data(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  if (in_range(*doc, *id)) set_character_data(realm, *doc, *id, *text);
  return JS_UNDEFINED;
}

}  // namespace js
