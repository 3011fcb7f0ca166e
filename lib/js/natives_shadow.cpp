// Shadow-root natives: attaching a shadow root, its mode and host, slot
// assignment (worked out from the tree, and kept only while nothing in the
// document changes), and the adopted and constructed style sheets of the
// document and shadow roots.
#include <variant>
#include <vector>

#include "dom/slots.h"
#include "js/natives_dom.h"

namespace js {

// The slot assignment of the document as read since the realm's marks of
// change last moved: a page that asks every child of a host for its slot,
// or every slot for its nodes, reads each shadow tree once between changes.
struct SlotCache {
  const dom::Document* document = nullptr;
  uint64_t tree_version = 0;
  uint64_t dirty = 0;
  uint64_t attrs = 0;
  std::optional<dom::SlotAssignment> slots;
};

namespace {

using dom::NodeId;

// Below this depth nested slots are replaced by their own flattened content.
constexpr int kFlattenDepth = 32;

JSValue id_array(JSContext* ctx, const std::vector<NodeId>& ids) {
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < ids.size(); ++i) JS_SetPropertyUint32(ctx, list, i, node_value(ids[i]));
  return list;
}

// The slot assignment of the document as it is now.
dom::SlotAssignment& slots_now(RealmState& realm, const dom::Document& doc) {
  if (!realm.slot_cache) realm.slot_cache = std::make_shared<SlotCache>();
  SlotCache& c = *realm.slot_cache;
  if (!c.slots || c.document != &doc || c.tree_version != doc.tree_version() || c.dirty != realm.dirty_counter ||
      c.attrs != realm.lookup_attr_generation) {
    c.document = &doc;
    c.tree_version = doc.tree_version();
    c.dirty = realm.dirty_counter;
    c.attrs = realm.lookup_attr_generation;
    c.slots.emplace(doc);
  }
  return *c.slots;
}

// Whether `id` is a slot element whose tree top is a shadow root.
bool slot_in_shadow_tree(const dom::Document& doc, NodeId id) {
  if (!doc.node(id).data.is_element_named("slot")) return false;
  NodeId top = id;
  while (doc.node(top).parent) top = *doc.node(top).parent;
  return doc.node(top).data.shadow_root() != nullptr;
}

void flatten(const dom::Document& doc, dom::SlotAssignment& slots, NodeId slot, int depth, std::vector<NodeId>& out) {
  std::vector<NodeId> taken = slots.assigned_to(slot);
  if (taken.empty()) {
    for (auto c = doc.node(slot).first_child; c; c = doc.node(*c).next_sibling) taken.push_back(*c);
  }
  for (NodeId n : taken) {
    if (depth < kFlattenDepth && slot_in_shadow_tree(doc, n)) {
      flatten(doc, slots, n, depth + 1, out);
    } else {
      out.push_back(n);
    }
  }
}

}  // namespace

JSValue n_shadow_of(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  return node_value(doc->shadow_root_of(*id));
}

JSValue n_host(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  const dom::ShadowRootData* sr = doc->node(*id).data.shadow_root();
  return node_value(sr ? std::optional<NodeId>(sr->host) : std::nullopt);
}

// slotScopes(id): whether a change below `id` can change slot assignments:
// the node hosts a shadow root, or the root of its tree is a shadow root. A
// released or unknown id answers false.
bool slot_scopes(const dom::Document& doc, NodeId id) {
  if (!in_range(doc, id) || doc.shadow_roots.empty()) return false;
  if (doc.shadow_root_of(id)) return true;
  const NodeId top = doc.parent_top(id);
  return top != 0 && doc.node(top).data.shadow_root() != nullptr;
}

JSValue n_slot_scopes(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  return JS_NewBool(ctx, slot_scopes(*doc, *id));
}

JSValue n_smode(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return new_string(ctx, "");
  const dom::ShadowRootData* sr = doc->node(*id).data.shadow_root();
  return new_string(ctx, !sr ? "" : sr->closed ? "closed" : "open");
}

