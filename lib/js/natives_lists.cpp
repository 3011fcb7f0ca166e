// Natives behind the live child lists and collections: childNodes, children
// and the elements found below a root by tag, class or name. A list is a
// native object whose indexed properties and length are read from the tree
// when a page asks for them, so nothing is copied when the tree changes and
// wrappers are made only for the items read. Collections keep their element
// list until the tree (or an attribute they select by) changes, so reading
// every item of a collection costs one walk of the tree, not one per item;
// the static lists by tag, class and name and the document's id list are
// kept the same way, since the window's named properties ask for them before
// every task. The HTML collections (a form's controls, a table's rows, a
// row's cells, a select's options) are live lists of the same kind, over
// the elements html_lists.h finds. Lists of elements are kept over changes
// that link or unlink no element (text typed into a textarea, a cell's
// text), by the document's element tree version.
#include <algorithm>
#include <atomic>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/control_check.h"
#include "js/element_index.h"
#include "js/exec.h"
#include "js/html_lists.h"
#include "js/natives_dom.h"
#include "net/ascii.h"

namespace js {

using dom::NodeId;

namespace {
struct LiveList;
}  // namespace

// What a read of one of the document's static collections (its forms,
// images, links, anchors, scripts, embeds) lists: the elements in tree
// order and, for the forms and images, the keys that name them. Made once
// per state of the tree and shared by every read until the tree changes;
// never changed once made, as a read must go on answering what it found.
struct Frozen {
  std::vector<NodeId> ids;
  // Each element's name, then its id, in order: empty ones, those all
  // digits and those seen before left out; the position of the element.
  std::vector<std::pair<std::string, uint32_t>> names;
  std::unordered_map<std::string, uint32_t> by_name;
};

struct LiveListState {
  // The realm these lists belong to; a list reaches it through its weak
  // pointer to this state, which ends with the realm.
  RealmState* realm = nullptr;
  struct Found {
    bool valid = false;
    uint64_t tree_version = 0;
    uint64_t attr_generation = 0;
    std::vector<NodeId> ids;
    // A form's controls by id and name (by_id_and_name), made on the first
    // named read; valid while `ids` is and no id or name changed since.
    bool named_valid = false;
    uint64_t named_generation = 0;
    std::unordered_map<std::string, std::vector<NodeId>> named;
    // When it was last asked for, by the count of lookups below.
    uint64_t used = 0;
  };
  // A collection: its kind, its root and the text it selects by.
  struct Key {
    int kind = -1;
    NodeId root = 0;
    std::string text;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string_view>()(k.text) ^ (static_cast<size_t>(k.root) * 0x9e3779b97f4a7c15ull) ^
             static_cast<size_t>(k.kind);
    }
  };
  std::unordered_map<Key, Found, KeyHash> found;
  uint64_t lookups = 0;
  // The collections asked for last, found again without hashing their key:
  // a list read item by item asks for the same one at every item, and a
  // loop over a table's rows that reads each row's cells for two.
  struct Recent {
    Key key;
    Found* found = nullptr;
  };
  std::array<Recent, 4> recent;
  size_t next_recent = 0;
  // The ids forms had when their controls were found: an id or a "form"
  // attribute of one of these values can move controls in or out of a kept
  // form's list, one of any other value cannot.
  std::unordered_set<std::string> form_ids;
  // The count of changes to the "href" attribute of an a or area element.
  uint64_t href_generation = 0;
  // The last answer of each of the document's static collections.
  struct Snapshot {
    NodeId root = 0;
    uint64_t tree_version = 0;
    uint64_t attrs = 0;
    std::shared_ptr<const Frozen> frozen;
  };
  std::array<Snapshot, 6> snapshots;
  // The static lists still reading their frozen ids: before nodes can be
  // released or moved to another document they take their items' wrappers.
  std::unordered_set<LiveList*> reading_ids;
  // The list keep_static_items fills, and whether it was freed meanwhile.
  LiveList* filling = nullptr;
  bool filling_freed = false;
  // The document's element ids, as document_ids answers them.
  struct Ids {
    bool valid = false;
    uint64_t tree_version = 0;
    uint64_t attr_generation = 0;
    std::vector<std::string> values;
  } ids;
};

namespace {

// Distinct collections kept at once; past this the half asked for least
// recently go, so that a loop over a table's rows that reads every row's
// cells keeps the rows while the cells come and go.
constexpr size_t kMaxCollections = 256;

void drop_least_used(std::unordered_map<LiveListState::Key, LiveListState::Found, LiveListState::KeyHash>& cache) {
  std::vector<uint64_t> used;
  used.reserve(cache.size());
  for (const auto& [key, f] : cache) used.push_back(f.used);
  auto middle = used.begin() + static_cast<std::ptrdiff_t>(used.size() / 2);
  std::nth_element(used.begin(), middle, used.end());
  const uint64_t keep_from = *middle;
  std::erase_if(cache, [&](const auto& entry) { return entry.second.used < keep_from; });
}

enum class Select : int32_t {
  Tag = 0,
  Class = 1,
  Name = 2,
  LocalName = 5,
  FormControls = 6,
  TableRows = 7,
  SectionRows = 8,
  TableBodies = 9,
  Cells = 10,
  Options = 11,
  FieldsetControls = 12,
  Links = 13,
  Anchors = 14,
};

bool is_found_kind(int kind) { return kind >= 0 && kind <= 14 && kind != 3 && kind != 4; }

// The count of the attribute changes a kind's elements depend on: classes
// and names for those by class and name; ids, "form" and "type" for a
// form's controls; none for the others.
uint64_t attrs_of(const RealmState& realm, Select select) {
  switch (select) {
    case Select::Class:
    case Select::Name: return realm.lookup_attr_generation;
    case Select::Anchors: return realm.lookup_attr_generation;
    case Select::FormControls: return realm.form_attr_generation;
    case Select::Links: return realm.live_lists ? realm.live_lists->href_generation : 0;
    default: return 0;
  }
}

std::vector<NodeId> find(RealmState& realm, const dom::Document& doc, Select select, NodeId root,
                         const std::string& text) {
  switch (select) {
    case Select::Tag: return elements_by_tag(realm, doc, root, text);
    case Select::Class: return elements_by_class(realm, doc, root, text);
    case Select::Name: return elements_by_name(realm, doc, root, text);
    case Select::LocalName: return elements_by_local_name(realm, doc, root, text);
    case Select::FormControls: return form_controls(doc, root);
    case Select::TableRows: return table_rows(doc, root);
    case Select::SectionRows: return children_named(doc, root, "tr");
    case Select::TableBodies: return children_named(doc, root, "tbody");
    case Select::Cells: return children_named(doc, root, "td", "th");
    case Select::Options: return descendants_named(doc, root, "option");
    case Select::FieldsetControls: return listed_below(doc, root);
    case Select::Links: return links_below(doc, root);
    case Select::Anchors: return anchors_below(doc, root);
  }
  return {};
}

LiveListState& live_lists(RealmState& realm) {
  if (!realm.live_lists) {
    realm.live_lists = std::make_shared<LiveListState>();
    realm.live_lists->realm = &realm;
  }
  return *realm.live_lists;
}

}  // namespace

