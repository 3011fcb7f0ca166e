#include "js/worker_thread.h"

#include <algorithm>

#include "html/charset.h"
#include "js/engine.h"
#include "js/exec.h"
#include "js/native.h"
#include "js/natives_dom.h"
#include "js/port_messages.h"
#include "net/headers.h"
#include "net/script_types.h"

namespace js::worker {
namespace {

using std::chrono::nanoseconds;
constexpr nanoseconds kFramePace = std::chrono::milliseconds(16);
// A worker that waits with no timer due sooner than this counts as idle.
constexpr nanoseconds kIdleWait = std::chrono::milliseconds(100);

std::atomic<uint32_t> g_threads{0};

// The host of a worker's realm: a worker has no window, layout or browser
// chrome, so almost everything answers neutrally; network requests go to the
// owner, and waking sends a message into the worker's own inbox.
class WorkerHost final : public Host {
 public:
  // `script` is the worker's own URL and `base` its realm's URL (the
  // creator's for blob: and data: scripts).
  WorkerHost(std::shared_ptr<WorkerShared> shared, const net::Url& script, const net::Url& base)
      : shared_(std::move(shared)) {
    if (script.serialize() != base.serialize()) own_referrer_.emplace(script, base);
  }

  void fetch(net::Request request, FetchDone done) override {
    // A terminated worker sends nothing more; its callback is dropped.
    if (shared_->terminated()) return;
    name_own_referrer(request);
    shared_->owner.push(to_page::Fetch{std::move(request), std::move(done)});
  }
  // The owner's host fetches; the body flows straight into the worker's
  // stream, which wakes the worker as it fills.
  void fetch_stream(net::Request request, std::shared_ptr<BodyStream> body, FetchDone head) override {
    if (shared_->terminated()) return;
    name_own_referrer(request);
    shared_->owner.push(to_page::FetchStream{std::move(request), std::move(body), std::move(head)});
  }
  // The owner answers on its next pump; only the answer or a termination
  // ends the wait, and the time waited does not count as running script.
  base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds) override {
    name_own_referrer(request);
    return fetch_via_page(*shared_, std::move(request));
  }
  void navigate(const net::Url&, bool, const net::Url&, net::ReferrerPolicy) override {}
  std::optional<LayoutRect> element_rect(dom::NodeId) override { return std::nullopt; }
  std::pair<float, float> viewport_size() override { return {0.0f, 0.0f}; }
  std::pair<float, float> scroll_position() override { return {0.0f, 0.0f}; }
  void scroll_to(float, float) override {}
  void wake() override { send_counted(*shared_->inbox, *shared_->activity, to_worker::Wake{}); }
  void alert(std::string_view) override {}
  void print() override {}
  css::SharedStyle computed_style(dom::NodeId) override { return nullptr; }
  std::optional<Waker> waker() override {
    return [inbox = shared_->inbox, activity = shared_->activity] {
      send_counted(*inbox, *activity, to_worker::Wake{});
    };
  }
  void submit(const net::Url&, bool, std::optional<std::vector<uint8_t>>, std::string_view) override {}
  void history_go(int32_t) override {}
  void url_changed(const net::Url&) override {}
  bool open_window(const net::Url&) override { return false; }
  float device_pixel_ratio() override { return 1.0f; }
  bool prefers_dark() override { return false; }
  void set_cookie(const net::Url&, std::string_view) override {}
  std::string cookies(const net::Url&) override { return ""; }
  std::optional<net::Url> referrer() override { return std::nullopt; }
  std::shared_ptr<const image::Image> image_for_url(const net::Url&) override { return nullptr; }
  uint64_t layout_generation() override { return 0; }
  std::optional<bool> stylesheet_state(const net::Url&, std::string_view, const std::optional<std::string>&) override {
    return std::nullopt;
  }
  std::optional<bool> image_state(const net::Url&) override { return std::nullopt; }
  std::optional<bool> image_fetching(const net::Url&) override { return std::nullopt; }
  std::optional<bool> images_pending() override { return false; }
  void flush_layout(uint64_t, bool) override {}
  std::optional<dom::NodeId> element_at(float, float) override { return std::nullopt; }
  std::vector<dom::NodeId> elements_at(float, float) override { return {}; }
  std::optional<base::RcCell<css::AnimationStore>> timing_record() override { return std::nullopt; }
  bool iframe_context(dom::NodeId, std::shared_ptr<void>, uint32_t) override { return false; }
  bool frame_load_now(dom::NodeId) override { return false; }
  void open_media(const net::Url&, uint8_t, net::CorsMode, std::shared_ptr<std::atomic<bool>>,
                  std::shared_ptr<std::atomic<bool>>, MediaOpenDone done) override {
    done(base::fail("media is not supported here"));
  }
  void set_media_frame(int32_t, std::optional<std::pair<uint32_t, uint32_t>>) override {}
  std::string permission_state(std::string_view) override { return "prompt"; }
  // A worker can show no prompt: the request is refused at once, so the
  // script's promise is answered (denied) instead of waiting for ever.
  bool request_permission(uint32_t, std::string_view) override { return false; }
  bool show_notification(NotificationRequest) override { return false; }
  void close_notification(uint32_t) override {}
  void set_fullscreen(bool) override {}

