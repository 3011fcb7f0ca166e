#include "js/engine.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/num.h"
#include "js/content_security.h"
#include "js/exec.h"
#include "js/fetch_request.h"
#include "js/natives_canvas.h"
#include "js/natives_media.h"
#include "js/frames.h"
#include "js/native.h"
#include "js/natives_dom.h"
#include "js/port_messages.h"
#include "js/secure_context.h"
#include "js/string_properties.h"
#include "js/worker_table.h"

namespace js {
namespace {

// A frame's realm may hold at most this part of its page's script heap, and
// all frames of the page together at most kFramesTogether's part.
constexpr size_t kFrameShare = 8;
constexpr size_t kFramesTogether = 2;
// The room a frame's new context needs: QuickJS does not survive an
// allocation refused while it builds one, so a frame starts only with this
// much left under every cap it is charged to.
constexpr size_t kContextRoom = size_t(2) << 20;

// Whether `bytes` more fit under the caps of `share` and of its parents.
bool room_for(const HeapShare& share, size_t bytes) {
  for (const HeapShare* at = &share; at; at = at->parent) {
    if (at->cap && (at->used > at->cap || bytes > at->cap - at->used)) return false;
  }
  return true;
}


using std::chrono::nanoseconds;
constexpr nanoseconds kLoadingTick = std::chrono::milliseconds(16);
constexpr int kMaxTimersPerPump = 10'000;

void track_rejection(JSContext* ctx, JSValueConst promise, JSValueConst reason, JS_BOOL handled, void* opaque) {
  exec::rejection_tracker(ctx, promise, reason, handled != 0, opaque);
}

// Milliseconds to a duration, clamped: an infinite, huge or NaN delay never
// overflows (a day is as long as any page waits for one timer).
std::optional<nanoseconds> delay_of(std::optional<double> ms) {
  if (!ms || std::isnan(*ms) || *ms < 0) return std::nullopt;
  constexpr double kMaxMs = 24.0 * 3600 * 1000;
  double clamped = std::fmin(*ms, kMaxMs);
  return nanoseconds(static_cast<int64_t>(clamped * 1e6));
}

// The bytes of the creating thread's stack still free below this point, if
// the thread's stack can be read.
std::optional<uint64_t> stack_left() {
  std::optional<uint64_t> left;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      char here = 0;
      left = static_cast<uint64_t>(&here - static_cast<char*>(base));
    }
    pthread_attr_destroy(&attr);
  }
  return left;
}

// The recursion budget the engine is given: the requested one, but never
// more than it checks, nor more than the creating thread's stack still has
// below this point (less a margin for native frames), so the check can always
// fire before the thread's stack runs out.
size_t stack_budget(uint64_t requested) {
  uint64_t budget = std::min(requested, kMaxCheckedStack);
  constexpr uint64_t kMargin = 256 << 10;
  if (auto left = stack_left()) budget = std::min(budget, *left > 2 * kMargin ? *left - kMargin : *left / 2);
  return static_cast<size_t>(budget);
}

// The room an argument list of apply or spread gets, counted as if its values
// were pushed on the stack: the thread's stack left, at most what the engine
// checks. The values are held in the heap, so no margin is kept for frames.
size_t argument_budget() {
  return static_cast<size_t>(std::min(kMaxCheckedStack, stack_left().value_or(kMaxCheckedStack)));
}

}  // namespace

