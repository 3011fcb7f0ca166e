#include "js/realm.h"

#include <algorithm>

#include "js/idb/state.h"

#include "js/broadcast.h"
#include "js/control_check.h"
#include "js/install.h"
#include "js/locks.h"
#include "js/ports.h"
#include "js/webgl_registry.h"
#include "js/worker_table.h"

namespace js {

void RealmStack::leave(bool clear_in_script) {
  {
    auto e = entered.borrow_mut();
    if (!e->empty()) e->pop_back();
  }
  if (clear_in_script) in_script = 0;
}

std::vector<std::shared_ptr<RealmState>> RealmStack::live_realms() const {
  std::vector<std::shared_ptr<RealmState>> out;
  for (const auto& [id, weak] : realms) {
    if (auto realm = weak.lock()) out.push_back(std::move(realm));
  }
  return out;
}

std::shared_ptr<RealmState> RealmStack::lookup(uint32_t id) const {
  auto it = realms.find(id);
  return it == realms.end() ? nullptr : it->second.lock();
}

namespace {

double system_time_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  // Whole 100-nanosecond steps, as milliseconds.
  auto steps = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(since);
  return static_cast<double>(steps.count()) / 10'000.0;
}

// The script elements the document holds when its realm is made came from
// its parser and count as started. The walk ends once it met as many as the
// document ever made, which on most pages is inside the head, instead of
// going through the whole tree.
void note_parsed_scripts(RealmState& realm) {
  auto doc = realm.document->borrow();
  uint64_t left = doc->elements_created_named("script");
  for (auto n = doc->node(0).first_child; n && left != 0; n = doc->next_in_tree_order(*n, 0)) {
    if (!doc->node(*n).data.is_element_named("script")) continue;
    realm.started_scripts.insert(*n);
    --left;
  }
}

// The local area of storage key `key` the stack's realms share while one
// holds it, loaded from its file in `folder` by the first.
std::shared_ptr<LocalStorage> shared_local_area(RealmStack& stack, const std::optional<std::filesystem::path>& folder,
                                                const std::string& key) {
  std::weak_ptr<LocalStorage>& slot = stack.local_areas[key + '\n' + (folder ? folder->string() : "")];
  if (auto area = slot.lock()) return area;
  auto area = std::make_shared<LocalStorage>(LocalStorage::open(folder, key));
  slot = area;
  return area;
}

}  // namespace

RealmState::RealmState(RealmInit init)
    : id(init.id),
      origin(std::move(init.origin)),
      storage_key(js::storage_key(origin, init.storage_partition)),
      document(std::move(init.document)),
      url(std::move(init.url)),
      host(std::move(init.host)),
      stack(std::move(init.stack)),
      runtime(init.runtime),
      context(init.context),
      storage(std::move(init.storage)),
      scripting(init.scripting),
      heap_share(init.heap_share) {}

RealmState::~RealmState() = default;

base::Result<std::shared_ptr<RealmState>> RealmState::create(RealmInit init) {
  auto realm = std::make_shared<RealmState>(std::move(init));
  note_parsed_scripts(*realm);
  realm->local_storage = shared_local_area(*realm->stack, realm->storage, realm->storage_key);
  realm->idb = std::make_unique<idb::IdbState>(idb::origin_info(realm->storage_key, realm->storage));
  realm->time_origin = system_time_ms();
  if (realm->host) {
    realm->waker = realm->host->waker();
    realm->animations = realm->host->timing_record();
    // The document's selectors read the control states the host keeps.
    auto doc = realm->document->borrow_mut();
    if (!doc->control_states) doc->control_states = realm->host->control_states();
  }
  // And what the controls' constraints give (:valid, :in-range, ...).
  if (auto doc = realm->document->borrow_mut(); !doc->control_check) doc->control_check = control_check();
  realm->created = Clock::now();
  JS_SetContextOpaque(realm->context, realm.get());
  realm->stack->realms[realm->id] = realm;

  base::Result<void> installed;
  {
    Entered entered(*realm);
    installed = install_realm(*realm);
  }
  if (!installed) {
    realm->teardown();
    return base::fail(installed.error());
  }
  return realm;
}

void RealmState::save_storage() {
  if (!local_storage || !local_storage->dirty()) return;
  auto saved = local_storage->save();
  if (saved) {
    storage_failure.reset();
    return;
  }
  // Every pump turn tries again; the same failure is told only once.
  if (storage_failure == saved.error()) return;
  storage_failure = saved.error();
  log(2, "localStorage was not saved: " + saved.error());
}