namespace {

// Past this many form ids noted the set starts again, and the forms' kept
// lists with it.
constexpr size_t kMaxFormIds = 4096;

// Notes the id of a form whose controls are about to be found.
void note_form_id(RealmState& realm, LiveListState& lists, const dom::Document& doc, NodeId form) {
  const dom::ElementData* e = doc.element(form);
  auto id = e ? e->get_attribute("id") : std::nullopt;
  if (!id || id->empty()) return;
  if (lists.form_ids.size() >= kMaxFormIds) {
    lists.form_ids.clear();
    ++realm.form_attr_generation;
  }
  lists.form_ids.emplace(*id);
}

// Whether a change of the attribute `name` of `e` from `before` to `after`
// can move a control in or out of a kept form's list. The type moves an
// input only between image button and not; a "form" attribute moves its
// control between its form ancestor and a form named by it, or between
// forms of the two values; an id names a form's controls when the form
// has it, and decides which form of an id is first.
bool moves_controls(const RealmState& realm, const dom::ElementData& e, std::string_view name,
                    const std::optional<std::string>& before, std::optional<std::string_view> after) {
  if (name == "type") return e.name == "input" && image_type(before) != image_type(after);
  if (name == "id" && e.name == "form") return true;
  if (name == "form" && (!listed_name(e) || before.has_value() != after.has_value())) return listed_name(e);
  if (name != "id" && name != "form") return false;
  const LiveListState* lists = realm.live_lists.get();
  if (!lists) return false;
  auto kept = [&](std::optional<std::string_view> v) {
    return v && !v->empty() && lists->form_ids.contains(std::string(*v));
  };
  return kept(before) || kept(after);
}

}  // namespace

void lookup_attr_changed(RealmState& realm, const dom::ElementData& e, std::string_view name,
                         const std::optional<std::string>& before) {
  const auto after = e.get_attribute(name);
  if (before.has_value() == after.has_value() && (!before || *before == *after)) return;
  if (name == "id" || name == "class" || name == "name") ++realm.lookup_attr_generation;
  if (moves_controls(realm, e, name, before, after)) ++realm.form_attr_generation;
  if (name == "href" && (e.name == "a" || e.name == "area") && realm.live_lists) ++realm.live_lists->href_generation;
}

namespace {

// The kept entry of a collection, read again when what it depends on
// changed; null for a root that is gone or a kind of no collection.
LiveListState::Found* found_entry(RealmState& realm, const dom::Document& doc, int kind, NodeId root,
                                  const std::string& text) {
  if (!in_range(doc, root) || !is_found_kind(kind)) return nullptr;
  LiveListState& lists = live_lists(realm);
  LiveListState::Found* hit = nullptr;
  for (const LiveListState::Recent& r : lists.recent) {
    if (r.found && r.key.kind == kind && r.key.root == root && r.key.text == text) {
      hit = r.found;
      break;
    }
  }
  if (!hit) {
    auto& cache = lists.found;
    LiveListState::Key key{kind, root, text};
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() >= kMaxCollections) {
        drop_least_used(cache);
        lists.recent = {};
      }
      it = cache.emplace(key, LiveListState::Found{}).first;
    }
    hit = &it->second;
    lists.recent[lists.next_recent] = {std::move(key), hit};
    lists.next_recent = (lists.next_recent + 1) % lists.recent.size();
  }
  LiveListState::Found& f = *hit;
  f.used = ++lists.lookups;
  const Select select = static_cast<Select>(kind);
  const uint64_t attrs = attrs_of(realm, select);
  if (f.tree_version == doc.element_tree_version() && f.attr_generation == attrs && f.valid) return &f;
  if (select == Select::FormControls) note_form_id(realm, lists, doc, root);
  f.ids = find(realm, doc, select, root, text);
  f.valid = true;
  f.named_valid = false;
  f.tree_version = doc.element_tree_version();
  // Read again: noting the form's id may have started the count anew.
  f.attr_generation = attrs_of(realm, select);
  return &f;
}

}  // namespace

const std::vector<NodeId>& found_elements(RealmState& realm, const dom::Document& doc, int kind, NodeId root,
                                          const std::string& text) {
  static const std::vector<NodeId> kNone;
  const LiveListState::Found* f = found_entry(realm, doc, kind, root, text);
  return f ? f->ids : kNone;
}

const std::vector<NodeId>& named_controls(RealmState& realm, const dom::Document& doc, NodeId form,
                                          const std::string& key) {
  static const std::vector<NodeId> kNone;
  LiveListState::Found* f = found_entry(realm, doc, static_cast<int>(Select::FormControls), form, "");
  if (!f) return kNone;
  if (!f->named_valid || f->named_generation != realm.lookup_attr_generation) {
    f->named = by_id_and_name(doc, f->ids);
    f->named_valid = true;
    f->named_generation = realm.lookup_attr_generation;
  }
  auto it = f->named.find(key);
  return it == f->named.end() ? kNone : it->second;
}

const std::vector<std::string>& document_ids(RealmState& realm, const dom::Document& doc) {
  LiveListState::Ids& ids = live_lists(realm).ids;
  if (ids.valid && ids.tree_version == doc.tree_version() && ids.attr_generation == realm.lookup_attr_generation)
    return ids.values;
  ids.values = element_ids(realm, doc);
  ids.valid = true;
  ids.tree_version = doc.tree_version();
  ids.attr_generation = realm.lookup_attr_generation;
  return ids.values;
}

namespace {

// What a live list reads: the child nodes or child elements of its root, or
// the elements found_elements finds by kind (by tag, class, name or local
// name; the controls of a form, the rows, bodies and cells of tables, the
// options of a select or a datalist, the controls of a fieldset).
enum class ListKind : int32_t { Children = 3, ElementChildren = 4, FormControls = 6, Last = 12, Static = 100 };

struct LiveList {
  std::weak_ptr<LiveListState> lists;
  // The wrapper of the root: the list keeps it alive, so the node is not
  // released (and its id reused) under the list.
  JSValue owner = JS_UNDEFINED;
  NodeId root = 0;
  // The runtime's count of node moves when the root was last looked for.
  uint64_t moves_seen = 0;
  ListKind kind = ListKind::Children;
  std::string text;
  // The properties a page put on the list itself, kept apart so that they
  // list after the indices, as on any object; undefined until the first.
  JSValue extra = JS_UNDEFINED;
  // A static list (ListKind::Static): what the read found, and once the
  // nodes may have been released or moved, an array of the items' wrappers
  // instead of their ids.
  std::shared_ptr<const Frozen> frozen;
  JSValue items = JS_UNDEFINED;
};

JSClassID live_class() {
  static JSClassID id = [] {
    JSClassID made = 0;
    JS_NewClassID(&made);
    return made;
  }();
  return id;
}

LiveList* live_of(JSValueConst obj) { return static_cast<LiveList*>(JS_GetOpaque(obj, live_class())); }

void free_live(JSRuntime* rt, JSValue v) {
  LiveList* list = live_of(v);
  if (!list) return;
  if (list->frozen) {
    if (auto lists = list->lists.lock()) {
      lists->reading_ids.erase(list);
      if (lists->filling == list) lists->filling_freed = true;
    }
  }
  JS_FreeValueRT(rt, list->owner);
  JS_FreeValueRT(rt, list->extra);
  JS_FreeValueRT(rt, list->items);
  delete list;
}

void mark_live(JSRuntime* rt, JSValueConst v, JS_MarkFunc* mark) {
  LiveList* list = live_of(v);
  if (!list) return;
  JS_MarkValue(rt, list->owner, mark);
  JS_MarkValue(rt, list->extra, mark);
  JS_MarkValue(rt, list->items, mark);
}

// Follows the list's root to the realm whose document holds it now, once
// nodes moved between the realms' documents: the root's wrapper is then
// that realm's wrapper of the root's copy there (the same realm's again
// when the node came back).
void follow_root(JSContext* ctx, LiveList& list, RealmState& realm) {
  if (!realm.stack || list.moves_seen == realm.stack->node_moves) return;
  list.moves_seen = realm.stack->node_moves;
  if (!JS_IsObject(list.owner) || wrapper_id(ctx, realm, list.owner) == list.root) return;
  for (const auto& [id, weak] : realm.stack->realms) {
    auto r = weak.lock();
    if (!r || r->runtime != realm.runtime) continue;
    if (auto root = wrapper_id(ctx, *r, list.owner)) {
      live_lists(*r);
      list.lists = r->live_lists;
      list.root = *root;
      return;
    }
  }
}

// The realm the list reads, whichever realm's script asks; null, with the
// error natives give, once that realm is gone.
RealmState* realm_of(JSContext* ctx, LiveList& list) {
  std::shared_ptr<LiveListState> lists = list.lists.lock();
  if (lists && lists->realm) {
    follow_root(ctx, list, *lists->realm);
    lists = list.lists.lock();
    if (lists && lists->realm) return lists->realm;
  }
  JS_ThrowInternalError(ctx, "the realm is gone");
  return nullptr;
}

bool is_child_list(ListKind kind) { return kind == ListKind::Children || kind == ListKind::ElementChildren; }

const std::vector<NodeId>& child_ids(const dom::Document& doc, const LiveList& list) {
  const dom::Document::ChildList& l = doc.child_list(list.root);
  return list.kind == ListKind::ElementChildren ? l.elements : l.all;
}

// The number of items as the tree is now.
uint32_t length_now(RealmState& realm, const LiveList& list) {
  if (list.frozen) return static_cast<uint32_t>(list.frozen->ids.size());
  auto doc = realm.document->borrow();
  if (!is_child_list(list.kind)) {
    return static_cast<uint32_t>(found_elements(realm, *doc, static_cast<int>(list.kind), list.root, list.text).size());
  }
  return in_range(*doc, list.root) ? static_cast<uint32_t>(child_ids(*doc, list).size()) : 0;
}

// The node of item `index` as the tree is now, if there is one.
std::optional<NodeId> item_now(RealmState& realm, const LiveList& list, uint32_t index) {
  auto doc = realm.document->borrow();
  if (!is_child_list(list.kind)) {
    const auto& ids = found_elements(realm, *doc, static_cast<int>(list.kind), list.root, list.text);
    return index < ids.size() ? std::optional<NodeId>(ids[index]) : std::nullopt;
  }
  if (!in_range(*doc, list.root)) return std::nullopt;
  const std::vector<NodeId>& ids = child_ids(*doc, list);
  return index < ids.size() ? std::optional<NodeId>(ids[index]) : std::nullopt;
}

// The key a list answers for itself: an array index ("0" to "4294967294",
// written without leading zeros). Those past 2^31 - 1 are kNoItem: a list
// never holds that many, so they name no item.
constexpr uint32_t kNoItem = 0xffffffffu;

std::optional<uint32_t> list_index(JSContext* ctx, JSAtom atom) {
  if (auto small = small_index(ctx, atom)) return small;
  Value key(ctx, JS_AtomToValue(ctx, atom));
  if (!JS_IsString(key.get())) return std::nullopt;
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, key.get());
  if (!s) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  std::string_view text(s, size);
  const bool digits = text.size() == 10 && text[0] != '0' &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool index = digits && std::stoull(std::string(text)) < 0xffffffffull;
  JS_FreeCString(ctx, s);
  if (!index) return std::nullopt;
  return kNoItem;
}