base::Result<std::unique_ptr<ScriptEngine>> ScriptEngine::create(base::RcCell<dom::Document> document, net::Url url,
                                                                 std::shared_ptr<Host> host,
                                                                 std::optional<std::filesystem::path> storage,
                                                                 ScriptLimits limits, bool opaque_origin) {
  std::unique_ptr<ScriptEngine> engine(new ScriptEngine());
  auto shares = std::make_unique<HeapShares>();
  JSRuntime* rt = shares->new_runtime(limits.memory_limit);
  if (!rt) return base::fail("could not create the script runtime");
  engine->runtime_ = std::make_shared<Runtime>(rt);
  HeapShares* heap = shares.get();
  engine->runtime_->shares = std::move(shares);
  // Above the checked range the budget is lowered to it, never switched off.
  JS_SetMaxStackSize(rt, stack_budget(limits.max_stack_size));
  JS_SetMaxArgumentStackSize(rt, argument_budget());
  JS_SetRegExpStringPropertyFunc(rt, string_properties::strings_of);
  engine->context_ = JS_NewContext(rt);
  if (!engine->context_) return base::fail("could not create the script context");
  engine->stack_ = std::make_shared<RealmStack>();
  engine->stack_->runtime = engine->runtime_;
  engine->runtime_->stack = engine->stack_;
  engine->stack_->heap = heap;
  engine->stack_->frames_share = &heap->add(limits.memory_limit / kFramesTogether);
  void* stack = engine->stack_.get();
  JS_SetInterruptHandler(rt, exec::interrupt_handler, stack);
  JS_SetCompileStringCheck(rt, csp::compile_string_check);
  // The browser's own modules are built-in code to pages: their frames stay
  // out of the stacks of page errors, as built-in functions' do.
  JS_SetHiddenScriptPrefix(rt, "larkspan:");
  JS_SetModuleLoaderFunc(rt, modules::normalize, modules::load, stack);
  JS_SetImportAttributesFunc(rt, modules::import_attributes, stack);
  JS_SetHostPromiseRejectionTracker(rt, track_rejection, stack);

  RealmInit init;
  init.runtime = rt;
  init.context = engine->context_;
  init.stack = engine->stack_;
  init.id = 0;
  init.document = std::move(document);
  init.origin = opaque_origin ? "null#" + std::to_string(++engine->stack_->opaque_counter) : net::origin_text(url);
  init.url = std::move(url);
  init.host = std::move(host);
  init.storage = std::move(storage);
  init.scripting = true;
  auto realm = RealmState::create(std::move(init));
  if (!realm) return base::fail(realm.error());
  engine->realm_ = std::move(*realm);
  engine->realm_->sandboxed = opaque_origin;
  engine->realm_->script_time_limit = limits.script_time_limit;
  engine->realm_->secure_context = document_trustworthy(engine->realm_->url);
  return engine;
}

namespace {

// The origin a frame realm stores: the explicit one, an opaque one for
// "null" and for schemes without a tuple origin, else the URL's.
std::string frame_origin(RealmStack& table, const net::Url& url, const std::optional<std::string>& explicit_origin) {
  bool opaque = explicit_origin ? *explicit_origin == "null"
                                : url.scheme != "http" && url.scheme != "https" && url.scheme != "file";
  if (opaque) return "null#" + std::to_string(++table.opaque_counter);
  if (explicit_origin) return *explicit_origin;
  return net::origin_text(url);
}

}  // namespace

base::Result<std::unique_ptr<ScriptEngine>> ScriptEngine::new_frame_realm(
    const std::shared_ptr<RealmStack>& table, uint32_t context_id, base::RcCell<dom::Document> document,
    net::Url url, std::shared_ptr<Host> host, std::optional<std::filesystem::path> storage,
    std::optional<std::string> origin, bool scripts_off, std::optional<StoragePartition> partition) {
  std::shared_ptr<Runtime> runtime = table ? table->runtime.lock() : nullptr;
  if (!runtime) return base::fail("the page owning this frame is gone");
  std::unique_ptr<ScriptEngine> engine(new ScriptEngine());
  engine->runtime_ = runtime;
  // Everything the frame's realm allocates, from its context on, is charged
  // to a share of its own, so that no frame can starve the page or the others.
  HeapShares* heap = table->heap;
  HeapShare* share = heap ? &heap->add(heap->limit / kFrameShare, table->frames_share) : nullptr;
  ChargedTo charged(heap, share);
  // A frame that cannot start is named, so the page's console says which.
  const std::string label = frame_label(*table, context_id, url);
  if (share && !room_for(*share, kContextRoom)) return base::fail(label + ": out of memory");
  engine->context_ = JS_NewContext(runtime->get());
  if (!engine->context_) return base::fail(label + ": out of memory");
  engine->stack_ = table;

  RealmInit init;
  init.runtime = runtime->get();
  init.context = engine->context_;
  init.stack = table;
  init.id = context_id;
  init.document = std::move(document);
  init.origin = frame_origin(*table, url, origin);
  init.storage_partition = std::move(partition);
  init.url = std::move(url);
  init.host = std::move(host);
  init.storage = std::move(storage);
  init.scripting = !scripts_off;
  init.heap_share = share;
  auto realm = RealmState::create(std::move(init));
  if (!realm) return base::fail(label + ": " + realm.error());
  engine->realm_ = std::move(*realm);
  // A frame is a secure context only below secure contexts.
  auto parent = frames::parent_of(*table, context_id);
  auto above = parent ? frames::lookup(*table, *parent) : nullptr;
  engine->realm_->secure_context =
      document_trustworthy(engine->realm_->url) && (!above || above->secure_context);
  if (auto page = table->lookup(0)) {
    engine->realm_->script_time_limit = page->script_time_limit;
    // The frames' script-decoded pictures and their canvases share the page
    // realm's budgets.
    engine->realm_->image_budget = page->image_budget;
    engine->realm_->canvas_budget = page->canvas_budget;
  }
  return engine;
}

