/*
 * Runs the owner's side of dedicated workers. `start_worker` checks the limits, packs what the new
 * realm needs into a WorkerStart and spawns the thread; from then on the two sides share only
 * counted pointers: an inbox towards the worker, a queue towards the owner, a stop flag and
 * counters. `post_to_worker` fills the inbox, and `deliver_from_worker` empties the queue and
 * turns its entries into script events or fetches. A stopped or closed worker moves from `table`
 * to `retired`, where its thread is joined once it has ended. Whatever raises the activity count
 * must be matched by a decrease, or the page's workers look busy for ever.
 */
#include "js/worker_table.h"

#include "js/exec.h"
#include "js/frames.h"
#include "js/native.h"
#include "js/port_messages.h"
#include "net/client.h"

namespace js::worker {

// The Terminate message counts as activity until the worker takes it or drains its inbox at the
// end; if the inbox is already closed, `send_counted` takes the count back. The handle stays where
// it is, so the caller must move it on for joining.
void WorkerHandle::stop() {
  terminate->store(true);
  send_counted(*inbox, *activity, to_worker::Terminate{});
}

// `queue` is built from the member `activity`, not the parameter, which has been moved from. This
// relies on `activity` being declared before `queue` in the class.
WorkerTable::WorkerTable(std::shared_ptr<Activity> counter)
    : activity(std::move(counter)),
      queue(std::make_shared<MessageQueue>(activity)),
      live_threads(std::make_shared<std::atomic<uint32_t>>(0)) {}

WorkerTable::~WorkerTable() { terminate_all(); }

// `ended()` turns true at the last step of the worker's thread, so the join hardly blocks the
// owner. Handles of running threads are kept for a later call.
void WorkerTable::reap() {
  std::vector<WorkerHandle> waiting;
  for (WorkerHandle& h : retired) {
    if (h.ended()) {
      h.thread.join();
    } else {
      waiting.push_back(std::move(h));
    }
  }
  retired = std::move(waiting);
}

// Once the id has left the table, messages the worker still has in the queue are dropped on
// delivery, except console lines. The thread rarely ends in time for this `reap`; a later one
// joins it.
void WorkerTable::terminate(int32_t id) {
  auto it = table.find(id);
  if (it != table.end()) {
    it->second.stop();
    retired.push_back(std::move(it->second));
    table.erase(it);
  }
  reap();
}

namespace {

thread_local TeardownBatch* t_batch = nullptr;

// Waits for the threads of stopped workers until `deadline`, all of them
// together; the ones still running then are left to end alone.
void wait_for_threads(std::vector<WorkerHandle>& stopped, Clock::time_point deadline) {
  for (WorkerHandle& h : stopped) {
    Clock::time_point now = Clock::now();
    // Closing `done` ends this wait early. The deadline is common: with 2 s in all, a first worker
    // that takes 1.5 s leaves 0.5 s for the second. Past the deadline nothing waits, but threads
    // that have ended are still joined.
    if (now < deadline) h.done->recv_timeout(deadline - now);
    if (h.ended()) {
      h.thread.join();
    } else {
      h.thread.detach();
    }
  }
}

}  // namespace

void WorkerTable::terminate_all() {
  // Set before anything else, so that `start_worker` refuses new workers and a delivery in
  // progress stops at its next entry.
  torn_down = true;
  std::vector<WorkerHandle> all = std::exchange(retired, {});
  // Every worker is told to stop before any is waited for, so they wind down side by side.
  for (auto& [id, h] : table) {
    h.stop();
    all.push_back(std::move(h));
  }
  table.clear();
  if (TeardownBatch* batch = TeardownBatch::current()) {
    batch->take(std::move(all));
  } else {
    wait_for_threads(all, Clock::now() + kTeardownWait);
  }
  // What is queued now will never be delivered, so its activity is given back here. Entries
  // already taken by a running `deliver_from_worker` are counted off there instead.
  queue->handled(queue->take().size());
}

// Batches nest as a stack through `outer_`, so they must close on the thread that opened them,
// innermost first.
TeardownBatch::TeardownBatch() : outer_(std::exchange(t_batch, this)) {}

TeardownBatch::~TeardownBatch() {
  t_batch = outer_;
  // An inner batch does not wait: it hands its workers on. Its own deadline is not passed along;
  // the outer batch keeps the one it has or starts one now.
  if (outer_) {
    outer_->take(std::move(stopped_));
  } else if (deadline_) {
    wait_for_threads(stopped_, *deadline_);
  }
}

TeardownBatch* TeardownBatch::current() { return t_batch; }

void TeardownBatch::take(std::vector<WorkerHandle> stopped) {
  // An empty list must not start the clock, or a realm without workers would use up waiting time
  // meant for later ones.
  if (stopped.empty()) return;
  if (!deadline_) deadline_ = Clock::now() + kTeardownWait;
  for (WorkerHandle& h : stopped) stopped_.push_back(std::move(h));
}

namespace {

// The script URL's own base for http, https and file workers; the creator's
// URL for blob:, data: and anything else.
std::string worker_base(const RealmState& realm, const std::string& url) {
  auto parsed = net::Url::parse(url);
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https" || parsed->scheme == "file")) return url;
  return realm.url.serialize();
}

// In a worker's own realm `worker_activity` is already set to the count it was started with, so
// nested workers join the same count. Only a realm without one begins a new tree.
WorkerTable& table_of(RealmState& realm) {
  if (!realm.worker_activity) realm.worker_activity = std::make_shared<Activity>(0);
  if (!realm.workers) realm.workers = std::make_unique<WorkerTable>(realm.worker_activity);
  return *realm.workers;
}

}  // namespace

// The checks run before anything is claimed, and the thread place is taken last, so a refusal has
// nothing to give back. Only workers in `table` count towards the realm's limit, not retired ones
// whose threads are still ending.
base::Result<int32_t> start_worker(RealmState& realm, StartRequest request) {
  WorkerTable& workers = table_of(realm);
  if (workers.torn_down) return base::fail("InvalidStateError: Failed to construct 'Worker': the page is closing.");
  workers.reap();
  if (workers.table.size() >= kMaxWorkersPerRealm) {
    return base::fail("QuotaExceededError: Failed to construct 'Worker': a page may run at most " +
                      std::to_string(kMaxWorkersPerRealm) + " workers at once.");
  }
  // A worker's realm is one deeper than its creator: a realm at depth 2 may still start a worker,
  // and that one, at depth 3, may not.
  if (realm.worker_depth > kMaxStartingDepth) {
    return base::fail("NotSupportedError: Failed to construct 'Worker': workers are nested too deeply.");
  }
  // A worker reads files as its own script's folder allows, so a local page
  // starts only scripts of its own folder or below: one from elsewhere would
  // read what the page may not.
  if (auto parsed = net::Url::parse(request.url); parsed && !net::local_read_allowed(realm.url, *parsed)) {
    return base::fail("SecurityError: Failed to construct 'Worker': Script at '" + request.url +
                      "' cannot be accessed from origin '" + frames::script_origin(realm.origin) + "'.");
  }
  // One bound for the whole browser, so that pages and their nested workers
  // together never run more worker threads than this.
  if (!take_thread_place()) {
    return base::fail("QuotaExceededError: Failed to construct 'Worker': the browser may run at most " +
                      std::to_string(kMaxWorkerThreads) + " workers at once.");
  }
  // Ids are never reused, not even when the thread does not start.
  auto id = static_cast<int32_t>(++realm.next_worker_id);
  auto start = std::make_shared<WorkerStart>();
  start->inbox = std::make_shared<Inbox>();
  start->done = std::make_shared<DoneChannel>();
  start->base = worker_base(realm, request.url);
  // A data: script's origin is a fresh opaque one; any other worker's is its
  // creator's, opaque too for a sandboxed or data: document, whose URL names
  // an origin it does not have.
  start->creator_origin = frames::script_origin(realm.origin);
  start->origin = request.url.starts_with("data:") ? "null" : start->creator_origin;
  start->broadcast_scope = start->origin == "null" ? "null" : messages::broadcast_scope(realm);
  start->url = std::move(request.url);
  start->name = std::move(request.name);
  start->secure_context = realm.secure_context;
  if (start->url.starts_with("blob:") || start->url.starts_with("data:")) {
    start->content_security = net::csp::inherited(realm.content_security, realm.url);
  }
  start->source = std::move(request.source);
  start->memory_limit = realm.worker_memory_limit;
  start->max_stack_size = kEngineStack;
  start->script_time_limit = realm.script_time_limit;
  start->terminate = std::make_shared<std::atomic<bool>>(false);
  start->owner = QueueHandle{workers.queue, realm.waker, id};
  start->live_threads = workers.live_threads;
  start->activity = workers.activity;
  start->bytes = std::make_shared<QueueBytes>(realm.message_queue_limit);
  start->worker_depth = realm.worker_depth;
  start->image_budget = realm.image_budget;
  start->canvas_budget = realm.canvas_budget;
  // The budget is made before the thread starts so that the creator and the worker charge the same
  // one.
  if (realm.stack) {
    if (!realm.stack->webgl_budget) realm.stack->webgl_budget = ::webgl::MemoryBudget::make(0);
    start->webgl_budget = realm.stack->webgl_budget;
  }
  start->module = request.module;

  // The handle copies its pointers now because the new thread moves `*start` away; `start` must
  // not be read after the spawn.
  WorkerHandle handle{start->inbox, start->done, start->terminate, workers.activity, start->bytes, {}};
  // Both counts go up before the spawn, since a short-lived thread could lower them before this
  // function continues.
  workers.live_threads->fetch_add(1);
  // The thread counts as at work from its start; it leaves the count at its end.
  workers.activity->fetch_add(1);
  auto thread = base::spawn_thread("worker-" + std::to_string(id), kThreadStack,
                                   [start] { run_worker_realm(std::move(*start)); });
  // The thread never ran, so the counts and the place it would have given back at its end are
  // undone here.
  if (!thread) {
    workers.activity->fetch_sub(1);
    workers.live_threads->fetch_sub(1);
    give_thread_place();
    return base::fail("NotSupportedError: Failed to construct 'Worker': " + thread.error());
  }
  handle.thread = std::move(*thread);
  workers.table.emplace(id, std::move(handle));
  return id;
}

// False is answered before anything is moved out of `message`, so the caller still holds it whole.
// With a limit of 100 and 70 bytes waiting, a message of 40 is refused and one of 30 fits.
bool post_to_worker(RealmState& realm, int32_t id, messages::Outgoing& message) {
  if (!realm.workers) return true;
  auto it = realm.workers->table.find(id);
  if (it == realm.workers->table.end()) return true;
  QueueBytes& bytes = *it->second.bytes;
  if (!bytes.reserve(bytes.to_worker, message.bytes)) return false;
  to_worker::Message out{std::move(message.record), std::move(message.ports), message.bytes};
  if (!send_counted(*it->second.inbox, *it->second.activity, std::move(out))) {
    // The worker releases the bytes when it delivers a message; a closed inbox never will, so the
    // reservation is undone here. The message is dropped and the answer is still true.
    QueueBytes::release(bytes.to_worker, message.bytes);
  }
  return true;
}

// The hook answers an array of the bytes and the type; any other shape means no blob. The bytes
// are copied into a vector because the answer travels to another thread.
BlobData registered_blob(RealmState& realm, const std::string& url) {
  JSContext* ctx = realm.context;
  Value u(ctx, JS_NewStringLen(ctx, url.data(), url.size()));
  auto answer = hooks::call(realm, "workerBlob", {u.get()});
  BlobData out;
  if (!answer || !JS_IsArray(ctx, answer->get())) return out;
  Value bytes(ctx, JS_GetPropertyUint32(ctx, answer->get(), 0));
  Value type(ctx, JS_GetPropertyUint32(ctx, answer->get(), 1));
  if (!JS_IsString(type.get())) return out;
  JSValueConst args[] = {bytes.get()};
  auto copied = arg_bytes(ctx, 1, args, 0);
  if (!copied) {
    // Takes the pending exception off the context, so that it does not surface in a later,
    // unrelated script call.
    JS_FreeValue(ctx, JS_GetException(ctx));
    return out;
  }
  out.blob.emplace(std::vector<uint8_t>(copied->begin(), copied->end()), to_string(ctx, type.get()));
  return out;
}

namespace {

JSValue text_value(JSContext* ctx, std::string_view s) { return JS_NewStringLen(ctx, s.data(), s.size()); }

void fire_event(RealmState& realm, int32_t id, const char* kind) {
  Value k(realm.context, text_value(realm.context, kind));
  hooks::call(realm, "workerEvent", {JS_NewInt32(realm.context, id), k.get()});
}

void deliver_one(RealmState& realm, int32_t id, WorkerToPage& message) {
  JSContext* ctx = realm.context;
  WorkerTable& workers = *realm.workers;
  bool known = workers.table.contains(id);
  if (auto* lines = std::get_if<to_page::ConsoleLines>(&message)) {
    // Lines a worker logged before it ended still reach the console.
    for (auto& [level, text] : lines->lines) realm.log(level, std::move(text));
    return;
  }
  // A worker terminated or closed: what it still sent is dropped.
  if (!known) return;
  if (auto* m = std::get_if<to_page::Message>(&message)) {
    // Released before any script runs, because a handler may terminate this very worker and remove
    // the entry that `at(id)` needs.
    QueueBytes::release(workers.table.at(id).bytes->to_owner, m->bytes);
    Armed armed(realm);
    messages::Received got = messages::receive(realm, std::move(m->record), m->ports);
    if (!got.data) {
      fire_event(realm, id, "messageerror");
    } else {
      Value kind(ctx, text_value(ctx, "message"));
      hooks::call(realm, "workerEvent", {JS_NewInt32(ctx, id), kind.get(), got.data->get(), got.ports.get()});
    }
    exec::flush_jobs(realm);
  } else if (auto* e = std::get_if<to_page::UncaughtError>(&message)) {
    Armed armed(realm);
    Value kind(ctx, text_value(ctx, "error"));
    Value text(ctx, text_value(ctx, e->message));
    Value file(ctx, text_value(ctx, e->file));
    Value report(ctx, text_value(ctx, e->text));
    hooks::call(realm, "workerEvent", {JS_NewInt32(ctx, id), kind.get(), text.get(), file.get(),
                                       JS_NewInt32(ctx, e->line), JS_NewInt32(ctx, e->column), report.get()});
    exec::flush_jobs(realm);
  } else if (auto* f = std::get_if<to_page::StartFailed>(&message)) {
    Armed armed(realm);
    Value kind(ctx, text_value(ctx, "fail"));
    Value text(ctx, text_value(ctx, f->text));
    hooks::call(realm, "workerEvent", {JS_NewInt32(ctx, id), kind.get(), text.get()});
    exec::flush_jobs(realm);
  } else if (auto* fetch = std::get_if<to_page::Fetch>(&message)) {
    if (realm.host) {
      realm.host->fetch(std::move(fetch->request), std::move(fetch->done));
    } else {
      fetch->done(base::fail("the page is gone"));
    }
  } else if (auto* stream = std::get_if<to_page::FetchStream>(&message)) {
    if (realm.host) {
      realm.host->fetch_stream(std::move(stream->request), std::move(stream->body), std::move(stream->head));
    } else {
      stream->body->finish("the page is gone");
      stream->head(base::fail("the page is gone"));
    }
  } else if (auto* sync = std::get_if<to_page::FetchSync>(&message)) {
    // The callback owns the inbox and the count, as it may run after the worker has left the
    // table. `seq` lets the waiting worker tell this answer from a stale one.
    auto done = [reply = std::move(sync->reply), activity = workers.activity,
                 seq = sync->seq](base::Result<net::Response> result) {
      ReplyBody body = result ? ReplyBody(std::move(*result)) : ReplyBody(FetchError{result.error()});
      send_counted(*reply, *activity, to_worker::Reply{std::move(body), seq});
    };
    if (realm.host) {
      realm.host->fetch(std::move(sync->request), std::move(done));
    } else {
      // The worker's thread is blocked until a reply or a termination comes, so a missing host
      // must be answered too.
      done(base::fail("the page is gone"));
    }
  } else if (auto* blob = std::get_if<to_page::BlobRequest>(&message)) {
    send_counted(*blob->reply, *workers.activity, to_worker::Reply{registered_blob(realm, blob->url), blob->seq});
  } else if (std::holds_alternative<to_page::Closed>(message)) {
    // The worker ends by itself, so it is not told to stop. Its entry goes before the event fires:
    // script then finds the id gone, and a second Closed is dropped above.
    auto it = workers.table.find(id);
    workers.retired.push_back(std::move(it->second));
    workers.table.erase(it);
    fire_event(realm, id, "closed");
  }
}

}  // namespace

void deliver_from_worker(RealmState& realm) {
  if (!realm.workers) return;
  WorkerTable& workers = *realm.workers;
  // A thread that ended without saying so is reported as closed; when it did
  // say so, the second report finds its id gone.
  for (const auto& [id, h] : workers.table) {
    // The report goes behind everything the worker sent before it ended, so its last messages are
    // delivered before the closing.
    if (h.ended()) workers.queue->push(id, to_page::Closed{});
  }
  auto entries = workers.queue->take();
  // Holds the queue on its own, since a script call may destroy the table while the count is still
  // to be settled.
  std::shared_ptr<MessageQueue> queue = workers.queue;
  for (auto& [id, message] : entries) {
    // A script call may have torn the table down (the realm is closing).
    if (!realm.workers || realm.workers->torn_down) break;
    deliver_one(realm, id, message);
  }
  // Counts off the whole batch even after an early break, because the undelivered rest has left
  // the queue as well. Doing so only after delivery keeps the tree busy while handlers run.
  queue->handled(entries.size());
  if (!realm.workers || realm.workers->torn_down) return;
  realm.disarm();
  workers.reap();
}

}  // namespace js::worker