JSAtom length_atom(JSContext* ctx) {
  // A predefined atom: the same in every runtime and never freed.
  static const JSAtom atom = [ctx] {
    JSAtom made = JS_NewAtom(ctx, "length");
    JS_FreeAtom(ctx, made);
    return made;
  }();
  return atom;
}

// The wrapper of item `index`, or undefined when there is none; an
// exception when the realm is gone.
JSValue item_value(JSContext* ctx, LiveList& list, uint32_t index) {
  RealmState* realm = realm_of(ctx, list);
  if (!realm) return JS_EXCEPTION;
  if (index == kNoItem) return JS_UNDEFINED;
  if (list.frozen) {
    if (index >= list.frozen->ids.size()) return JS_UNDEFINED;
    if (JS_IsObject(list.items)) return JS_GetPropertyUint32(ctx, list.items, index);
    return wrapper_of(ctx, *realm, list.frozen->ids[index]);
  }
  auto id = item_now(*realm, list, index);
  return id ? wrapper_of(ctx, *realm, *id) : JS_UNDEFINED;
}

// Whether item `index` is there: -1 when the realm is gone.
int has_item(JSContext* ctx, LiveList& list, uint32_t index) {
  RealmState* realm = realm_of(ctx, list);
  if (!realm) return -1;
  return index != kNoItem && index < length_now(*realm, list) ? 1 : 0;
}

bool all_digits(std::string_view s) { return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; }); }

// The key a form's list names a control by: its "name" attribute, else its
// "id"; empty for neither.
std::string_view control_key(const dom::ElementData& e) {
  auto key = e.get_attribute("name");
  if (!key || key->empty()) key = e.get_attribute("id");
  return key.value_or("");
}

// The string key `prop` of a named list `obj` when none of its prototypes
// answers it (the members every list has, item, namedItem and the iterator,
// are the keys read most, so the prototypes are asked first): 1 with the key
// in `text`, 0 for none, -1 on an exception.
int unanswered_string_key(JSContext* ctx, JSValueConst obj, JSAtom prop, std::string& text) {
  Value proto(ctx, JS_GetPrototype(ctx, obj));
  if (proto.is_exception()) return -1;
  if (JS_IsObject(proto.get())) {
    const int inherited = JS_HasProperty(ctx, proto.get(), prop);
    if (inherited != 0) return inherited < 0 ? -1 : 0;
  }
  Value key(ctx, JS_AtomToValue(ctx, prop));
  if (!JS_IsString(key.get())) return 0;
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, key.get());
  if (!s) return -1;
  text.assign(s, size);
  JS_FreeCString(ctx, s);
  return 1;
}

// The control a form's list names by the key `prop`, one its prototypes do
// not answer and not all digits: the first control whose "name" attribute,
// else its "id", is the key. -1 on an exception, 0 for none, 1 with the
// control in `found`.
int named_control(JSContext* ctx, LiveList& list, JSValueConst obj, JSAtom prop, NodeId& found) {
  if (list.kind != ListKind::FormControls) return 0;
  std::string text;
  if (int r = unanswered_string_key(ctx, obj, prop, text); r <= 0) return r;
  if (text.empty() || all_digits(text)) return 0;
  RealmState* realm = realm_of(ctx, list);
  if (!realm) return -1;
  auto doc = realm->document->borrow();
  for (NodeId n : named_controls(*realm, *doc, list.root, text)) {
    if (control_key(*doc->element(n)) == text) {
      found = n;
      return 1;
    }
  }
  return 0;
}

// The position of the item a named static list (the document's forms or
// images) names by the key `prop`, one its prototypes do not answer: -1 on
// an exception, 0 for none, 1 with the position in `found`.
int static_named(JSContext* ctx, const LiveList& list, JSValueConst obj, JSAtom prop, uint32_t& found) {
  if (!list.frozen || list.frozen->by_name.empty()) return 0;
  std::string text;
  if (int r = unanswered_string_key(ctx, obj, prop, text); r <= 0) return r;
  auto it = list.frozen->by_name.find(text);
  if (it == list.frozen->by_name.end()) return 0;
  found = it->second;
  return 1;
}

// Whether the list names an item by `prop`: a form's control or a named
// static list's item; -1 on an exception.
int names_item(JSContext* ctx, LiveList& list, JSValueConst obj, JSAtom prop) {
  NodeId n = 0;
  uint32_t at = 0;
  return list.frozen ? static_named(ctx, list, obj, prop, at) : named_control(ctx, list, obj, prop, n);
}

// The wrapper of the item a form's list or a named static list names by
// `prop`, or undefined.
JSValue named_value(JSContext* ctx, LiveList& list, JSValueConst obj, JSAtom prop) {
  if (list.frozen) {
    uint32_t at = 0;
    const int has = static_named(ctx, list, obj, prop, at);
    return has <= 0 ? (has < 0 ? JS_EXCEPTION : JS_UNDEFINED) : item_value(ctx, list, at);
  }
  NodeId n = 0;
  const int has = named_control(ctx, list, obj, prop, n);
  if (has <= 0) return has < 0 ? JS_EXCEPTION : JS_UNDEFINED;
  RealmState* realm = realm_of(ctx, list);
  return realm ? wrapper_of(ctx, *realm, n) : JS_EXCEPTION;
}