ScriptEngine::~ScriptEngine() {
  if (realm_) realm_->teardown();
  if (context_) JS_FreeContext(context_);
  realm_.reset();
  runtime_.reset();
}

void ScriptEngine::collect_garbage() {
  Entered entered(*realm_);
  JS_RunGC(runtime_->get());
}

// ---- the pump ----

namespace {

// The script element of a finished fetch no longer needs its node kept.
void end_script_fetch(RealmState& realm, dom::NodeId element) {
  auto it = realm.script_fetches.find(element);
  if (it != realm.script_fetches.end()) realm.script_fetches.erase(it);
}

}  // namespace

std::optional<nanoseconds> ScriptEngine::pump(bool frame_due) {
  std::vector<NetCompletion> taken;
  {
    std::lock_guard lock(realm_->net_inbox->mutex);
    taken.swap(realm_->net_inbox->items);
  }
  bool completed = false;
  {
    Entered entered(*realm_);
    completed = dispatch_queued(std::move(taken), frame_due);
  }
  if (completed) flush_images();
  realm_->save_storage();
  if (completed) return next_timer_due();
  std::optional<nanoseconds> delay;
  {
    Entered entered(*realm_);
    delay = due_delay();
  }
  if (load_pending_since && (!delay || *delay > kLoadingTick)) delay = kLoadingTick;
  return delay;
}

std::optional<nanoseconds> ScriptEngine::due_delay() { return delay_of(hooks::next_due(*realm_, realm_->now_ms())); }

void ScriptEngine::run_timers() {
  RealmState& r = *realm_;
  double now = r.now_ms();
  int32_t limit = 0;
  if (auto l = hooks::call(r, "timerLimit", {})) {
    double d = 0;
    if (JS_ToFloat64(r.context, &d, l->get()) == 0 && std::isfinite(d)) limit = static_cast<int32_t>(d);
  }
  for (int round = 0; round < kMaxTimersPerPump; ++round) {
    auto next = hooks::call(r, "nextTimer", {JS_NewFloat64(r.context, now), JS_NewInt32(r.context, limit)});
    if (!next) return;
    double id = 0;
    if (JS_ToFloat64(r.context, &id, next->get()) != 0 || !(id > 0) || id > 2147483647.0) return;
    Armed armed(r);
    hooks::call_with_int(r, "runTimer", static_cast<int32_t>(id));
    exec::flush_jobs(r);
  }
}

bool ScriptEngine::dispatch_queued(std::vector<NetCompletion> completions, bool frame_due) {
  RealmState& r = *realm_;
  hooks::call_without_args(r, "touch");
  worker::deliver_from_worker(r);
  messages::deliver_port_messages(r);
  messages::deliver_broadcasts(r);
  deliver_lock_notices(r);
  deliver_messages();
  deliver_idb_notices(r);
  csp::tell_later(r);
  for (NetCompletion& c : completions) {
    // A fetch whose head arrived still counts until its body settles.
    if (!std::holds_alternative<FetchHeadRecord>(c) && r.pending_fetches > 0) --r.pending_fetches;
    Armed armed(r);
    if (auto* done = std::get_if<FetchDoneRecord>(&c)) {
      deliver_fetch(r, *done);
    } else if (auto* head = std::get_if<FetchHeadRecord>(&c)) {
      deliver_fetch_head(r, *head);
    } else if (auto* image = std::get_if<ImageFetched>(&c)) {
      deliver_image_fetch(r, *image);
    } else if (auto* failed = std::get_if<FetchFailedRecord>(&c)) {
      r.fetch_aborts.erase(failed->request_id);
      Value message(r.context, new_string(r.context, failed->message));
      hooks::call(r, "netFail", {JS_NewInt32(r.context, failed->request_id), message.get()});
    } else if (auto* script = std::get_if<ScriptFetched>(&c)) {
      if (r.pending_script_fetches > 0) --r.pending_script_fetches;
      if (!script->ordered) {
        dom::NodeId element = script->element;
        exec::run_pending_scripts(r, std::move(*script), false);
        end_script_fetch(r, element);
      } else {
        for (auto& slot : r.ordered_scripts) {
          if (slot.first == script->element && !slot.second) {
            slot.second = std::move(*script);
            break;
          }
        }
        while (!r.ordered_scripts.empty() && r.ordered_scripts.front().second) {
          ScriptFetched head = std::move(*r.ordered_scripts.front().second);
          r.ordered_scripts.erase(r.ordered_scripts.begin());
          dom::NodeId element = head.element;
          exec::run_pending_scripts(r, std::move(head), false);
          end_script_fetch(r, element);
        }
      }
    }
    exec::flush_jobs(r);
  }
  {
    Armed armed(r);
    deliver_body_streams(r);
    exec::flush_jobs(r);
  }
  run_timers();
  deliver_media();
  if (frame_due) {
    Armed armed(r);
    hooks::call(r, "frame", {JS_NewFloat64(r.context, r.now_ms())});
    exec::flush_jobs(r);
  }
  // An image whose source was set since the last layout holds the load
  // back until a layout asks for its picture.
  bool images_unasked = false;
  {
    Armed armed(r);
    std::optional<Value> unasked = hooks::call(r, "imagesFlush", {JS_FALSE});
    images_unasked = unasked && JS_ToBool(r.context, unasked->get()) > 0;
    exec::flush_jobs(r);
  }
  {
    Armed armed(r);
    hooks::call(r, "fontsFlush", {});
    exec::flush_jobs(r);
  }
  if (!load_pending_since) return false;
  bool images_pending = r.host && r.host->images_pending().value_or(false);
  bool frames_loading = r.host && r.host->frames_loading();
  if (r.pending_script_fetches == 0 && !images_pending && !images_unasked && !frames_loading) return true;
  return Clock::now() - *load_pending_since > r.script_time_limit;
}

