#include "js/node_release.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "js/exec.h"
#include "js/native.h"
#include "js/natives_dom.h"

namespace js {

namespace {

using dom::NodeId;

// Sweeps run once this many nodes were made since the last, or half the live
// count when that is more: the work of a sweep is paid for by the creations.
constexpr uint64_t kSweepMinCreations = 4096;
// A full collection is run for the trees whose wrappers are held outside the
// wrapper map once those trees hold this many nodes (or when the sweep is
// forced): most such trees are reachable, and a collection costs in
// proportion to the whole script heap. Until then they stay, so garbage tied
// up in cycles through wrappers waits at most this many nodes.
constexpr size_t kCollectMinNodes = 4096;

std::vector<int32_t> ints_of(JSContext* ctx, JSValueConst v) {
  JSValueConst argv[] = {v};
  std::optional<std::string> bytes = arg_bytes(ctx, 1, argv, 0);
  if (!bytes) {
    if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
    return {};
  }
  std::vector<int32_t> out(bytes->size() / 4);
  std::memcpy(out.data(), bytes->data(), out.size() * 4);
  return out;
}

Value ints_value(JSContext* ctx, const std::vector<int32_t>& ints) {
  return Value(ctx, new_uint8_array(ctx, std::string_view(reinterpret_cast<const char*>(ints.data()), ints.size() * 4)));
}

// Union-find over the arena: one set per tree, where a tree also holds the
// shadow trees of its hosts and the contents of its templates.
class Trees {
 public:
  explicit Trees(size_t n) : up_(n) { std::iota(up_.begin(), up_.end(), NodeId{0}); }
  NodeId find(NodeId a) {
    while (up_[a] != a) {
      up_[a] = up_[up_[a]];
      a = up_[a];
    }
    return a;
  }
  void join(NodeId a, NodeId b) {
    a = find(a);
    b = find(b);
    if (a != b) up_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<NodeId> up_;
};

// What the script side reports: the ids with a wrapper, the ids its pending
// work holds (loads waiting for an event), and template/content pairs.
struct Refs {
  std::vector<NodeId> wrapped, pinned;
  std::vector<std::pair<NodeId, NodeId>> linked;
};

std::optional<Refs> read_refs(const std::vector<int32_t>& flat) {
  Refs refs;
  size_t i = 0;
  auto list = [&](std::vector<NodeId>& out) {
    if (i >= flat.size() || flat[i] < 0 || static_cast<size_t>(flat[i]) > flat.size() - i - 1) return false;
    size_t n = static_cast<size_t>(flat[i++]);
    for (size_t k = 0; k < n; ++k, ++i)
      if (flat[i] >= 0) out.push_back(static_cast<NodeId>(flat[i]));
    return true;
  };
  std::vector<NodeId> pairs;
  if (!list(refs.wrapped) || !list(refs.pinned) || !list(pairs) || pairs.size() % 2) return std::nullopt;
  for (size_t k = 0; k < pairs.size(); k += 2) refs.linked.emplace_back(pairs[k], pairs[k + 1]);
  return refs;
}

// The sweep's view of the arena: which tree every node belongs to and which
// trees must stay. A tree stays when it holds the document node or a node
// that pending work still needs; one that holds wrapped nodes is a candidate
// whose fate the script engine's collector decides.
struct Plan {
  std::vector<NodeId> tree_of;      // by node id
  std::vector<uint8_t> fate;        // by tree root: 0 free, 1 keep, 2 candidate
  // The wrapped ids of each candidate tree, one run per tree in `wrapped`:
  // tree i's run starts at first[i] and ends where the next one starts.
  std::vector<NodeId> wrapped;
  std::vector<uint32_t> first;
  std::vector<NodeId> candidate_roots;
  // The number of nodes of each candidate tree, by tree root.
  std::vector<uint32_t> candidate_size;