// A form's named control as an own property: read-only, enumerable and
// configurable; a static list's named item: writable and configurable.
int own_named(JSContext* ctx, JSPropertyDescriptor* desc, LiveList& list, JSValueConst obj, JSAtom prop) {
  JSValue item = named_value(ctx, list, obj, prop);
  if (JS_IsException(item)) return -1;
  if (JS_IsUndefined(item)) return 0;
  if (!desc) {
    JS_FreeValue(ctx, item);
    return 1;
  }
  desc->flags = list.frozen ? JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE : JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE;
  desc->value = item;
  desc->getter = JS_UNDEFINED;
  desc->setter = JS_UNDEFINED;
  return 1;
}

// The items: read-only, enumerable and configurable; then what the page put
// on the list.
int own_property(JSContext* ctx, JSPropertyDescriptor* desc, JSValueConst obj, JSAtom prop) {
  LiveList* list = live_of(obj);
  if (!list) return 0;
  auto index = list_index(ctx, prop);
  if (!index) {
    const int own = JS_IsObject(list->extra) ? JS_GetOwnProperty(ctx, desc, list->extra, prop) : 0;
    const bool named = list->kind == ListKind::FormControls || list->frozen;
    return own != 0 || !named ? own : own_named(ctx, desc, *list, obj, prop);
  }
  if (!desc) return has_item(ctx, *list, *index);
  JSValue item = item_value(ctx, *list, *index);
  if (JS_IsException(item)) return -1;
  if (JS_IsUndefined(item)) return 0;
  desc->flags = JS_PROP_ENUMERABLE | JS_PROP_CONFIGURABLE;
  desc->value = item;
  desc->getter = JS_UNDEFINED;
  desc->setter = JS_UNDEFINED;
  return 1;
}

// The keys a form's list names its controls by, in tree order: each
// control's name, else its id, unless all digits, seen before or answered
// by the list's prototypes or by a key the page put on the list; a named
// static list's keys with the same exceptions.
std::optional<std::vector<JSAtom>> named_keys(JSContext* ctx, RealmState& realm, LiveList& list, JSValueConst obj) {
  std::vector<std::string> keys;
  if (list.frozen) {
    for (const auto& [key, at] : list.frozen->names) keys.push_back(key);
  } else {
    auto doc = realm.document->borrow();
    for (NodeId n : found_elements(realm, *doc, static_cast<int>(list.kind), list.root, "")) {
      const std::string_view key = control_key(*doc->element(n));
      if (key.empty() || all_digits(key)) continue;
      if (std::ranges::find(keys, key) == keys.end()) keys.emplace_back(key);
    }
  }
  Value proto(ctx, JS_GetPrototype(ctx, obj));
  if (proto.is_exception()) return std::nullopt;
  std::vector<JSAtom> atoms;
  bool failed = false;
  for (const std::string& key : keys) {
    JSAtom atom = JS_NewAtomLen(ctx, key.data(), key.size());
    failed = atom == JS_ATOM_NULL;
    if (failed) break;
    int hidden = JS_IsObject(list.extra) ? JS_GetOwnProperty(ctx, nullptr, list.extra, atom) : 0;
    if (hidden == 0 && JS_IsObject(proto.get())) hidden = JS_HasProperty(ctx, proto.get(), atom);
    if (hidden == 0) {
      atoms.push_back(atom);
      continue;
    }
    JS_FreeAtom(ctx, atom);
    failed = hidden < 0;
    if (failed) break;
  }
  if (!failed) return atoms;
  for (JSAtom a : atoms) JS_FreeAtom(ctx, a);
  return std::nullopt;
}

// The items, then (on a form's list) the named controls, then what the page
// put on the list.
int own_property_names(JSContext* ctx, JSPropertyEnum** tab, uint32_t* len, JSValueConst obj) {
  *tab = nullptr;
  *len = 0;
  LiveList* list = live_of(obj);
  if (!list) return 0;
  RealmState* realm = realm_of(ctx, *list);
  if (!realm) return -1;
  const uint32_t n = length_now(*realm, *list);
  const bool names = list->kind == ListKind::FormControls || (list->frozen && !list->frozen->names.empty());
  if (!names) return list_own_keys(ctx, tab, len, n, list->extra);
  auto named = named_keys(ctx, *realm, *list, obj);
  if (!named) return -1;
  JSPropertyEnum* base = nullptr;
  uint32_t count = 0;
  if (list_own_keys(ctx, &base, &count, n, list->extra) < 0) {
    for (JSAtom a : *named) JS_FreeAtom(ctx, a);
    return -1;
  }
  const uint32_t total = count + static_cast<uint32_t>(named->size());
  auto* out = total ? static_cast<JSPropertyEnum*>(js_malloc(ctx, sizeof(JSPropertyEnum) * total)) : nullptr;
  if (total && !out) {
    for (uint32_t i = 0; i < count; ++i) JS_FreeAtom(ctx, base[i].atom);
    for (JSAtom a : *named) JS_FreeAtom(ctx, a);
    js_free(ctx, base);
    return -1;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < n; ++i) out[at++] = base[i];
  const bool enumerable = !list->frozen;
  for (JSAtom a : *named) out[at++] = JSPropertyEnum{.is_enumerable = enumerable, .atom = a};
  for (uint32_t i = n; i < count; ++i) out[at++] = base[i];
  js_free(ctx, base);
  *tab = out;
  *len = total;
  return 0;
}

// An item cannot be deleted (deleting an index past the end succeeds); any
// other key deletes as on an ordinary object.
int delete_property(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  LiveList* list = live_of(obj);
  if (!list) return 1;
  if (auto index = list_index(ctx, prop)) {
    const int has = has_item(ctx, *list, *index);
    return has < 0 ? -1 : !has;
  }
  return JS_IsObject(list->extra) ? JS_DeleteProperty(ctx, list->extra, prop, 0) : 1;
}

// Refuses a definition as the engine refuses one on an object that takes no
// new key: a TypeError when the caller asks for one (Object.defineProperty,
// or an assignment in strict code), false otherwise.
int refuse(JSContext* ctx, JSAtom prop, JSValueConst val, JSValueConst getter, JSValueConst setter, int flags) {
  Value sealed(ctx, JS_NewObjectProto(ctx, JS_NULL));
  if (sealed.is_exception() || JS_PreventExtensions(ctx, sealed.get()) < 0) return -1;
  return JS_DefineProperty(ctx, sealed.get(), prop, val, getter, setter, flags);
}

// No index can be defined (a list has no indexed setter); other keys define
// as on an ordinary object.
int define_property(JSContext* ctx, JSValueConst obj, JSAtom prop, JSValueConst val, JSValueConst getter,
                    JSValueConst setter, int flags) {
  LiveList* list = live_of(obj);
  if (!list || list_index(ctx, prop)) return refuse(ctx, prop, val, getter, setter, flags);
  return define_list_key(ctx, obj, &list->extra, prop, val, getter, setter, flags, refuse);
}

// `in`: the items, then the page's keys, then the prototype chain; an index
// past the end is not looked up further.
int has_property(JSContext* ctx, JSValueConst obj, JSAtom prop) {
  LiveList* list = live_of(obj);
  if (!list) return 0;
  if (auto index = list_index(ctx, prop)) return has_item(ctx, *list, *index);
  if (JS_IsObject(list->extra)) {
    const int has = JS_GetOwnProperty(ctx, nullptr, list->extra, prop);
    if (has != 0) return has;
  }
  if (const int has = names_item(ctx, *list, obj, prop); has != 0) return has;
  Value proto(ctx, JS_GetPrototype(ctx, obj));
  if (proto.is_exception()) return -1;
  return JS_IsObject(proto.get()) ? JS_HasProperty(ctx, proto.get(), prop) : 0;
}