// The media step: player events go to the page's media elements through
// "mediaEvent", then "mediaSweep" tells the elements whether the document
// changed. Skipped while the realm has no players and no media elements.
void ScriptEngine::deliver_media() {
  RealmState& r = *realm_;
  MediaState& m = r.media;
  bool changed = r.tree_generation != m.media_generation;
  if (changed) {
    m.media_generation = r.tree_generation;
    auto doc = r.document->borrow();
    m.has_media_elements = false;
    const dom::NodeId end = doc->media_elements_created() ? static_cast<dom::NodeId>(doc->nodes.size()) : 0;
    for (dom::NodeId id = 0; id < end && !m.has_media_elements; ++id) {
      const dom::NodeData& data = doc->node(id).data;
      if ((data.is_element_named("video") || data.is_element_named("audio")) && node_connected(*doc, id)) {
        m.has_media_elements = true;
      }
    }
  }
  if (m.players.empty() && !m.has_media_elements) return;
  settle_media_opens(r);
  std::vector<MediaEvent> events = m.events->take();
  if (!events.empty()) m.dirty->store(true);
  Armed armed(r);
  for (const MediaEvent& e : events) {
    auto entry = m.players.find(e.handle);
    if (entry == m.players.end()) continue;
    if ((e.kind == 1 || e.kind == 2) && entry->second.element_valid && r.host) {
      std::optional<std::pair<uint32_t, uint32_t>> size;
      if (entry->second.player) size = entry->second.player->shared().state_copy().video_size;
      r.host->set_media_frame(static_cast<int32_t>(entry->second.element), size);
    }
    const char* name = e.kind < std::size(kMediaEventNames) ? kMediaEventNames[e.kind] : "error";
    Value type(r.context, new_string(r.context, name));
    Value message(r.context, new_string(r.context, e.kind == kMediaError ? e.message : ""));
    r.arm();
    hooks::call(r, "mediaEvent", {JS_NewUint32(r.context, e.handle), type.get(), JS_NewUint32(r.context, e.code),
                                  message.get()});
    exec::flush_jobs(r);
  }
  r.arm();
  hooks::call_with_bool(r, "mediaSweep", changed);
  exec::flush_jobs(r);
}