  size_t candidate_count() const { return candidate_roots.size(); }
  std::span<const NodeId> candidate(size_t i) const {
    const size_t end = i + 1 < first.size() ? first[i + 1] : wrapped.size();
    return std::span<const NodeId>(wrapped).subspan(first[i], end - first[i]);
  }
};

Plan plan_sweep(const RealmState& realm, const dom::Document& doc, const Refs& refs) {
  size_t n = doc.nodes.size();
  Trees trees(n);
  for (NodeId id = 0; id < n; ++id) {
    if (doc.is_released(id)) continue;
    const dom::Node& node = doc.nodes[id];
    if (node.parent) trees.join(id, *node.parent);
    if (const dom::ShadowRootData* sr = node.data.shadow_root(); sr && sr->host < n) trees.join(id, sr->host);
  }
  for (auto [a, b] : refs.linked)
    if (a < n && b < n) trees.join(a, b);
  Plan plan;
  plan.tree_of.resize(n);
  for (NodeId id = 0; id < n; ++id) plan.tree_of[id] = trees.find(id);
  plan.fate.assign(n, 0);
  auto keep = [&](NodeId id) {
    if (id < n) plan.fate[plan.tree_of[id]] = 1;
  };
  keep(0);
  for (NodeId id : refs.pinned) keep(id);
  for (const auto& [id, fetched] : realm.ordered_scripts) keep(id);
  for (NodeId id : realm.script_fetches) keep(id);
  realm.parsed_later.for_each_held(keep);
  // Numbered in the order their first wrapped id comes, then each tree's
  // ids put in its run in the order they come.
  std::vector<int32_t> slot(n, -1);
  std::vector<uint32_t> counts;
  for (NodeId id : refs.wrapped) {
    if (id >= n || doc.is_released(id)) continue;
    NodeId t = plan.tree_of[id];
    if (plan.fate[t] == 1) continue;
    if (slot[t] < 0) {
      slot[t] = static_cast<int32_t>(plan.candidate_roots.size());
      plan.candidate_roots.push_back(t);
      counts.push_back(0);
      plan.fate[t] = 2;
    }
    ++counts[static_cast<size_t>(slot[t])];
  }
  plan.first.resize(counts.size());
  uint32_t start = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    plan.first[i] = start;
    start += counts[i];
  }
  plan.wrapped.resize(start);
  std::vector<uint32_t> next = plan.first;
  for (NodeId id : refs.wrapped) {
    if (id >= n || doc.is_released(id) || plan.fate[plan.tree_of[id]] != 2) continue;
    plan.wrapped[next[static_cast<size_t>(slot[plan.tree_of[id]])]++] = id;
  }
  plan.candidate_size.assign(n, 0);
  for (NodeId id = 0; id < n; ++id)
    if (plan.fate[plan.tree_of[id]] == 2 && !doc.is_released(id)) ++plan.candidate_size[plan.tree_of[id]];
  return plan;
}

// Whether the wrapper map holds the only reference to every wrapper of a
// tree: then nothing a script can reach leads into the tree and it is
// dropped without asking the collector. A wrapper held anywhere else (by a
// variable, a property, a closure, even one in garbage not yet collected) or
// one that could not take the collector's link (a frozen one) leaves the
// tree to the collector.
bool held_by_map_alone(RealmState& realm, std::span<const NodeId> ids) {
  for (NodeId id : ids) {
    Value w(realm.context, known_wrapper(realm, id));
    if (!JS_IsObject(w.get())) continue;
    // Two references: the map's and the one `w` holds.
    if (reinterpret_cast<const JSRefCountHeader*>(JS_VALUE_GET_PTR(w.get()))->ref_count != 2) return false;
    if (JS_IsExtensible(realm.context, w.get()) != 1) return false;
  }
  return true;
}

// Asks the script side which candidate trees still live: their wrappers are
// held only through one group object per tree while the collector runs, so a
// group survives exactly when some wrapper of its tree is reachable. Trees
// whose wrappers only the wrapper map holds are dead at once; the collector
// runs only for the other trees, and only when the sweep is forced or they
// hold kCollectMinNodes nodes; otherwise they are answered alive. Answers one
// flag per candidate, or none when the script side did not answer.
std::optional<std::vector<int32_t>> candidates_alive(RealmState& realm, const Plan& plan, bool force) {
  std::vector<int32_t> alive(plan.candidate_count(), 0), flat;
  std::vector<size_t> asked;
  size_t asked_nodes = 0;
  for (size_t i = 0; i < plan.candidate_count(); ++i) {
    const std::span<const NodeId> ids = plan.candidate(i);
    if (held_by_map_alone(realm, ids)) continue;
    asked.push_back(i);
    asked_nodes += plan.candidate_size[plan.candidate_roots[i]];
    flat.push_back(static_cast<int32_t>(ids.size()));
    flat.insert(flat.end(), ids.begin(), ids.end());
  }
  if (asked.empty()) return alive;
  if (!force && asked_nodes < kCollectMinNodes) {
    for (size_t i : asked) alive[i] = 1;
    return alive;
  }
  {
    Value arg = ints_value(realm.context, flat);
    if (!hooks::call(realm, "sweepTest", {arg.get()})) return std::nullopt;
  }
  JS_RunGC(realm.runtime);
  auto answer = hooks::call(realm, "sweepEnd", {});
  if (!answer) return std::nullopt;
  std::vector<int32_t> answered = ints_of(realm.context, answer->get());
  if (answered.size() != asked.size()) return std::nullopt;
  for (size_t k = 0; k < asked.size(); ++k) alive[asked[k]] = answered[k];
  return alive;
}

// Whether every node but the document node hangs from a parent: then the
// document's tree is the only one, and it always stays. A detached tree, a
// shadow tree and a template's contents each have a root without one.
bool only_the_document_tree(const dom::Document& doc) {
  for (NodeId id = 1; id < doc.nodes.size(); ++id)
    if (!doc.nodes[id].parent && !doc.is_released(id)) return false;
  return true;
}

}  // namespace

void sweep_nodes(RealmState& realm, bool force) {
  {
    auto doc = realm.document->borrow();
    uint64_t made = doc->created() - realm.sweep_created_mark;
    if (!force && made < std::max<uint64_t>(kSweepMinCreations, realm.sweep_live_mark / 2)) return;
  }
  // A collection the sweep's own allocations set off would find the dropped
  // trees' wrappers still held by the wrapper map: the engine's schedule
  // resumes after the sweep, from what is left.
  CollectionPutOff put_off(realm, /*keep=*/false);
  // A document whose nodes all hang in its tree (a page just parsed, as at
  // its first script) has nothing to release: the wrappers are not asked
  // for, nor the tree of each node planned.
  {
    auto doc = realm.document->borrow();
    if (only_the_document_tree(*doc)) {
      realm.sweep_created_mark = doc->created();
      realm.sweep_live_mark = doc->live_nodes();
      return;
    }
  }
  // A static list still reading ids keeps its items by their wrappers.
  keep_static_items(realm);
  // Dispatch's remembered wrappers would count as references to them; and
  // what it remembers while the sweep's hooks run is dropped after them.
  forget_known_wrappers(realm);
  struct Forget {
    RealmState& realm;
    ~Forget() { forget_known_wrappers(realm); }
  } forget_after{realm};
  // The wrapped ids are read off the wrapper array here; the script lists
  // them only when the array cannot be read directly.
  std::optional<std::vector<NodeId>> wrapped = wrapped_ids(realm.context, realm);
  auto refs_value = hooks::call(realm, "nodeRefs", {JS_NewBool(realm.context, !wrapped)});
  if (!refs_value) return;
  auto refs = read_refs(ints_of(realm.context, refs_value->get()));
  if (!refs) return;
  if (wrapped) refs->wrapped = std::move(*wrapped);
  Plan plan = [&] {
    auto doc = realm.document->borrow();
    return plan_sweep(realm, *doc, *refs);
  }();
  if (plan.candidate_count() > 0) {
    auto alive = candidates_alive(realm, plan, force);
    for (size_t i = 0; i < plan.candidate_count(); ++i)
      plan.fate[plan.candidate_roots[i]] = !alive || (*alive)[i] ? 1 : 0;
  }
  // Ascending: the released hook looks ids up in it by bisection.
  std::vector<int32_t> freed;
  {
    auto doc = realm.document->borrow_mut();
    for (NodeId id = 1; id < plan.tree_of.size(); ++id) {
      if (plan.fate[plan.tree_of[id]] != 0 || doc->is_released(id)) continue;
      doc->release(id);
      realm.started_scripts.erase(id);
      realm.template_contents.erase(id);
      freed.push_back(static_cast<int32_t>(id));
    }
    realm.sweep_created_mark = doc->created();
    realm.sweep_live_mark = doc->live_nodes();
  }
  if (freed.empty()) return;
  ++realm.tree_generation;
  // The freed ids' wrappers leave the wrapper array here, unless the script
  // has to take them out itself.
  const bool dropped = drop_wrappers(realm.context, realm, freed);
  Value arg = ints_value(realm.context, freed);
  hooks::call(realm, "released", {arg.get(), JS_NewBool(realm.context, dropped)});
}

}  // namespace js