JSValue n_attach_shadow(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto host = arg_node(ctx, argc, argv, 0);
  if (!host) return JS_EXCEPTION;
  auto mode = arg_string(ctx, argc, argv, 1);
  if (!mode) return JS_EXCEPTION;
  std::variant<NodeId, dom::AttachShadowError> result;
  auto doc = realm.document->borrow_mut();
  if (!in_range(*doc, *host)) return JS_NewInt32(ctx, -2);
  result = doc->attach_shadow(*host, *mode == "closed");
  if (auto* error = std::get_if<dom::AttachShadowError>(&result))
    return JS_NewInt32(ctx, *error == dom::AttachShadowError::NotAnElement ? -2 : -1);
  // The host now shows its shadow tree in place of its children.
  doc->changes.note(dom::ChangeLog::Kind::Children, *host);
  tree_changed(realm, *doc);
  return node_value(std::get<NodeId>(result));
}

JSValue n_assigned(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto slot = arg_node(ctx, argc, argv, 0);
  if (!slot) return JS_EXCEPTION;
  auto flat = arg_bool(ctx, argc, argv, 1);
  if (!flat) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  std::vector<NodeId> out;
  if (!in_range(*doc, *slot)) return id_array(ctx, out);
  dom::SlotAssignment& slots = slots_now(realm, *doc);
  if (!*flat) return id_array(ctx, slots.assigned_to(*slot));
  // A slot outside a shadow tree stands for nothing: not even its fallback.
  if (slot_in_shadow_tree(*doc, *slot)) flatten(*doc, slots, *slot, 0, out);
  return id_array(ctx, out);
}

JSValue n_aslot(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  return node_value(slots_now(realm, *doc).slot_of(*id));
}

JSValue n_slot_map(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  std::vector<NodeId> out;
  if (!in_range(*doc, *root) || !doc->node(*root).data.shadow_root()) return id_array(ctx, out);
  dom::SlotAssignment& slots = slots_now(realm, *doc);
  for (auto n = doc->node(*root).first_child; n; n = doc->next_in_tree_order(*n, *root)) {
    if (!doc->node(*n).data.is_element_named("slot")) continue;
    const std::vector<NodeId>& nodes = slots.assigned_to(*n);
    out.push_back(*n);
    out.push_back(static_cast<NodeId>(nodes.size()));
    out.insert(out.end(), nodes.begin(), nodes.end());
  }
  return id_array(ctx, out);
}

JSValue n_sheet_set(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto sheet = arg_node(ctx, argc, argv, 0);
  if (!sheet) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  {
    auto doc = realm.document->borrow_mut();
    realm.constructed_texts.erase(*sheet);
    auto it = doc->constructed_sheets.find(*sheet);
    if (it != doc->constructed_sheets.end() && it->second == *text) return JS_UNDEFINED;
    doc->constructed_sheets[*sheet] = std::move(*text);
    doc->changes.note(dom::ChangeLog::Kind::Sheets, 0);
    content_changed(realm, *doc);
  }
  return JS_UNDEFINED;
}

JSValue n_adopt(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto scope = arg_node(ctx, argc, argv, 0);
  if (!scope) return JS_EXCEPTION;
  if (argc < 2 || !JS_IsArray(ctx, argv[1])) return JS_ThrowTypeError(ctx, "Error converting from js 'Array'");
  int64_t length = 0;
  JSValue len = JS_GetPropertyStr(ctx, argv[1], "length");
  int failed = JS_ToInt64(ctx, &length, len);
  JS_FreeValue(ctx, len);
  if (failed) return JS_EXCEPTION;
  std::vector<uint32_t> ids;
  for (int64_t i = 0; i < length; ++i) {
    JSValue v = JS_GetPropertyUint32(ctx, argv[1], static_cast<uint32_t>(i));
    uint32_t id = 0;
    bool ok = JS_IsNumber(v) && JS_ToUint32(ctx, &id, v) == 0;
    JS_FreeValue(ctx, v);
    if (!ok) return JS_ThrowTypeError(ctx, "Error converting from js to 'u32'");
    ids.push_back(id);
  }
  {
    auto doc = realm.document->borrow_mut();
    if (*scope == 0) {
      doc->adopted = std::move(ids);
    } else if (dom::ShadowRootData* sr = in_range(*doc, *scope) ? doc->node(*scope).data.shadow_root() : nullptr) {
      sr->adopted = std::move(ids);
    } else {
      return JS_UNDEFINED;
    }
    doc->changes.note(dom::ChangeLog::Kind::Sheets, 0);
    content_changed(realm, *doc);
  }
  return JS_UNDEFINED;
}

}  // namespace js