// A read: the length and the items from the tree (an index past the end is
// undefined, whatever the prototypes hold), then the page's keys, then a
// form's named controls, then the prototype chain, with `receiver` as the
// getters' this.
JSValue get_property(JSContext* ctx, JSValueConst obj, JSAtom prop, JSValueConst receiver) {
  LiveList* list = live_of(obj);
  if (!list) return JS_UNDEFINED;
  if (prop == length_atom(ctx)) {
    RealmState* realm = realm_of(ctx, *list);
    return realm ? JS_NewUint32(ctx, length_now(*realm, *list)) : JS_EXCEPTION;
  }
  if (auto index = list_index(ctx, prop)) return item_value(ctx, *list, *index);
  if (JS_IsObject(list->extra)) {
    JSPropertyDescriptor d;
    const int has = JS_GetOwnProperty(ctx, &d, list->extra, prop);
    if (has < 0) return JS_EXCEPTION;
    if (has) {
      JS_FreeValue(ctx, d.setter);
      if (!(d.flags & JS_PROP_GETSET)) {
        JS_FreeValue(ctx, d.getter);
        return d.value;
      }
      JS_FreeValue(ctx, d.value);
      Value getter(ctx, d.getter);
      return JS_IsFunction(ctx, getter.get()) ? JS_Call(ctx, getter.get(), receiver, 0, nullptr) : JS_UNDEFINED;
    }
  }
  if (list->kind == ListKind::FormControls || list->frozen) {
    JSValue named = named_value(ctx, *list, obj, prop);
    if (!JS_IsUndefined(named)) return named;
  }
  Value proto(ctx, JS_GetPrototype(ctx, obj));
  if (proto.is_exception()) return JS_EXCEPTION;
  return JS_IsObject(proto.get()) ? JS_GetPropertyInternal(ctx, proto.get(), prop, receiver, 0) : JS_UNDEFINED;
}

JSClassExoticMethods kExotic = {own_property, own_property_names, delete_property, define_property,
                                has_property, get_property,       nullptr,         nullptr,
                                nullptr,      nullptr,            nullptr};

// An object of the list class with the prototype `proto`, its opaque not
// yet set.
JSValue new_list_object(JSContext* ctx, JSValueConst proto) {
  JSRuntime* rt = JS_GetRuntime(ctx);
  const JSClassID id_class = live_class();
  if (!JS_IsRegisteredClass(rt, id_class)) {
    static const JSClassDef def = {"LiveList", free_live, mark_live, nullptr, &kExotic};
    if (JS_NewClass(rt, id_class, &def) != 0) return JS_ThrowOutOfMemory(ctx);
  }
  return JS_NewObjectProtoClass(ctx, proto, id_class);
}

// liveList(proto, owner, root, kind, text): a new live list over the node
// `root`, whose wrapper `owner` it keeps; `text` is the tag, classes or name
// a collection finds.
JSValue n_live_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 5)) return JS_EXCEPTION;
  auto root = arg_node(ctx, argc, argv, 2);
  if (!root) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 3);
  if (!kind) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 4);
  if (!text) return JS_EXCEPTION;
  if (*kind < 0 || *kind > static_cast<int32_t>(ListKind::Last)) {
    return JS_ThrowRangeError(ctx, "liveList: no such kind");
  }
  JSValue obj = new_list_object(ctx, argv[0]);
  if (JS_IsException(obj)) return obj;
  live_lists(realm);
  auto* list = new LiveList{realm.live_lists, JS_DupValue(ctx, argv[1]), *root,
                            realm.stack ? realm.stack->node_moves : 0, static_cast<ListKind>(*kind),
                            std::move(*text), JS_UNDEFINED, nullptr, JS_UNDEFINED};
  JS_SetOpaque(obj, list);
  return obj;
}

// The document's static collections, as staticList takes them: forms,
// images, links, anchors, scripts and embeds; the forms and images name
// their items.
struct StaticKind {
  Select select;
  const char* tag;
  bool named;
};
constexpr std::array<StaticKind, 6> kStatic = {{{Select::Tag, "form", true},
                                                {Select::Tag, "img", true},
                                                {Select::Links, "", false},
                                                {Select::Anchors, "", false},
                                                {Select::Tag, "script", false},
                                                {Select::Tag, "embed", false}}};

// Each item's name, then its id, as the key of the first item that has it.
void name_items(const dom::Document& doc, Frozen& f) {
  for (uint32_t i = 0; i < f.ids.size(); ++i) {
    const dom::ElementData* e = doc.element(f.ids[i]);
    for (const char* attr : {"name", "id"}) {
      auto key = e ? e->get_attribute(attr) : std::nullopt;
      if (!key || key->empty() || all_digits(*key)) continue;
      if (f.by_name.emplace(std::string(*key), i).second) f.names.emplace_back(std::string(*key), i);
    }
  }
}

// What a read of the static collection `which` of `root` finds, made again
// only when the tree (or, for those that depend on attributes, an id, a
// name or an "href") changed since the last read.
std::shared_ptr<const Frozen> frozen_for(RealmState& realm, const dom::Document& doc, size_t which, NodeId root) {
  const StaticKind& kind = kStatic[which];
  LiveListState::Snapshot& last = live_lists(realm).snapshots[which];
  const uint64_t attrs = kind.named ? realm.lookup_attr_generation : attrs_of(realm, kind.select);
  if (last.frozen && last.root == root && last.tree_version == doc.element_tree_version() && last.attrs == attrs)
    return last.frozen;
  auto made = std::make_shared<Frozen>();
  made->ids = found_elements(realm, doc, static_cast<int>(kind.select), root, kind.tag);
  if (kind.named) name_items(doc, *made);
  last = {root, doc.element_tree_version(), attrs, made};
  return made;
}

// staticList(proto, owner, root, which): a new static list of what the
// collection `which` (0 to 5, as kStatic lists them) of the node `root`,
// whose wrapper `owner` it keeps, holds now.
JSValue n_static_list(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto root = arg_node(ctx, argc, argv, 2);
  if (!root) return JS_EXCEPTION;
  auto which = arg_int(ctx, argc, argv, 3);
  if (!which) return JS_EXCEPTION;
  if (*which < 0 || *which >= static_cast<int32_t>(kStatic.size())) {
    return JS_ThrowRangeError(ctx, "staticList: no such collection");
  }
  std::shared_ptr<const Frozen> frozen;
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, *root)) return JS_ThrowRangeError(ctx, "staticList: no such node");
    frozen = frozen_for(realm, *doc, static_cast<size_t>(*which), *root);
  }
  JSValue obj = new_list_object(ctx, argv[0]);
  if (JS_IsException(obj)) return obj;
  auto* list = new LiveList{realm.live_lists, JS_DupValue(ctx, argv[1]), *root,
                            realm.stack ? realm.stack->node_moves : 0, ListKind::Static,
                            std::string(), JS_UNDEFINED, std::move(frozen), JS_UNDEFINED};
  JS_SetOpaque(obj, list);
  realm.live_lists->reading_ids.insert(list);
  return obj;
}

// Whether `child` is the first legend element among the children of the
// fieldset `fieldset`.
bool first_legend_child(const dom::Document& doc, NodeId fieldset, NodeId child) {
  for (auto c = doc.node(fieldset).first_child; c; c = doc.node(*c).next_sibling) {
    const dom::ElementData* e = doc.element(*c);
    if (e && e->name == "legend") return *c == child;
  }
  return false;
}

// Whether the element `id` has a "disabled" attribute or is below a
// fieldset that has one, outside that fieldset's first legend child: the
// legend of a disabled fieldset and what it holds stay enabled (unless an
// outer disabled fieldset holds them).
bool disabled_in_tree(const dom::Document& doc, NodeId id) {
  const dom::ElementData* own = doc.element(id);
  if (own && own->get_attribute("disabled")) return true;
  NodeId below = id;
  for (std::optional<NodeId> n = doc.node(id).parent; n; below = *n, n = doc.node(*n).parent) {
    const dom::ElementData* e = doc.element(*n);
    if (e && e->name == "fieldset" && e->get_attribute("disabled") && !first_legend_child(doc, *n, below)) return true;
  }
  return false;
}

// barredByDisabled(id): whether the element `id` is disabled by its own
// "disabled" attribute or a disabled fieldset's (see disabled_in_tree), as
// the validation, the focus and the controls' disabled members ask for
// every control of a form.
JSValue n_barred_by_disabled(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_FALSE;
  return JS_NewBool(ctx, disabled_in_tree(*doc, *id));
}