 private:
  // A blob: or data: worker's requests name the worker's own URL as their
  // referrer, not its creator's (which its realm borrows as base): such a
  // URL is sent as no Referer at all. A referrer the script chose stays.
  void name_own_referrer(net::Request& request) const {
    if (own_referrer_ && request.referrer == own_referrer_->second) request.referrer = own_referrer_->first;
  }

  std::shared_ptr<WorkerShared> shared_;
  std::optional<std::pair<net::Url, net::Url>> own_referrer_;  // (the worker's URL, its realm's)
};

void post_finished(const WorkerShared& shared, std::string text) {
  shared.owner.push(to_page::StartFailed{std::move(text)});
  shared.owner.push(to_page::Closed{});
}

// The console lines the realm logged since the last call go to the owner as
// one message; a terminated worker's lines are dropped.
void forward_logs(RealmState& realm, const WorkerShared& shared) {
  std::vector<LogLine> lines = realm.take_log();
  if (lines.empty() || shared.terminated()) return;
  to_page::ConsoleLines out;
  out.lines.reserve(lines.size());
  for (LogLine& line : lines) out.lines.emplace_back(line.level, std::move(line.text));
  shared.owner.push(std::move(out));
}

JSValue text_value(JSContext* ctx, std::string_view s) { return JS_NewStringLen(ctx, s.data(), s.size()); }

// Builds W and cfg and calls the worker module's workerScope hook, which
// turns the realm's global object into a worker's global scope.
base::Result<void> install_scope(RealmState& realm, const WorkerStart& start) {
  JSContext* ctx = realm.context;
  Entered entered(realm);
  Value natives(ctx, JS_NewObject(ctx));
  if (natives.is_exception()) return base::fail(exec::exception_text(ctx));
  if (auto ok = register_natives(ctx, natives.get(), worker_scope_natives()); !ok) return base::fail(ok.error());
  Value cfg(ctx, JS_NewObject(ctx));
  if (cfg.is_exception()) return base::fail(exec::exception_text(ctx));
  const std::pair<const char*, const std::string*> texts[] = {
      {"url", &start.url}, {"base", &start.base}, {"origin", &start.origin}, {"name", &start.name}};
  for (const auto& [key, value] : texts) {
    if (JS_SetPropertyStr(ctx, cfg.get(), key, text_value(ctx, *value)) < 0) {
      return base::fail(exec::exception_text(ctx));
    }
  }
  if (JS_SetPropertyStr(ctx, cfg.get(), "module", JS_NewBool(ctx, start.module)) < 0 ||
      JS_SetPropertyStr(ctx, cfg.get(), "secure", JS_NewBool(ctx, start.secure_context)) < 0) {
    return base::fail(exec::exception_text(ctx));
  }
  Value hook(ctx, JS_GetPropertyStr(ctx, realm.hooks, "workerScope"));
  if (hook.is_exception()) return base::fail(exec::exception_text(ctx));
  if (!JS_IsFunction(ctx, hook.get())) return base::fail("TypeError: the worker module set no workerScope hook");
  JSValueConst args[] = {natives.get(), cfg.get()};
  Value result(ctx, JS_Call(ctx, hook.get(), JS_UNDEFINED, 2, args));
  if (result.is_exception()) return base::fail(exec::exception_text(ctx));
  return {};
}

// The worker's script: the text the owner gave, or what the owner fetched
// for it (its document the referrer, under the document's policy), whose
// Referrer-Policy becomes the worker's. On failure the reason the owner is told.
base::Result<std::string> load_script(RealmState& realm, WorkerShared& shared, const WorkerStart& start) {
  if (start.source) return *start.source;
  auto url = net::Url::parse(start.url);
  if (!url) return base::fail("bad URL");
  net::Request request;
  request.url = *url;
  // The script must come from the worker's own origin on every hop: a
  // redirect elsewhere would run another origin's script as this one.
  if (url->scheme == "http" || url->scheme == "https") request.same_origin_only = start.origin;
  auto response = fetch_via_page(shared, std::move(request));
  if (!response) return base::fail(response.error());
  if (response->status < 200 || response->status >= 300) return base::fail("HTTP " + std::to_string(response->status));
  const net::ScriptUse use = start.module ? net::ScriptUse::ModuleWorker : net::ScriptUse::Classic;
  if (auto why = net::script_type_refusal(net::DeclaredType::of(response->headers), use, response->url.serialize())) {
    return base::fail(std::move(*why));
  }
  realm.referrer_policy = net::referrer_policy_or(net::referrer_policy_from_headers(response->headers),
                                                  net::ReferrerPolicy::StrictOriginWhenCrossOrigin);
  const net::Bytes& body = *response->body;
  std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  auto charset = net::content_type(response->headers).charset;
  return html::decode_bytes(bytes, charset ? std::optional<std::string_view>(*charset) : std::nullopt);
}

// One message from the owner, rebuilt in the worker's realm and fired at its
// global scope; one that cannot be rebuilt fires "messageerror".
void deliver(RealmState& realm, const WorkerShared& shared, to_worker::Message& message) {
  QueueBytes::release(shared.bytes->to_worker, message.bytes);
  JSContext* ctx = realm.context;
  Entered entered(realm);
  Armed armed(realm);
  messages::Received got = messages::receive(realm, std::move(message.record), message.ports);
  if (!got.data) {
    Value kind(ctx, text_value(ctx, "messageerror"));
    hooks::call(realm, "workerScopeEvent", {kind.get(), JS_UNDEFINED, got.ports.get()});
  } else {
    Value kind(ctx, text_value(ctx, "message"));
    hooks::call(realm, "workerScopeEvent", {kind.get(), got.data->get(), got.ports.get()});
  }
  exec::flush_jobs(realm);
}

// How long the loop may wait: until the next timer, and while the realm
// wants animation frames, no longer than until the next frame is due.
std::optional<nanoseconds> loop_wait(ScriptEngine& engine, std::optional<nanoseconds> next_timer,
                                     Clock::time_point last_frame) {
  if (!engine.wants_frame()) return next_timer;
  nanoseconds elapsed = Clock::now() - last_frame;
  nanoseconds frame_wait = elapsed < nanoseconds(0)    ? kFramePace
                           : elapsed >= std::chrono::seconds(1) ? nanoseconds(0)
                                                                : std::max(nanoseconds(0), kFramePace - elapsed);
  return next_timer ? std::min(*next_timer, frame_wait) : frame_wait;
}

void event_loop(ScriptEngine& engine, WorkerShared& shared) {
  RealmState& realm = engine.realm();
  std::optional<nanoseconds> next_timer = engine.pump(false);
  Clock::time_point last_frame = Clock::now();
  for (;;) {
    forward_logs(realm, shared);
    if (shared.terminated() || shared.closed) return;
    std::optional<nanoseconds> wait = loop_wait(engine, next_timer, last_frame);
    std::optional<PageToWorker> message;
    if (!shared.parked.empty()) {
      message = std::move(shared.parked.front());
      shared.parked.pop_front();
    } else {
      // Waiting with nothing due soon, the thread is idle: it leaves the
      // tree's count of work until something comes.
      bool idle = !wait || *wait > kIdleWait;
      if (idle) shared.activity->fetch_sub(1);
      message = shared.receive(wait);
      if (idle) shared.activity->fetch_add(1);
    }
    if (message) {
      if (auto* m = std::get_if<to_worker::Message>(&*message)) {
        deliver(realm, shared, *m);
      } else if (std::holds_alternative<to_worker::Terminate>(*message)) {
        shared.terminate->store(true);
        return;
      }
      // A Wake only makes the loop pump; a Reply nobody waits for is dropped.
    }
    if (shared.terminated() || shared.closed) continue;
    bool frame = engine.wants_frame() && Clock::now() - last_frame >= kFramePace;
    if (frame) last_frame = Clock::now();
    next_timer = engine.pump(frame);
  }
}

// Everything of the thread from the realm's creation to its shutdown.
void run_realm(const WorkerStart& start, const std::shared_ptr<WorkerShared>& shared) {
  auto base = net::Url::parse(start.base);
  auto script = net::Url::parse(start.url);
  if (!base || !script) {
    post_finished(*shared, "Failed to load worker script " + start.url + ": bad URL");
    return;
  }
  auto document = base::make_rc<base::Cell<dom::Document>>();
  ScriptLimits limits{start.memory_limit, start.max_stack_size, start.script_time_limit};
  // An opaque worker's realm has an opaque origin of its own, so that its
  // requests to the URL it borrows as base are another origin's.
  auto host = std::make_shared<WorkerHost>(shared, *script, *base);
  auto engine = ScriptEngine::create(document, *base, std::move(host), std::nullopt, limits, start.origin == "null");
  if (!engine) {
    post_finished(*shared, "Worker " + start.url + " could not start: " + engine.error());
    return;
  }
  RealmState& realm = (*engine)->realm();
  realm.worker_depth = start.worker_depth + 1;
  realm.secure_context = start.secure_context;
  realm.content_security = start.content_security;
  if (start.image_budget) realm.image_budget = start.image_budget;
  if (start.canvas_budget) realm.canvas_budget = start.canvas_budget;
  if (start.webgl_budget && realm.stack) realm.stack->webgl_budget = start.webgl_budget;
  realm.worker_memory_limit = start.memory_limit;
  realm.terminate = start.terminate;
  realm.worker_activity = start.activity;
  realm.message_queue_limit = start.bytes->limit;
  realm.worker_scope = shared;
  if (start.module && start.origin == "null" && start.creator_origin != "null") realm.module_graph_creator = *base;
  if (auto scoped = install_scope(realm, start); !scoped) {
    post_finished(*shared, "Worker " + start.url + " could not start: " + scoped.error());
    return;
  }
  auto text = load_script(realm, *shared, start);
  if (!text) {
    if (!shared->terminated()) post_finished(*shared, "Failed to load worker script " + start.url + ": " + text.error());
    return;
  }
  {
    Entered entered(realm);
    Armed armed(realm);
    if (start.module) {
      realm.module_sources[start.url] = std::move(*text);
      exec::run_module(realm, start.url, std::nullopt);
    } else {
      exec::run_classic(realm, *text, start.url, std::nullopt, false);
    }
  }
  event_loop(**engine, *shared);
  forward_logs(realm, *shared);
  if (shared->closed && !shared->terminated()) shared->owner.push(to_page::Closed{});
  // Destroying the engine ends the realm, and with it the workers it started.
}

}  // namespace

