#include "js/exec.h"

#include <vector>

#include "base/utf.h"
#include "html/charset.h"
#include "js/content_security.h"
#include "js/fetch_request.h"
#include "js/node_release.h"
#include "js/worker_thread.h"
#include "net/headers.h"
#include "net/script_types.h"

namespace js {

RealmState* realm_of_context(JSContext* ctx) { return static_cast<RealmState*>(JS_GetContextOpaque(ctx)); }

std::string to_string(JSContext* ctx, JSValueConst v) {
  size_t len = 0;
  const char* s = JS_ToCStringLen(ctx, &len, v);
  if (!s) return {};
  std::string out(s, len);
  JS_FreeCString(ctx, s);
  return out;
}

namespace {

// Counts a native-to-script call for the microtask checkpoint.
class Depth {
 public:
  Depth(RealmState& realm, bool raise) : stack_(raise ? realm.stack.get() : nullptr) {
    if (stack_) ++stack_->call_depth;
  }
  ~Depth() {
    if (stack_) --stack_->call_depth;
  }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  RealmStack* stack_;
};

std::string trim_end(std::string s) {
  // Trimming from the end: cut back to where trim_unicode_white_space's
  // result (which also drops leading space) ends.
  std::string_view t = base::trim_unicode_white_space(s);
  if (t.empty()) return {};
  s.resize(static_cast<size_t>(t.data() - s.data()) + t.size());
  return s;
}

std::optional<std::string> string_property(JSContext* ctx, JSValueConst obj, const char* name) {
  Value v(ctx, JS_GetPropertyStr(ctx, obj, name));
  if (v.is_exception()) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  if (!JS_IsString(v.get())) return std::nullopt;
  return to_string(ctx, v.get());
}

}  // namespace

namespace hooks {

std::optional<Value> call(RealmState& realm, const char* name, std::initializer_list<JSValueConst> args,
                          bool raise_depth) {
  JSContext* ctx = realm.context;
  if (!JS_IsObject(realm.hooks) || realm.scripts_ended) return std::nullopt;
  Value fn(ctx, JS_GetPropertyStr(ctx, realm.hooks, name));
  if (fn.is_exception()) {
    JS_FreeValue(ctx, JS_GetException(ctx));
    return std::nullopt;
  }
  if (!JS_IsFunction(ctx, fn.get())) return std::nullopt;
  std::vector<JSValueConst> argv(args);
  Value result;
  {
    Depth depth(realm, raise_depth);
    result = Value(ctx, JS_Call(ctx, fn.get(), JS_UNDEFINED, static_cast<int>(argv.size()), argv.data()));
  }
  if (result.is_exception()) {
    exec::report_exception(realm);
    return std::nullopt;
  }
  return result;
}

void call_string(RealmState& realm, const char* name, std::string_view text) {
  Value arg(realm.context, JS_NewStringLen(realm.context, text.data(), text.size()));
  call(realm, name, {arg.get()});
}
void call_without_args(RealmState& realm, const char* name) { call(realm, name, {}); }
void call_with_bool(RealmState& realm, const char* name, bool value) { call(realm, name, {JS_NewBool(nullptr, value)}); }
void call_with_int(RealmState& realm, const char* name, int32_t value) {
  call(realm, name, {JS_NewInt32(nullptr, value)});
}

std::optional<double> next_due(RealmState& realm, double now) {
  auto r = call(realm, "nextDue", {JS_NewFloat64(nullptr, now)});
  if (!r) return std::nullopt;
  if (!JS_IsNumber(r->get())) {
    JS_ThrowTypeError(realm.context, "nextDue answered no number");
    exec::report_exception(realm);
    return std::nullopt;
  }
  double d = 0;
  JS_ToFloat64(realm.context, &d, r->get());
  return d;
}

}  // namespace hooks

namespace exec {

std::string exception_text_of(JSContext* ctx, JSValueConst error) {
  if (!JS_IsObject(error)) return to_string(ctx, error);
  std::string name = string_property(ctx, error, "name").value_or("Error");
  std::string message = string_property(ctx, error, "message").value_or("");
  std::string stack = string_property(ctx, error, "stack").value_or("");
  // A stack that begins with the name and message stands for them.
  std::string head = name.empty() ? message : message.empty() ? name : name + ": " + message;
  if (!stack.empty() && stack.starts_with(head)) return trim_end(stack);
  return trim_end(name + ": " + message + "\n" + stack);
}

std::string exception_text(JSContext* ctx) {
  if (!JS_HasException(ctx)) return "unknown engine error";
  Value e(ctx, JS_GetException(ctx));
  return exception_text_of(ctx, e.get());
}

void report_exception(RealmState& realm, bool muted) {
  JSContext* ctx = realm.context;
  if (!JS_HasException(ctx)) {
    realm.log(3, "Uncaught unknown engine error");
    return;
  }
  Value e(ctx, JS_GetException(ctx));
  report_error(realm, e.get(), muted);
}

namespace {

// Records a runaway stop; the page whose work keeps running past the limit
// (kRunawayStopsToEnd stops within kRunawayWindowLimits limits) is ended, so
// that it cannot hold the browser one fresh budget after another.
constexpr size_t kRunawayStopsToEnd = 3;
constexpr int kRunawayWindowLimits = 12;

bool end_runaway_page(RealmState& realm) {
  Clock::time_point now = Clock::now();
  auto window = realm.script_time_limit * kRunawayWindowLimits;
  std::erase_if(realm.runaway_stops, [&](Clock::time_point t) { return now - t > window; });
  realm.runaway_stops.push_back(now);
  if (realm.runaway_stops.size() < kRunawayStopsToEnd) return false;
  realm.scripts_ended = true;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(window).count());
  realm.log(3, "Scripts of this page were ended: runaway script protection stopped them " +
                   std::to_string(kRunawayStopsToEnd) + " times within " + seconds + " s");
  return true;
}

void runaway_report(RealmState& realm, JSValueConst thrown) {
  JSContext* ctx = realm.context;
  // Work of an ended page stops without a word: the end was reported once.
  if (realm.scripts_ended) return;
  std::string excerpt;
  if (JS_IsObject(thrown)) {
    if (auto stack = string_property(ctx, thrown, "stack")) {
      // The frames, after the error's name and message.
      size_t start = stack->starts_with("    at ") ? 0 : stack->find("\n    at ");
      start = start == std::string::npos ? stack->size() : start + (start != 0);
      for (int line = 0; line < 6 && start < stack->size(); ++line) {
        size_t end = stack->find('\n', start);
        if (end == std::string::npos) end = stack->size();
        std::string piece = stack->substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        size_t a = piece.find_first_not_of(" \t");
        piece = a == std::string::npos ? "" : trim_end(piece.substr(a));
        excerpt += "\n  " + piece;
        start = end + 1;
      }
    }
  }
  double seconds = std::chrono::duration<double>(realm.script_time_limit).count();
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.1f", seconds);
  realm.log(3, std::string("Script stopped: it ran longer than ") + limit +
                   " s (runaway script protection)" + excerpt);
  end_runaway_page(realm);
  realm.arm();
}

}  // namespace

void report_error(RealmState& realm, JSValueConst thrown, bool muted) {
  JSContext* ctx = realm.context;
  if (realm.timed_out) {
    runaway_report(realm, thrown);
    return;
  }
  bool delivered = false;
  if (JS_IsObject(realm.hooks)) {
    Value fn(ctx, JS_GetPropertyStr(ctx, realm.hooks, "reportError"));
    if (JS_IsFunction(ctx, fn.get())) {
      JSValueConst args[] = {thrown, JS_NewBool(ctx, muted)};
      Value r(ctx, JS_Call(ctx, fn.get(), JS_UNDEFINED, 2, args));
      if (r.is_exception()) {
        JS_FreeValue(ctx, JS_GetException(ctx));
      } else {
        delivered = true;
      }
    } else if (fn.is_exception()) {
      JS_FreeValue(ctx, JS_GetException(ctx));
    }
  }
  if (delivered) return;
  // A frame past its share of the script heap fails in every call the
  // browser makes into it, its reporter too: the warning that it ran out
  // (told once) stands for all of those failures.
  if (realm.heap_share && (realm.heap_share->refused || realm.heap_share_told)) return;
  std::string text = "exception";
  if (JS_IsObject(thrown)) {
    if (auto m = string_property(ctx, thrown, "message")) text = *m;
  } else if (JS_IsString(thrown)) {
    text = to_string(ctx, thrown);
  }
  realm.log(3, "Uncaught " + text);
  // A worker whose heap is used up cannot run the hook that tells its owner:
  // the error still reaches the Worker object, without the worker's heap.
  const std::shared_ptr<worker::WorkerShared>& scope = realm.worker_scope;
  if (scope && !scope->terminated()) {
    scope->owner.push(worker::to_page::UncaughtError{"Uncaught " + text, realm.url.serialize(), 0, 0,
                                                     "Uncaught " + text});
  }
}

void flush_jobs(RealmState& realm) {
  if (realm.stack->call_depth != 0) return;
  auto phase = [&realm] {
    for (;;) {
      JSContext* job_ctx = nullptr;
      int r = JS_ExecutePendingJob(realm.runtime, &job_ctx);
      if (r == 0) return;
      if (r < 0) {
        JSContext* ctx = job_ctx ? job_ctx : realm.context;
        if (!JS_HasException(ctx)) {
          realm.log(3, "Uncaught unknown engine error");
          continue;
        }
        Value e(ctx, JS_GetException(ctx));
        report_error(realm, e.get());
      }
    }
  };
  bool outermost = !realm.flushing_jobs;
  realm.flushing_jobs = true;
  phase();
  hooks::call_without_args(realm, "flushRejections");
  phase();
  realm.flushing_jobs = !outermost;
  // The end of a task: no script is on the stack, so dropped nodes may go.
  if (outermost) sweep_nodes(realm);
}

bool wants_frame(RealmState& realm, bool besides_animations) {
  const char* hook = besides_animations ? "wantsFrameBesidesAnimations" : "wantsFrame";
  auto r = hooks::call(realm, hook, {});
  if (!r) return false;
  if (!JS_IsBool(r->get())) {
    JS_ThrowTypeError(realm.context, "%s answered no boolean", hook);
    report_exception(realm);
    return false;
  }
  return JS_ToBool(realm.context, r->get()) != 0;
}

void run_classic(RealmState& realm, std::string_view source, std::string_view url, std::optional<dom::NodeId> element,
                 bool blocking, bool muted) {
  if (!realm.scripting || realm.scripts_ended) return;
  run_classic(realm, std::string(source), url, element, blocking, muted);
}

namespace {

// Where the end tag after a script's text ends, given where the text starts:
// the text's lines and characters are counted on, then "</script>".
dom::Document::TextPosition end_tag_end(html::TextStart start, std::string_view text) {
  dom::Document::TextPosition at{start.line, start.column};
  for (unsigned char c : text) {
    if (c == '\n') {
      ++at.line;
      at.column = 0;
    } else if ((c & 0xc0) != 0x80) {
      ++at.column;
    }
  }
  at.column += 9;
  return at;
}

}  // namespace

void run_classic(RealmState& realm, const std::string& text, std::string_view url,
                 std::optional<dom::NodeId> element, bool blocking, bool muted, html::TextStart start) {
  if (!realm.scripting || realm.scripts_ended) return;
  JSContext* ctx = realm.context;
  std::string name(url);
  // Errors its functions throw later (timers, listeners) are recognised by
  // the script's name in their stacks.
  if (muted) hooks::call_string(realm, "muteScript", name);
  hooks::call(realm, "beginScript", {element ? JS_NewUint32(ctx, *element) : JS_NewInt32(ctx, -1),
                                     JS_NewBool(ctx, blocking)});
  Value result;
  // Only an inline script has a place in the page (external ones start at
  // its origin).
  const bool placed = blocking && element && (start.line != 0 || start.column != 0);
  auto outer_position = std::exchange(
      realm.parser_position, placed ? std::optional(end_tag_end(start, text)) : realm.parser_position);
  {
    Depth depth(realm, true);
    result = Value(ctx, JS_EvalAt(ctx, text.c_str(), text.size(), name.c_str(),
                                  JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_BACKTRACE_BARRIER, static_cast<int>(start.line),
                                  static_cast<int>(start.column)));
  }
  realm.parser_position = outer_position;
  if (result.is_exception()) report_exception(realm, muted);
  flush_jobs(realm);
  hooks::call_without_args(realm, "endScript");
}

void script_done(RealmState& realm, dom::NodeId element, bool ok) {
  hooks::call(realm, "scriptDone", {JS_NewUint32(realm.context, element), JS_NewBool(realm.context, ok)});
}

void run_module(RealmState& realm, std::string_view url, std::optional<dom::NodeId> element) {
  if (!realm.scripting || realm.scripts_ended) return;
  JSContext* ctx = realm.context;
  std::string name(url);
  Value promise;
  {
    Depth depth(realm, true);
    auto outer = std::exchange(realm.module_root, RealmState::ModuleRoot{name, element});
    promise = Value(ctx, JS_LoadModule(ctx, "", name.c_str()));
    realm.module_root = std::move(outer);
  }
  if (promise.is_exception()) {
    report_exception(realm);
    if (element) script_done(realm, *element, false);
    flush_jobs(realm);
    return;
  }
  hooks::call(realm, "moduleStarted", {promise.get(), element ? JS_NewUint32(ctx, *element) : JS_NewInt32(ctx, -1)});
  flush_jobs(realm);
}

void run_pending_scripts(RealmState& realm, ScriptFetched record, bool blocking) {
  const bool cors = record.cors != net::CorsMode::None;
  if (!record.result || record.result->status < 200 || record.result->status > 299 ||
      // A CORS answer its server does not share with the page is no script.
      (cors && !may_read_response(realm, *record.result, record.cors == net::CorsMode::Credentials)) ||
      !integrity_holds(record.integrity, realm.origin_url(), *record.result, cors) ||
      (!record.result->redirects.empty() && !csp::allows_url(realm, "script-src-elem", record.result->url,
                                                            record.element, false, "script", true))) {
    script_done(realm, record.element, false);
    return;
  }
  const net::ScriptUse use = record.module ? net::ScriptUse::Module : net::ScriptUse::Classic;
  if (auto why = net::script_type_refusal(net::DeclaredType::of(record.result->headers), use, record.result->url.serialize())) {
    realm.log(3, std::move(*why));
    script_done(realm, record.element, false);
    return;
  }
  const net::Bytes& body = *record.result->body;
  std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  if (record.module) {
    realm.module_sources[record.url] = base::sanitize_utf8(bytes);
    run_module(realm, record.url, record.element);
    return;
  }
  auto type = net::content_type(record.result->headers);
  std::optional<std::string_view> label;
  if (type.charset) label = *type.charset;
  std::string source = html::decode_bytes(bytes, label);
  std::optional<dom::NodeId> element;
  if (record.element < realm.document->borrow()->nodes.size()) element = record.element;
  // Without CORS another origin's script is opaque: its errors reach the
  // page muted, however its server shares it.
  const bool readable = cors || net::same_origin_answer(answer_origin(realm), *record.result);
  run_classic(realm, source, record.url, element, blocking, !readable);
  script_done(realm, record.element, true);
}

int interrupt_handler(JSRuntime*, void* opaque) {
  auto* stack = static_cast<RealmStack*>(opaque);
  Clock::time_point now = Clock::now();
  for (auto& realm : stack->live_realms()) {
    if (realm->terminate && realm->terminate->load()) return 1;
    if (stack->setting_up == 0 && realm->deadline && *realm->deadline < now) {
      realm->timed_out = true;
      return 1;
    }
  }
  return 0;
}

void rejection_tracker(JSContext* ctx, JSValueConst promise, JSValueConst reason, bool handled, void*) {
  RealmState* realm = realm_of_context(ctx);
  if (!realm) return;
  // A runaway stop inside a promise reaction rejects the reaction's promise;
  // it is reported as the runaway stop it is, not as an unhandled rejection.
  if (!handled && realm->timed_out) {
    report_error(*realm, reason);
    // Whoever handles the promise later (a module's evaluation) passes
    // on a stop already reported.
    hooks::call(*realm, "runawayReason", {reason});
    return;
  }
  hooks::call(*realm, "rejection", {promise, reason, JS_NewBool(ctx, handled)});
}

}  // namespace exec
}  // namespace js