// What a check of a control finds; the numbers are formCheck's answers.
enum class Check { kBarred = 0, kValid = 1, kInvalid = 2, kOther = 4 };

}  // namespace

// The answers of the checks of controls, from the check the form-state
// pseudo-classes read (js/control_check): what each control fails and
// whether it is barred. A check reads the control's attributes, value,
// state and flags, its ancestors' (a disabled fieldset, its form), and for
// a radio button its group's: each of those changes moves the document's
// tree version, the realm's dirty counter or the host's count of control
// edits, and the answers are dropped when any of the three moved.
struct ValidityCache {
  uint64_t tree = 0, dirty = 0, edits = 0;
  // Taken anew each time the answers are emptied: what formStamp answers.
  uint64_t stamp = 0;
  dom::ControlCheck::Memo memo;
};

namespace {

// The realm's kept answers, emptied when anything they read may have changed.
ValidityCache& validity_cache(RealmState& realm, const dom::Document& doc) {
  if (!realm.validity) realm.validity = std::make_shared<ValidityCache>();
  ValidityCache& c = *realm.validity;
  const uint64_t edits = realm.host ? realm.host->control_edits() : 0;
  if (c.tree != doc.tree_version() || c.dirty != realm.dirty_counter || c.edits != edits) {
    c.memo = {};
    // From one count of the process, so that a stamp never comes back, not
    // even from a cache made anew.
    static std::atomic<uint64_t> stamps{0};
    c.stamp = ++stamps;
    c.tree = doc.tree_version();
    c.dirty = realm.dirty_counter;
    c.edits = edits;
  }
  return c;
}

// The check of element `id` in a form's check: barred, valid or invalid,
// or not a built-in control.
Check kept_check(ValidityCache& cache, const dom::Document& doc, NodeId id) {
  const dom::ElementData* e = doc.element(id);
  if (!e) return Check::kOther;
  const std::string_view n = e->name;
  if (n != "input" && n != "textarea" && n != "select" && n != "button" && n != "output") return Check::kOther;
  const uint16_t failed = validity_of(doc, id, cache.memo);
  if (failed & kBarred) return Check::kBarred;
  return failed == 0 ? Check::kValid : Check::kInvalid;
}

// ctlValidity(id): the constraints the control `id` fails, as bits (1
// valueMissing, 2 typeMismatch, 4 patternMismatch, 8 tooLong, 16 tooShort,
// 32 rangeUnderflow, 64 rangeOverflow, 128 stepMismatch, 256 badInput, 512
// customError), with 1024 when it is barred from the check: what its
// validity record, checkValidity and willValidate answer, and what :valid
// and :invalid match.
JSValue n_control_validity(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, kBarred);
  return JS_NewInt32(ctx, validity_of(*doc, *id, validity_cache(realm, *doc).memo));
}

// formStamp(): a number that moves whenever anything an answer about the
// document's forms reads may have changed (the tree, an attribute, a text,
// a control's state set by the script or by the user), so that the script
// can keep what it found about a select until then.
JSValue n_form_stamp(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto doc = realm.document->borrow();
  return JS_NewInt64(ctx, static_cast<int64_t>(validity_cache(realm, *doc).stamp));
}

// elementsStamp(): a number that moves whenever an element is linked,
// unlinked or released in the document: what depends on which elements
// stand where (a select's options, an option's select) is kept until then.
JSValue n_elements_stamp(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewInt64(ctx, static_cast<int64_t>(realm.document->borrow()->element_tree_version()));
}

// formScan(form, from): the index of the first of the form's controls, from
// index `from` on, that a form's check must ask the script about: one
// invalid, or an element that is not a built-in control; -1 when every one
// left is barred or valid.
JSValue n_form_scan(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto form = arg_node(ctx, argc, argv, 0);
  if (!form) return JS_EXCEPTION;
  auto from = arg_int(ctx, argc, argv, 1);
  if (!from) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *form)) return JS_NewInt32(ctx, -1);
  ValidityCache& cache = validity_cache(realm, *doc);
  const std::vector<NodeId>& ids =
      found_elements(realm, *doc, static_cast<int>(ListKind::FormControls), *form, "");
  for (size_t k = static_cast<size_t>(std::max(*from, 0)); k < ids.size(); ++k) {
    const Check check = kept_check(cache, *doc, ids[k]);
    if (check != Check::kBarred && check != Check::kValid) return JS_NewInt32(ctx, static_cast<int32_t>(k));
  }
  return JS_NewInt32(ctx, -1);
}

// formCheck(id): a form's check of its element `id` in one call: 0 barred
// from the check, 1 valid, 2 invalid, 4 not a built-in control.
JSValue n_form_check(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *id)) return JS_NewInt32(ctx, static_cast<int32_t>(Check::kOther));
  return JS_NewInt32(ctx, static_cast<int32_t>(kept_check(validity_cache(realm, *doc), *doc, *id)));
}

// foundIds(root, kind): the ids of the elements of the HTML collection of
// that kind (6 to 12, as liveList takes them) of `root`, from the kept list.
JSValue n_found_ids(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  if (*kind < static_cast<int32_t>(ListKind::FormControls) || *kind > static_cast<int32_t>(ListKind::Last)) {
    return JS_ThrowRangeError(ctx, "foundIds: no such kind");
  }
  auto doc = realm.document->borrow();
  return ids_array(ctx, found_elements(realm, *doc, *kind, *root, ""));
}

// foundIndex(root, kind, id): the index of `id` in the HTML collection of
// that kind of `root`, or -1: an option's index, or whether the option a
// select shows is one of its options, without an array of them all.
JSValue n_found_index(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  if (*kind < static_cast<int32_t>(ListKind::FormControls) || *kind > static_cast<int32_t>(ListKind::Last)) {
    return JS_ThrowRangeError(ctx, "foundIndex: no such kind");
  }
  auto id = arg_int(ctx, argc, argv, 2);
  if (!id) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  const std::vector<NodeId>& ids = found_elements(realm, *doc, *kind, *root, "");
  auto at = std::find(ids.begin(), ids.end(), static_cast<NodeId>(*id));
  return JS_NewInt32(ctx, *id < 0 || at == ids.end() ? -1 : static_cast<int32_t>(at - ids.begin()));
}

// foundCount(root, kind): the length of the HTML collection of that kind
// of `root`.
JSValue n_found_count(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto root = arg_node(ctx, argc, argv, 0);
  if (!root) return JS_EXCEPTION;
  auto kind = arg_int(ctx, argc, argv, 1);
  if (!kind) return JS_EXCEPTION;
  if (*kind < static_cast<int32_t>(ListKind::FormControls) || *kind > static_cast<int32_t>(ListKind::Last)) {
    return JS_ThrowRangeError(ctx, "foundCount: no such kind");
  }
  auto doc = realm.document->borrow();
  return JS_NewUint32(ctx, static_cast<uint32_t>(found_elements(realm, *doc, *kind, *root, "").size()));
}

// selectedOwn(select[, first]): the ids of the select's options selected
// by their own state ("on"), or without one by a "selected" attribute, in
// tree order (only the first with `first`): a multiple select's selected
// options, which every read of its selectedOptions asks for, in one pass
// over the kept list of options.
JSValue n_selected_own(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto select = arg_node(ctx, argc, argv, 0);
  if (!select) return JS_EXCEPTION;
  const bool first = argc > 1 && JS_ToBool(ctx, argv[1]) > 0;
  std::vector<NodeId> selected;
  {
    auto doc = realm.document->borrow();
    for (NodeId option : found_elements(realm, *doc, static_cast<int>(Select::Options), *select, "")) {
      std::optional<std::string> state = control_state(realm, option);
      const dom::ElementData* e = doc->element(option);
      if (!(state ? *state == "on" : e && e->get_attribute("selected"))) continue;
      selected.push_back(option);
      if (first) break;
    }
  }
  return ids_array(ctx, selected);
}