// Takes the window messages addressed to this realm, in queue order, and
// hands each to the page's scripts when its target origin allows; the ports
// it carries become this realm's.
void ScriptEngine::deliver_messages() {
  RealmState& r = *realm_;
  std::vector<WindowMessage> mine;
  {
    auto queue = r.stack->messages.borrow_mut();
    for (auto it = queue->begin(); it != queue->end();) {
      if (it->target == r.id) {
        mine.push_back(std::move(*it));
        it = queue->erase(it);
      } else {
        ++it;
      }
    }
  }
  std::string recipient = frames::script_origin(r.origin);
  for (WindowMessage& m : mine) {
    if (m.target_origin && (*m.target_origin != recipient || recipient == "null")) {
      auto sender = frames::lookup(*r.stack, m.source);
      (sender ? *sender : r).log(3, "Failed to execute 'postMessage' on 'DOMWindow': The target origin provided ('" +
                                        *m.target_origin + "') does not match the recipient window's origin ('" +
                                        recipient + "').");
      continue;
    }
    if (!r.scripting) continue;
    Armed armed(r);
    Value origin(r.context, new_string(r.context, m.origin));
    messages::Received got = messages::receive(r, std::move(m.data), m.ports);
    if (!got.data) {
      hooks::call(r, "winMessageError", {origin.get(), JS_NewInt32(r.context, static_cast<int32_t>(m.source))});
    } else {
      hooks::call(r, "winMessage", {got.data->get(), origin.get(), JS_NewInt32(r.context, static_cast<int32_t>(m.source)),
                                    got.ports.get()});
    }
    exec::flush_jobs(r);
  }
}

// ---- readiness ----

namespace {

// Where the parser stands once it has read the end tag of each script of
// `list` (none for one without an element in the document).
std::vector<std::optional<dom::NodeId>> script_ends(const dom::Document& doc, const std::vector<ScriptSource>& list) {
  std::vector<std::optional<dom::NodeId>> ends;
  ends.reserve(list.size());
  for (const ScriptSource& s : list) {
    ends.push_back(s.element && *s.element < doc.nodes.size() ? std::optional(last_of_subtree(doc, *s.element))
                                                              : std::nullopt);
  }
  return ends;
}

// The parser goes on up to `last`: the nodes it made up to there go back
// into the document one by one, each told to the page's observers and
// custom elements as it lands, as the parser would insert it.
void parse_through(RealmState& r, dom::NodeId last) {
  if (r.parsed_later.empty()) return;
  Armed armed(r);
  // What the page must be told of each node: 1 observers, 2 custom
  // element definitions (0: nothing).
  auto watched = [&r](const std::optional<Value>& answer) {
    int32_t bits = 0;
    if (answer && JS_ToInt32(r.context, &bits, answer->get()) < 0) JS_FreeValue(r.context, JS_GetException(r.context));
    return bits;
  };
  int32_t watching = watched(hooks::call(r, "parserWatching", {}));
  bool moved = false;
  // The elements back that may name a window property or be a frame.
  std::vector<dom::NodeId> named;
  for (;;) {
    std::optional<dom::NodeId> back;
    if (watching & 2) {
      // Before an element becomes a custom element the microtasks run.
      std::optional<dom::NodeId> coming = r.parsed_later.peek(*r.document->borrow(), last);
      if (!coming) break;
      r.arm();
      std::optional<Value> becomes = hooks::call(r, "parserWillInsert", {JS_NewUint32(r.context, *coming)});
      if (becomes && JS_ToBool(r.context, becomes->get()) > 0) exec::flush_jobs(r);
    }
    {
      auto doc = r.document->borrow_mut();
      back = r.parsed_later.put_back_next(*doc, last);
      if (!back) break;
      tree_changed(r, *doc);
      const dom::ElementData* e = doc->element(*back);
      if (e && (e->id || e->name == "iframe")) named.push_back(*back);
    }
    moved = true;
    if (!watching) continue;
    r.arm();
    watching = watched(hooks::call(r, "parserInserted", {JS_NewUint32(r.context, *back)}));
  }
  if (!moved) return;
  r.arm();
  Value elements(r.context, ids_array(r.context, named));
  hooks::call(r, "parserMoved", {elements.get()});
  exec::flush_jobs(r);
}

}  // namespace

