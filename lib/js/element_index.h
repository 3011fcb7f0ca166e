// The elements of a realm's document arena listed by tag, class, id and name
// attribute, for the lookups over the whole document (getElementsByTagName,
// getElementsByClassName and getElementsByName on the document,
// getElementById, the selector
// queries whose subjects all name a tag, class or id). A page that looks the
// document up again and again between changes to the tree then reads the few
// elements listed under a name instead of walking every node each time. The
// lists are read at the first lookup: every page with scripts makes two at
// its start (its style sheet links and its images) and names the elements
// with ids before its first script, and one read of the arena costs less
// than those walks.
//
// The lists follow the arena, not the tree: moving, inserting and removing
// nodes leaves them right, and a lookup keeps the listed elements a walk
// from the document node would visit (not inside a template's contents, a
// shadow tree or a detached tree) and puts them in tree order. A realm that
// has only asked for the elements with ids has only those read. New nodes in
// new slots are read when next asked; the id, class and name writes of
// write_attribute and erase_attribute update the lists in step; anything
// else (a reused slot, a lookup attribute changed another way) makes the
// next lookup read the arena again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dom/dom.h"
#include "js/shared_ids.h"

namespace js {

class RealmState;

struct ElementIndex {
  // A name listed for an element: the hash of its kind and text. Names that
  // share a hash list each other's elements too, so a lookup checks each
  // element for the name itself.
  struct Entry {
    uint32_t hash;
    dom::NodeId node;
  };
  const dom::Document* document = nullptr;
  size_t scanned = 0;     // the arena slots read
  uint64_t created = 0;   // the document's count of created nodes when they were read
  uint64_t reused = 0;    // and its count of reused slots, whose log tells which since
  size_t identified_read = 0;  // the size of `identified` after the last full read
  uint64_t attr_generation = 0;
  // The entries of the slots read at once, grouped by the low bits of their
  // hash: those of group g are entries[starts[g]] up to entries[starts[g + 1]].
  std::vector<Entry> entries;
  std::vector<uint32_t> starts;
  // Whether the entries list the names; without them only `identified` was
  // read, and the lists hold no entries.
  bool names = false;
  // Entries added since (new slots, new ids and classes), read in full by
  // every lookup; an element whose id or class changed keeps its old
  // entries, which the check of the name passes over.
  std::vector<Entry> added;
  // The added entries chained by the group of their hash, so that a lookup
  // reads only those of its group: the last added of group g is
  // added[added_heads[g]], the one before each added[i] is added[added_next[i]]
  // (kNoEntry ends a chain).
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  std::vector<uint32_t> added_heads;
  std::vector<uint32_t> added_next;
  // The slots read whose element had an id, and the elements given one
  // since; an element may be listed twice, or keep its place after losing
  // its id.
  std::vector<dom::NodeId> identified;
  // Set between the two halves of a write of a listed attribute.
  bool following = false;
  // Room for putting elements in tree order: the sibling positions found,
  // by node id (all unknown between orderings), and the nodes given one.
  std::vector<uint32_t> sibling_positions;
  std::vector<dom::NodeId> counted_siblings;
  // The ids looked up that too many elements share for the lists to order
  // them, each kept in tree order; the least lately used gives way past
  // kSharedIds.
  static constexpr size_t kSharedIds = 8;
  struct Shared {
    std::unique_ptr<SharedIdOrder> order;
    uint64_t used = 0;
  };
  std::vector<Shared> shared_ids;
  uint64_t shared_uses = 0;
};

// Which lists a lookup reads; Name lists the values of name attributes.
enum class IndexList { Tag, Class, Id, Name };

// The elements of the document listed under `key`, those a walk from the
// document node visits, in tree order: at most the first with `first_only`
// once `keep(id, element)` answered true for it, else all for which it did.
// Nullopt when so many elements are listed under the key that a walk costs
// less; the caller then walks. Never for ids: an id that many elements
// share is kept in tree order apart (shared_ids.h).
std::optional<std::vector<dom::NodeId>> indexed_elements(
    RealmState& realm, const dom::Document& doc, IndexList list, std::string_view key,
    const std::function<bool(dom::NodeId, const dom::ElementData&)>& keep, bool first_only);

// The elements of the document that have an id, those a walk from the
// document node visits and for which `keep(id, element)` answered true, in
// tree order. `keep` is asked once for each element with an id, in no
// particular order (elements the walk does not visit included), and must
// not change the document.
std::vector<dom::NodeId> identified_elements(RealmState& realm, const dom::Document& doc,
                                             const std::function<bool(dom::NodeId, const dom::ElementData&)>& keep);

// The elements named `tag` that a shadow-including walk from the document
// node visits (shadow trees entered, a template's contents not, unless they
// moved to a fragment of their own: its children are then children like any
// other), in that walk's order; nullopt when so many are listed under the name that a walk costs
// less.
std::optional<std::vector<dom::NodeId>> connected_elements_named(RealmState& realm, const dom::Document& doc,
                                                                 std::string_view tag);

// Around a write of attribute `name` of element `id`: after it (and after
// lookup_attr_changed) the element is listed under its new id, classes and
// name and the lists take the new attribute generation. Other attributes leave
// the lists alone.
void index_write_begins(RealmState& realm, const dom::Document& doc, dom::NodeId id, std::string_view name);
void index_write_ends(RealmState& realm, const dom::Document& doc, dom::NodeId id, std::string_view name);

}  // namespace js