// An option's text as its value when it has no "value" attribute: runs of
// ASCII white space as one space, white space trimmed from the ends; none
// for text outside ASCII, whose trim the script makes.
std::optional<std::string> plain_option_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  // A vertical tab is not collapsed but is trimmed.
  size_t from = 0, to = out.size();
  while (from < to && (out[from] == '\v' || out[from] == ' ')) from++;
  while (to > from && (out[to - 1] == '\v' || out[to - 1] == ' ')) to--;
  return out.substr(from, to - from);
}

// optionText(id): the text of the option `id` with ASCII white space
// collapsed and trimmed, or undefined for text outside ASCII, which the
// script trims.
JSValue n_option_text(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  std::optional<std::string> text;
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, *id)) return JS_UNDEFINED;
    text = plain_option_text(doc->text_content(*id, &realm.template_contents));
  }
  return text ? new_string(ctx, *text) : JS_UNDEFINED;
}

// pickOwn(select, option, on, alone): the option's own selectedness set,
// and the state of its multiple select (or of none, -1) made the text of
// the select's first selected option ("" for none), as the browser shows
// it, in one call for a script toggling options. With `alone`, every
// option of the select (a select's, not -1) gets its own selectedness: on
// for `option` (none when it is no node id) and off for the others, as a
// script choosing one option by index sets them. Answers -1, or the first
// selected option when its text is outside ASCII: the script trims it and
// sets the select's state itself.
JSValue n_pick_own(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto select = arg_int(ctx, argc, argv, 0);
  if (!select) return JS_EXCEPTION;
  const bool alone = argc > 3 && JS_ToBool(ctx, argv[3]) > 0;
  if (alone) {
    auto option = arg_int(ctx, argc, argv, 1);
    if (!option) return JS_EXCEPTION;
    if (*select < 0 || !in_range(*realm.document->borrow(), static_cast<NodeId>(*select))) return JS_NewInt32(ctx, -1);
    std::vector<NodeId> options;
    {
      auto doc = realm.document->borrow();
      options = found_elements(realm, *doc, static_cast<int>(Select::Options), static_cast<NodeId>(*select), "");
    }
    for (NodeId o : options) set_control_state(realm, o, std::string(int64_t(o) == *option ? "on" : "off"));
  } else {
    auto option = arg_node(ctx, argc, argv, 1);
    if (!option) return JS_EXCEPTION;
    const bool on = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
    if (!in_range(*realm.document->borrow(), *option)) return JS_NewInt32(ctx, -1);
    set_control_state(realm, *option, std::string(on ? "on" : "off"));
  }
  if (*select < 0 || !in_range(*realm.document->borrow(), static_cast<NodeId>(*select))) return JS_NewInt32(ctx, -1);
  std::optional<std::string> shown = std::string();
  {
    auto doc = realm.document->borrow();
    for (NodeId o : found_elements(realm, *doc, static_cast<int>(Select::Options), static_cast<NodeId>(*select), "")) {
      std::optional<std::string> state = control_state(realm, o);
      const dom::ElementData* e = doc->element(o);
      if (!(state ? *state == "on" : e && e->get_attribute("selected"))) continue;
      shown = plain_option_text(doc->text_content(o, &realm.template_contents));
      if (!shown) return JS_NewInt32(ctx, static_cast<int32_t>(o));
      break;
    }
  }
  set_control_state(realm, static_cast<NodeId>(*select), std::move(shown));
  return JS_NewInt32(ctx, -1);
}

// optionWithValue(select, value): the index of the first of the select's
// options whose value is `value` (its "value" attribute, else its text),
// -1 for none, -2 where an option's text outside ASCII before it is left to
// the script.
JSValue n_option_with_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto select = arg_node(ctx, argc, argv, 0);
  if (!select) return JS_EXCEPTION;
  auto value = arg_string(ctx, argc, argv, 1);
  if (!value) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (!in_range(*doc, *select)) return JS_NewInt32(ctx, -1);
  const std::vector<NodeId>& options = found_elements(realm, *doc, static_cast<int>(Select::Options), *select, "");
  for (size_t k = 0; k < options.size(); ++k) {
    const dom::ElementData* e = doc->element(options[k]);
    if (!e) continue;
    if (auto own = e->get_attribute("value")) {
      if (*own == *value) return JS_NewInt32(ctx, static_cast<int32_t>(k));
      continue;
    }
    std::optional<std::string> text = plain_option_text(doc->text_content(options[k], &realm.template_contents));
    if (!text) return JS_NewInt32(ctx, -2);
    if (*text == *value) return JS_NewInt32(ctx, static_cast<int32_t>(k));
  }
  return JS_NewInt32(ctx, -1);
}

// formNamed(form, key): the ids of the form's controls whose id or name is
// `key`, in tree order, from the form's kept list.
JSValue n_form_named(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto form = arg_node(ctx, argc, argv, 0);
  if (!form) return JS_EXCEPTION;
  auto key = arg_string(ctx, argc, argv, 1);
  if (!key) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  return ids_array(ctx, named_controls(realm, *doc, *form, *key));
}

// Whether `id` has the form of an identifier the window names elements by:
// an ASCII letter, "_" or "$", then ASCII letters, digits, "_", "$" or "-".
// The bytes are told by a table: 1 for those that may start the id, 2 for
// those that may follow.
bool identifier_like(std::string_view id) {
  static constexpr auto kKinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
      const bool first = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
      kinds[c] = (first ? 1 : 0) | (first || (c >= '0' && c <= '9') || c == '-' ? 2 : 0);
    }
    return kinds;
  }();
  if (id.empty() || !(kKinds[static_cast<unsigned char>(id[0])] & 1)) return false;
  for (size_t i = 1; i < id.size(); ++i)
    if (!(kKinds[static_cast<unsigned char>(id[i])] & 2)) return false;
  return true;
}

// Whether the global object has the property `id`: 1 when it has, 0 when
// not, -1 on an exception.
int global_has(JSContext* ctx, JSValueConst global, std::string_view id) {
  JSAtom atom = JS_NewAtomLen(ctx, id.data(), id.size());
  if (atom == JS_ATOM_NULL) return -1;
  int has = JS_HasProperty(ctx, global, atom);
  JS_FreeAtom(ctx, atom);
  return has;
}

// Whether asking the global object for a property runs no script: it and
// every object on its prototype chain are ordinary objects, which no proxy
// trap answers for.
bool global_chain_plain(JSContext* ctx, JSValueConst global) {
  const JSClassID plain = plain_object_class(ctx);
  Value at(ctx, JS_DupValue(ctx, global));
  while (JS_IsObject(at.get())) {
    if (JS_GetClassID(at.get()) != plain) return false;
    at = Value(ctx, JS_GetPrototype(ctx, at.get()));
  }
  return !at.is_exception();
}

// The ids of namedIds read from the element index: only the elements with
// an id are looked at, not every node of the tree. The global object is
// asked about each id in the index's order, which only a script could tell
// apart from tree order, so this answers only while no script can run for
// the asking; nullopt otherwise, and on an exception (which the walk then
// meets again).
std::optional<std::vector<std::string>> indexed_named_ids(JSContext* ctx, RealmState& realm, JSValueConst global) {
  if (!global_chain_plain(ctx, global)) return std::nullopt;
  bool failed = false;
  auto keep = [&](NodeId, const dom::ElementData& e) {
    if (failed || !identifier_like(*e.id)) return false;
    const int has = global_has(ctx, global, *e.id);
    failed = has < 0;
    return has == 0;
  };
  std::vector<std::string> ids;
  auto doc = realm.document->borrow();
  for (NodeId n : identified_elements(realm, *doc, keep)) ids.push_back(*doc->element(n)->id);
  if (!failed) return ids;
  JS_FreeValue(ctx, JS_GetException(ctx));
  return std::nullopt;
}