void ScriptEngine::set_ready_state(const ReadyScripts& scripts, std::string_view document_url) {
  RealmState& r = *realm_;
  Entered entered(r);
  {
    Armed armed(r);
    hooks::call_string(r, "ready", "loading");
  }
  // Each script of the parser's sees only the markup before it: what comes
  // after the first is held, and goes back as each one's turn comes.
  std::vector<std::optional<dom::NodeId>> ends;
  {
    auto doc = r.document->borrow_mut();
    ends = script_ends(*doc, scripts.parser);
    auto first = std::find_if(ends.begin(), ends.end(), [](const auto& end) { return end.has_value(); });
    if (first != ends.end()) {
      r.parsed_later.hold_after(*doc, **first);
      if (!r.parsed_later.empty()) tree_changed(r, *doc);
    }
  }
  auto run_list = [&](const std::vector<ScriptSource>& list, bool parser_list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const ScriptSource& s = list[i];
      bool blocking = parser_list;
      if (parser_list && ends[i]) {
        parse_through(r, *ends[i]);
        // One the parser put below an element a script took out of the
        // document never runs.
        if (!r.document->borrow()->is_connected(*s.element)) continue;
      }
      if (s.element) {
        auto doc = r.document->borrow();
        const dom::ElementData* e = *s.element < doc->nodes.size() ? doc->element(*s.element) : nullptr;
        if (e && e->get_attribute("async")) blocking = false;
      }
      std::string name = s.external && s.url ? s.url->serialize() : std::string(document_url);
      Armed armed(r);
      if (s.refused) csp::refuse(r, *s.refused);
      if (s.refused && !s.failed) continue;
      if (s.failed) {
        if (s.failure_text) r.log(3, *s.failure_text);
        if (s.element) exec::script_done(r, *s.element, false);
        continue;
      }
      exec::run_classic(r, s.source, name, s.element, blocking, s.muted, s.start);
      if (s.external && s.element) exec::script_done(r, *s.element, true);
    }
  };
  run_list(scripts.parser, true);
  parse_through(r, std::numeric_limits<dom::NodeId>::max());
  run_list(scripts.async, false);
  {
    Armed armed(r);
    hooks::call_string(r, "ready", "interactive");
    exec::flush_jobs(r);
  }
  for (const ScriptSource& s : scripts.deferred) {
    Armed armed(r);
    if (s.refused) csp::refuse(r, *s.refused);
    if (s.refused && !s.failed) continue;
    if (s.failed) {
      if (s.failure_text) r.log(3, *s.failure_text);
      if (s.element) exec::script_done(r, *s.element, false);
    } else if (s.module) {
      std::string url;
      if (s.external) {
        url = s.url ? s.url->serialize() : std::string(document_url);
      } else {
        net::Url base = r.url;
        base.fragment = "larkspan-inline-module-" + std::to_string(++r.inline_module_counter);
        url = base.serialize();
        r.module_origins[url] = {std::string(document_url), s.start.line, s.start.column};
      }
      r.module_sources[url] = s.source;
      exec::run_module(r, url, s.element);
    } else {
      std::string name = s.url ? s.url->serialize() : std::string(document_url);
      exec::run_classic(r, s.source, name, s.element, false, s.muted, s.start);
      if (s.element) exec::script_done(r, *s.element, true);
    }
  }
  Armed armed(r);
  hooks::call_string(r, "fire", "DOMContentLoaded");
  exec::flush_jobs(r);
}

void ScriptEngine::flush_images() {
  load_pending_since.reset();
  RealmState& r = *realm_;
  Entered entered(r);
  r.arm();
  hooks::call_with_bool(r, "imagesFlush", true);
  exec::flush_jobs(r);
  r.arm();
  hooks::call_string(r, "ready", "complete");
  exec::flush_jobs(r);
  r.disarm();
}

std::optional<nanoseconds> ScriptEngine::next_timer_due() {
  std::optional<nanoseconds> delay;
  {
    Entered entered(*realm_);
    delay = due_delay();
  }
  if (load_pending_since) return delay && *delay < kLoadingTick ? *delay : kLoadingTick;
  return delay;
}

std::optional<nanoseconds> ScriptEngine::script_timer_due() {
  Entered entered(*realm_);
  return due_delay();
}

bool ScriptEngine::has_messages() const {
  if (messages::messages_waiting(*realm_) || lock_notices_waiting(*realm_)) return true;
  auto queue = stack_->messages.borrow();
  return std::any_of(queue->begin(), queue->end(), [this](const WindowMessage& m) { return m.target == realm_->id; });
}

bool ScriptEngine::workers_busy() { return realm_->workers && realm_->workers->busy(); }

bool ScriptEngine::fetches_pending() const { return realm_->pending_fetches != 0; }

namespace {

// Whether a player of `m` is opening, seeking or playing, or has events the
// next pump delivers; with `loading`, also one still short of its full ready state.
bool media_at_work(MediaState& m, bool loading) {
  {
    std::lock_guard lock(m.events->mutex);
    if (!m.events->events.empty()) return true;
  }
  for (const auto& [handle, entry] : m.players) {
    if (entry.pending_open) return true;
    if (!entry.player) continue;
    const media::PlayerState s = entry.player->shared().state_copy();
    if (s.error) continue;
    if (s.seeking || (loading && s.ready_state < 4) || (!s.paused && !s.ended)) return true;
  }
  return false;
}

}  // namespace

bool ScriptEngine::media_busy() { return media_at_work(realm_->media, true); }

bool ScriptEngine::media_playing() { return media_at_work(realm_->media, false); }

