// Natives behind the live child lists and collections: the item at an index
// and the length of a node's children, and of the elements found below a
// root by tag, class or name. Collections keep their element list until the
// tree (or an attribute they select by) changes, so reading every item of a
// collection costs one walk of the tree, not one per item; the static lists
// by tag, class and name and the document's id list are kept the same way,
// since the window's named properties ask for them before every task.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "js/exec.h"
#include "js/natives_dom.h"

namespace js {

using dom::NodeId;

struct LiveListState {
  struct Found {
    bool valid = false;
    uint64_t tree_version = 0;
    uint64_t attr_generation = 0;
    std::vector<NodeId> ids;
  };
  std::unordered_map<std::string, Found> found;
  // The collection asked for last, found again without making its key: a
  // list read item by item asks for the same one at every item.
  struct Last {
    int kind = -1;
    NodeId root = 0;
    std::string text;
    Found* found = nullptr;
  } last;
  // The document's element ids, as document_ids answers them.
  struct Ids {
    bool valid = false;
    uint64_t tree_version = 0;
    uint64_t attr_generation = 0;
    std::vector<std::string> values;
  } ids;
};

namespace {

// Distinct collections kept at once; past this the cache starts again empty.
constexpr size_t kMaxCollections = 256;

enum class Select : int32_t { Tag = 0, Class = 1, Name = 2 };

LiveListState& live_lists(RealmState& realm) {
  if (!realm.live_lists) realm.live_lists = std::make_shared<LiveListState>();
  return *realm.live_lists;
}

}  // namespace

const std::vector<NodeId>& found_elements(RealmState& realm, const dom::Document& doc, int kind, NodeId root,
                                          const std::string& text) {
  static const std::vector<NodeId> kNone;
  if (!in_range(doc, root) || kind < 0 || kind > 2) return kNone;
  LiveListState& lists = live_lists(realm);
  LiveListState::Last& last = lists.last;
  if (!last.found || last.kind != kind || last.root != root || last.text != text) {
    auto& cache = lists.found;
    std::string key = std::to_string(kind) + ':' + std::to_string(root) + ':' + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() >= kMaxCollections) cache.clear();
      it = cache.emplace(std::move(key), LiveListState::Found{}).first;
    }
    last.kind = kind;
    last.root = root;
    last.text = text;
    last.found = &it->second;
  }
  LiveListState::Found& f = *last.found;
  // Tag lists depend on the tree only; class and name lists on attributes too.
  uint64_t attrs = static_cast<Select>(kind) == Select::Tag ? 0 : realm.lookup_attr_generation;
  if (f.tree_version == doc.tree_version() && f.attr_generation == attrs && f.valid) return f.ids;
  switch (static_cast<Select>(kind)) {
    case Select::Tag: f.ids = elements_by_tag(doc, root, text); break;
    case Select::Class: f.ids = elements_by_class(doc, root, text); break;
    case Select::Name: f.ids = elements_by_name(doc, root, text); break;
  }
  f.valid = true;
  f.tree_version = doc.tree_version();
  f.attr_generation = attrs;
  return f.ids;
}

const std::vector<std::string>& document_ids(RealmState& realm, const dom::Document& doc) {
  LiveListState::Ids& ids = live_lists(realm).ids;
  if (ids.valid && ids.tree_version == doc.tree_version() && ids.attr_generation == realm.lookup_attr_generation)
    return ids.values;
  ids.values = element_ids(doc);
  ids.valid = true;
  ids.tree_version = doc.tree_version();
  ids.attr_generation = realm.lookup_attr_generation;
  return ids.values;
}

namespace {

// The id of item `argv[1]` of one of the node's child lists, or -1.
template <bool Elements>
JSValue nth_child(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto index = arg_int(ctx, argc, argv, 1);
  if (!index) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return node_value(std::nullopt);
  const dom::Document::ChildList& l = doc->child_list(*id);
  const std::vector<NodeId>& list = Elements ? l.elements : l.all;
  if (*index < 0 || static_cast<uint64_t>(*index) >= list.size()) return node_value(std::nullopt);
  return node_value(list[static_cast<size_t>(*index)]);
}

JSValue n_kid(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return nth_child<false>(ctx, realm, argc, argv);
}

JSValue n_ekid(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return nth_child<true>(ctx, realm, argc, argv);
}

// The elements of the collection (kind, root, text) as the tree is now, or
// null when an argument does not convert (the exception is pending).
const std::vector<NodeId>* collection(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto kind = arg_int(ctx, argc, argv, 0);
  if (!kind) return nullptr;
  auto root = arg_node(ctx, argc, argv, 1);
  if (!root) return nullptr;
  auto text = arg_string(ctx, argc, argv, 2);
  if (!text) return nullptr;
  auto doc = realm.document->borrow();
  return &found_elements(realm, *doc, *kind, *root, *text);
}

// collLen(kind, root, text): the number of elements of the collection.
JSValue n_coll_len(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  const std::vector<NodeId>* ids = collection(ctx, realm, argc, argv);
  if (!ids) return JS_EXCEPTION;
  return JS_NewUint32(ctx, static_cast<uint32_t>(ids->size()));
}

// collItem(kind, root, text, index): the id of that element, or -1.
JSValue n_coll_item(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto index = arg_int(ctx, argc, argv, 3);
  if (!index) return JS_EXCEPTION;
  const std::vector<NodeId>* ids = collection(ctx, realm, argc, argv);
  if (!ids) return JS_EXCEPTION;
  if (*index < 0 || static_cast<uint64_t>(*index) >= ids->size()) return node_value(std::nullopt);
  return node_value((*ids)[static_cast<size_t>(*index)]);
}

// Whether `id` has the form of an identifier the window names elements by:
// an ASCII letter, "_" or "$", then ASCII letters, digits, "_", "$" or "-".
bool identifier_like(std::string_view id) {
  auto first = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
  if (id.empty() || !first(id[0])) return false;
  for (char c : id.substr(1))
    if (!first(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  return true;
}

// namedIds(): the ids of n_ids that may name a new property of the window:
// of that form and not yet a property of the global object (own or
// inherited), in tree order. The window, which checks both again as it
// defines each one, asks before every task; most ids are then already
// defined, or never can be.
JSValue n_named_ids(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  std::vector<std::string> ids;
  {
    auto doc = realm.document->borrow();
    for (const std::string& id : document_ids(realm, *doc))
      if (identifier_like(id)) ids.push_back(id);
  }
  Value global(ctx, JS_GetGlobalObject(ctx));
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (const std::string& id : ids) {
    JSAtom atom = JS_NewAtomLen(ctx, id.data(), id.size());
    if (atom == JS_ATOM_NULL) {
      JS_FreeValue(ctx, list);
      return JS_EXCEPTION;
    }
    int has = JS_HasProperty(ctx, global.get(), atom);
    JS_FreeAtom(ctx, atom);
    if (has < 0) {
      JS_FreeValue(ctx, list);
      return JS_EXCEPTION;
    }
    if (!has) JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, id));
  }
  return list;
}

constexpr auto kTable = std::to_array<NativeSpec>({
    JS_NATIVE("kid", n_kid),
    JS_NATIVE("ekid", n_ekid),
    JS_NATIVE("collLen", n_coll_len),
    JS_NATIVE("collItem", n_coll_item),
    JS_NATIVE("namedIds", n_named_ids),
});

}  // namespace

std::span<const NativeSpec> live_list_natives() { return kTable; }

}  // namespace js