// The ids of namedIds from the document's ids in tree order; nullopt on an
// exception.
std::optional<std::vector<std::string>> walked_named_ids(JSContext* ctx, RealmState& realm, JSValueConst global) {
  std::vector<std::string> ids;
  {
    auto doc = realm.document->borrow();
    for (const std::string& id : document_ids(realm, *doc))
      if (identifier_like(id)) ids.push_back(id);
  }
  std::vector<std::string> out;
  for (std::string& id : ids) {
    const int has = global_has(ctx, global, id);
    if (has < 0) return std::nullopt;
    if (!has) out.push_back(std::move(id));
  }
  return out;
}

// namedIds(): the ids of n_ids that may name a new property of the window:
// of that form and not yet a property of the global object (own or
// inherited), in tree order. The window, which checks both again as it
// defines each one, asks before every task; most ids are then already
// defined, or never can be.
JSValue n_named_ids(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  Value global(ctx, JS_GetGlobalObject(ctx));
  auto ids = indexed_named_ids(ctx, realm, global.get());
  if (!ids) ids = walked_named_ids(ctx, realm, global.get());
  if (!ids) return JS_EXCEPTION;
  JSValue list = JS_NewArray(ctx);
  uint32_t i = 0;
  for (const std::string& id : *ids) JS_SetPropertyUint32(ctx, list, i++, new_string(ctx, id));
  return list;
}

// The traps of a select's proxy, which answers the select's options by
// index and leaves every other key to the select's wrapper (the target) as
// if there were no proxy. Each is called with the proxy's handler as `this`,
// whose script methods answer the indexes: index(target, key) the option
// there, holds(target, key) whether there is one, put(target, key, value)
// a write there. Member reads of selects (selectedIndex, value, the wrapper's
// own slots that every member reads) then go through no script at all.
namespace {

// Whether the key is an array index written as one, "0" to "4294967294",
// as the script's liveIndex tells them: a string, never a symbol.
bool index_key(JSContext* ctx, JSValueConst key) {
  if (!JS_IsString(key)) return false;
  size_t len = 0;
  const char* s = JS_ToCStringLen(ctx, &len, key);
  if (!s) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return false;
  }
  std::string_view text(s, len);
  bool digits = !text.empty() && text.size() <= 10 && (text == "0" || text[0] != '0') &&
                std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  JS_FreeCString(ctx, s);
  return digits && std::stoull(std::string(text)) < 0xffffffffull;
}

// Calls the handler's script method `name` with the target, the key and
// the other arguments.
JSValue handler_call(JSContext* ctx, JSValueConst handler, const char* name, int argc, JSValueConst* argv) {
  JSValue method = JS_GetPropertyStr(ctx, handler, name);
  if (JS_IsException(method)) return method;
  JSValue out = JS_Call(ctx, method, handler, argc, argv);
  JS_FreeValue(ctx, method);
  return out;
}

// get(target, key, receiver)
JSValue n_select_get(JSContext* ctx, JSValueConst handler, int argc, JSValueConst* argv) {
  if (argc < 3) return JS_ThrowTypeError(ctx, "selectGet: three arguments");
  if (index_key(ctx, argv[1])) return handler_call(ctx, handler, "index", 2, argv);
  JSAtom atom = JS_ValueToAtom(ctx, argv[1]);
  if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
  JSValue out = JS_GetPropertyInternal(ctx, argv[0], atom, argv[2], 0);
  JS_FreeAtom(ctx, atom);
  return out;
}

// has(target, key)
JSValue n_select_has(JSContext* ctx, JSValueConst handler, int argc, JSValueConst* argv) {
  if (argc < 2) return JS_ThrowTypeError(ctx, "selectHas: two arguments");
  if (index_key(ctx, argv[1])) return handler_call(ctx, handler, "holds", 2, argv);
  JSAtom atom = JS_ValueToAtom(ctx, argv[1]);
  if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
  const int found = JS_HasProperty(ctx, argv[0], atom);
  JS_FreeAtom(ctx, atom);
  return found < 0 ? JS_EXCEPTION : JS_NewBool(ctx, found);
}

// set(target, key, value, receiver)
JSValue n_select_set(JSContext* ctx, JSValueConst handler, int argc, JSValueConst* argv) {
  if (argc < 4) return JS_ThrowTypeError(ctx, "selectSet: four arguments");
  if (index_key(ctx, argv[1])) {
    JSValue done = handler_call(ctx, handler, "put", 3, argv);
    if (JS_IsException(done)) return done;
    JS_FreeValue(ctx, done);
    return JS_TRUE;
  }
  JSAtom atom = JS_ValueToAtom(ctx, argv[1]);
  if (atom == JS_ATOM_NULL) return JS_EXCEPTION;
  const int done = JS_SetPropertyInternal(ctx, argv[0], atom, JS_DupValue(ctx, argv[2]), argv[3], 0);
  JS_FreeAtom(ctx, atom);
  return done < 0 ? JS_EXCEPTION : JS_NewBool(ctx, done);
}

}  // namespace

// With the tree mutation core's quick insertion and removal
// (natives_tree.cpp), which joined the natives after the families of fixed places in the table.
constexpr auto kTable = std::to_array<NativeSpec>({
    JS_NATIVE("liveList", n_live_list),
    JS_NATIVE("namedIds", n_named_ids),
    JS_NATIVE("insertQuick", n_insert_quick),
    JS_NATIVE("detachQuick", n_detach_quick),
    JS_NATIVE("removeChildQuick", n_remove_child_quick),
    JS_NATIVE("insertFragQuick", n_insert_frag_quick),
    JS_NATIVE("insertChildQuick", n_insert_child_quick),
    JS_NATIVE("replaceChildQuick", n_replace_child_quick),
    JS_NATIVE("formNamed", n_form_named),
    JS_NATIVE("foundIds", n_found_ids),
    JS_NATIVE("selectedOwn", n_selected_own),
    JS_NATIVE("pickOwn", n_pick_own),
    JS_NATIVE("foundIndex", n_found_index),
    JS_NATIVE("foundCount", n_found_count),
    JS_NATIVE("staticList", n_static_list),
    JS_NATIVE("barredByDisabled", n_barred_by_disabled),
    JS_NATIVE("ctlValidity", n_control_validity),
    JS_NATIVE("formCheck", n_form_check),
    JS_NATIVE("formScan", n_form_scan),
    JS_NATIVE("optionWithValue", n_option_with_value),
    JS_NATIVE("optionText", n_option_text),
    JS_NATIVE("formStamp", n_form_stamp),
    JS_NATIVE("elementsStamp", n_elements_stamp),
    NativeSpec{"selectGet", &n_select_get},
    NativeSpec{"selectHas", &n_select_has},
    NativeSpec{"selectSet", &n_select_set},
});

}  // namespace

void keep_static_items(RealmState& realm) {
  std::shared_ptr<LiveListState> lists = realm.live_lists;
  if (!lists) return;
  JSContext* ctx = realm.context;
  while (!lists->reading_ids.empty()) {
    LiveList* list = *lists->reading_ids.begin();
    lists->reading_ids.erase(lists->reading_ids.begin());
    // Making the wrappers may run the collector, which may free the list.
    lists->filling = list;
    lists->filling_freed = false;
    const std::shared_ptr<const Frozen> frozen = list->frozen;
    JSValue items = JS_NewArray(ctx);
    for (uint32_t i = 0; i < frozen->ids.size() && !JS_IsException(items) && !lists->filling_freed; ++i) {
      JSValue item = wrapper_of(ctx, realm, frozen->ids[i]);
      if (JS_IsException(item) || JS_SetPropertyUint32(ctx, items, i, item) < 0) {
        JS_FreeValue(ctx, items);
        items = JS_EXCEPTION;
      }
    }
    lists->filling = nullptr;
    if (JS_IsException(items)) {
      JS_FreeValue(ctx, JS_GetException(ctx));
      continue;
    }
    if (lists->filling_freed) {
      JS_FreeValue(ctx, items);
      continue;
    }
    JS_FreeValue(ctx, list->items);
    list->items = items;
  }
}

std::span<const NativeSpec> live_list_natives() { return kTable; }

}  // namespace js