bool ScriptEngine::wants_frame() {
  Entered entered(*realm_);
  return exec::wants_frame(*realm_);
}

bool ScriptEngine::wants_frame_besides_animations() {
  Entered entered(*realm_);
  return exec::wants_frame(*realm_, true);
}

bool ScriptEngine::images_waiting() {
  Entered entered(*realm_);
  std::optional<Value> waiting = hooks::call(*realm_, "imagesWaiting", {});
  return waiting && JS_ToBool(realm_->context, waiting->get()) > 0;
}

void ScriptEngine::set_import_map(std::string_view json) {
  realm_->import_map.merge(modules::ImportMap::parse(json, realm_->url));
}

void ScriptEngine::add_module_source(std::string url, std::optional<std::string> source) {
  realm_->module_sources[std::move(url)] = std::move(source);
}

// ---- notifications ----

base::Result<std::string> ScriptEngine::eval(std::string_view source) {
  RealmState& r = *realm_;
  Entered entered(r);
  Armed armed(r);
  hooks::call_without_args(r, "touch");
  std::string code(source);
  Value result(r.context, JS_Eval(r.context, code.c_str(), code.size(), "eval",
                                  JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_BACKTRACE_BARRIER));
  base::Result<std::string> answer;
  if (result.is_exception()) {
    answer = base::fail(exec::exception_text(r.context));
  } else if (JS_IsUndefined(result.get())) {
    answer = std::string("undefined");
  } else {
    answer = to_string(r.context, result.get());
    if (JS_HasException(r.context)) answer = base::fail(exec::exception_text(r.context));
  }
  exec::flush_jobs(r);
  return answer;
}

void ScriptEngine::image_done(std::string_view url, bool ok) {
  RealmState& r = *realm_;
  auto parsed = net::Url::parse(url);
  std::string text = parsed ? parsed->serialize() : std::string(url);
  {
    Entered entered(r);
    Armed armed(r);
    Value u(r.context, new_string(r.context, text));
    hooks::call(r, "imageDone", {u.get(), JS_NewBool(r.context, ok)});
    exec::flush_jobs(r);
  }
  after_notification();
}

void ScriptEngine::sheet_settled(std::string_view url) {
  RealmState& r = *realm_;
  {
    Entered entered(r);
    Armed armed(r);
    Value u(r.context, new_string(r.context, url));
    hooks::call(r, "sheetSettled", {u.get()});
    exec::flush_jobs(r);
  }
  after_notification();
}

void ScriptEngine::run_javascript_source(std::string_view url) {
  RealmState& r = *realm_;
  if (!r.scripting) return;
  {
    Entered entered(r);
    Armed armed(r);
    Value u(r.context, new_string(r.context, url));
    hooks::call(r, "javascriptSource", {u.get()});
    exec::flush_jobs(r);
  }
  after_notification();
}

void ScriptEngine::host_event(std::string_view kind, int32_t id, std::string_view value) {
  RealmState& r = *realm_;
  {
    Entered entered(r);
    Armed armed(r);
    Value k(r.context, new_string(r.context, kind));
    Value v(r.context, new_string(r.context, value));
    hooks::call(r, "hostEvent", {k.get(), JS_NewInt32(r.context, id), v.get()});
    exec::flush_jobs(r);
  }
  after_notification();
}

bool ScriptEngine::window_message(clone::CloneRecord data, std::string_view origin,
                                  const std::optional<std::string>& target_origin, int32_t source) {
  RealmState& r = *realm_;
  std::string recipient = frames::script_origin(r.origin);
  if (target_origin && (*target_origin != recipient || recipient == "null")) return false;
  if (!r.scripting) return true;
  {
    Entered entered(r);
    Armed armed(r);
    Value from(r.context, new_string(r.context, origin));
    ports::Transferred none;
    messages::Received got = messages::receive(r, std::move(data), none);
    if (!got.data) {
      hooks::call(r, "tabMessageError", {from.get(), JS_NewInt32(r.context, source)});
    } else {
      hooks::call(r, "tabMessage", {got.data->get(), from.get(), JS_NewInt32(r.context, source)});
    }
    exec::flush_jobs(r);
  }
  after_notification();
  return true;
}

