#include "js/frames.h"

#include <algorithm>
#include <atomic>

#include "js/exec.h"
#include "js/worker_table.h"

namespace js::frames {
namespace {

void release_link(RealmLink& link) {
  if (link.runtime) JS_FreeValueRT(link.runtime, link.global);
  link.global = JS_UNDEFINED;
}


// The context's realm; `unlinked` tells a context that has a record but
// no live realm: none yet, or only the one of a document it no longer
// shows (its frame committed another whose realm was left for later).
std::shared_ptr<RealmState> linked(RealmStack& table, uint32_t id, bool& unlinked) {
  auto contexts = table.contexts.borrow();
  auto it = contexts->find(id);
  auto realm = it != contexts->end() && it->second.link ? it->second.link->realm.lock() : nullptr;
  unlinked = it != contexts->end() && !realm;
  return realm;
}

}  // namespace

std::shared_ptr<RealmState> lookup(RealmStack& table, uint32_t id) {
  bool unlinked = false;
  auto realm = linked(table, id, unlinked);
  if (realm || !unlinked || !table.realize) return realm;
  // The hook runs with no borrow of the table held: making the realm links it.
  // A copy runs, so that a hook replaced meanwhile stays alive until it returns.
  auto realize = table.realize;
  realize(id);
  return linked(table, id, unlinked);
}

uint32_t add_child(RealmStack& table, uint32_t parent, dom::NodeId element, std::string name) {
  uint32_t id = table.next_id++;
  auto contexts = table.contexts.borrow_mut();
  if (auto old = contexts->find(id); old != contexts->end() && old->second.link) release_link(*old->second.link);
  (*contexts)[id] = FrameRecord{id, std::move(name), parent, element, std::nullopt};
  return id;
}

std::optional<uint32_t> parent_of(RealmStack& table, uint32_t id) {
  auto contexts = table.contexts.borrow();
  auto it = contexts->find(id);
  return it == contexts->end() ? std::nullopt : it->second.parent;
}

std::optional<uint32_t> find_child(RealmStack& table, uint32_t parent, dom::NodeId element) {
  auto contexts = table.contexts.borrow();
  for (const auto& [id, record] : *contexts) {
    if (record.parent == parent && record.element == element) return id;
  }
  return std::nullopt;
}

bool contains(RealmStack& table, uint32_t id) { return table.contexts.borrow()->contains(id); }

void remove(RealmStack& table, uint32_t id) {
  table.child_lists.borrow_mut()->erase(id);
  {
    auto contexts = table.contexts.borrow_mut();
    auto it = contexts->find(id);
    if (it == contexts->end()) return;
    if (it->second.link) release_link(*it->second.link);
    contexts->erase(it);
  }
  auto messages = table.messages.borrow_mut();
  std::erase_if(*messages, [id](const WindowMessage& m) { return m.target == id; });
}

std::vector<uint32_t> child_list(RealmStack& table, uint32_t id) {
  std::vector<std::pair<dom::NodeId, uint32_t>> pairs;
  {
    auto contexts = table.contexts.borrow();
    for (const auto& [child, record] : *contexts) {
      if (record.parent == id && record.element) pairs.emplace_back(*record.element, child);
    }
  }
  if (pairs.empty()) return {};
  auto realm = lookup(table, id);
  if (!realm) return {};
  std::sort(pairs.begin(), pairs.end());
  // The cache is keyed by the element and child ids together: an element
  // whose context was replaced by a new one must not answer the old id.
  std::vector<std::pair<dom::NodeId, uint32_t>> key = pairs;
  {
    auto cache = table.child_lists.borrow();
    auto it = cache->find(id);
    if (it != cache->end() && it->second.pairs == key && it->second.generation == realm->tree_generation) {
      return it->second.children;
    }
  }
  std::vector<uint32_t> children;
  {
    auto doc = realm->document->borrow();
    size_t placed = 0;
    dom::ShadowIncludingDescendants walk(*doc, 0);
    while (placed < pairs.size()) {
      auto n = walk.next();
      if (!n) break;
      if (!doc->node(*n).data.is_element_named("iframe")) continue;
      auto hit = std::lower_bound(pairs.begin(), pairs.end(), std::pair<dom::NodeId, uint32_t>{*n, 0});
      for (; hit != pairs.end() && hit->first == *n; ++hit, ++placed) children.push_back(hit->second);
    }
  }
  (*table.child_lists.borrow_mut())[id] = ChildListCache{std::move(key), realm->tree_generation, children};
  return children;
}

void install_global(RealmStack& table, JSContext* ctx, uint32_t id, const std::shared_ptr<RealmState>& realm) {
  JSValue global = JS_GetGlobalObject(ctx);
  auto contexts = table.contexts.borrow_mut();
  auto it = contexts->find(id);
  if (it == contexts->end()) {
    JS_FreeValue(ctx, global);
    return;
  }
  if (it->second.link) release_link(*it->second.link);
  it->second.link = RealmLink{realm, global, ctx, JS_GetRuntime(ctx)};
}

std::string script_origin(const std::string& stored) { return stored.starts_with("null") ? "null" : stored; }

worker::BlobData registered_blob(RealmStack& table, std::string_view origin, const std::string& url) {
  std::vector<std::shared_ptr<RealmState>> live;
  for (const auto& [id, weak] : table.realms) {
    if (auto realm = weak.lock(); realm && realm->context && script_origin(realm->origin) == origin) {
      live.push_back(std::move(realm));
    }
  }
  for (const std::shared_ptr<RealmState>& realm : live) {
    Entered entered(*realm);
    Armed armed(*realm);
    if (worker::BlobData found = worker::registered_blob(*realm, url); found.blob) return found;
  }
  return {};
}

}  // namespace js::frames

namespace js {

RealmStack::RealmStack() { contexts.borrow_mut()->emplace(0, FrameRecord{}); }

void RealmStack::release_values() {
  for (auto& [id, record] : *contexts.borrow_mut()) {
    if (record.link && record.link->runtime) JS_FreeValueRT(record.link->runtime, record.link->global);
    record.link.reset();
  }
  messages.borrow_mut()->clear();
  for (auto& [description, key] : shared_slot_keys) JS_FreeValueRT(slot_keys_runtime, key);
  shared_slot_keys.clear();
}

namespace {
std::atomic<bool> g_exiting{false};
}  // namespace

void keep_runtime_heaps_at_exit() { g_exiting.store(true); }

Runtime::~Runtime() {
  if (auto s = stack.lock()) s->release_values();
  if (!g_exiting.load()) {
    JS_FreeRuntime(rt_);
    return;
  }
  // The heap, slabs of small blocks included, stays for the process's exit.
  (void)shares.release();
}

}  // namespace js