void RealmState::teardown() {
  // The realm's workers stop first: their messages would find no realm.
  if (workers) workers->terminate_all();
  for (uint64_t port : std::exchange(ports, {})) ports::close(port);
  if (auto box = std::exchange(broadcasts, nullptr)) broadcast::leave_all(*box);
  if (auto client = std::exchange(lock_client, nullptr)) locks::release_all(*client);
  save_storage();
  idb.reset();
  bodies = BodyStore();
  if (context) {
    dispatch.reset();
    wrappers.reset();
    selectors.reset();
    methods.reset();
    canvas_keys.reset();
    for (auto& [key, member] : node_members) JS_FreeValue(context, member);
    node_members.clear();
    JS_FreeValue(context, hooks);
    JS_FreeValue(context, internals);
    JS_FreeValue(context, natives);
    hooks = JS_NULL;
    internals = JS_NULL;
    natives = JS_NULL;
    JS_SetContextOpaque(context, nullptr);
  }
  if (stack) {
    auto it = stack->realms.find(id);
    if (it != stack->realms.end()) {
      auto live = it->second.lock();
      if (!live || live.get() == this) stack->realms.erase(it);
    }
    if (id == 0) stack->realms.clear();
  }
}

void RealmState::log(uint8_t level, std::string text) {
  auto lines = log_.borrow_mut();
  if (lines->size() >= kLogMax) lines->erase(lines->begin(), lines->begin() + kLogDrop);
  lines->push_back({level, std::move(text)});
}

std::vector<LogLine> RealmState::take_log() { return std::exchange(*log_.borrow_mut(), {}); }

bool RealmState::within_time_limit() {
  if (terminate && terminate->load()) return false;
  if (deadline && *deadline < Clock::now()) {
    timed_out = true;
    return false;
  }
  return true;
}

void RealmState::arm() {
  timed_out = false;
  sync_fetch_time = {};
  // A worker's realm runs until its work ends: it never holds the page's
  // thread, and only terminate(), close() or its page's end stop it.
  if (worker_scope) {
    deadline.reset();
    return;
  }
  // An ended page gets no budget: whatever still starts in it stops at once.
  deadline = scripts_ended ? Clock::now() : Clock::now() + script_time_limit;
}

double RealmState::now_ms() const {
  auto d = Clock::now() - created;
  return std::chrono::duration<double, std::milli>(d).count();
}

Entered::Entered(RealmState& realm) : realm_(realm) {
  realm_.stack->entered.borrow_mut()->push_back(realm_.id);
  if (HeapShares* heap = realm_.stack->heap) {
    previous_share_ = heap->current;
    heap->current = realm_.heap_share;
  }
  if (realm_.stack->in_script == 0) {
    realm_.stack->in_script = 1;
    outermost_ = true;
    // The stack limit is measured from where the outermost entry stands.
    JS_UpdateStackTop(realm_.runtime);
  }
}

Entered::~Entered() {
  if (HeapShares* heap = realm_.stack->heap) heap->current = previous_share_;
  if (realm_.heap_share && realm_.heap_share->refused) realm_.tell_heap_share_refused();
  realm_.stack->leave(outermost_);
}

std::string frame_label(RealmStack& stack, uint32_t id, const net::Url& url) {
  std::string name;
  {
    auto records = stack.contexts.borrow();
    if (auto it = records->find(id); it != records->end()) name = it->second.name;
  }
  return "frame " + (name.empty() ? std::string() : "\"" + name + "\" ") + "(" + url.serialize() + ")";
}

void RealmState::tell_heap_share_refused() {
  heap_share->refused = false;
  if (heap_share_told) return;
  heap_share_told = true;
  const size_t together = heap_share->parent ? heap_share->parent->cap : 0;
  log(2, frame_label(*stack, id, url) + " ran out of script memory: a frame may hold at most " + std::to_string(heap_share->cap >> 20) +
             " MiB of its page's script heap, and all the page's frames " + std::to_string(together >> 20) +
             " MiB together");
}

CollectionPutOff::CollectionPutOff(RealmState& realm, bool keep) : keep_(keep) {
  HeapShares* heap = realm.stack ? realm.stack->heap : nullptr;
  if (realm.heap_share || !heap || !heap->state) return;
  state_ = heap->state;
  rt_ = JS_GetRuntime(realm.context);
  due_before_ = JS_GetGCThreshold(rt_);
  const size_t size = state_->malloc_size, limit = state_->malloc_limit;
  const size_t room = limit > size ? (limit - size) / 4 : 0;
  JS_SetGCThreshold(rt_, std::max(size + std::min(room, kMost), due_before_));
}

CollectionPutOff::~CollectionPutOff() {
  if (!rt_) return;
  const size_t size = state_->malloc_size;
  size_t growth = size / 2;
  if (keep_) {
    JS_KeepGCObjects(rt_);
    const size_t limit = state_->malloc_limit;
    const size_t room = limit > size ? (limit - size) / 4 : 0;
    growth = std::max(growth, std::min(room, kFirstGrowth));
  }
  JS_SetGCThreshold(rt_, std::max(size + growth, due_before_));
}

}  // namespace js