namespace {

void set_value(JSContext* ctx, JSValueConst obj, const char* key, JSValue value) {
  JS_SetPropertyStr(ctx, obj, key, value);
}

// The plain object the "ui" hook receives for an event of each kind.
JSValue ui_payload(JSContext* ctx, const UiEvent& e) {
  JSValue o = JS_NewObject(ctx);
  auto modifiers = [&](const UiModifiers& m) {
    set_value(ctx, o, "ctrl", JS_NewBool(ctx, m.ctrl));
    set_value(ctx, o, "shift", JS_NewBool(ctx, m.shift));
    set_value(ctx, o, "alt", JS_NewBool(ctx, m.alt));
    set_value(ctx, o, "meta", JS_NewBool(ctx, m.meta));
  };
  switch (e.kind) {
    case UiEventKind::Click:
    case UiEventKind::DblClick:
    case UiEventKind::MouseDown:
    case UiEventKind::MouseUp:
    case UiEventKind::MouseMove: {
      bool move = e.kind == UiEventKind::MouseMove;
      set_value(ctx, o, "x", JS_NewFloat64(ctx, e.x));
      set_value(ctx, o, "y", JS_NewFloat64(ctx, e.y));
      set_value(ctx, o, "button", JS_NewInt32(ctx, move ? 0 : e.button));
      // A move's button field holds the buttons pressed during it.
      if (move) set_value(ctx, o, "buttons", JS_NewInt32(ctx, e.button));
      modifiers(move ? UiModifiers{} : e.modifiers);
      break;
    }
    case UiEventKind::KeyDown:
    case UiEventKind::KeyUp:
      set_value(ctx, o, "key", new_string(ctx, e.key));
      set_value(ctx, o, "code", new_string(ctx, e.code));
      modifiers(e.modifiers);
      break;
    case UiEventKind::HashChange:
      set_value(ctx, o, "oldURL", new_string(ctx, e.old_url));
      set_value(ctx, o, "newURL", new_string(ctx, e.new_url));
      break;
    case UiEventKind::Paste:
      set_value(ctx, o, "data", e.data ? new_string(ctx, *e.data) : JS_NULL);
      break;
    case UiEventKind::Input:
    case UiEventKind::BeforeInput:
      set_value(ctx, o, "inputType", new_string(ctx, e.input_type.empty() ? "insertText" : e.input_type));
      set_value(ctx, o, "data", e.data ? new_string(ctx, *e.data) : JS_NULL);
      break;
    default:
      break;
  }
  return o;
}

}  // namespace

bool ScriptEngine::ui_event(uint32_t node, const UiEvent& event) {
  RealmState& r = *realm_;
  bool prevented = false;
  {
    Entered entered(r);
    Armed armed(r);
    Value payload(r.context, ui_payload(r.context, event));
    Value kind(r.context, new_string(r.context, ui_event_kind_text(event.kind)));
    auto answer = hooks::call(r, "ui", {JS_NewUint32(r.context, node), kind.get(), payload.get()});
    clipboard_write_.reset();
    if (answer && JS_IsBool(answer->get())) {
      prevented = JS_ToBool(r.context, answer->get()) != 0;
    } else if (answer && JS_IsString(answer->get())) {
      // A cancelled copy or cut: the text its handlers set.
      prevented = true;
      clipboard_write_ = to_string(r.context, answer->get());
    } else if (answer) {
      JS_ThrowTypeError(r.context, "the ui hook answered no boolean");
      exec::report_exception(r);
    }
    exec::flush_jobs(r);
  }
  after_notification();
  return prevented;
}

void ScriptEngine::after_notification() {
  realm_->save_storage();
  if (!realm_->host) return;
  if (wants_frame() || next_timer_due()) realm_->host->wake();
}

const char* ui_event_kind_text(UiEventKind kind) {
  static constexpr const char* kNames[] = {"click", "dblclick", "mousemove", "mousedown", "mouseup", "input",
                                           "change", "submit", "focus", "blur", "keydown", "keyup",
                                           "scroll", "resize", "hashchange", "popstate", "beforeinput",
                                           "reset", "select", "copy", "cut", "paste", "selectionchange"};
  auto i = static_cast<size_t>(kind);
  return i < std::size(kNames) ? kNames[i] : "";
}

void ScriptEngine::reopen_local_storage() {
  RealmState& r = *realm_;
  // In place: the stack's other realms of the origin share the area.
  *r.local_storage = LocalStorage::open(r.storage, r.storage_key);
}

void ScriptEngine::share_session_storage(std::shared_ptr<SessionAreas> areas) {
  if (areas) stack_->session_areas = std::move(areas);
}

void ScriptEngine::call_hook_int(const char* name, int32_t value) {
  RealmState& r = *realm_;
  Entered entered(r);
  Armed armed(r);
  hooks::call_with_int(r, name, value);
  exec::flush_jobs(r);
}

}  // namespace js