bool take_thread_place() {
  uint32_t n = g_threads.load();
  while (n < kMaxWorkerThreads) {
    if (g_threads.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

void give_thread_place() { g_threads.fetch_sub(1); }

uint32_t threads_running() { return g_threads.load(); }

std::optional<PageToWorker> WorkerShared::receive(std::optional<std::chrono::nanoseconds> wait) {
  std::optional<PageToWorker> message = wait ? inbox->recv_timeout(*wait) : inbox->recv();
  if (message) activity->fetch_sub(1);
  return message;
}

base::Result<ReplyBody> WorkerShared::await_reply(uint64_t seq) {
  base::Result<ReplyBody> answer = base::fail("the worker was terminated");
  for (;;) {
    std::optional<PageToWorker> message = receive(std::nullopt);
    if (!message) break;
    if (std::holds_alternative<to_worker::Terminate>(*message)) {
      terminate->store(true);
      break;
    }
    if (auto* reply = std::get_if<to_worker::Reply>(&*message)) {
      if (reply->seq != seq) continue;
      answer = std::move(reply->body);
      break;
    }
    // Messages wait for the event loop, in their order; wakes are dropped.
    if (std::holds_alternative<to_worker::Message>(*message)) parked.push_back(std::move(*message));
  }
  return answer;
}

base::Result<net::Response> fetch_via_page(WorkerShared& shared, net::Request request) {
  if (shared.terminated()) return base::fail("the worker was terminated");
  uint64_t seq = ++shared.next_seq;
  shared.owner.push(to_page::FetchSync{shared.inbox, std::move(request), seq});
  auto reply = shared.await_reply(seq);
  if (!reply) return base::fail(reply.error());
  if (auto* response = std::get_if<net::Response>(&*reply)) return std::move(*response);
  if (auto* error = std::get_if<FetchError>(&*reply)) return base::fail(error->text);
  return base::fail("unexpected reply");
}

void run_worker_realm(WorkerStart start) {
  {
    auto shared = std::make_shared<WorkerShared>();
    shared->inbox = start.inbox;
    shared->owner = start.owner;
    shared->terminate = start.terminate;
    shared->activity = start.activity;
    shared->bytes = start.bytes;
    shared->broadcast_scope = start.broadcast_scope;
    run_realm(start, shared);
  }
  start.live_threads->fetch_sub(1);
  give_thread_place();
  // Later sends (wakers, replies) are dropped, and what was still on its way
  // here never will be taken; then the owner learns that the thread is done.
  start.inbox->close();
  while (start.inbox->try_recv()) start.activity->fetch_sub(1);
  start.activity->fetch_sub(1);
  std::shared_ptr<DoneChannel> done = std::move(start.done);
  start = WorkerStart{};
  done->close();
}

}  // namespace js::worker
